// The .QZA file: the reader of versions 2003000, 2004000 and 2004050 and the writer of 2004050.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "content/obj2.h"
#include "platform/win/byte_cursor.h"
#include "platform/win/byte_writer.h"
#include "platform/win/files.h"

namespace {

constexpr const char* kTextures = "テクスチャ";
constexpr const char* kPivots = "テクスチャの基準点";
constexpr const char* kMotions = "モーション";
constexpr const char* kParts = "パーツ";
constexpr const char* kParents = "親パーツ";
constexpr const char* kKeys = "キー";

// A key list of count keys of keyBytes each: the keys the file holds whole go into the list, its
// count lowered to them when the file ends inside; with no whole key the list keeps its defaults.
template <typename ReadKey>
void ReadKeyList(ByteCursor& in, Obj2KeyList& list, int32_t count, size_t keyBytes, ReadKey readKey) {
  if (!in.Count(count, INT32_MAX, kKeys)) return;
  const int32_t whole = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(count), in.left() / keyBytes));
  if (whole > 0 || count == 0) list.Resize(whole);
  for (int32_t k = 0; k < whole; ++k) readKey(list.EditKey(k));
  if (whole < count) in.Cut(kKeys);
}

// 2004000 and 2004050. withPivots: the two pivot blocks after each texture name. Each texture,
// motion and part is committed once it is read whole; a part counts once its name and parent are.
void ReadKeyedBody(Obj2* object, ByteCursor& in, bool withPartNames, bool withPivots) {
  const int32_t textureCount = in.Get<int32_t>(kTextures);
  if (!in.Count(textureCount, kObj2MaxTextures, kTextures)) return;
  object->textureCount = 0;
  for (int32_t t = 0; t < textureCount; ++t) {
    char name[256];
    int32_t n = 0;
    int32_t pivots[2] = {0, 0};
    if (!in.ReadTextUpTo255(name, kTextures, &n)) return;
    // The name's length n counts the values of each pivot block; the first one is the pivot.
    for (int32_t& pivot : pivots) {
      if (!withPivots || n == 0) continue;
      pivot = in.Get<int32_t>(kPivots);
      if (!in.Skip((static_cast<uint64_t>(n) - 1) * 4, kPivots)) return;
    }
    std::memcpy(object->textureNames[t], name, sizeof name);
    object->pivotX[t] = pivots[0];
    object->pivotY[t] = pivots[1];
    object->textureCount = t + 1;
  }

  const int32_t motionCount = in.Get<int32_t>(kMotions);
  if (!in.Count(motionCount, kObj2MaxMotions, kMotions)) return;
  if (motionCount == 0) {
    object->motions[0].length = 0;  // one motion of no frames: the frame stays 0
  } else {
    std::vector<Obj2Motion> motions;
    for (int32_t m = 0; m < motionCount; ++m) {
      Obj2Motion motion;
      const int32_t present = in.Get<int32_t>(kMotions);
      if (present == 1) {
        in.ReadTextUpTo255(motion.name, kMotions);
        motion.length = in.Get<int32_t>(kMotions);
      }
      if (!in.ok()) break;
      motions.push_back(motion);
    }
    if (!motions.empty()) object->motions = std::move(motions);
    if (!in.ok()) return;
  }

  const int32_t partCount = in.Get<int32_t>(kParts);
  if (!in.Count(partCount, kObj2MaxParts, kParts)) return;
  object->partCount = std::min(partCount, 1);
  for (int32_t p = 1; p < partCount; ++p) {
    const int32_t present = in.Get<int32_t>(kParts);
    if (!in.ok()) return;
    if (present != 1) {  // a part not stored keeps its defaults
      object->partCount = p + 1;
      continue;
    }
    char name[256] = "";
    if (withPartNames && !in.ReadTextUpTo255(name, kParts)) return;
    const int32_t parent = in.Get<int32_t>(kParents);
    if (!in.ok()) return;
    if (parent < 0 || parent >= kObj2MaxParts) {
      in.Refuse(kParents, "の番号が 0 から 32 の外です。");
      return;
    }
    std::memcpy(object->partNames[p], name, sizeof name);
    object->parent[p] = parent;
    object->partCount = p + 1;
    for (int32_t m = 0; m < motionCount; ++m) {
      const int32_t keyCount = in.Get<int32_t>(kKeys);
      if (!in.ok()) return;
      ReadKeyList(in, object->parts[p].keyLists[m], keyCount, sizeof(Obj2Key),
                  [&in](Obj2Key& key) { in.Bytes(&key, sizeof key, kKeys); });
      if (!in.ok()) return;
    }
  }
}

