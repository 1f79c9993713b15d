// The .QZO file: magic "QZO", version 2010000, the motions (name, length and key frames of each used
// one), the part count, then parts 1 to P - 1, each with its flag and, when present, its position,
// model file, parent, stored word and its keys for every motion.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/window_proc.h"
#include "content/bounded_cursor.h"
#include "core/file_helper.h"
#include "core/log.h"
#include "model/compound_object.h"
#include "model/lib_data_loader.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/names_from_files.h"
#include "platform/win/files.h"

namespace {

enum class QzoRead { kWhole, kShort, kRefused };

void AlertWithPath(const char* format, const char* path) {
  char text[1024];
  std::snprintf(text, sizeof text, format, path);
  AlertBox(text);
}

// A string: an int32 byte count and the bytes. The count is taken as an unsigned 32-bit value, so
// one whose top bit is set is far past the 255 bytes a name may have, like any other above 255.
bool ReadName(BoundedCursor& in, char (&field)[kCompoundNameSize], bool* refused) {
  uint32_t length = 0;
  if (!in.Read(&length)) return false;
  if (length > kCompoundNameSize - 1) {
    *refused = true;
    return false;
  }
  const uint8_t* text = in.Take(length);
  if (!text) return false;
  std::memcpy(field, text, length);
  field[length] = '\0';
  return true;
}

bool ReadVector(BoundedCursor& in, D3DVECTOR* v) { return in.Read(&v->x) && in.Read(&v->y) && in.Read(&v->z); }

// One motion record into motion; false when the file ended or (refused set) a count broke its field.
bool ReadMotion(BoundedCursor& in, CompoundMotion* motion, bool* refused) {
  if (!in.Read(&motion->used)) return false;
  if (motion->used != 1) return true;
  if (!ReadName(in, motion->name, refused) || !in.Read(&motion->length)) return false;
  int32_t keyCount = 0;
  if (!in.Read(&keyCount)) return false;
  if (keyCount < 0 || keyCount > kCompoundMaxKeys) {
    *refused = true;
    return false;
  }
  motion->keyCount = keyCount;
  for (int32_t k = 0; k < keyCount; ++k)
    if (!in.Read(&motion->keyFrames[k])) return false;
  return true;
}

// One part record (its flag and, when present, the rest) into the copy's part p.
bool ReadPart(BoundedCursor& in, CompoundObject* copy, int32_t* flag, int32_t p, bool* refused) {
  if (!in.Read(flag)) return false;
  if (*flag != 1) return true;
  CompoundPart& part = copy->parts[p];
  if (!ReadVector(in, &copy->partPositions[p]) || !ReadName(in, part.name, refused) || !in.Read(&part.parent) ||
      !in.Read(&part.storedWord))
    return false;
  for (int32_t m = 0; m < copy->motionCount; ++m) {
    for (int32_t k = 0; k < copy->motions[m].keyCount; ++k) {
      CompoundKey& key = part.keys[m][k];
      if (!ReadVector(in, &key.position) || !ReadVector(in, &key.rotation) || !ReadVector(in, &key.scale))
        return false;
    }
  }
  return true;
}

// The body after the magic into a copy of the reset object and its part flags. Each record is kept
// only when read whole; a record cut by the end of the file goes back to its reset state.
QzoRead ReadQzoImage(const uint8_t* data, size_t size, CompoundObject* copy, int32_t (&flags)[kCompoundMaxParts],
                     const CompoundObject& reset, const char* path) {
  BoundedCursor in(data, size);
  bool refused = false;
  if (!in.Skip(3) || !in.Read(&copy->version)) return QzoRead::kShort;
  int32_t motions = 0;
  if (!in.Read(&motions)) return QzoRead::kShort;
  if (motions < 0 || motions > kCompoundMaxMotions) {
    Log("*** Load Error *** %s のモーションの数 %d が 0 から 100 の外です。", path, motions);
    return QzoRead::kRefused;
  }
  copy->motionCount = motions;
  for (int32_t m = 0; m < motions; ++m) {
    if (ReadMotion(in, &copy->motions[m], &refused)) continue;
    if (refused) {
      Log("*** Load Error *** %s のモーション %d のキーの数か名前の長さが上限を超えています。", path, m);
      return QzoRead::kRefused;
    }
    copy->motions[m] = reset.motions[m];
    return QzoRead::kShort;
  }
  int32_t parts = 0;
  if (!in.Read(&parts)) return QzoRead::kShort;
  if (parts < 1 || parts > kCompoundMaxParts) {
    Log("*** Load Error *** %s のパーツの数 %d が 1 から 32 の外です。", path, parts);
    return QzoRead::kRefused;
  }
  copy->partCount = parts;
  for (int32_t p = 1; p < parts; ++p) {
    if (ReadPart(in, copy, &flags[p], p, &refused)) continue;
    if (refused) {
      Log("*** Load Error *** %s のパーツ %d の名前が255バイトを超えています。", path, p);
      return QzoRead::kRefused;
    }
    copy->parts[p] = reset.parts[p];
    copy->partPositions[p] = reset.partPositions[p];
    flags[p] = 0;
    return QzoRead::kShort;
  }
  return QzoRead::kWhole;
}

template <typename T>
void Put(std::vector<uint8_t>* out, T value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  out->insert(out->end(), p, p + sizeof(T));
}
void PutVector(std::vector<uint8_t>* out, D3DVECTOR v) {
  Put(out, v.x);
  Put(out, v.y);
  Put(out, v.z);
}
void PutName(std::vector<uint8_t>* out, const char* name) {
  const size_t length = strnlen(name, kCompoundNameSize - 1);
  Put(out, static_cast<int32_t>(length));
  out->insert(out->end(), name, name + length);
}
int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

void SerializeQzo(const CompoundObject& object, const int32_t (&flags)[kCompoundMaxParts], std::vector<uint8_t>* out) {
  out->insert(out->end(), {'Q', 'Z', 'O'});
  Put(out, object.version);
  const int32_t motions = Clamp(object.motionCount, 0, kCompoundMaxMotions);
  Put(out, motions);
  for (int32_t m = 0; m < motions; ++m) {
    const CompoundMotion& motion = object.motions[m];
    Put(out, motion.used);
    if (motion.used != 1) continue;
    PutName(out, motion.name);
    Put(out, motion.length);
    const int32_t keys = Clamp(motion.keyCount, 0, kCompoundMaxKeys);
    Put(out, keys);
    for (int32_t k = 0; k < keys; ++k) Put(out, motion.keyFrames[k]);
  }
  const int32_t parts = Clamp(object.partCount, 1, kCompoundMaxParts);
  Put(out, parts);
  for (int32_t p = 1; p < parts; ++p) {
    Put(out, flags[p]);
    if (flags[p] != 1) continue;
    const CompoundPart& part = object.parts[p];
    PutVector(out, object.partPositions[p]);
    PutName(out, part.name);
    Put(out, part.parent);
    Put(out, part.storedWord);
    for (int32_t m = 0; m < motions; ++m) {
      const int32_t keys = Clamp(object.motions[m].keyCount, 0, kCompoundMaxKeys);
      for (int32_t k = 0; k < keys; ++k) {
        PutVector(out, part.keys[m][k].position);
        PutVector(out, part.keys[m][k].rotation);
        PutVector(out, part.keys[m][k].scale);
      }
    }
  }
}

// The body of the file's bytes into the slot's object: read into a copy, committed unless refused.
bool CommitQzoBody(int32_t slot, const std::vector<uint8_t>& bytes, const char* path) {
  CompoundObject* object = GetCompoundObject(slot);
  if (!object) return false;
  auto copy = std::make_unique<CompoundObject>(*object);
  int32_t flags[kCompoundMaxParts];
  std::memcpy(flags, g_compound.partFlags[slot], sizeof flags);
  const QzoRead result = ReadQzoImage(bytes.data(), bytes.size(), copy.get(), flags, *object, path);
  if (result == QzoRead::kRefused) return false;
  if (result == QzoRead::kShort) Log("*** Load Error *** %s の途中でファイルが終わっています。", path);
  *object = *copy;
  for (int32_t p = 1; p < kCompoundMaxParts; ++p) g_compound.partFlags[slot][p] = flags[p];
  return true;
}
}  // namespace

