// The .QZA file: the reader of versions 2003000, 2004000 and 2004050 and the writer of 2004050.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "content/obj2.h"
#include "platform/win/files.h"

namespace {

constexpr const char* kShortFile = "の途中でファイルが終わっています。";
constexpr const char* kTextures = "テクスチャ";
constexpr const char* kPivots = "テクスチャの基準点";
constexpr const char* kMotions = "モーション";
constexpr const char* kParts = "パーツ";
constexpr const char* kParents = "親パーツ";
constexpr const char* kKeys = "キー";

// A bounds-checked little-endian reader over the file image. The first failure is kept (a file that
// ends early, or a value that breaks its field); every later read fails too.
class QzaCursor {
 public:
  QzaCursor(const uint8_t* data, size_t size, char* problem, size_t problemSize)
      : p_(data), left_(size), problem_(problem), problemSize_(problemSize) {}

  bool ok() const { return ok_; }
  bool cut() const { return cut_; }  // the failure was the end of the file
  size_t left() const { return left_; }
  QzaRead result() const { return ok_ ? QzaRead::kWhole : (cut_ ? QzaRead::kShort : QzaRead::kRefused); }

  bool Fail(const char* section, const char* what) {
    if (ok_ && problem_ && problemSize_) std::snprintf(problem_, problemSize_, "%s%s", section, what);
    if (ok_) cut_ = what == kShortFile;
    ok_ = false;
    return false;
  }

  int32_t I32(const char* section) {
    int32_t value = 0;
    if (!ok_) return 0;
    if (left_ < 4) {
      Fail(section, kShortFile);
      return 0;
    }
    std::memcpy(&value, p_, 4);
    p_ += 4;
    left_ -= 4;
    return value;
  }

  bool Bytes(void* out, int64_t count, const char* section) {
    if (!ok_) return false;
    if (count < 0 || static_cast<uint64_t>(count) > left_) return Fail(section, kShortFile);
    if (out && count) std::memcpy(out, p_, static_cast<size_t>(count));
    p_ += count;
    left_ -= static_cast<size_t>(count);
    return true;
  }

  // A count from the file: not negative and within its limit.
  bool Count(int64_t count, int64_t limit, const char* section) {
    if (!ok_) return false;
    if (count < 0) return Fail(section, "の数が負の値です。");
    if (count > limit) {
      char what[96];
      std::snprintf(what, sizeof what, "の数が上限 %lld を超えています。", static_cast<long long>(limit));
      return Fail(section, what);
    }
    return true;
  }

  // An int32 length and that many bytes into a 256-byte field, terminated; the length read.
  bool Text(char (&field)[256], const char* section, int32_t* length = nullptr) {
    int32_t n = I32(section);
    if (!ok_) return false;
    if (n < 0) return Fail(section, "の名前の長さが負の値です。");
    if (n > 255) return Fail(section, "の名前が255バイトを超えています。");
    if (!Bytes(field, n, section)) return false;
    field[n] = '\0';
    if (length) *length = n;
    return true;
  }

 private:
  const uint8_t* p_;
  size_t left_;
  bool ok_ = true;
  bool cut_ = false;
  char* problem_;
  size_t problemSize_;
};

// A key list of count keys of keyBytes each: the keys the file holds whole go into the list, its
// count lowered to them when the file ends inside; with no whole key the list keeps its defaults.
template <typename ReadKey>
void ReadKeyList(QzaCursor& in, Obj2KeyList& list, int32_t count, size_t keyBytes, ReadKey readKey) {
  if (!in.Count(count, INT32_MAX, kKeys)) return;
  const int32_t whole = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(count), in.left() / keyBytes));
  if (whole > 0 || count == 0) list.Resize(whole);
  for (int32_t k = 0; k < whole; ++k) readKey(list.EditKey(k));
  if (whole < count) in.Fail(kKeys, kShortFile);
}

