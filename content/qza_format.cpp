// The .QZA file: the reader of versions 2003000, 2004000 and 2004050 and the writer of 2004050.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "content/obj2.h"
#include "platform/win/files.h"

namespace {

constexpr const char* kShortFile = "の途中でファイルが終わっています。";

// A bounds-checked little-endian reader over the file image. The first failure is kept; every
// later read fails too.
class QzaCursor {
 public:
  QzaCursor(const uint8_t* data, size_t size, char* problem, size_t problemSize)
      : p_(data), left_(size), problem_(problem), problemSize_(problemSize) {}

  bool ok() const { return ok_; }

  bool Fail(const char* section, const char* what) {
    if (ok_ && problem_ && problemSize_) std::snprintf(problem_, problemSize_, "%s%s", section, what);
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

  // A count from the file: not negative, within its limit, and backed by at least minimumBytes
  // per element in what is left of the file (in 64 bits, so no product wraps).
  bool Count(int64_t count, int64_t limit, int64_t minimumBytes, const char* section) {
    if (!ok_) return false;
    if (count < 0) return Fail(section, "の数が負の値です。");
    if (count > limit) {
      char what[96];
      std::snprintf(what, sizeof what, "の数が上限 %lld を超えています。", static_cast<long long>(limit));
      return Fail(section, what);
    }
    if (count * minimumBytes > static_cast<int64_t>(left_)) return Fail(section, kShortFile);
    return true;
  }

  // An int32 length and that many bytes into a 256-byte field, terminated.
  bool Text(char (&field)[256], const char* section) {
    int32_t n = I32(section);
    if (!ok_) return false;
    if (n < 0) return Fail(section, "の名前の長さが負の値です。");
    if (n > 255) return Fail(section, "の名前が255バイトを超えています。");
    if (!Bytes(field, n, section)) return false;
    field[n] = '\0';
    return true;
  }

 private:
  const uint8_t* p_;
  size_t left_;
  bool ok_ = true;
  char* problem_;
  size_t problemSize_;
};

// 2004000 and 2004050. withPivots: the two pivot blocks after each texture name.
bool ReadKeyedBody(Obj2* object, QzaCursor& in, bool withPartNames, bool withPivots) {
  int32_t textureCount = in.I32("テクスチャ");
  if (!in.Count(textureCount, kObj2MaxTextures, 4, "テクスチャ")) return false;
  object->textureCount = textureCount;
  for (int32_t t = 0; t < textureCount; ++t) {
    if (!in.Text(object->textureNames[t], "テクスチャ")) return false;
    if (!withPivots) continue;
    int64_t n = static_cast<int64_t>(std::strlen(object->textureNames[t]));
    // The name's length n counts the values of each pivot block; the first one is the pivot.
    int32_t* pivots[2] = {&object->pivotX[t], &object->pivotY[t]};
    for (int32_t* pivot : pivots) {
      if (n == 0) continue;
      *pivot = in.I32("テクスチャの基準点");
      if (!in.Bytes(nullptr, (n - 1) * 4, "テクスチャの基準点")) return false;
    }
  }

  int32_t motionCount = in.I32("モーション");
  if (!in.Count(motionCount, kObj2MaxMotions, 4, "モーション")) return false;
  if (motionCount == 0) {
    object->motions[0].length = 0;  // one motion of no frames: the frame stays 0
  } else {
    object->motions.assign(static_cast<size_t>(motionCount), Obj2Motion{});
    for (Obj2Motion& motion : object->motions) {
      if (in.I32("モーション") != 1) continue;
      in.Text(motion.name, "モーション");
      motion.length = in.I32("モーション");
    }
  }
  if (!in.ok()) return false;

  int32_t partCount = in.I32("パーツ");
  if (!in.Count(partCount, kObj2MaxParts, 0, "パーツ")) return false;
  if (!in.Count(partCount > 0 ? partCount - 1 : 0, kObj2MaxParts, 4, "パーツ")) return false;
  object->partCount = partCount;
  for (int32_t p = 1; p < partCount; ++p) {
    if (in.I32("パーツ") != 1) continue;
    if (withPartNames && !in.Text(object->partNames[p], "パーツ")) return false;
    int32_t parent = in.I32("親パーツ");
    if (!in.ok()) return false;
    if (parent < 0 || parent >= kObj2MaxParts) return in.Fail("親パーツ", "の番号が 0 から 32 の外です。");
    object->parent[p] = parent;
    for (int32_t m = 0; m < motionCount; ++m) {
      int32_t keyCount = in.I32("キー");
      if (!in.Count(keyCount, INT32_MAX, static_cast<int64_t>(sizeof(Obj2Key)), "キー")) return false;
      Obj2KeyList& list = object->parts[p].keyLists[m];
      list.Resize(keyCount);
      if (!in.Bytes(list.keys.data(), static_cast<int64_t>(keyCount) * static_cast<int64_t>(sizeof(Obj2Key)), "キー"))
        return false;
    }
  }
  return in.ok();
}

// 2003000: one part whose single motion flips through the textures.
bool ReadFlipBody(Obj2* object, QzaCursor& in) {
  int32_t entryCount = in.I32("テクスチャ");
  if (!in.Count(entryCount, kObj2MaxTextures + 1, 4, "テクスチャ")) return false;
  for (int32_t e = 0; e < entryCount; ++e) {
    if (e == 0) {  // the entry that stands for no picture: its bytes are skipped whatever its length
      int32_t n = in.I32("テクスチャ");
      if (!in.ok()) return false;
      if (n < 0) return in.Fail("テクスチャ", "の名前の長さが負の値です。");
      if (!in.Bytes(nullptr, n, "テクスチャ")) return false;
      continue;
    }
    if (!in.Text(object->textureNames[e - 1], "テクスチャ")) return false;
  }
  object->textureCount = entryCount > 0 ? entryCount - 1 : 0;
  object->motions[0].length = in.I32("モーション");
  int32_t keyCount = in.I32("キー");
  if (!in.Count(keyCount, INT32_MAX, 8, "キー")) return false;
  Obj2KeyList& list = object->parts[1].keyLists[0];
  list.Resize(keyCount);
  for (int32_t k = 0; k < keyCount; ++k) {
    Obj2Key key;
    key.frame = in.I32("キー");
    int32_t picture = in.I32("キー");
    key.texture = picture > 0 ? picture - 1 : 0;
    list.keys[static_cast<size_t>(k)] = key;
  }
  object->partCount = 2;
  object->parent[1] = 0;
  return in.ok();
}

bool ReadBody(Obj2* object, const uint8_t* data, size_t size, bool withPivots, char* problem, size_t problemSize) {
  QzaCursor in(data, size, problem, problemSize);
  char magic[3];
  in.Bytes(magic, 3, "ヘッダ");
  int32_t version = in.I32("ヘッダ");
  if (!in.ok()) return false;
  object->version = version;
  if (version == 2003000) return ReadFlipBody(object, in);
  return ReadKeyedBody(object, in, version == 2004050, withPivots);
}

bool Put(FILE* f, const void* data, size_t size) { return size == 0 || std::fwrite(data, 1, size, f) == size; }
bool PutI32(FILE* f, int32_t value) { return Put(f, &value, 4); }
bool PutText(FILE* f, const char* text, int32_t* length = nullptr) {
  int32_t n = static_cast<int32_t>(strnlen(text, 255));
  if (length) *length = n;
  return PutI32(f, n) && Put(f, text, static_cast<size_t>(n));
}

}  // namespace

bool ReadQzaImage(Obj2* object, const uint8_t* data, size_t size, char* problem, size_t problemSize) {
  Obj2_SetDefaults(object);
  if (ReadBody(object, data, size, true, problem, problemSize)) return true;
  if (size < 7) return false;
  int32_t version;
  std::memcpy(&version, data + 3, 4);
  if (version != 2004000) return false;
  // Files of 2004000 are also found without the pivot blocks; their pivots are centred after
  // loading anyway, so both layouts give the same object.
  Obj2_SetDefaults(object);
  return ReadBody(object, data, size, false, nullptr, 0);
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
      const int32_t count = std::clamp(list.count, 0, static_cast<int32_t>(list.keys.size()));
      ok = PutI32(f, count) && Put(f, list.keys.data(), static_cast<size_t>(count) * sizeof(Obj2Key));
    }
  }
  return std::fclose(f) == 0 && ok;
}