bool ReadQzoBody(int32_t slot, const char* path) {
  std::vector<uint8_t> bytes;
  return path && GetCompoundObject(slot) && FileHelper::ReadWholeFile(path, &bytes) && CommitQzoBody(slot, bytes, path);
}

bool LoadQzoObject(int32_t slot, const char* path) {
  if (slot < 0 || slot >= kCompoundSlots) {
    Log("*** Load Error *** 複合オブジェクトの番号 %d が 0 から 15 の外です。", slot);
    return false;
  }
  for (int32_t part = 0; part < kCompoundMaxParts; ++part) ResetQzoPart(slot, part);
  // The earlier load's part models go now, so that this load's parts take their slots again.
  SweepReleasedModels();
  if (!path || path[0] == '\0') {
    AlertBox("ファイル名が指定されていません。");
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!FileHelper::ReadWholeFile(path, &bytes)) {
    Log("%s を開くことができませんでした。", path);
    return false;
  }
  if (bytes.size() < 7) {
    Log("*** Load Error *** %s の途中でファイルが終わっています。", path);
    return false;
  }
  int32_t version;
  std::memcpy(&version, bytes.data() + 3, 4);
  if (version > kQzoVersion) {
    AlertWithPath("QZO形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s",
                  path);
    return false;
  }
  if (version < kQzoVersion) {
    AlertWithPath("QZO形式のバージョンが古いので\n読み込むことができません。\n\n%s", path);
    return false;
  }
  if (!CommitQzoBody(slot, bytes, path)) return false;
  CompoundObject* object = GetCompoundObject(slot);
  for (int32_t part = 1; part < object->partCount; ++part) {
    if (g_compound.partFlags[slot][part] != 1) continue;
    // The names were written on other machines: a drive or rooted name is looked for beside the work.
    char name[256];
    if (!NameFromFile(object->parts[part].name, name) || !LoadQzoPart(slot, part, name))
      Log("*** Load Error *** %s のパーツ %d のモデル %s を読み込めませんでした。", path, part, object->parts[part].name);
  }
  CopyCp932Text(object->parts[0].name, kCompoundNameSize, path);
  for (int32_t i = 1; i < object->extraMotionCount && i < kCompoundMaxMotions; ++i)
    LoadExtraMotion(GetModel(i), i, object->extraMotionNames[i]);
  g_compound.partFlags[slot][0] = 1;
  return true;
}

bool WriteQzoFile(int32_t slot, const char* path) {
  CompoundObject* object = GetCompoundObject(slot);
  if (!object || !path) return false;
  object->version = kQzoVersion;
  std::vector<uint8_t> bytes;
  SerializeQzo(*object, g_compound.partFlags[slot], &bytes);
  return FileHelper::WriteWholeFile(path, bytes);
}
