// The .QZO file: magic "QZO", version 2010000, the motions (name, length and key frames of each used
// one), the part count, then parts 1 to P - 1, each with its flag and, when present, its position,
// model file, parent, stored word and its keys for every motion.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/alert_box.h"
#include "core/file_helper.h"
#include "core/log.h"
#include "model/compound_object.h"
#include "model/lib_data_loader.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/names_from_files.h"
#include "platform/win/byte_cursor.h"
#include "platform/win/byte_writer.h"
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
// The field is written only when there is one (a pass that only checks the file has none).
bool ReadName(ByteCursor& in, char* field, bool* refused) {
  uint32_t length = 0;
  if (!in.Read(&length)) return false;
  if (length > kCompoundNameSize - 1) {
    *refused = true;
    return false;
  }
  const uint8_t* text = in.Take(length);
  if (!text) return false;
  if (field) {
    std::memcpy(field, text, length);
    field[length] = '\0';
  }
  return true;
}

bool ReadVector(ByteCursor& in, D3DVECTOR* v) { return in.Read(&v->x) && in.Read(&v->y) && in.Read(&v->z); }

// One motion record into motion; false when the file ended or (refused set) a count broke its field.
bool ReadMotion(ByteCursor& in, CompoundMotion* motion, bool* refused) {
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

// One part record (its flag and, when present, the rest) into part p of the object, or, without
// an object, only read past. keyCounts: the key count of every motion as the motions left it.
bool ReadPart(ByteCursor& in, CompoundObject* object, int32_t* flag, int32_t p,
              const int32_t (&keyCounts)[kCompoundMaxMotions], int32_t motionCount, bool* refused) {
  if (!in.Read(flag)) return false;
  if (*flag != 1) return true;
  D3DVECTOR position;
  int32_t parent, storedWord;
  CompoundPart* part = object ? &object->parts[p] : nullptr;
  if (!ReadVector(in, &position) || !ReadName(in, part ? part->name : nullptr, refused) || !in.Read(&parent) ||
      !in.Read(&storedWord))
    return false;
  if (part) {
    object->partPositions[p] = position;
    part->parent = parent;
    part->storedWord = storedWord;
  }
  for (int32_t m = 0; m < motionCount; ++m) {
    const size_t bytes = static_cast<size_t>(keyCounts[m]) * sizeof(CompoundKey);
    const uint8_t* keys = in.Take(bytes);
    if (!keys) return false;
    if (part) std::memcpy(part->keys[m], keys, bytes);  // position, rotation, scale: nine float32 each
  }
  return true;
}

// Where a body stops: its records up to the first one cut by the end of the file (or refused).
struct QzoExtent {
  QzoRead result = QzoRead::kWhole;
  int32_t motions = 0;  // motion records read whole
  int32_t parts = 1;    // part records read whole, counting part 0
  bool motionCountRead = false, partCountRead = false;
};

// The body after the magic. Without an object it only finds how far the records are whole; with
// one it writes the records of that extent into the object and the flags, in place: a record cut
// by the end of the file is never begun, so it keeps its reset state, and a refused file writes
// nothing (the first pass finds the refusal).
QzoRead ReadQzoImage(const uint8_t* data, size_t size, CompoundObject* object, int32_t (&flags)[kCompoundMaxParts],
                     const CompoundObject& reset, QzoExtent* extent, const char* path) {
  const bool write = object != nullptr;
  const QzoExtent limit = *extent;  // the first pass's findings, when writing
  ByteCursor in(data, size);
  bool refused = false;
  int32_t version = 0;
  auto stop = [&](QzoRead result) {
    extent->result = result;
    return result;
  };
  if (!in.Skip(3) || !in.Read(&version)) return stop(QzoRead::kShort);
  if (write) object->version = version;
  int32_t motions = 0;
  if (!in.Read(&motions)) return stop(QzoRead::kShort);
  if (motions < 0 || motions > kCompoundMaxMotions) {
    Log("*** Load Error *** %s のモーションの数 %d が 0 から 100 の外です。", path, motions);
    return stop(QzoRead::kRefused);
  }
  extent->motionCountRead = true;
  if (write) object->motionCount = motions;
  int32_t keyCounts[kCompoundMaxMotions];
  for (int32_t m = 0; m < kCompoundMaxMotions; ++m) keyCounts[m] = reset.motions[m].keyCount;
  for (int32_t m = 0; m < motions; ++m) {
    if (write && m >= limit.motions) return stop(QzoRead::kShort);
    CompoundMotion scratch = reset.motions[m];
    CompoundMotion* motion = write ? &object->motions[m] : &scratch;
    if (ReadMotion(in, motion, &refused)) {
      keyCounts[m] = motion->keyCount;
      extent->motions = m + 1;
      continue;
    }
    if (refused) {
      Log("*** Load Error *** %s のモーション %d のキーの数か名前の長さが上限を超えています。", path, m);
      return stop(QzoRead::kRefused);
    }
    return stop(QzoRead::kShort);
  }
  int32_t parts = 0;
  if (!in.Read(&parts)) return stop(QzoRead::kShort);
  if (parts < 1 || parts > kCompoundMaxParts) {
    Log("*** Load Error *** %s のパーツの数 %d が 1 から 32 の外です。", path, parts);
    return stop(QzoRead::kRefused);
  }
  extent->partCountRead = true;
  if (write) object->partCount = parts;
  for (int32_t p = 1; p < parts; ++p) {
    if (write && p >= limit.parts) {
      flags[p] = 0;  // the part cut short is absent
      return stop(QzoRead::kShort);
    }
    int32_t flag = 0;
    if (ReadPart(in, object, &flag, p, keyCounts, motions, &refused)) {
      if (write) flags[p] = flag;
      extent->parts = p + 1;
      continue;
    }
    if (refused) {
      Log("*** Load Error *** %s のパーツ %d の名前が255バイトを超えています。", path, p);
      return stop(QzoRead::kRefused);
    }
    return stop(QzoRead::kShort);
  }
  return stop(QzoRead::kWhole);
}

static_assert(sizeof(D3DVECTOR) == 12);  // x, y and z, put as they are in memory
void PutName(ByteWriter& out, const char* name) { out.Text(name, kCompoundNameSize - 1); }
int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : (value > high ? high : value); }

