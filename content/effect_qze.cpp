// The .QZE file: the readers of versions 2009000, 2009100 and 2009110 and the writer of 2009110.
// The file carries no limits of its own, so the reader checks what it says: texts are cut to their
// 255-byte fields, key counts to the 16 keys of a part (the surplus keys are skipped), a negative
// count refuses the file, and a file that ends early keeps every record read whole.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "content/effect_data.h"
#include "core/file_helper.h"
#include "core/log.h"
#include "core/read_log.h"
#include "platform/win/files.h"

namespace {

constexpr size_t kKeyBytes2009110 = 474;
constexpr size_t kKeyBytes2009100 = 469;
constexpr size_t kKeyBytes2009000 = 189;
// The least a record takes in the file: two text lengths; a part's texts, kind, key count and offset.
constexpr size_t kEntryMinimumBytes = 8;
constexpr size_t kPartHeaderBytes = 20;

size_t KeyBytes(int32_t version) {
  if (version == 2009000) return kKeyBytes2009000;
  return version == 2009100 ? kKeyBytes2009100 : kKeyBytes2009110;
}

// One key; the caller has made sure that KeyBytes(version) bytes are left.
void ReadKey(ByteCursor& in, int32_t version, EffectKey* key) {
  *key = EffectKey{};
  in.Read(&key->frame);
  in.Read(&key->spare);
  in.Read(&key->on);
  in.Read(&key->blend);
  in.ReadArray(key->position);
  in.ReadArray(key->spareVector);
  in.ReadArray(key->rotation);
  in.ReadArray(key->scale);
  in.ReadArray(key->colour);
  in.Read(&key->pictureIndex);
  if (version == kQzeCurrentVersion) {
    in.Read(&key->modelIndex);
    in.Read(&key->billboard);
  }
  in.Read(&key->emitInterval);
  in.Read(&key->emitCount);
  for (int32_t c = 0; c < 4; ++c) {
    EffectParticleChannel& channel = key->particleChannels[c];
    if (version == 2009000) {
      // Only the acceleration and the second spread, of three components (four for colour).
      const size_t n = c == kParticleColour ? 4 : 3;
      in.ReadArray(channel.acceleration, n);
      in.ReadArray(channel.secondVelocitySpread, n);
      continue;
    }
    in.ReadArray(channel.startVelocity);
    in.ReadArray(channel.velocitySpread);
    in.ReadArray(channel.acceleration);
    in.ReadArray(channel.secondVelocitySpread);
    in.ReadArray(channel.startOffset);
    in.ReadArray(channel.startOffsetSpread);
  }
}

struct ReadOutcome {
  bool refused = false;
  bool keysCut = false;
  const char* refusedSection = nullptr;
};

// A list count from the file: negative refuses the file.
bool ReadCount(ByteCursor& in, int32_t* count, const char* section, ReadOutcome* outcome) {
  *count = 0;
  if (!in.Read(count)) return false;
  if (*count >= 0) return true;
  outcome->refused = true;
  outcome->refusedSection = section;
  return false;
}

// Texture or model entries; the entries read whole are kept.
bool ReadEntries(ByteCursor& in, std::vector<EffectResourceEntry>* entries, const char* section, ReadOutcome* outcome) {
  entries->clear();
  int32_t count = 0;
  if (!ReadCount(in, &count, section, outcome)) return false;
  entries->reserve(std::min(static_cast<size_t>(count), in.left() / kEntryMinimumBytes));
  for (int32_t i = 0; i < count; ++i) {
    EffectResourceEntry entry;
    if (!in.ReadText(entry.folder) || !in.ReadText(entry.file)) return false;
    entry.resourceId = -1;
    entries->push_back(entry);
  }
  return true;
}

// One part into a reset record. False when the file ended before the part's key count (the part
// is then not kept) or refused; a part cut later keeps its whole keys and is kept.
bool ReadPart(ByteCursor& in, int32_t version, EffectPart* part, ReadOutcome* outcome) {
  if (!in.ReadText(part->name) || !in.Read(&part->kind) || !in.ReadText(part->name2) || !in.ReadText(part->name3))
    return false;
  int32_t keyCount = 0;
  if (!ReadCount(in, &keyCount, "キー", outcome)) return false;
  const size_t keyBytes = KeyBytes(version);
  const int32_t kept = std::min(keyCount, kEffectMaxKeys);
  part->keyCount = 0;
  for (int32_t k = 0; k < kept; ++k) {
    if (in.left() < keyBytes) {
      in.Skip(keyBytes);  // marks the end
      return true;
    }
    ReadKey(in, version, &part->keys[k]);
    part->keyCount = k + 1;
  }
  if (keyCount > kept) {
    outcome->keysCut = true;
    if (!in.Skip(static_cast<uint64_t>(keyCount - kept) * keyBytes)) return true;
  }
  float offset[3] = {};
  if (in.ReadArray(offset)) std::memcpy(part->partOffset, offset, sizeof offset);
  return true;
}

void ReadParts(ByteCursor& in, EffectData* data, ReadOutcome* outcome) {
  int32_t count = 0;
  if (!ReadCount(in, &count, "パーツ", outcome)) return;
  data->parts.reserve(std::min(static_cast<size_t>(count), in.left() / kPartHeaderBytes));
  EffectPart part;
  for (int32_t p = 0; p < count && !in.ended(); ++p) {
    part = EffectPart{};
    ResetEffectPart(&part);
    const bool whole = ReadPart(in, data->version, &part, outcome);
    if (outcome->refused || !whole) return;
    const int32_t index = Effect::Data::Parts::Create(data);
    data->parts[static_cast<size_t>(index)] = part;
  }
}

bool Put(FILE* f, const void* data, size_t size) { return size == 0 || std::fwrite(data, 1, size, f) == size; }
template <typename T>
bool PutValue(FILE* f, T value) {
  return Put(f, &value, sizeof value);
}
bool PutText(FILE* f, const char* text) {
  const int32_t n = static_cast<int32_t>(strnlen(text, kEffectTextSize - 1));
  return PutValue(f, n) && Put(f, text, static_cast<size_t>(n));
}

bool PutKey(FILE* f, const EffectKey& key) {
  bool ok = PutValue(f, key.frame) && PutValue(f, key.spare) && PutValue(f, key.on) && PutValue(f, key.blend);
  ok = ok && Put(f, key.position, sizeof key.position) && Put(f, key.spareVector, sizeof key.spareVector);
  ok = ok && Put(f, key.rotation, sizeof key.rotation) && Put(f, key.scale, sizeof key.scale);
  ok = ok && Put(f, key.colour, sizeof key.colour) && PutValue(f, key.pictureIndex);
  ok = ok && PutValue(f, key.modelIndex) && PutValue(f, key.billboard);
  ok = ok && PutValue(f, key.emitInterval) && PutValue(f, key.emitCount);
  for (const EffectParticleChannel& c : key.particleChannels) {
    ok = ok && Put(f, c.startVelocity, 16) && Put(f, c.velocitySpread, 16) && Put(f, c.acceleration, 16);
    ok = ok && Put(f, c.secondVelocitySpread, 16) && Put(f, c.startOffset, 16) && Put(f, c.startOffsetSpread, 16);
  }
  return ok;
}

bool PutEntries(FILE* f, const std::vector<EffectResourceEntry>& entries) {
  bool ok = PutValue(f, static_cast<int32_t>(entries.size()));
  for (const EffectResourceEntry& e : entries) ok = ok && PutText(f, e.folder) && PutText(f, e.file);
  return ok;
}

}  // namespace

