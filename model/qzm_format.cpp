/*
 * Reads and writes a list of motions: a 7-byte head, four integers, the motion records and the
 * extra motion names. LoadQzmModel checks the head and calls ReadQzmBody, which parses the file
 * into a QzmList and copies that to the model only if it was not refused. Records come in two
 * layouts that the head does not tell apart, so the body is parsed in one and, if that does not
 * end exactly at the end of the file, in the other. WriteQzmModel writes the first layout.
 */
#include "model/qzm_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/alert_box.h"
#include "core/file_helper.h"
#include "core/log.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/win/byte_cursor.h"
#include "platform/win/byte_writer.h"
#include "platform/win/files.h"

namespace {

constexpr size_t kHeadBytes = 7;  // "QZM" and the version

struct QzmMotion {
  char name[kModelNameSize];
  int32_t length;
};

// What a file holds, read apart from the model so that a refused file changes nothing.
struct QzmList {
  int32_t fieldsRead = 0;  // of motion 0's length and the three stored values, in that order
  int32_t fixed[4] = {};
  // Tells a stored count of zero, which replaces the model's motions, from a file that ended
  // before the count, which leaves them alone.
  bool countRead = false;
  std::vector<QzmMotion> motions;  // the records read whole
  bool extraCountRead = false;
  std::vector<QzmMotion> extraNames;  // length unused
  bool cutShort = false;
  bool endsExactly = false;
  const char* refusal = nullptr;
};

// False means either a file cut short or a refused length; only the second sets list->refusal, and
// cut() in ReadList relies on that.
bool ReadName(ByteCursor& in, char* name, QzmList* list) {
  const int32_t length = in.I32();
  if (!in.ok()) return false;
  if (length < 0 || length > kModelNameSize - 1) {
    list->refusal = "名前の長さが 0 から 255 バイトの範囲外です。";
    return false;
  }
  const uint8_t* bytes = in.Take(static_cast<size_t>(length));
  if (!bytes) return false;
  std::memcpy(name, bytes, static_cast<size_t>(length));
  name[length] = '\0';
  return true;
}

// One reading of the body in one record layout. A file cut short keeps the records read whole.
QzmList ReadList(const uint8_t* data, size_t size, bool extraInt) {
  QzmList list;
  ByteCursor in(data + kHeadBytes, size - kHeadBytes);
  auto cut = [&] {
    list.cutShort = list.refusal == nullptr;
    return list;
  };
  for (int32_t& field : list.fixed) {
    field = in.I32();
    if (!in.ok()) return cut();
    ++list.fieldsRead;
  }
  const int32_t count = in.I32();
  if (!in.ok()) return cut();
  if (count < 0 || count > kQzmMaxMotions) {
    list.refusal = "モーション数が 0 から 256 の範囲外です。";
    return list;
  }
  list.countRead = true;
  // The smallest record is 12 bytes: the leading integer, the name's length and the motion's
  // length. A count of 200 with 24 bytes left thus reserves room for 2.
  list.motions.reserve(std::min<size_t>(static_cast<size_t>(count), in.left() / 12));
  for (int32_t i = 0; i < count; ++i) {
    QzmMotion motion;
    in.I32();  // the record's leading 1
    if (!ReadName(in, motion.name, &list)) return cut();
    // The second layout has one more integer between name and length; its value is not kept.
    if (extraInt) in.I32();
    motion.length = in.I32();
    if (!in.ok()) return cut();
    list.motions.push_back(motion);
  }
  const int32_t extra = in.I32();
  if (!in.ok()) return cut();
  if (extra < 0 || extra > kModelMaxExtraMotions) {
    list.refusal = "追加モーション名の数が 0 から 100 の範囲外です。";
    return list;
  }
  list.extraCountRead = true;
  list.extraNames.reserve(std::min<size_t>(static_cast<size_t>(extra), in.left() / 4));
  for (int32_t i = 0; i < extra; ++i) {
    QzmMotion name{};
    if (!ReadName(in, name.name, &list)) return cut();
    list.extraNames.push_back(name);
  }
  // This is the evidence for the right layout: a misread record shifts everything after it, so the
  // names are unlikely to finish on the last byte. Without motions both layouts read the same.
  list.endsExactly = in.left() == 0;
  return list;
}

// The first layout when the file ends right after its names in it, else the second when it does;
// otherwise the first of the two that was not refused (and the first one's refusal when both were).
QzmList ReadEitherLayout(const uint8_t* data, size_t size) {
  QzmList written = ReadList(data, size, false);
  if (written.endsExactly) return written;
  QzmList widened = ReadList(data, size, true);
  if (widened.endsExactly || (written.refusal && !widened.refusal)) return widened;
  return written;
}

void Commit(const QzmList& list, Model3* model) {
  // Motion 0 must exist to take the length, even if the file ends before its records.
  if (model->motions.empty()) SizeMotions(model, 1);
  // Motion 0's own record, if it was read, overwrites this length below.
  if (list.fieldsRead > 0) model->motions[0].length = list.fixed[0];
  for (int32_t i = 1; i < list.fieldsRead; ++i) model->motionListValues[i - 1] = list.fixed[i];
  if (list.countRead) {
    // The size is the number of records read whole, which in a cut file can be less than the
    // stored count.
    SizeMotions(model, static_cast<int32_t>(list.motions.size()));
    for (size_t i = 0; i < list.motions.size(); ++i) {
      ModelMotion& motion = model->motions[i];
      std::memcpy(motion.name, list.motions[i].name, sizeof motion.name);
      motion.length = list.motions[i].length;
    }
  }
  if (list.extraCountRead) {
    model->extraMotionCount = static_cast<int32_t>(list.extraNames.size());
    for (size_t i = 0; i < list.extraNames.size(); ++i)
      std::memcpy(model->extraMotionNames[i], list.extraNames[i].name, kModelNameSize);
  }
}

// The format must hold exactly one %s, for the path. Longer text is cut to the buffer.
void Box(const char* format, const char* path) {
  char text[768];
  std::snprintf(text, sizeof text, format, path);
  AlertBox(text);
}

}  // namespace

