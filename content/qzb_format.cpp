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
#include <vector>

#include "content/bone2d_model.h"
#include "platform/win/byte_cursor.h"
#include "platform/win/byte_writer.h"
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

// count fixed-size records that are the same in memory and in the file; the array holds those read
// whole, so no more is allocated than the bytes left can fill.
template <typename T>
bool ReadRecords(ByteCursor& in, std::vector<T>* out, size_t count, const char* section) {
  const size_t whole = std::min(count, in.left() / sizeof(T));
  out->resize(whole);
  in.Bytes(out->data(), whole * sizeof(T));
  return whole == count || in.Cut(section);
}

// Each section returns false when the read ends there; the model then keeps what came before.

bool ReadMesh(Bone2DModel* m, ByteCursor& in) {
  uint16_t counts[3];
  if (!in.Read(&counts, kVertices)) return false;
  const bool whole =
      ReadRecords(in, &m->positions, counts[0], kVertices) && ReadRecords(in, &m->colours, counts[1], kColours) &&
      ReadRecords(in, &m->coords, counts[2], kCoords) && ReadRecords(in, &m->skins, counts[0], kSkins);
  m->vertexCount = static_cast<uint16_t>(m->positions.size());
  m->colourCount = static_cast<uint16_t>(m->colours.size());
  m->coordCount = static_cast<uint16_t>(m->coords.size());
  // A vertex whose skin lies past the end of a cut file keeps the default skin (bone 0 alone).
  m->skins.resize(m->positions.size(), Bone2DSkin{});
  return whole;
}

bool ReadFaces(Bone2DModel* m, ByteCursor& in) {
  uint16_t count;
  if (!in.Read(&count, kFaces)) return false;
  m->faces.reserve(std::min<size_t>(count, in.left() / kSmallestFace));
  for (int32_t f = 0; f < count; ++f) {
    Bone2DFace face{};
    if (!in.Read(&face.visible, kFaces) || !in.Read(&face.cornerCount, kFaces)) return false;
    if (face.cornerCount > kBone2DMaxCorners) return in.Refuse(kFaces, "の角の数が 4 を超えています。");
    for (int32_t c = 0; c < face.cornerCount; ++c)
      if (!in.Read(&face.corners[c], kFaces) || !in.Skip(kCornerBytes - sizeof(Bone2DCorner), kFaces)) return false;
    if (!in.Read(&face.group, kFaces)) return false;
    m->faces.push_back(face);
    m->faceCount = static_cast<int32_t>(m->faces.size());
  }
  return true;
}

bool ReadTextures(Bone2DModel* m, ByteCursor& in) {
  uint16_t count;
  if (!in.Read(&count, kTextures)) return false;
  if (!in.Count(count, kBone2DMaxTextures, kTextures)) return false;
  for (int32_t t = 0; t < count; ++t) {
    Bone2DTexture entry{};
    if (!in.Read(&entry.used, kTextures)) return false;
    if (entry.used == 1 && !in.ReadTextUpTo255(entry.name, kTextures)) return false;
    m->textures[t] = entry;
    m->textureCount = t + 1;
  }
  return true;
}

bool ReadGroups(Bone2DModel* m, ByteCursor& in) {
  int32_t count;
  if (!in.Read(&count, kGroups)) return false;
  if (!in.Count(count, kBone2DMaxGroups, kGroups)) return false;
  for (int32_t g = 0; g < count; ++g) {
    Bone2DGroup group{};
    if (!in.ReadTextUpTo255(group.name, kGroups)) return false;
    in.Read(&group.texture, kGroups);
    for (float* v : {&group.r, &group.g, &group.b, &group.a}) in.Read(v, kGroups);
    in.Read(&group.drawFlag, kGroups);
    in.Read(&group.mappingKind, kGroups);
    for (float* v : {&group.offsetU, &group.offsetV, &group.scaleU, &group.scaleV}) in.Read(v, kGroups);
    in.Read(&group.spare, kGroups);
    if (!in.ok()) return false;
    m->groups[g] = group;
    m->groupCount = g + 1;
  }
  return true;
}

bool ReadSettings(Bone2DModel* m, ByteCursor& in) {
  Bone2DSettings settings;
  in.Read(&settings.first, kSettings);
  in.Read(&settings.colourSource, kSettings);
  in.Read(&settings.third, kSettings);
  in.Read(&settings.fourth, kSettings);
  if (!in.ok()) return false;
  m->settings = settings;
  return true;
}

