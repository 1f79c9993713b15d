// The .QZB layout (versions 2004000 and 2004020 alike), little-endian:
//   "QZB", int32 version; uint16 vertex, colour and coordinate counts; the positions, vertex colours
//   and coordinates; one skin per vertex; uint16 face count and the faces (corners of 20 bytes, of
//   which the first 6 count); uint16 texture count and the entries; int32 group count and the
//   groups; the settings; int32 motion count and the motions; int32 bone count and the bones, each
//   with one key list per motion.
#include "content/qzb_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "content/bone2d_model.h"
#include "platform/win/files.h"

static_assert(sizeof(Bone2DPoint) == 8 && sizeof(Bone2DColour) == 16 && sizeof(Bone2DTexCoord) == 8);
static_assert(sizeof(Bone2DSkin) == 12 && sizeof(Bone2DCorner) == 6);

namespace {

constexpr size_t kCornerBytes = 20;      // 6 that count and 14 that the reader skips
constexpr size_t kSmallestFace = 4 + 1 + 4;

// The section names of the log line.
constexpr char kVertices[] = "頂点";
constexpr char kColours[] = "頂点色";
constexpr char kCoords[] = "テクスチャ座標";
constexpr char kSkins[] = "スキン";
constexpr char kFaces[] = "面";
constexpr char kTextures[] = "テクスチャ";
constexpr char kGroups[] = "グループ";
constexpr char kSettings[] = "設定";
constexpr char kMotions[] = "モーション";
constexpr char kBones[] = "ボーン";
constexpr char kKeys[] = "ボーンのキー";

// Reads over the file image. A section that the bytes left cannot hold ends the read as cut short
// (what was read whole stays); a count or length past its fixed limit refuses the whole file.
class QzbReader {
 public:
  QzbReader(const uint8_t* data, size_t size, char* problem, size_t problemSize)
      : p_(data), left_(size), problem_(problem), problemSize_(problemSize) {}

  QzbReadResult result() const { return result_; }
  size_t left() const { return left_; }

  // n bytes into out (null skips them); false, taking nothing, when fewer are left.
  bool Take(void* out, size_t n) {
    if (n > left_) return false;
    if (out && n) std::memcpy(out, p_, n);
    p_ += n;
    left_ -= n;
    return true;
  }
  template <typename T>
  bool Get(T* out) {
    return Take(out, sizeof(T));
  }

  bool Cut(const char* section) {
    return Stop(QzbReadResult::kCutShort, section, "の途中でファイルが終わっています。");
  }
  bool Refuse(const char* section, const char* what) { return Stop(QzbReadResult::kRefused, section, what); }

  // A count that must lie in 0..limit.
  bool Limit(int64_t count, int64_t limit, const char* section) {
    if (count < 0) return Refuse(section, "の数が負の値です。");
    if (count > limit) {
      char what[96];
      std::snprintf(what, sizeof what, "の数が上限 %lld を超えています。", static_cast<long long>(limit));
      return Refuse(section, what);
    }
    return true;
  }

  // An int32 length and that many bytes into a 256-byte field, terminated.
  bool Text(char (&field)[256], const char* section) {
    int32_t n;
    if (!Get(&n)) return Cut(section);
    if (n < 0) return Refuse(section, "の名前の長さが負の値です。");
    if (n > 255) return Refuse(section, "の名前が255バイトを超えています。");
    char text[256];
    if (!Take(text, static_cast<size_t>(n))) return Cut(section);
    std::memcpy(field, text, static_cast<size_t>(n));
    field[n] = '\0';
    return true;
  }

  // count fixed-size records that are the same in memory and in the file; the array holds those
  // read whole, so no more is allocated than the bytes left can fill.
  template <typename T>
  bool Records(std::vector<T>* out, size_t count, const char* section) {
    const size_t whole = std::min(count, left_ / sizeof(T));
    out->resize(whole);
    Take(out->data(), whole * sizeof(T));
    return whole == count || Cut(section);
  }