bool ReadQzeImage(EffectData* data, const uint8_t* bytes, size_t size, const char* path) {
  ByteCursor in(bytes, size);
  ReadOutcome outcome;
  int32_t version = 0, length = 0;
  if (in.Skip(4) && in.Read(&version)) data->version = version;
  if (in.Read(&length)) data->length = length;
  if (ReadEntries(in, &data->textures, "テクスチャ", &outcome) &&
      (data->version != kQzeCurrentVersion || ReadEntries(in, &data->models, "モデル", &outcome)))
    ReadParts(in, data, &outcome);
  const char* name = path ? path : "";
  if (outcome.refused) {
    LogRefusedCount(outcome.refusedSection, name);
    return false;
  }
  LogCursorCuts(in, name);
  if (outcome.keysCut) Log("*** Load Error *** %s の16個を超えるキーを読み飛ばしました。", name);
  return true;
}

bool ReadQzeBody(int32_t index, const char* path) {
  EffectData* data = GetEffectData(index);
  if (!data) return false;
  std::vector<uint8_t> bytes;
  if (!FileHelper::ReadWholeFile(path, &bytes)) return true;  // nothing read, as a file that did not open
  return ReadQzeImage(data, bytes.data(), bytes.size(), path);
}

bool WriteQzeFile(EffectData* data, const char* folder, const char* file) {
  if (!data || !StoreEffectPath(data, folder, file)) return false;
  FILE* f = FileOpen(data->path, "wb");
  if (!f) return false;
  data->version = kQzeCurrentVersion;
  bool ok = Put(f, "QZE ", 4) && PutValue(f, data->version) && PutValue(f, data->length);
  ok = ok && PutEntries(f, data->textures) && PutEntries(f, data->models);
  ok = ok && PutValue(f, static_cast<int32_t>(data->parts.size()));
  for (const EffectPart& part : data->parts) {
    ok = ok && PutText(f, part.name) && PutValue(f, part.kind) && PutText(f, part.name2) && PutText(f, part.name3);
    const int32_t keyCount = std::clamp(part.keyCount, 0, kEffectMaxKeys);
    ok = ok && PutValue(f, keyCount);
    for (int32_t k = 0; k < keyCount; ++k) ok = ok && PutKey(f, part.keys[k]);
    ok = ok && Put(f, part.partOffset, sizeof part.partOffset);
  }
  return std::fclose(f) == 0 && ok;
}