// 2004000 and 2004050. withPivots: the two pivot blocks after each texture name. Each texture,
// motion and part is committed once it is read whole; a part counts once its name and parent are.
void ReadKeyedBody(Obj2* object, QzaCursor& in, bool withPartNames, bool withPivots) {
  const int32_t textureCount = in.I32(kTextures);
  if (!in.Count(textureCount, kObj2MaxTextures, kTextures)) return;
  object->textureCount = 0;
  for (int32_t t = 0; t < textureCount; ++t) {
    char name[256];
    int32_t n = 0;
    int32_t pivots[2] = {0, 0};
    if (!in.Text(name, kTextures, &n)) return;
    // The name's length n counts the values of each pivot block; the first one is the pivot.
    for (int32_t& pivot : pivots) {
      if (!withPivots || n == 0) continue;
      pivot = in.I32(kPivots);
      if (!in.Bytes(nullptr, (static_cast<int64_t>(n) - 1) * 4, kPivots)) return;
    }
    std::memcpy(object->textureNames[t], name, sizeof name);
    object->pivotX[t] = pivots[0];
    object->pivotY[t] = pivots[1];
    object->textureCount = t + 1;
  }

  const int32_t motionCount = in.I32(kMotions);
  if (!in.Count(motionCount, kObj2MaxMotions, kMotions)) return;
  if (motionCount == 0) {
    object->motions[0].length = 0;  // one motion of no frames: the frame stays 0
  } else {
    std::vector<Obj2Motion> motions;
    for (int32_t m = 0; m < motionCount; ++m) {
      Obj2Motion motion;
      const int32_t present = in.I32(kMotions);
      if (present == 1) {
        in.Text(motion.name, kMotions);
        motion.length = in.I32(kMotions);
      }
      if (!in.ok()) break;
      motions.push_back(motion);
    }
    if (!motions.empty()) object->motions = std::move(motions);
    if (!in.ok()) return;
  }

  const int32_t partCount = in.I32(kParts);
  if (!in.Count(partCount, kObj2MaxParts, kParts)) return;
  object->partCount = std::min(partCount, 1);
  for (int32_t p = 1; p < partCount; ++p) {
    const int32_t present = in.I32(kParts);
    if (!in.ok()) return;
    if (present != 1) {  // a part not stored keeps its defaults
      object->partCount = p + 1;
      continue;
    }
    char name[256] = "";
    if (withPartNames && !in.Text(name, kParts)) return;
    const int32_t parent = in.I32(kParents);
    if (!in.ok()) return;
    if (parent < 0 || parent >= kObj2MaxParts) {
      in.Fail(kParents, "の番号が 0 から 32 の外です。");
      return;
    }
    std::memcpy(object->partNames[p], name, sizeof name);
    object->parent[p] = parent;
    object->partCount = p + 1;
    for (int32_t m = 0; m < motionCount; ++m) {
      const int32_t keyCount = in.I32(kKeys);
      if (!in.ok()) return;
      ReadKeyList(in, object->parts[p].keyLists[m], keyCount, sizeof(Obj2Key),
                  [&in](Obj2Key& key) { in.Bytes(&key, sizeof key, kKeys); });
      if (!in.ok()) return;
    }
  }
}

// 2003000: one part whose single motion flips through the textures.
void ReadFlipBody(Obj2* object, QzaCursor& in) {
  object->partCount = 2;
  object->parent[1] = 0;
  const int32_t entryCount = in.I32(kTextures);
  if (!in.Count(entryCount, kObj2MaxTextures + 1, kTextures)) return;
  object->textureCount = 0;
  for (int32_t e = 0; e < entryCount; ++e) {
    if (e == 0) {  // the entry that stands for no picture: its bytes are skipped whatever its length
      const int32_t n = in.I32(kTextures);
      if (!in.ok()) return;
      if (n < 0) {
        in.Fail(kTextures, "の名前の長さが負の値です。");
        return;
      }
      if (!in.Bytes(nullptr, n, kTextures)) return;
      continue;
    }
    char name[256];
    if (!in.Text(name, kTextures)) return;
    std::memcpy(object->textureNames[e - 1], name, sizeof name);
    object->textureCount = e;
  }
  const int32_t length = in.I32(kMotions);
  if (!in.ok()) return;
  object->motions[0].length = length;
  const int32_t keyCount = in.I32(kKeys);
  if (!in.ok()) return;
  ReadKeyList(in, object->parts[1].keyLists[0], keyCount, 8, [&in](Obj2Key& key) {
    key = Obj2Key{};
    key.frame = in.I32(kKeys);
    const int32_t picture = in.I32(kKeys);
    key.texture = picture > 0 ? picture - 1 : 0;
  });
}