 private:
  bool Stop(QzbReadResult result, const char* section, const char* what) {
    if (result_ == QzbReadResult::kRead && problem_ && problemSize_)
      std::snprintf(problem_, problemSize_, "%s%s", section, what);
    if (result_ != QzbReadResult::kRefused) result_ = result;
    return false;
  }

  const uint8_t* p_;
  size_t left_;
  char* problem_;
  size_t problemSize_;
  QzbReadResult result_ = QzbReadResult::kRead;
};

// Each section returns false when the read ends there; the model then keeps what came before.

bool ReadMesh(Bone2DModel* m, QzbReader& in) {
  uint16_t counts[3];
  if (!in.Get(&counts)) return in.Cut(kVertices);
  const bool whole = in.Records(&m->positions, counts[0], kVertices) && in.Records(&m->colours, counts[1], kColours) &&
                     in.Records(&m->coords, counts[2], kCoords) && in.Records(&m->skins, counts[0], kSkins);
  m->vertexCount = static_cast<uint16_t>(m->positions.size());
  m->colourCount = static_cast<uint16_t>(m->colours.size());
  m->coordCount = static_cast<uint16_t>(m->coords.size());
  // A vertex whose skin lies past the end of a cut file keeps the default skin (bone 0 alone).
  m->skins.resize(m->positions.size(), Bone2DSkin{});
  return whole;
}

bool ReadFaces(Bone2DModel* m, QzbReader& in) {
  uint16_t count;
  if (!in.Get(&count)) return in.Cut(kFaces);
  m->faces.reserve(std::min<size_t>(count, in.left() / kSmallestFace));
  for (int32_t f = 0; f < count; ++f) {
    Bone2DFace face{};
    if (!in.Get(&face.visible) || !in.Get(&face.cornerCount)) return in.Cut(kFaces);
    if (face.cornerCount > kBone2DMaxCorners) return in.Refuse(kFaces, "の角の数が 4 を超えています。");
    for (int32_t c = 0; c < face.cornerCount; ++c)
      if (!in.Get(&face.corners[c]) || !in.Take(nullptr, kCornerBytes - sizeof(Bone2DCorner))) return in.Cut(kFaces);
    if (!in.Get(&face.group)) return in.Cut(kFaces);
    m->faces.push_back(face);
    m->faceCount = static_cast<int32_t>(m->faces.size());
  }
  return true;
}

bool ReadTextures(Bone2DModel* m, QzbReader& in) {
  uint16_t count;
  if (!in.Get(&count)) return in.Cut(kTextures);
  if (!in.Limit(count, kBone2DMaxTextures, kTextures)) return false;
  for (int32_t t = 0; t < count; ++t) {
    Bone2DTexture entry{};
    if (!in.Get(&entry.used)) return in.Cut(kTextures);
    if (entry.used == 1 && !in.Text(entry.name, kTextures)) return false;
    m->textures[t] = entry;
    m->textureCount = t + 1;
  }
  return true;
}

bool ReadGroups(Bone2DModel* m, QzbReader& in) {
  int32_t count;
  if (!in.Get(&count)) return in.Cut(kGroups);
  if (!in.Limit(count, kBone2DMaxGroups, kGroups)) return false;
  for (int32_t g = 0; g < count; ++g) {
    Bone2DGroup group{};
    if (!in.Text(group.name, kGroups)) return false;
    const bool whole = in.Get(&group.texture) && in.Get(&group.r) && in.Get(&group.g) && in.Get(&group.b) &&
                       in.Get(&group.a) && in.Get(&group.drawFlag) && in.Get(&group.mappingKind) &&
                       in.Get(&group.offsetU) && in.Get(&group.offsetV) && in.Get(&group.scaleU) &&
                       in.Get(&group.scaleV) && in.Get(&group.spare);
    if (!whole) return in.Cut(kGroups);
    m->groups[g] = group;
    m->groupCount = g + 1;
  }
  return true;
}

bool ReadSettings(Bone2DModel* m, QzbReader& in) {
  Bone2DSettings settings;
  const bool whole = in.Get(&settings.first) && in.Get(&settings.colourSource) && in.Get(&settings.third) &&
                     in.Get(&settings.fourth);
  if (!whole) return in.Cut(kSettings);
  m->settings = settings;
  return true;
}

bool ReadMotions(Bone2DModel* m, QzbReader& in) {
  int32_t count;
  if (!in.Get(&count)) return in.Cut(kMotions);
  if (!in.Limit(count, kBone2DMaxMotions, kMotions)) return false;
  if (count == 0) {  // no motion: the default one of no frames, so the frame stays 0
    m->motionCount = 0;
    m->motions[0].length = 0;
    return true;
  }
  m->motionCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    Bone2DMotion motion = m->motions[i];
    if (!in.Get(&motion.used)) return in.Cut(kMotions);
    if (motion.used == 1 && (!in.Text(motion.name, kMotions) || !in.Get(&motion.length)))
      return in.result() == QzbReadResult::kRead ? in.Cut(kMotions) : false;
    m->motions[i] = motion;
    m->motionCount = i + 1;
  }
  return true;
}