// 2003000: one part whose single motion flips through the textures.
void ReadFlipBody(Obj2* object, ByteCursor& in) {
  object->partCount = 2;
  object->parent[1] = 0;
  const int32_t entryCount = in.Get<int32_t>(kTextures);
  if (!in.Count(entryCount, kObj2MaxTextures + 1, kTextures)) return;
  object->textureCount = 0;
  for (int32_t e = 0; e < entryCount; ++e) {
    if (e == 0) {  // the entry that stands for no picture: its bytes are skipped whatever its length
      const int32_t n = in.Get<int32_t>(kTextures);
      if (!in.ok()) return;
      if (n < 0) {
        in.Refuse(kTextures, ByteCursor::kNegativeLength);
        return;
      }
      if (!in.Skip(static_cast<uint64_t>(n), kTextures)) return;
      continue;
    }
    char name[256];
    if (!in.ReadTextUpTo255(name, kTextures)) return;
    std::memcpy(object->textureNames[e - 1], name, sizeof name);
    object->textureCount = e;
  }
  const int32_t length = in.Get<int32_t>(kMotions);
  if (!in.ok()) return;
  object->motions[0].length = length;
  const int32_t keyCount = in.Get<int32_t>(kKeys);
  if (!in.ok()) return;
  ReadKeyList(in, object->parts[1].keyLists[0], keyCount, 8, [&in](Obj2Key& key) {
    key = Obj2Key{};
    key.frame = in.Get<int32_t>(kKeys);
    const int32_t picture = in.Get<int32_t>(kKeys);
    key.texture = picture > 0 ? picture - 1 : 0;
  });
}

QzaRead ReadBody(Obj2* object, const uint8_t* data, size_t size, bool withPivots, char* problem, size_t problemSize) {
  ByteCursor in(data, size);
  char magic[3];
  in.Bytes(magic, 3, "ヘッダ");
  const int32_t version = in.Get<int32_t>("ヘッダ");
  if (!in.ok()) {  // not even a version: nothing of the object is in the file
    if (problem && problemSize) std::snprintf(problem, problemSize, "%s", in.problem());
    return QzaRead::kRefused;
  }
  object->version = version;
  if (version == 2003000)
    ReadFlipBody(object, in);
  else
    ReadKeyedBody(object, in, version == 2004050, withPivots);
  if (in.ok()) return QzaRead::kWhole;
  if (problem && problemSize) std::snprintf(problem, problemSize, "%s", in.problem());
  return in.ended() ? QzaRead::kShort : QzaRead::kRefused;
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
  std::vector<uint8_t> bytes;
  ByteWriter out(&bytes);
  out.Bytes({'Q', 'Z', 'A'});
  out.Put(object->version);
  const int32_t textureCount = std::clamp(object->textureCount, 0, kObj2MaxTextures);
  out.Put(textureCount);
  for (int32_t t = 0; t < textureCount; ++t) {
    const int32_t n = out.Text(object->textureNames[t], 255);
    // Each pivot block holds n values; the reader keeps the first, so the pivot is repeated.
    for (int32_t i = 0; i < n; ++i) out.Put(object->pivotX[t]);
    for (int32_t i = 0; i < n; ++i) out.Put(object->pivotY[t]);
  }
  const int32_t motionCount = std::min(static_cast<int32_t>(object->motions.size()), kObj2MaxMotions);
  out.Put(motionCount);
  for (int32_t m = 0; m < motionCount; ++m) {
    out.Put(int32_t{1});
    out.Text(object->motions[static_cast<size_t>(m)].name, 255);
    out.Put(object->motions[static_cast<size_t>(m)].length);
  }
  const int32_t partCount = std::clamp(object->partCount, 0, kObj2MaxParts);
  out.Put(partCount);
  for (int32_t p = 1; p < partCount; ++p) {
    out.Put(int32_t{1});
    out.Text(object->partNames[p], 255);
    out.Put(object->parent[p]);
    for (int32_t m = 0; m < motionCount; ++m) {
      const Obj2KeyList& list = object->parts[p].keyLists[m];
      const int32_t count = list.KeyCount();
      out.Put(count);
      for (int32_t k = 0; k < count; ++k) out.Put(list.Key(k));
    }
  }
  return WriteAndCloseFile(f, bytes);
}