QzaRead ReadBody(Obj2* object, const uint8_t* data, size_t size, bool withPivots, char* problem, size_t problemSize) {
  QzaCursor in(data, size, problem, problemSize);
  char magic[3];
  in.Bytes(magic, 3, "ヘッダ");
  const int32_t version = in.I32("ヘッダ");
  if (!in.ok()) return QzaRead::kRefused;  // not even a version: nothing of the object is in the file
  object->version = version;
  if (version == 2003000)
    ReadFlipBody(object, in);
  else
    ReadKeyedBody(object, in, version == 2004050, withPivots);
  return in.result();
}

bool Put(FILE* f, const void* data, size_t size) { return size == 0 || std::fwrite(data, 1, size, f) == size; }
bool PutI32(FILE* f, int32_t value) { return Put(f, &value, 4); }
bool PutText(FILE* f, const char* text, int32_t* length = nullptr) {
  int32_t n = static_cast<int32_t>(strnlen(text, 255));
  if (length) *length = n;
  return PutI32(f, n) && Put(f, text, static_cast<size_t>(n));
}

}  // namespace

QzaRead ReadQzaImage(Obj2* object, const uint8_t* data, size_t size, char* problem, size_t problemSize) {
  const QzaRead read = ReadBody(object, data, size, true, problem, problemSize);
  if (read == QzaRead::kWhole || size < 7) return read;
  int32_t version;
  std::memcpy(&version, data + 3, 4);
  if (version != 2004000) return read;
  // Files of 2004000 are also found without the pivot blocks; their pivots are centred after
  // loading anyway, so both layouts give the same object. The layout with the blocks is kept
  // unless the other reads whole, or reads at all where the first was refused.
  std::unique_ptr<Obj2> bare = Obj2_New();
  char bareProblem[256] = "";
  const QzaRead bareRead = ReadBody(bare.get(), data, size, false, bareProblem, sizeof bareProblem);
  if (bareRead == QzaRead::kWhole || (read == QzaRead::kRefused && bareRead == QzaRead::kShort)) {
    bare->id = object->id;
    *object = std::move(*bare);
    if (problem && problemSize) std::snprintf(problem, problemSize, "%s", bareRead == QzaRead::kWhole ? "" : bareProblem);
    return bareRead;
  }
  return read;
}

bool WriteQzaFile(Obj2* object, const char* path) {
  if (!object || !path) return false;
  FILE* f = FileOpen(path, "wb");
  if (!f) return false;
  object->version = kQzaCurrentVersion;
  bool ok = Put(f, "QZA", 3) && PutI32(f, object->version);
  const int32_t textureCount = std::clamp(object->textureCount, 0, kObj2MaxTextures);
  ok = ok && PutI32(f, textureCount);
  for (int32_t t = 0; ok && t < textureCount; ++t) {
    int32_t n = 0;
    ok = PutText(f, object->textureNames[t], &n);
    // Each pivot block holds n values; the reader keeps the first, so the pivot is repeated.
    for (int32_t i = 0; ok && i < n; ++i) ok = PutI32(f, object->pivotX[t]);
    for (int32_t i = 0; ok && i < n; ++i) ok = PutI32(f, object->pivotY[t]);
  }
  const int32_t motionCount = std::min(static_cast<int32_t>(object->motions.size()), kObj2MaxMotions);
  ok = ok && PutI32(f, motionCount);
  for (int32_t m = 0; ok && m < motionCount; ++m)
    ok = PutI32(f, 1) && PutText(f, object->motions[static_cast<size_t>(m)].name) &&
         PutI32(f, object->motions[static_cast<size_t>(m)].length);
  const int32_t partCount = std::clamp(object->partCount, 0, kObj2MaxParts);
  ok = ok && PutI32(f, partCount);
  for (int32_t p = 1; ok && p < partCount; ++p) {
    ok = PutI32(f, 1) && PutText(f, object->partNames[p]) && PutI32(f, object->parent[p]);
    for (int32_t m = 0; ok && m < motionCount; ++m) {
      const Obj2KeyList& list = object->parts[p].keyLists[m];
      const int32_t count = list.KeyCount();
      ok = PutI32(f, count);
      for (int32_t k = 0; ok && k < count; ++k) ok = Put(f, &list.Key(k), sizeof(Obj2Key));
    }
  }
  return std::fclose(f) == 0 && ok;
}
