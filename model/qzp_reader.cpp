/*
 * Turns the bytes of a QZP file into a Model3 and puts it in a slot. LoadQzpModelChecked parses
 * into a separate record through ReadQzpBody, commits it unless it was refused, then loads the
 * textures and extra motions. ReadSections walks the file once, front to back, and the shared
 * ByteCursor carries the read's state, so a short or broken file is noticed through its ok().
 * Earlier counts govern later sections: positions bound the faces, textures bound the materials'
 * indices, materials set the UV tracks per motion, and motions set the key lists per bone.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/alert_box.h"
#include "core/log.h"
#include "model/model3.h"
#include "model/model_import_common.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/model_texture.h"
#include "model/qzp_format.h"
#include "platform/win/byte_cursor.h"
#include "platform/win/files.h"

namespace {

// Section labels handed to the cursor with the reads; they also open the repair lines in the log.
constexpr char kPositions[] = "頂点";
constexpr char kNormals[] = "法線";
constexpr char kColours[] = "頂点色";
constexpr char kUvs[] = "UV";
constexpr char kSkin[] = "スキン";
constexpr char kFaces[] = "面";
constexpr char kTextures[] = "テクスチャ";
constexpr char kMaterials[] = "マテリアル";
constexpr char kSubMesh[] = "サブメッシュ";
constexpr char kModelValues[] = "モデル設定";
constexpr char kMotions[] = "モーション";
constexpr char kUvKeys[] = "UVキー";
constexpr char kBones[] = "ボーン";
constexpr char kBoneKeys[] = "ボーンキー";
constexpr char kTrailer[] = "追加情報";
// The largest int32, so as a limit it sets no upper bound. Where it is passed, Holdable then ties
// the array's size to the bytes left, so a huge count in a small file does not become a huge
// allocation.
constexpr int32_t kMaxCount = 0x7FFFFFFF;
constexpr size_t kRepairLines = 8;  // lines kept for the log; the rest are only counted

// Counts before testing the line limit, so the total stays exact: 11 repairs leave 8 lines and a
// count of 11. A null report makes the call do nothing, and a long line is cut to 255 bytes.
__attribute__((format(printf, 2, 3))) void Repair(QzpError* report, const char* format, ...) {
  if (!report) return;
  ++report->repairCount;
  if (report->repairs.size() >= kRepairLines) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  report->repairs.emplace_back(line);
}

// Only grows, never shrinks, so an array may be longer than the records in use; the separate count
// fields say how many are valid.
template <typename Array, typename T = typename Array::value_type>
void GrowTo(Array& array, int32_t count) {
  if (array.size() < static_cast<size_t>(count)) array.resize(static_cast<size_t>(count), T{});
}

// A field kept only when it was read whole: what the file does not hold keeps its default.
template <typename T>
void ReadInto(ByteCursor& in, T& field, const char* section) {
  const T value = in.Get<T>(section);
  if (in.ok()) field = value;
}

// Separate statements fix the order x, y, z. The result means something only while the cursor is
// still ok, so callers either know the bytes are there or test ok() afterwards.
D3DVECTOR ReadVec3(ByteCursor& in, const char* section) {
  D3DVECTOR v;
  v.x = in.Get<float>(section);
  v.y = in.Get<float>(section);
  v.z = in.Get<float>(section);
  return v;
}

// Fixed-size entries: the ones the file holds whole are read; the number read. Fewer than count
// mark the file as ended.
template <typename Array, typename ReadOne>
int32_t ReadEntries(ByteCursor& in, Array& array, int32_t count, int64_t entryBytes, const char* section,
                    ReadOne readOne) {
  if (!in.Count(count, kMaxCount, section)) return 0;
  // Room is made only for the entries the remaining bytes can hold, so readOne does not run out
  // midway. entryBytes must therefore equal exactly what readOne consumes.
  const int32_t whole = in.Holdable(count, entryBytes);
  GrowTo(array, whole);
  for (int32_t i = 0; i < whole; ++i) array[static_cast<size_t>(i)] = readOne();
  // Marked after the whole entries are stored, so the caller gets a usable count along with the
  // ended state.
  if (whole < count) in.Cut(section);
  return whole;
}

// 12 bytes are three float32 values.
template <typename Array>
int32_t ReadVec3Array(ByteCursor& in, Array& array, int32_t count, const char* section) {
  return ReadEntries(in, array, count, 12, section, [&] { return ReadVec3(in, section); });
}

// 16 bytes are four float32 values: r, g, b, a.
template <typename Array>
int32_t ReadColours(ByteCursor& in, Array& array, int32_t count) {
  return ReadEntries(in, array, count, 16, kColours, [&] {
    ModelColour c;
    c.r = in.Get<float>(kColours);
    c.g = in.Get<float>(kColours);
    c.b = in.Get<float>(kColours);
    c.a = in.Get<float>(kColours);
    return c;
  });
}

// 8 bytes are two float32 values: u, v.
template <typename Array>
int32_t ReadUvs(ByteCursor& in, Array& array, int32_t count) {
  return ReadEntries(in, array, count, 8, kUvs, [&] {
    ModelUv uv;
    uv.u = in.Get<float>(kUvs);
    uv.v = in.Get<float>(kUvs);
    return uv;
  });
}

// One record per position; the records the file does not hold whole keep their defaults.
template <typename Array>
void ReadSkin(ByteCursor& in, Array& array, int32_t count, bool wide) {
  // Grown to the full count first, since ReadEntries itself grows only to what the file can hold.
  GrowTo(array, count);
  // A wide record is 2 + 2 + 4 + 4 = 12 bytes, a narrow one 1 + 1 + 4 + 1 = 7.
  ReadEntries(in, array, count, wide ? 12 : 7, kSkin, [&] {
    SkinWeight s{};
    // The wide layout is folded into the same narrow fields: a bone index keeps its low byte (258
    // becomes 2) and any nonzero autoBind becomes 1. The narrow layout stores its bytes as they
    // are.
    if (wide) {
      s.bone0 = static_cast<uint8_t>(in.Get<int16_t>(kSkin) & 0xFF);
      s.bone1 = static_cast<uint8_t>(in.Get<int16_t>(kSkin) & 0xFF);
      s.weight = in.Get<float>(kSkin);
      s.autoBind = in.Get<int32_t>(kSkin) != 0 ? 1 : 0;
    } else {
      s.bone0 = in.Get<uint8_t>(kSkin);
      s.bone1 = in.Get<uint8_t>(kSkin);
      s.weight = in.Get<float>(kSkin);
      s.autoBind = in.Get<uint8_t>(kSkin);
    }
    return s;
  });
}

// Faces of the model or of a sub-mesh, packed: a face read whole whose corner names a position
// outside positionCount is dropped (one repair line); the number of faces kept.
template <typename Array>
int32_t ReadFaces(ByteCursor& in, Array& array, int32_t count, bool oldLayout, int32_t positionCount,
                  const char* section, QzpError* report) {
  if (!in.Count(count, kMaxCount, section)) return 0;
  // A triangle takes 4 + 1 + 3 * 4 * 2 + 4 = 33 bytes in the old layout and 1 + 3 * 4 * 4 + 4 = 53
  // in the new. Quads are longer, so this may give more room than needed but not less than the
  // file can fill.
  GrowTo(array, in.Holdable(count, oldLayout ? 33 : 53));  // the smallest face: a triangle
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    // Compares kept, not i: dropped faces leave no gap, so the place to fill can lag behind the
    // face's number in the file.
    if (static_cast<size_t>(kept) >= array.size()) {  // the rest of the file cannot hold this face
      in.Cut(section);
      break;
    }
    ModelFace& f = array[static_cast<size_t>(kept)];  // read in place: the grown array is zero-filled
    if (oldLayout) in.Skip(4, section);
    const uint8_t corners = in.Get<uint8_t>(section);
    // Tested before the corner count is judged; otherwise a count that was never read could turn a
    // file that merely ended into a refused one.
    if (!in.ok()) break;
    if (corners < 3 || corners > kModelMaxCorners) {
      in.Refuse(section, "の角の数が3か4ではありません。");  // the record's length is unknown: nothing further reads
      break;
    }
    // The rest of the record at once: the corners' four indices each, then the material.
    const size_t indexBytes = oldLayout ? 2 : 4;
    // Taken in one piece, so a face cut by the end of the file has written nothing into its place.
    // A new-layout quad takes 4 * 4 * 4 + 4 = 68 bytes here, an old-layout triangle 3 * 4 * 2 + 4
    // = 28.
    const uint8_t* record = in.Take(corners * 4 * indexBytes + 4, section);
    if (!record) break;
    f.cornerCount = corners;
    bool inside = true;
    for (int c = 0; c < corners; ++c) {
      ModelCorner& k = f.corners[c];
      int32_t* fields[4] = {&k.position, &k.normal, &k.colour, &k.uv};
      for (int32_t* field : fields) {
        // The old indices are unsigned 16-bit, so they pass through a uint16_t and widen to 0 to
        // 65535, never negative. The memcpy is needed because the record has no alignment
        // guarantee.
        if (oldLayout) {
          uint16_t value;
          std::memcpy(&value, record, 2);
          *field = value;
        } else {
          std::memcpy(field, record, 4);
        }
        record += indexBytes;
      }
      if (k.position < 0 || k.position >= positionCount) inside = false;
    }
    // By now record has moved past all corner indices and points at the material.
    std::memcpy(&f.material, record, 4);
    // The line names i, the face's number in the file, not its place in the array. The reset
    // matters when a dropped quad is followed by a triangle, which overwrites only three corners
    // and would keep the quad's fourth.
    if (!inside) {
      Repair(report, "%s %d の頂点番号が範囲外なので、この面を除きました。", section, i);
      f = ModelFace{};  // the next face is read into this place
      continue;
    }
    ++kept;
  }
  return kept;
}

// Index 0 passes even when there are no textures, since it is also the value a bad index is mended
// to. With 3 textures, 0 to 2 pass.
bool TextureIndexFits(int32_t index, int32_t textureCount) { return index == 0 || (index > 0 && index < textureCount); }

// A template because the indices come in different widths, such as int32 in a material and int16
// in a UV key.
template <typename T>
void MendTextureIndex(T* index, int32_t textureCount, QzpError* report, const char* section, int32_t record) {
  if (TextureIndexFits(*index, textureCount)) return;
  Repair(report, "%s %d のテクスチャ番号 %d が範囲外なので 0 にしました。", section, record, static_cast<int>(*index));
  *index = 0;
}

// One material record into m; false when the file ended (or broke a field) inside it.
bool ReadMaterial(ByteCursor& in, ModelMaterial& m, int32_t version, int32_t textureCount, int32_t index,
                  QzpError* report) {
  // The fields are read in file order without testing each one. That works because m is the
  // caller's copy, which is thrown away when this returns false.
  in.ReadTextUpTo255(m.name, kMaterials);
  m.textureIndex = in.Get<int32_t>(kMaterials);
  for (float& c : m.colour) c = in.Get<float>(kMaterials);
  m.fillMode = in.Get<int32_t>(kMaterials);
  m.uvMappingMode = in.Get<uint8_t>(kMaterials);
  // The byte above still has to be read for 2006000, or each later field would be read one byte
  // early; only its value is replaced.
  if (version == 2006000) m.uvMappingMode = 10;
  m.uvOffset[0] = in.Get<float>(kMaterials);
  m.uvOffset[1] = in.Get<float>(kMaterials);
  m.uvScale[0] = in.Get<float>(kMaterials);
  m.uvScale[1] = in.Get<float>(kMaterials);
  m.doubleSided = in.Get<int32_t>(kMaterials);
  m.storedInt = in.Get<int32_t>(kMaterials);
  m.mirror = in.Get<int32_t>(kMaterials);
  m.specular = in.Get<int32_t>(kMaterials);
  for (int32_t& c : m.specularColour) c = in.Get<int32_t>(kMaterials);
  // Older versions hold none of these, so the record keeps its new-model values;
  // LoadQzpModelChecked then sets textureOn for them.
  if (version >= 2008000) {
    m.textureOn = in.Get<uint8_t>(kMaterials);
    m.blendMode = in.Get<int16_t>(kMaterials);
    m.shadowMap = in.Get<uint8_t>(kMaterials);
    m.storedShort = in.Get<int16_t>(kMaterials);
    m.bloom = in.Get<uint8_t>(kMaterials);
    m.storedFloatA = in.Get<float>(kMaterials);
    m.storedByte = in.Get<uint8_t>(kMaterials);
    m.storedFloatB = in.Get<float>(kMaterials);
    m.bump = in.Get<uint8_t>(kMaterials);
    m.normalMapTexture = in.Get<int16_t>(kMaterials);
    m.displacement = in.Get<uint8_t>(kMaterials);
    m.displacementTexture = in.Get<int16_t>(kMaterials);
    m.displacementStrength = in.Get<float>(kMaterials);
    m.reflection = in.Get<uint8_t>(kMaterials);
    m.storedShortB = in.Get<int16_t>(kMaterials);
    m.storedByteB = in.Get<uint8_t>(kMaterials);
    m.reflectivity = in.Get<float>(kMaterials);
  }
  // Versions 2008000 and 2009000 keep alpha test values in a trailer after the bones instead, and
  // 2009000 keeps zWrite there too; ReadSections reads those.
  if (version == 2020000) {
    m.alphaTest = in.Get<uint8_t>(kMaterials);
    m.alphaReference = in.Get<int16_t>(kMaterials);
    m.zWrite = in.Get<uint8_t>(kMaterials);
  }
  if (!in.ok()) return false;
  if (version >= 2009000) {
    const int32_t v = in.Get<int32_t>(kSubMesh);
    if (!in.Count(v, kMaxCount, kSubMesh)) return false;
    // One vertex takes 12 + 12 + 16 + 8 + 7 = 55 bytes over the five arrays below. Testing them
    // together means that none of those reads can be cut partway.
    if (in.Holdable(v, 55) < v) return in.Cut(kSubMesh);  // the sub-mesh is part of the record
    m.subVertexCount = v;
    ReadVec3Array(in, m.subPositions, v, kSubMesh);
    ReadVec3Array(in, m.subNormals, v, kSubMesh);
    ReadColours(in, m.subColours, v);
    ReadUvs(in, m.subUvs, v);
    ReadSkin(in, m.subSkin, v, false);
    // The skinned arrays are not in the file; they only need one entry per vertex.
    GrowTo(m.subSkinnedPositions, v);
    GrowTo(m.subSkinnedNormals, v);
    const int32_t g = in.Get<int32_t>(kSubMesh);
    // Corners are checked against v, the sub-mesh's own vertex count, not the model's positions.
    m.subFaceCount = ReadFaces(in, m.subFaces, g, false, v, kSubMesh, report);
    if (!in.ok()) return false;
  }
  if (version == 2020000) {
    m.uvScroll = in.Get<uint8_t>(kMaterials);
    // The two speeds are in the file only when the flag is exactly 1; reading them otherwise would
    // shift everything after them.
    if (m.uvScroll == 1) {
      m.uvScrollSpeed[0] = in.Get<float>(kMaterials);
      m.uvScrollSpeed[1] = in.Get<float>(kMaterials);
    }
  }
  if (!in.ok()) return false;
  // Mended only once the record is known to be whole, so these indices give no repair line for a
  // material that is then discarded.
  MendTextureIndex(&m.textureIndex, textureCount, report, kMaterials, index);
  MendTextureIndex(&m.normalMapTexture, textureCount, report, kMaterials, index);
  MendTextureIndex(&m.displacementTexture, textureCount, report, kMaterials, index);
  return true;
}

// One motion record; false when the file ended (or broke a field) inside it.
bool ReadMotion(ByteCursor& in, ModelMotion& motion, int32_t version, int32_t materialCount, int32_t textureCount,
                int32_t index, QzpError* report) {
  in.Skip(4, kMotions);
  // One track per material comes before the name, without a track count of its own, so
  // materialCount must be the file's own count or the name is read from the wrong place.
  if (version >= 2006000) {
    for (int32_t t = 0; t < materialCount && in.ok(); ++t) {
      MaterialUvTrack& track = motion.uvTracks[t];
      const int32_t n = in.Get<int32_t>(kUvKeys);
      // This limit is what keeps track.keys[k] below inside the track.
      if (!in.Count(n, kModelMaxUvKeys, kUvKeys)) return false;
      track.keyCount = n;
      for (int32_t k = 0; k < n; ++k) {
        UvKey& key = track.keys[k];
        key.frame = in.Get<int32_t>(kUvKeys);
        key.stored = in.Get<int16_t>(kUvKeys);
        key.texture = in.Get<int16_t>(kUvKeys);
        for (float& v : key.storedValues) v = in.Get<float>(kUvKeys);
        // Skipped once the file has ended, so an unread key is not reported. The index is the
        // motion's number, which is what the repair line shows.
        if (in.ok()) MendTextureIndex(&key.texture, textureCount, report, kUvKeys, index);
      }
    }
  }
  in.ReadTextUpTo255(motion.name, kMotions);
  motion.length = in.Get<int32_t>(kMotions);
  if (version == 2020000) {
    motion.loop = in.Get<uint8_t>(kMotions);
    motion.next = in.Get<int16_t>(kMotions);
  }
  return in.ok();
}

// One bone record with its key lists; false when the file ended (or broke a field) inside it.
bool ReadBone(ByteCursor& in, ModelBone& bone, int32_t version, int32_t motionLists) {
  // Here a bone is only a key count, with no name, parent or keys. No bytes back the count up, so
  // Holdable cannot bound it and a fixed limit does.
  if (version == 2004002) {
    GrowBoneKeyLists(&bone, 1);
    const int32_t n = in.Get<int32_t>(kBoneKeys);
    if (!in.Count(n, kQzpMaxKeysWithoutData, kBoneKeys)) return false;
    SizeBoneKeyList(&bone.keyLists[0], n);
    return true;
  }
  in.ReadTextUpTo255(bone.name, kBones);
  bone.parent = in.Get<int32_t>(kBones);
  bone.restPosition = ReadVec3(in, kBones);
  for (float& q : bone.restRotation) q = in.Get<float>(kBones);
  bone.restScale = ReadVec3(in, kBones);
  GrowBoneKeyLists(&bone, motionLists);
  for (int32_t l = 0; l < motionLists && in.ok(); ++l) {
    const int32_t n = in.Get<int32_t>(kBoneKeys);
    if (!in.Count(n, kMaxCount, kBoneKeys)) return false;
    // A key is 4 + 12 + 16 + 12 = 44 bytes: frame, position, rotation and scale. If the list does
    // not fit whole, the bone is given up.
    if (in.Holdable(n, 44) < n) return in.Cut(kBoneKeys);
    BoneKeyList& list = bone.keyLists[l];
    SizeBoneKeyList(&list, n);
    for (int32_t k = 0; k < n; ++k) {
      BoneKey& key = list.keys[k];
      key.frame = in.Get<int32_t>(kBoneKeys);
      key.position = ReadVec3(in, kBoneKeys);
      for (float& q : key.rotation) q = in.Get<float>(kBoneKeys);
      key.scale = ReadVec3(in, kBoneKeys);
    }
  }
  return in.ok();
}

void ReadBones(ByteCursor& in, Model3* m, int32_t version, int32_t motionLists, QzpError* report) {
  const int32_t count = in.Get<int32_t>(kBones);
  if (!in.Count(count, kModelMaxBones, kBones)) return;
  int32_t whole = 0;
  for (int32_t b = 0; b < count; ++b) {
    // Read into a copy and moved back only when whole, so a bone cut midway leaves the new model's
    // bone in place.
    ModelBone bone = m->bones[b];
    if (!ReadBone(in, bone, version, motionLists)) break;
    m->bones[b] = std::move(bone);
    whole = b + 1;
  }
  if (whole > 0 || in.ok()) m->boneCount = whole;  // with no bone read whole the new model's bones stay
  // Runs after the count is settled because a parent may come later in the list. If 5 bones are
  // announced and 3 read, a parent of 4 becomes 0; a negative parent becomes 0 too.
  for (int32_t b = 0; b < m->boneCount; ++b) {
    ModelBone& bone = m->bones[b];
    if (bone.parent >= 0 && bone.parent < m->boneCount) continue;
    Repair(report, "%s %d の親番号 %d が範囲外なので 0 にしました。", kBones, b, bone.parent);
    bone.parent = 0;
  }
}

}  // namespace

namespace {

// The sections in file order; each stops the read where the file ends or a field breaks.
void ReadSections(ByteCursor& in, Model3* m, QzpError* error) {
  in.Skip(3, "ヘッダー");
  const int32_t version = in.Get<int32_t>("ヘッダー");
  if (!in.ok()) return;
  m->version = version;
  const bool shortCounts = version <= 2005000;
  int32_t counts[4];
  // All four counts stand together ahead of the arrays, so they are read before any of the data.
  for (int32_t& c : counts) c = shortCounts ? in.Get<uint16_t>(kPositions) : in.Get<int32_t>(kPositions);
  if (!in.ok()) return;
  // Each count is the number read, not the number announced: if 100 positions are announced and 40
  // are held, positionCount is 40 and the skin arrays are sized to 40.
  m->positionCount = ReadVec3Array(in, m->positions, counts[0], kPositions);
  m->normalCount = ReadVec3Array(in, m->normals, counts[1], kNormals);
  m->colourCount = ReadColours(in, m->colours, counts[2]);
  m->uvCount = ReadUvs(in, m->uvs, counts[3]);
  // One skin record and skinned position per position, whether or not the file reaches them.
  GrowTo(m->skin, m->positionCount);
  GrowTo(m->skinnedPositions, m->positionCount);
  GrowTo(m->skinnedNormals, m->positionCount);
  if (!in.ok()) return;
  ReadSkin(in, m->skin, m->positionCount, version <= 2006000);
  if (!in.ok()) return;

  // The version limits differ on purpose of layout: 2006000 and 2008000 have a 16-bit face count
  // but already use the new face record, while the old record ends with 2005000.
  const int32_t faceCount = version <= 2008000 ? in.Get<uint16_t>(kFaces) : in.Get<int32_t>(kFaces);
  if (!in.ok()) return;
  m->faceCount = ReadFaces(in, m->faces, faceCount, version <= 2005000, m->positionCount, kFaces, error);
  if (!in.ok()) return;

  const int16_t textureCount = in.Get<int16_t>(kTextures);
  if (!in.Count(textureCount, kQzpMaxTextures, kTextures)) return;
  SizeTextures(m, textureCount);
  int32_t wholeTextures = 0;
  for (int32_t t = 0; t < textureCount; ++t) {
    TextureEntry entry = m->textures[t];
    entry.used = in.Get<int32_t>(kTextures);
    // A name follows for any nonzero flag, so it must be read for all of them, although the loader
    // later loads only entries whose flag is 1.
    if (entry.used != 0) in.ReadTextUpTo255(entry.file, kTextures);
    if (!in.ok()) break;
    m->textures[t] = entry;
    wholeTextures = t + 1;
  }
  if (wholeTextures > 0 || in.ok()) m->textureCount = wholeTextures;
  if (!in.ok()) return;
  if (version >= 2006000) {
    ReadInto(in, m->displacementRequest, kModelValues);
    ReadInto(in, m->storedFloat, kModelValues);
    if (!in.ok()) return;
    if ((version == 2006000 || version == 2008000) && m->displacementRequest > 0) SetRenderType(m, 8);
  }

  const int32_t materialCount = in.Get<int32_t>(kMaterials);
  if (!in.Count(materialCount, kModelMaxMaterials, kMaterials)) return;
  SizeMaterials(m, materialCount);
  int32_t wholeMaterials = 0;
  for (int32_t i = 0; i < materialCount; ++i) {
    ModelMaterial material = m->materials[i];
    if (!ReadMaterial(in, material, version, textureCount, i, error)) break;
    m->materials[i] = std::move(material);
    wholeMaterials = i + 1;
  }
  if (wholeMaterials > 0 || in.ok()) m->materialCount = wholeMaterials;
  // Past this test every announced material was read whole, so the loops below may index with the
  // file's materialCount.
  if (!in.ok()) return;

  ReadInto(in, m->lightFlag, kModelValues);
  ReadInto(in, m->vertexColourFlag, kModelValues);
  ReadInto(in, m->storedInt, kModelValues);
  ReadInto(in, m->storedFloatB, kModelValues);
  if (version >= 2006000) ReadInto(in, m->subdivisionLevel, kModelValues);
  if (!in.ok()) return;

  // 2004002 has no motion section, and each of its bones carries one list.
  int32_t motionLists = 1;
  if (version >= 2005000) {
    const int32_t motionCount = in.Get<int32_t>(kMotions);
    if (!in.Count(motionCount, kQzpMaxMotions, kMotions)) return;
    const int32_t newModelMotions = m->motionCount;
    // The least a motion can take is 12 bytes, plus a 4-byte key count per material from 2006000
    // on: 52 with 10 materials. Motions are large, so the array is sized by what the file could
    // hold, not by its claim.
    SizeMotions(m, in.Holdable(motionCount, version >= 2006000 ? 12 + 4 * int64_t{materialCount} : 12));
    int32_t wholeMotions = 0;
    for (int32_t k = 0; k < m->motionCount; ++k) {
      if (!ReadMotion(in, m->motions[k], version, materialCount, textureCount, k, error)) {
        // Motions are read in place, not through a copy, so one cut midway must be reset here or
        // it would keep half its fields.
        InitMotion(&m->motions[k]);
        break;
      }
      wholeMotions = k + 1;
    }
    // Covers the case where the sizing above trimmed the count and all the trimmed motions were
    // read: the file still announced more than it holds.
    if (wholeMotions < motionCount && in.ok()) in.Cut(kMotions);
    // The condition is the whole "or" expression. With no motion read from a short file, the count
    // goes back to the new model's.
    m->motionCount = wholeMotions > 0 || in.ok() ? wholeMotions : newModelMotions;
    motionLists = motionCount;
    if (!in.ok()) return;
  }

  ReadBones(in, m, version, motionLists, error);
  if (!in.ok()) return;

  // The trailer goes field group by field group: alpha values for all materials, then the motions,
  // then in 2009000 scrolling for all materials and last zWrite. Merging the loops would break
  // that order. Once the file ends, the remaining reads leave the defaults.
  if (version == 2008000 || version == 2009000) {
    for (int32_t i = 0; i < materialCount; ++i) {
      ReadInto(in, m->materials[i].alphaTest, kTrailer);
      ReadInto(in, m->materials[i].alphaReference, kTrailer);
    }
    for (int32_t k = 0; k < m->motionCount; ++k) {
      ReadInto(in, m->motions[k].loop, kTrailer);
      ReadInto(in, m->motions[k].next, kTrailer);
    }
    if (version == 2009000) {
      for (int32_t i = 0; i < materialCount; ++i) {
        ModelMaterial& mat = m->materials[i];
        ReadInto(in, mat.uvScroll, kTrailer);
        if (in.ok() && mat.uvScroll == 1) {
          ReadInto(in, mat.uvScrollSpeed[0], kTrailer);
          ReadInto(in, mat.uvScrollSpeed[1], kTrailer);
        }
      }
      for (int32_t i = 0; i < materialCount; ++i) ReadInto(in, m->materials[i].zWrite, kTrailer);
    }
  }
}

// Faces whose material the file does not hold take material 0, where they are drawn.
void MendFaceMaterials(Model3* m, QzpError* error) {
  // Has to wait until all sections are done, because faces come before materials in the file. With
  // 2 materials, a face with material 5 or -1 gets 0.
  for (int32_t f = 0; f < m->faceCount; ++f) {
    ModelFace& face = m->faces[f];
    if (face.material >= 0 && face.material < m->materialCount) continue;
    Repair(error, "%s %d のマテリアル番号 %d が範囲外なので 0 にしました。", kFaces, f, face.material);
    face.material = 0;
  }
}

}  // namespace

// Writes into m as it goes, so after a refusal m is partly filled and must be discarded; pass a
// separate record, not a model in use. error may be null. Bytes after the last section are not
// looked at and do not change the result.
QzpRead ReadQzpBody(Model3* m, const uint8_t* data, size_t size, QzpError* error) {
  if (error) {
    error->message[0] = '\0';
    error->repairs.clear();
    error->repairCount = 0;
  }
  ByteCursor in(data, size);
  ReadSections(in, m, error);
  if (error) std::snprintf(error->message, sizeof error->message, "%s", in.problem());
  // The order matters: not ok but ended means short, and any other failure means refused.
  const QzpRead read = in.ok() ? QzpRead::kWhole : in.ended() ? QzpRead::kShort : QzpRead::kRefused;
  if (read != QzpRead::kRefused) MendFaceMaterials(m, error);
  return read;
}

namespace {

bool IsListedVersion(int32_t version) {
  for (int32_t v : kQzpVersions)
    if (v == version) return true;
  return false;
}

}  // namespace

// The version argument decides the rejection and the textureOn step, while ReadSections takes the
// layout from the version inside the file, so the two must agree.
QzpLoadResult LoadQzpModelChecked(int32_t slot, int32_t version, const char* path) {
  Model3* model = GetModel(slot);
  if (!model) return QzpLoadResult::kMalformed;
  char text[768];
  if (version < 2004002) {
    std::snprintf(text, sizeof text, "QZP 2004 以上に対応しています。\n\n%s", path);
    AlertBox(text);
    return QzpLoadResult::kVersionRejected;
  }
  if (version > kQzpCurrentVersion) {
    std::snprintf(text, sizeof text,
                  "QZP形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s", path);
    AlertBox(text);
    return QzpLoadResult::kVersionRejected;
  }
  if (IsListedVersion(version)) {
    std::vector<uint8_t> bytes;
    if (ReadFileBytes(path, &bytes)) {
      std::unique_ptr<Model3> parsed(new Model3{});
      ResetNewModel(parsed.get());
      // These three are not in the file; without the copy the parsed record would carry its
      // new-model values for them into the commit.
      std::memcpy(parsed->folder, model->folder, sizeof model->folder);
      std::memcpy(parsed->file, model->file, sizeof model->file);
      std::memcpy(parsed->path, model->path, sizeof model->path);
      QzpError error;
      const QzpRead read = ReadQzpBody(parsed.get(), bytes.data(), bytes.size(), &error);
      // Logged before the refusal returns, so both short and refused files leave a message; a
      // short one is still committed.
      if (read != QzpRead::kWhole) Log("*** Load Error *** %s (%s)", error.message, path);
      if (read == QzpRead::kRefused) return QzpLoadResult::kMalformed;
      for (const std::string& line : error.repairs) Log("*** Load Error *** %s (%s)", line.c_str(), path);
      // Reports what the line limit held back: 11 repairs log 8 lines and then a remainder of 3.
      if (error.repairCount > static_cast<int32_t>(error.repairs.size()))
        Log("*** Load Error *** ほか %d 件を直しました。 (%s)", error.repairCount - static_cast<int32_t>(error.repairs.size()),
            path);
      CommitParsedModel(model, parsed.get());
    }
  }
  model->displayMode = kDisplaySolid;
  // Done before the loop, which loads textures by index into this slot.
  if (ModelRuntime* runtime = GetModelRuntime(slot)) SizeModelRuntimeTextures(runtime, model->textureCount);
  for (int32_t i = 0; i < model->textureCount; ++i) {
    TextureEntry& entry = model->textures[i];
    if (entry.used != 1) continue;
    // The path is built in two steps: model folder "m", entry folder "tex" and file "a.bmp" give
    // "tex\a.bmp" in the entry and "m/tex\a.bmp" for loading. Windows accepts both separators.
    std::snprintf(entry.path, sizeof entry.path, "%s\\%s", entry.folder, entry.file);
    char load[1024];
    std::snprintf(load, sizeof load, "%s/%s", model->folder, entry.path);
    LoadModelTexture(slot, i, load);
  }
  // These versions have no textureOn in their material records, so it is switched on for each
  // material.
  if (version < 2008000)
    for (int32_t i = 0; i < model->materialCount; ++i) model->materials[i].textureOn = 1;
  model->normalMode = 1;
  // Starts at 1, so entry 0 is left alone, and stops at the array's end even if the count is
  // larger.
  for (int32_t i = 1; i < model->extraMotionCount && i < kModelMaxExtraMotions; ++i)
    LoadExtraMotion(model, i, model->extraMotionNames[i]);
  return QzpLoadResult::kLoaded;
}

bool LoadQzpModel(int32_t slot, int32_t version, const char* path) {
  return LoadQzpModelChecked(slot, version, path) == QzpLoadResult::kLoaded;
}
