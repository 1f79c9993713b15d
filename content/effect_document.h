// The document form of an effect: a fixed record of up to 3 parts with 16 keys each, held in a
// table addressed by row. Loaded effects use EffectData instead; nothing in the player makes one.
#pragma once
#include <cstdint>

constexpr int32_t kEffectDocumentRows = 32;
constexpr int32_t kEffectDocumentParts = 3;
constexpr int32_t kEffectDocumentVersion = 2003000;

// One key of 72 bytes: frame, a second word, then 16 floats (key bytes 8 to 68). The channels that
// are interpolated: position x, y, z (bytes 8-16), six at bytes 20-40, three at bytes 60-68.
struct EffectDocumentKey {
  int32_t frame;
  int32_t spare;
  float values[16];
};
static_assert(sizeof(EffectDocumentKey) == 72);

struct EffectDocumentPart {
  char name[256];
  int32_t keyCount;
  EffectDocumentKey keys[16];
  int32_t settingA;          // 0 for part 0 of a new document
  int32_t settingB;          // 4 for part 0 of a new document
  int32_t flags[3];          // 1 each in a new document
  int32_t currentKey;
  int32_t nextKey;
  float factor;
  int32_t unused[16];        // not used by these operations
  float current[12];         // position x, y, z; the channels at bytes 60-68; the six at bytes 20-40
};

struct EffectDocument {
  EffectDocumentPart parts[kEffectDocumentParts];
  int32_t version;
  char name[256];
  int32_t partCount;
  int32_t frameCount;
};

// The document of a row, made zero-filled when the row holds none; false outside the table.
bool NewEffectDocument(int32_t row);
EffectDocument* GetEffectDocument(int32_t row);  // null for an empty row or outside the table
void FreeEffectDocuments();
// Part 0 of document 0 at the movie's current frame: the key pair and the factor. Nothing without document 0.
void FindEffectDocumentKeys();
void InterpolateEffectDocumentPart(int32_t row, int32_t part, int32_t key, float t);