void SerializeQzo(const CompoundObject& object, const int32_t (&flags)[kCompoundMaxParts], std::vector<uint8_t>* bytes) {
  ByteWriter out(bytes);
  out.Bytes({'Q', 'Z', 'O'});
  out.Put(object.version);
  const int32_t motions = Clamp(object.motionCount, 0, kCompoundMaxMotions);
  out.Put(motions);
  for (int32_t m = 0; m < motions; ++m) {
    const CompoundMotion& motion = object.motions[m];
    out.Put(motion.used);
    if (motion.used != 1) continue;
    PutName(out, motion.name);
    out.Put(motion.length);
    const int32_t keys = Clamp(motion.keyCount, 0, kCompoundMaxKeys);
    out.Put(keys);
    for (int32_t k = 0; k < keys; ++k) out.Put(motion.keyFrames[k]);
  }
  const int32_t parts = Clamp(object.partCount, 1, kCompoundMaxParts);
  out.Put(parts);
  for (int32_t p = 1; p < parts; ++p) {
    out.Put(flags[p]);
    if (flags[p] != 1) continue;
    const CompoundPart& part = object.parts[p];
    out.Put(object.partPositions[p]);
    PutName(out, part.name);
    out.Put(part.parent);
    out.Put(part.storedWord);
    for (int32_t m = 0; m < motions; ++m) {
      const int32_t keys = Clamp(object.motions[m].keyCount, 0, kCompoundMaxKeys);
      for (int32_t k = 0; k < keys; ++k) {
        out.Put(part.keys[m][k].position);
        out.Put(part.keys[m][k].rotation);
        out.Put(part.keys[m][k].scale);
      }
    }
  }
}

// The body of the file's bytes into the slot's object, unless refused: a first pass finds how far
// its records are whole, a second writes them in place.
bool CommitQzoBody(int32_t slot, const std::vector<uint8_t>& bytes, const char* path) {
  CompoundObject* object = GetCompoundObject(slot);
  if (!object) return false;
  QzoExtent extent;
  const QzoRead result = ReadQzoImage(bytes.data(), bytes.size(), nullptr, g_compound.partFlags[slot], *object, &extent, path);
  if (result == QzoRead::kRefused) return false;
  if (result == QzoRead::kShort) Log("*** Load Error *** %s の途中でファイルが終わっています。", path);
  // The reset values of the records the second pass does not reach are the object's own; the key
  // counts a cut motion record would have changed stay as they are, since the record is not begun.
  QzoExtent written = extent;
  ReadQzoImage(bytes.data(), bytes.size(), object, g_compound.partFlags[slot], *object, &written, path);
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
  ResetAllQzoParts(slot);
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
