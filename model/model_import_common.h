// What the readers of foreign model files share: a fresh record to read into and its commit into
// the slot once the read is whole, the refusal line, a line reader for the text formats,
// locale-independent numbers, and where a model's textures are looked up.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win/zeroed_memory.h"

struct Model3;

// A record in the new-model state whose folder is the target's and whose file name is the path
// (cut on a character boundary). The reader fills it; the slot's model is untouched until commit.
std::unique_ptr<Model3> NewParsedModel(const Model3& target, const char* path);
// Moves a whole parsed record into the slot's model. Arrays of the target that are larger keep
// their storage (a pre-allocated model is filled in place); the slot index and the in-use, loaded
// and release bytes stay the target's.
void CommitParsedModel(Model3* target, Model3* parsed);
// The slot's model with the whole file in bytes; null when the slot holds no model or the file
// cannot be read (logged as a refusal).
Model3* ReadImportedFile(int32_t slot, const char* path, std::vector<uint8_t>* bytes);
// The end of every reader that gives no normals of its own: the arrays kept per position sized,
// the normals recomputed, the rebuild requested, and the parsed record committed into the target.
void CommitImportedModel(Model3* target, Model3* parsed);
// Logs "*** Load Error *** <reason> (<path>)" and returns false.
bool RefuseModelFile(const char* path, const char* reason);

// Room for count values, in large pages when that is megabytes. A list that grows again takes at
// least twice its room, so that lists reserved piece by piece stay linear.
template <typename Array, typename T = typename Array::value_type>
void ReserveLarge(Array* values, size_t count) {
  if (values->capacity() >= count) return;
  values->reserve(values->capacity() > 0 ? std::max(count, 2 * values->capacity()) : count);
  AdviseLargePages(values->data(), values->capacity() * sizeof(T));
}

// Sizes the arrays kept per position (skin records, skinned positions and normals, normals) to the
// position count, and the skin records cleared.
void SizePerPositionArrays(Model3* model);

// Whole lines of a text file held in memory: the line end ("\n", "\r\n") is not part of the line.
// In text mode a 0x1A byte ends the file, as the old text-mode reads did.
class TextLines {
 public:
  static constexpr size_t kMaxLine = 65536;
  TextLines(const uint8_t* data, size_t size, bool textMode);
  // The next line; false at the end of the file or when a line is longer than kMaxLine (tooLong()).
  bool Next(std::string_view* line);
  bool tooLong() const { return tooLong_; }
  size_t lineNumber() const { return lineNumber_; }
  size_t remainingBytes() const { return size_ - pos_; }

 private:
  const char* data_;
  size_t size_;
  size_t pos_ = 0;
  size_t lineNumber_ = 0;
  bool tooLong_ = false;
};

// Blanks and tabs around the text removed.
std::string_view TrimBlanks(std::string_view text);
// A whole token as a number, in any locale: false for an empty token, trailing characters or a
// value out of range. ParseFloatPrefix takes the longest number at the start (0 and false when none).
bool ParseFloat(std::string_view token, float* value);
bool ParseFloatPrefix(std::string_view text, float* value, size_t* used);
bool ParseInt(std::string_view token, int32_t* value);

// The folder of a model's path with its separator ("" when the path names no folder), found by
// character so that a 0x5C trail byte is no separator.
std::string ModelFolderOf(const char* path);

struct TextureEntry;
// The entry names the stored texture name as the name helper turns it (used := 1); false, with a
// log line and the entry left unused, when the name is empty or too long.
bool SetImportedTextureFile(TextureEntry* entry, const char* stored, const char* modelPath);
// Every used texture entry of the slot's model loaded from the model file's folder (its path
// := that folder and the entry's file), the slot's texture lists sized to at least textures.
void LoadImportedTextures(int32_t slot, const char* modelPath, int32_t textures);
// The same from the model's folder field: an entry's path := its folder and file joined by a
// backslash, and the texture loads from the model's folder and that path joined by a backslash.
void LoadModelFolderTextures(int32_t slot, const char* modelPath, int32_t textures);