// Does not look at the magic or the version; LoadQzmModel does that first. A file cut short still
// counts as a success with what was read, while a refused one returns before Commit.
bool ReadQzmBody(int32_t slot, const char* path) {
  Model3* model = GetModel(slot);
  std::vector<uint8_t> bytes;
  if (!model || !path || !FileHelper::ReadWholeFile(path, &bytes) || bytes.size() < kHeadBytes) return false;
  const QzmList list = ReadEitherLayout(bytes.data(), bytes.size());
  if (list.refusal) {
    Log("*** Load Error *** %s (%s)", list.refusal, path);
    return false;
  }
  if (list.cutShort) Log("*** Load Error *** ファイルが途中で終わっています。読めた分だけ使います。 (%s)", path);
  Commit(list, model);
  return true;
}

int32_t LoadQzmModel(int32_t slot, const char* path) {
  if (!path || path[0] == '\0') {
    AlertBox("ファイル名が指定されていません。");
    return 0;
  }
  Model3* model = GetModel(slot);
  if (!model) return 0;
  FILE* file = FileOpen(path, "rb");
  if (!file) {
    Log("%s を開くことができませんでした。", path);
    return 0;
  }
  uint8_t head[kHeadBytes] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // head is zeroed, but a file under 7 bytes is turned away here before its version is used.
  if (got < kHeadBytes || std::memcmp(head, "QZM", 3) != 0) {
    Box("%s は、QZM形式ではありません。", path);
    return 0;
  }
  int32_t version;
  // Copied because head + 3 need not be aligned for an int32_t.
  std::memcpy(&version, head + 3, 4);  // little-endian, as the host
  if (version < kQzmCurrentVersion) {
    Box("QZM形式のバージョンが古いので\n読み込むことができません。\n\n%s", path);
    return 0;
  }
  if (version > kQzmCurrentVersion) {
    Box("QZM形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s", path);
    return 0;
  }
  if (!ReadQzmBody(slot, path)) return 0;
  // Starts at 1, so entry 0 of the extra names is not loaded here. A failed load does not change
  // the result.
  for (int32_t i = 1; i < model->extraMotionCount && i < kModelMaxExtraMotions; ++i)
    LoadExtraMotion(model, i, model->extraMotionNames[i]);
  return 1;
}

int32_t WriteQzmModel(int32_t slot, const char* path) {
  const Model3* model = GetModel(slot);
  if (!model || !path) return 0;
  // Bounded by the array as well as the count, so the stored count matches the records that
  // follow.
  const int32_t motions = std::max(0, std::min(model->motionCount, static_cast<int32_t>(model->motions.size())));
  const int32_t extra = std::max(0, std::min(model->extraMotionCount, kModelMaxExtraMotions));
  std::vector<uint8_t> bytes{'Q', 'Z', 'M'};
  ByteWriter out(&bytes);
  out.Put<int32_t>(kQzmCurrentVersion);
  // Motion 0's length is stored twice, here and in its record, matching the order in which
  // ReadList fills fixed.
  out.Put<int32_t>(model->motions.empty() ? 0 : model->motions[0].length);
  for (int32_t value : model->motionListValues) out.Put<int32_t>(value);
  out.Put<int32_t>(motions);
  for (int32_t i = 0; i < motions; ++i) {
    out.Put<int32_t>(1);
    out.Text(model->motions[static_cast<size_t>(i)].name, kModelNameSize - 1);
    out.Put<int32_t>(model->motions[static_cast<size_t>(i)].length);
  }
  out.Put<int32_t>(extra);
  for (int32_t i = 0; i < extra; ++i) out.Text(model->extraMotionNames[i], kModelNameSize - 1);
  return WriteFileBytes(path, bytes) ? 1 : 0;
}