bool ReadMotions(Bone2DModel* m, ByteCursor& in) {
  int32_t count;
  if (!in.Read(&count, kMotions)) return false;
  if (!in.Count(count, kBone2DMaxMotions, kMotions)) return false;
  if (count == 0) {  // no motion: the default one of no frames, so the frame stays 0
    m->motionCount = 0;
    m->motions[0].length = 0;
    return true;
  }
  m->motionCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    Bone2DMotion motion = m->motions[i];
    if (!in.Read(&motion.used, kMotions)) return false;
    if (motion.used == 1 && (!in.ReadTextUpTo255(motion.name, kMotions) || !in.Read(&motion.length, kMotions)))
      return false;
    m->motions[i] = motion;
    m->motionCount = i + 1;
  }
  return true;
}

// A bone counts once its own fields are whole; a cut among its keys keeps the keys read whole.
bool ReadBones(Bone2DModel* m, ByteCursor& in, int32_t motions) {
  int32_t count;
  if (!in.Read(&count, kBones)) return false;
  if (!in.Count(count, kBone2DMaxBones, kBones)) return false;
  m->boneCount = 0;
  for (int32_t b = 0; b < count; ++b) {
    Bone2DBone& bone = m->bones[b];
    char name[256] = {};
    int32_t parent;
    float rest[5];
    if (!in.ReadTextUpTo255(name, kBones)) return false;
    if (!in.Read(&parent, kBones) || !in.Read(&rest, kBones)) return false;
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
      if (!in.Read(&keys, kKeys)) return false;
      if (!in.Count(keys, INT32_MAX, kKeys)) return false;
      const bool whole = ReadRecords(in, &list.keys, static_cast<size_t>(keys), kKeys);
      list.count = static_cast<int32_t>(list.keys.size());
      if (!whole) return false;
    }
  }
  return true;
}

// What the read came to; problem gets the reason where it stopped.
QzbReadResult Result(const ByteCursor& in, char* problem, size_t problemSize) {
  if (in.ok()) return QzbReadResult::kRead;
  if (problem && problemSize) std::snprintf(problem, problemSize, "%s", in.problem());
  return in.ended() ? QzbReadResult::kCutShort : QzbReadResult::kRefused;
}

int32_t Clamp(int64_t value, int64_t high) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, high)); }

}  // namespace

QzbReadResult ReadQzbImage(Bone2DModel* m, const uint8_t* data, size_t size, char* problem, size_t problemSize) {
  ByteCursor in(data, size);
  if (in.Skip(3, "ヘッダ")) in.Read(&m->version, "ヘッダ");
  if (!in.ok()) return Result(in, problem, problemSize);
  if (ReadMesh(m, in) && ReadFaces(m, in) && ReadTextures(m, in) && ReadGroups(m, in) && ReadSettings(m, in) &&
      ReadMotions(m, in))
    ReadBones(m, in, m->motionCount);
  m->deformed.assign(m->vertexCount, Bone2DPoint{0, 0});
  return Result(in, problem, problemSize);
}

bool WriteQzbFile(Bone2DModel* m, const char* path) {
  if (!m || !path) return false;
  FILE* f = FileOpen(path, "wb");
  if (!f) return false;
  m->version = kQzbCurrentVersion;
  std::vector<uint8_t> bytes;
  ByteWriter out(&bytes);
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
    if (m->textures[t].used == 1) out.Text(m->textures[t].name, 255);
  }

  const int32_t groups = Clamp(m->groupCount, kBone2DMaxGroups);
  out.Put(groups);
  for (int32_t g = 0; g < groups; ++g) {
    const Bone2DGroup& group = m->groups[g];
    out.Text(group.name, 255);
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
    out.Text(m->motions[i].name, 255);
    out.Put(m->motions[i].length);
  }

  const int32_t bones = Clamp(m->boneCount, kBone2DMaxBones);
  out.Put(bones);
  for (int32_t b = 0; b < bones; ++b) {
    const Bone2DBone& bone = m->bones[b];
    out.Text(bone.name, 255);
    out.Put(bone.parent);
    for (float v : {bone.x, bone.y, bone.angle, bone.scaleX, bone.scaleY}) out.Put(v);
    for (int32_t i = 0; i < motions; ++i) {
      const Bone2DKeyList* list = static_cast<size_t>(i) < bone.keyLists.size() ? &bone.keyLists[i] : nullptr;
      const int32_t keys = list ? Clamp(list->count, static_cast<int64_t>(list->keys.size())) : 0;
      out.Put(keys);
      if (keys) out.Bytes(list->keys.data(), static_cast<size_t>(keys) * sizeof(Bone2DKey));
    }
  }
  return WriteAndCloseFile(f, bytes);
}