// A bone counts once its own fields are whole; a cut among its keys keeps the keys read whole.
bool ReadBones(Bone2DModel* m, QzbReader& in, int32_t motions) {
  int32_t count;
  if (!in.Get(&count)) return in.Cut(kBones);
  if (!in.Limit(count, kBone2DMaxBones, kBones)) return false;
  m->boneCount = 0;
  for (int32_t b = 0; b < count; ++b) {
    Bone2DBone& bone = m->bones[b];
    char name[256] = {};
    int32_t parent;
    float rest[5];
    if (!in.Text(name, kBones)) return false;
    if (!in.Get(&parent) || !in.Get(&rest)) return in.Cut(kBones);
    std::memcpy(bone.name, name, sizeof name);
    bone.parent = parent;
    bone.x = rest[0];
    bone.y = rest[1];
    bone.angle = rest[2];
    bone.scaleX = rest[3];
    bone.scaleY = rest[4];
    bone.keyLists.assign(static_cast<size_t>(motions), Bone2DKeyList{});
    m->boneCount = b + 1;
    for (Bone2DKeyList& list : bone.keyLists) {
      int32_t keys;
      if (!in.Get(&keys)) return in.Cut(kKeys);
      if (!in.Limit(keys, INT32_MAX, kKeys)) return false;
      const bool whole = in.Records(&list.keys, static_cast<size_t>(keys), kKeys);
      list.count = static_cast<int32_t>(list.keys.size());
      if (!whole) return false;
    }
  }
  return true;
}

// Little-endian writes; the first failure is kept.
class QzbWriter {
 public:
  explicit QzbWriter(FILE* f) : f_(f) {}
  bool ok() const { return ok_; }
  void Bytes(const void* data, size_t n) {
    if (ok_ && n) ok_ = std::fwrite(data, 1, n, f_) == n;
  }
  template <typename T>
  void Put(T value) {
    Bytes(&value, sizeof value);
  }
  void Text(const char* text) {
    const int32_t n = static_cast<int32_t>(strnlen(text, 255));
    Put(n);
    Bytes(text, static_cast<size_t>(n));
  }

 private:
  FILE* f_;
  bool ok_ = true;
};

int32_t Clamp(int64_t value, int64_t high) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, high)); }

}  // namespace

QzbReadResult ReadQzbImage(Bone2DModel* m, const uint8_t* data, size_t size, char* problem, size_t problemSize) {
  QzbReader in(data, size, problem, problemSize);
  char magic[3];
  if (!in.Take(magic, 3) || !in.Get(&m->version)) {
    in.Cut("ヘッダ");
    return in.result();
  }
  if (ReadMesh(m, in) && ReadFaces(m, in) && ReadTextures(m, in) && ReadGroups(m, in) && ReadSettings(m, in) &&
      ReadMotions(m, in))
    ReadBones(m, in, m->motionCount);
  m->deformed.assign(m->vertexCount, Bone2DPoint{0, 0});
  return in.result();
}

