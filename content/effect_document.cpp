/*
 * Holds the effect documents in a fixed table whose rows are allocated when first made, and
 * computes a part's values between two keys. FindEffectDocumentKeys leaves the key pair and factor
 * in the part; InterpolateEffectDocumentPart takes key and factor from its caller and writes the
 * twelve results to the part's current values.
 */
#include "content/effect_document.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "content/effect.h"
#include "core/engine_math.h"
#include "play/movie.h"

namespace {

std::unique_ptr<EffectDocument> g_documents[kEffectDocumentRows];

// Key values interpolated into current[0..11], in that order.
constexpr int32_t kInterpolatedValues[12] = {0, 1, 2, 13, 14, 15, 3, 4, 5, 6, 7, 8};

int32_t KeyCount(const EffectDocumentPart& part) { return std::clamp(part.keyCount, 0, 16); }

}  // namespace

bool NewEffectDocument(int32_t row) {
  if (row < 0 || row >= kEffectDocumentRows) return false;
  // A row that already holds a document keeps it; the lines below then overwrite only the fields
  // they name.
  if (!g_documents[row]) g_documents[row] = std::make_unique<EffectDocument>();  // zero-filled
  EffectDocument& d = *g_documents[row];
  d.version = kEffectDocumentVersion;
  std::snprintf(d.name, sizeof d.name, "%s", "新規.QZE");
  d.partCount = 1;
  d.frameCount = 180;
  d.parts[0].settingA = 0;
  d.parts[0].settingB = 4;
  for (EffectDocumentPart& part : d.parts) {
    for (int32_t& flag : part.flags) flag = 1;
    part.keyCount = 1;
    part.keys[0].frame = 0;
  }
  return true;
}

EffectDocument* GetEffectDocument(int32_t row) {
  return row >= 0 && row < kEffectDocumentRows ? g_documents[row].get() : nullptr;
}

void FreeEffectDocuments() {
  for (auto& document : g_documents) document.reset();
}

void FindEffectDocumentKeys() {
  EffectDocument* document = GetEffectDocument(0);
  if (!document) return;
  EffectDocumentPart& part = document->parts[0];
  const EffectKeyPair pair = FindEffectKeyPair(part.keys, KeyCount(part), MovieCurrentFrame());
  // Without keys this is -1, which InterpolateEffectDocumentPart refuses.
  part.currentKey = pair.current;
  part.nextKey = pair.next;
  part.factor = pair.factor;
}

void InterpolateEffectDocumentPart(int32_t row, int32_t partIndex, int32_t a, float t) {
  EffectDocument* document = GetEffectDocument(row);
  if (!document || partIndex < 0 || partIndex >= kEffectDocumentParts) return;
  EffectDocumentPart& part = document->parts[partIndex];
  const int32_t n = KeyCount(part);
  if (a < 0 || a >= n) return;
  // The end keys stand in for missing neighbours: with 3 keys, key 0 uses 0, 0, 1, 2 and key 2
  // uses 1, 2, 2, 2.
  const EffectDocumentKey& k0 = part.keys[std::max(a - 1, 0)];
  const EffectDocumentKey& k1 = part.keys[a];
  const EffectDocumentKey& k2 = part.keys[std::min(a + 1, n - 1)];
  const EffectDocumentKey& k3 = part.keys[std::min(a + 2, n - 1)];
  for (int32_t c = 0; c < 12; ++c) {
    const int32_t v = kInterpolatedValues[c];
    part.current[c] = SplineInterpolate(k0.values[v], k1.values[v], k2.values[v], k3.values[v], t);
  }
}