bool WriteQzbFile(Bone2DModel* m, const char* path) {
  if (!m || !path) return false;
  FILE* f = FileOpen(path, "wb");
  if (!f) return false;
  m->version = kQzbCurrentVersion;
  QzbWriter out(f);
  out.Bytes("QZB", 3);
  out.Put(m->version);
  // Counts never name more elements than the arrays hold.
  const uint16_t vertices =
      static_cast<uint16_t>(std::min({static_cast<size_t>(m->vertexCount), m->positions.size(), m->skins.size()}));
  const uint16_t colours = static_cast<uint16_t>(std::min(static_cast<size_t>(m->colourCount), m->colours.size()));
  const uint16_t coords = static_cast<uint16_t>(std::min(static_cast<size_t>(m->coordCount), m->coords.size()));
  out.Put(vertices);
  out.Put(colours);
  out.Put(coords);
  out.Bytes(m->positions.data(), vertices * sizeof(Bone2DPoint));
  out.Bytes(m->colours.data(), colours * sizeof(Bone2DColour));
  out.Bytes(m->coords.data(), coords * sizeof(Bone2DTexCoord));
  out.Bytes(m->skins.data(), vertices * sizeof(Bone2DSkin));

  const uint16_t faces = static_cast<uint16_t>(std::min<int64_t>(Clamp(m->faceCount, 65535), m->faces.size()));
  out.Put(faces);
  const uint8_t zeros[kCornerBytes - sizeof(Bone2DCorner)] = {};
  for (size_t f = 0; f < faces; ++f) {
    const Bone2DFace& face = m->faces[f];
    const uint8_t corners = static_cast<uint8_t>(std::min<int32_t>(face.cornerCount, kBone2DMaxCorners));
    out.Put(face.visible);
    out.Put(corners);
    for (int32_t c = 0; c < corners; ++c) {
      out.Put(face.corners[c]);
      out.Bytes(zeros, sizeof zeros);
    }
    out.Put(face.group);
  }

  const int32_t textures = Clamp(m->textureCount, kBone2DMaxTextures);
  out.Put(static_cast<uint16_t>(textures));
  for (int32_t t = 0; t < textures; ++t) {
    out.Put(m->textures[t].used);
    if (m->textures[t].used == 1) out.Text(m->textures[t].name);
  }

  const int32_t groups = Clamp(m->groupCount, kBone2DMaxGroups);
  out.Put(groups);
  for (int32_t g = 0; g < groups; ++g) {
    const Bone2DGroup& group = m->groups[g];
    out.Text(group.name);
    out.Put(group.texture);
    for (float v : {group.r, group.g, group.b, group.a}) out.Put(v);
    out.Put(group.drawFlag);
    out.Put(group.mappingKind);
    for (float v : {group.offsetU, group.offsetV, group.scaleU, group.scaleV}) out.Put(v);
    out.Put(group.spare);
  }

  out.Put(m->settings.first);
  out.Put(m->settings.colourSource);
  out.Put(m->settings.third);
  out.Put(m->settings.fourth);

  const int32_t motions = Clamp(m->motionCount, kBone2DMaxMotions);
  out.Put(motions);
  for (int32_t i = 0; i < motions; ++i) {
    out.Put(m->motions[i].used);
    if (m->motions[i].used != 1) continue;
    out.Text(m->motions[i].name);
    out.Put(m->motions[i].length);
  }

  const int32_t bones = Clamp(m->boneCount, kBone2DMaxBones);
  out.Put(bones);
  for (int32_t b = 0; b < bones; ++b) {
    const Bone2DBone& bone = m->bones[b];
    out.Text(bone.name);
    out.Put(bone.parent);
    for (float v : {bone.x, bone.y, bone.angle, bone.scaleX, bone.scaleY}) out.Put(v);
    for (int32_t i = 0; i < motions; ++i) {
      const Bone2DKeyList* list = static_cast<size_t>(i) < bone.keyLists.size() ? &bone.keyLists[i] : nullptr;
      const int32_t keys = list ? Clamp(list->count, static_cast<int64_t>(list->keys.size())) : 0;
      out.Put(keys);
      if (keys) out.Bytes(list->keys.data(), static_cast<size_t>(keys) * sizeof(Bone2DKey));
    }
  }
  const bool written = out.ok();
  return std::fclose(f) == 0 && written;
}
