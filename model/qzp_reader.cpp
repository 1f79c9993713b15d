#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/window_proc.h"
#include "core/log.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/model_texture.h"
#include "model/qzp_format.h"
#include "platform/win/files.h"

namespace {

// A bounds-checked little-endian reader over the file image. The first failure is kept; every
// later read fails too, so a body reader can test once per section.
class QzpCursor {
 public:
  QzpCursor(const uint8_t* data, size_t size, QzpError* error) : p_(data), left_(size), error_(error) {}

  bool ok() const { return ok_; }
  size_t left() const { return left_; }

  bool Fail(const char* section, const char* problem) {
    if (ok_ && error_) std::snprintf(error_->message, sizeof error_->message, "%s%s", section, problem);
    ok_ = false;
    return false;
  }

  template <typename T>
  T Read(const char* section) {
    T value{};
    if (!ok_) return value;
    if (left_ < sizeof(T)) {
      Fail(section, "の途中でファイルが終わっています。");
      return value;
    }
    std::memcpy(&value, p_, sizeof(T));
    p_ += sizeof(T);
    left_ -= sizeof(T);
    return value;
  }

  bool Skip(size_t count, const char* section) {
    if (!ok_) return false;
    if (left_ < count) return Fail(section, "の途中でファイルが終わっています。");
    p_ += count;
    left_ -= count;
    return true;
  }

  // A count from the file: not negative, not above its field, and backed by at least
  // minimumBytes per element in what is left of the file (computed in 64 bits).
  bool CheckCount(int64_t count, int64_t limit, int64_t minimumBytes, const char* section) {
    if (!ok_) return false;
    if (count < 0) return Fail(section, "の数が負の値です。");
    if (count > limit) {
      char problem[96];
      std::snprintf(problem, sizeof problem, "の数が上限 %lld を超えています。", static_cast<long long>(limit));
      return Fail(section, problem);
    }
    if (count * minimumBytes > static_cast<int64_t>(left_)) return Fail(section, "の途中でファイルが終わっています。");
    return true;
  }

  // An int32 length and that many bytes into a 256-byte field, terminated.
  void ReadText(char* field, const char* section) {
    const int32_t length = Read<int32_t>(section);
    if (!ok_) return;
    if (length < 0) {
      Fail(section, "の名前の長さが負の値です。");
      return;
    }
    if (length > kModelNameSize - 1) {
      Fail(section, "の名前が255バイトを超えています。");
      return;
    }
    if (static_cast<size_t>(length) > left_) {
      Fail(section, "の途中でファイルが終わっています。");
      return;
    }
    std::memcpy(field, p_, static_cast<size_t>(length));
    field[length] = '\0';
    p_ += length;
    left_ -= static_cast<size_t>(length);
  }

 private:
  const uint8_t* p_;
  size_t left_;
  QzpError* error_;
  bool ok_ = true;
};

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
constexpr int32_t kMaxCount = 0x7FFFFFFF;

template <typename T>
void GrowTo(std::vector<T>& array, int32_t count) {
  if (array.size() < static_cast<size_t>(count)) array.resize(static_cast<size_t>(count), T{});
}

D3DVECTOR ReadVec3(QzpCursor& in, const char* section) {
  D3DVECTOR v;
  v.x = in.Read<float>(section);
  v.y = in.Read<float>(section);
  v.z = in.Read<float>(section);
  return v;
}

void ReadVec3Array(QzpCursor& in, std::vector<D3DVECTOR>& array, int32_t count, const char* section) {
  if (!in.CheckCount(count, kMaxCount, 12, section)) return;
  GrowTo(array, count);
  for (int32_t i = 0; i < count && in.ok(); ++i) array[i] = ReadVec3(in, section);
}

void ReadColours(QzpCursor& in, std::vector<ModelColour>& array, int32_t count) {
  if (!in.CheckCount(count, kMaxCount, 16, kColours)) return;
  GrowTo(array, count);
  for (int32_t i = 0; i < count && in.ok(); ++i)
    array[i] = {in.Read<float>(kColours), in.Read<float>(kColours), in.Read<float>(kColours), in.Read<float>(kColours)};
}

void ReadUvs(QzpCursor& in, std::vector<ModelUv>& array, int32_t count) {
  if (!in.CheckCount(count, kMaxCount, 8, kUvs)) return;
  GrowTo(array, count);
  for (int32_t i = 0; i < count && in.ok(); ++i) array[i] = {in.Read<float>(kUvs), in.Read<float>(kUvs)};
}

void ReadSkin(QzpCursor& in, std::vector<SkinWeight>& array, int32_t count, bool wide) {
  if (!in.CheckCount(count, kMaxCount, wide ? 12 : 7, kSkin)) return;
  GrowTo(array, count);
  for (int32_t i = 0; i < count && in.ok(); ++i) {
    SkinWeight& s = array[i];
    if (wide) {
      s.bone0 = static_cast<uint8_t>(in.Read<int16_t>(kSkin) & 0xFF);
      s.bone1 = static_cast<uint8_t>(in.Read<int16_t>(kSkin) & 0xFF);
      s.weight = in.Read<float>(kSkin);
      s.autoBind = in.Read<int32_t>(kSkin) != 0 ? 1 : 0;
    } else {
      s.bone0 = in.Read<uint8_t>(kSkin);
      s.bone1 = in.Read<uint8_t>(kSkin);
      s.weight = in.Read<float>(kSkin);
      s.autoBind = in.Read<uint8_t>(kSkin);
    }
  }
}

// Faces of the model or of a sub-mesh; every corner's position index must name one of positionCount.
void ReadFaces(QzpCursor& in, std::vector<ModelFace>& array, int32_t count, bool oldLayout, int32_t positionCount,
               const char* section) {
  if (!in.CheckCount(count, kMaxCount, oldLayout ? 33 : 53, section)) return;
  GrowTo(array, count);
  for (int32_t i = 0; i < count && in.ok(); ++i) {
    ModelFace& f = array[i];
    if (oldLayout) in.Skip(4, section);
    const uint8_t corners = in.Read<uint8_t>(section);
    if (!in.ok()) return;
    if (corners < 3 || corners > kModelMaxCorners) {
      in.Fail(section, "の角の数が3か4ではありません。");
      return;
    }
    f.cornerCount = corners;
    for (int c = 0; c < corners; ++c) {
      ModelCorner& k = f.corners[c];
      if (oldLayout) {
        k.position = in.Read<uint16_t>(section);
        k.normal = in.Read<uint16_t>(section);
        k.colour = in.Read<uint16_t>(section);
        k.uv = in.Read<uint16_t>(section);
      } else {
        k.position = in.Read<int32_t>(section);
        k.normal = in.Read<int32_t>(section);
        k.colour = in.Read<int32_t>(section);
        k.uv = in.Read<int32_t>(section);
      }
      if (in.ok() && (k.position < 0 || k.position >= positionCount)) {
        in.Fail(section, "の頂点番号が範囲外です。");
        return;
      }
    }
    f.material = in.Read<int32_t>(section);
  }
}

bool TextureIndexFits(int32_t index, int32_t textureCount) { return index == 0 || (index > 0 && index < textureCount); }

void ReadMaterial(QzpCursor& in, ModelMaterial& m, int32_t version, int32_t textureCount) {
  in.ReadText(m.name, kMaterials);
  m.textureIndex = in.Read<int32_t>(kMaterials);
  for (float& c : m.colour) c = in.Read<float>(kMaterials);
  m.fillMode = in.Read<int32_t>(kMaterials);
  m.uvMappingMode = in.Read<uint8_t>(kMaterials);
  if (version == 2006000) m.uvMappingMode = 10;
  m.uvOffset[0] = in.Read<float>(kMaterials);
  m.uvOffset[1] = in.Read<float>(kMaterials);
  m.uvScale[0] = in.Read<float>(kMaterials);
  m.uvScale[1] = in.Read<float>(kMaterials);
  m.doubleSided = in.Read<int32_t>(kMaterials);
  m.storedInt = in.Read<int32_t>(kMaterials);
  m.mirror = in.Read<int32_t>(kMaterials);
  m.specular = in.Read<int32_t>(kMaterials);
  for (int32_t& c : m.specularColour) c = in.Read<int32_t>(kMaterials);
  if (version >= 2008000) {
    m.textureOn = in.Read<uint8_t>(kMaterials);
    m.blendMode = in.Read<int16_t>(kMaterials);
    m.shadowMap = in.Read<uint8_t>(kMaterials);
    m.storedShort = in.Read<int16_t>(kMaterials);
    m.bloom = in.Read<uint8_t>(kMaterials);
    m.storedFloatA = in.Read<float>(kMaterials);
    m.storedByte = in.Read<uint8_t>(kMaterials);
    m.storedFloatB = in.Read<float>(kMaterials);
    m.bump = in.Read<uint8_t>(kMaterials);
    m.normalMapTexture = in.Read<int16_t>(kMaterials);
    m.displacement = in.Read<uint8_t>(kMaterials);
    m.displacementTexture = in.Read<int16_t>(kMaterials);
    m.displacementStrength = in.Read<float>(kMaterials);
    m.reflection = in.Read<uint8_t>(kMaterials);
    m.storedShortB = in.Read<int16_t>(kMaterials);
    m.storedByteB = in.Read<uint8_t>(kMaterials);
    m.reflectivity = in.Read<float>(kMaterials);
  }
  if (version == 2020000) {
    m.alphaTest = in.Read<uint8_t>(kMaterials);
    m.alphaReference = in.Read<int16_t>(kMaterials);
    m.zWrite = in.Read<uint8_t>(kMaterials);
  }
  if (!in.ok()) return;
  if (!TextureIndexFits(m.textureIndex, textureCount) || !TextureIndexFits(m.normalMapTexture, textureCount) ||
      !TextureIndexFits(m.displacementTexture, textureCount)) {
    in.Fail(kMaterials, "のテクスチャ番号が範囲外です。");
    return;
  }
  if (version >= 2009000) {
    const int32_t v = in.Read<int32_t>(kSubMesh);
    if (!in.CheckCount(v, kMaxCount, 55, kSubMesh)) return;
    m.subVertexCount = v;
    ReadVec3Array(in, m.subPositions, v, kSubMesh);
    ReadVec3Array(in, m.subNormals, v, kSubMesh);
    ReadColours(in, m.subColours, v);
    ReadUvs(in, m.subUvs, v);
    ReadSkin(in, m.subSkin, v, false);
    GrowTo(m.subSkinnedPositions, v);
    GrowTo(m.subSkinnedNormals, v);
    const int32_t g = in.Read<int32_t>(kSubMesh);
    ReadFaces(in, m.subFaces, g, false, v, kSubMesh);
    if (in.ok()) m.subFaceCount = g;
  }
  if (version == 2020000) {
    m.uvScroll = in.Read<uint8_t>(kMaterials);
    if (m.uvScroll == 1) {
      m.uvScrollSpeed[0] = in.Read<float>(kMaterials);
      m.uvScrollSpeed[1] = in.Read<float>(kMaterials);
    }
  }
}

void ReadMotion(QzpCursor& in, ModelMotion& motion, int32_t version, int32_t materialCount, int32_t textureCount) {
  in.Skip(4, kMotions);
  if (version >= 2006000) {
    for (int32_t t = 0; t < materialCount && in.ok(); ++t) {
      MaterialUvTrack& track = motion.uvTracks[t];
      const int32_t n = in.Read<int32_t>(kUvKeys);
      if (!in.CheckCount(n, kModelMaxUvKeys, 24, kUvKeys)) return;
      track.keyCount = n;
      for (int32_t k = 0; k < n; ++k) {
        UvKey& key = track.keys[k];
        key.frame = in.Read<int32_t>(kUvKeys);
        key.stored = in.Read<int16_t>(kUvKeys);
        key.texture = in.Read<int16_t>(kUvKeys);
        for (float& v : key.storedValues) v = in.Read<float>(kUvKeys);
        if (in.ok() && !TextureIndexFits(key.texture, textureCount)) {
          in.Fail(kUvKeys, "のテクスチャ番号が範囲外です。");
          return;
        }
      }
    }
  }
  in.ReadText(motion.name, kMotions);
  motion.length = in.Read<int32_t>(kMotions);
  if (version == 2020000) {
    motion.loop = in.Read<uint8_t>(kMotions);
    motion.next = in.Read<int16_t>(kMotions);
  }
}

void ReadBones(QzpCursor& in, Model3* m, int32_t version, int32_t motionLists) {
  const int32_t count = in.Read<int32_t>(kBones);
  if (!in.CheckCount(count, kModelMaxBones, 4, kBones)) return;
  m->boneCount = count;
  for (int32_t b = 0; b < count && in.ok(); ++b) {
    ModelBone& bone = m->bones[b];
    if (version == 2004002) {
      GrowBoneKeyLists(&bone, 1);
      const int32_t n = in.Read<int32_t>(kBoneKeys);
      if (!in.CheckCount(n, kQzpMaxKeysWithoutData, 0, kBoneKeys)) return;
      SizeBoneKeyList(&bone.keyLists[0], n);
      continue;
    }
    in.ReadText(bone.name, kBones);
    bone.parent = in.Read<int32_t>(kBones);
    if (in.ok() && (bone.parent < 0 || bone.parent >= count)) {
      in.Fail(kBones, "の親番号が範囲外です。");
      return;
    }
    bone.restPosition = ReadVec3(in, kBones);
    for (float& q : bone.restRotation) q = in.Read<float>(kBones);
    bone.restScale = ReadVec3(in, kBones);
    GrowBoneKeyLists(&bone, motionLists);
    for (int32_t l = 0; l < motionLists && in.ok(); ++l) {
      const int32_t n = in.Read<int32_t>(kBoneKeys);
      if (!in.CheckCount(n, kMaxCount, 44, kBoneKeys)) return;
      BoneKeyList& list = bone.keyLists[l];
      SizeBoneKeyList(&list, n);
      for (int32_t k = 0; k < n; ++k) {
        BoneKey& key = list.keys[k];
        key.frame = in.Read<int32_t>(kBoneKeys);
        key.position = ReadVec3(in, kBoneKeys);
        for (float& q : key.rotation) q = in.Read<float>(kBoneKeys);
        key.scale = ReadVec3(in, kBoneKeys);
      }
    }
  }
}

}  // namespace

bool ReadQzpBody(Model3* m, const uint8_t* data, size_t size, QzpError* error) {
  if (error) error->message[0] = '\0';
  QzpCursor in(data, size, error);
  in.Skip(3, "ヘッダー");
  const int32_t version = in.Read<int32_t>("ヘッダー");
  if (!in.ok()) return false;
  m->version = version;
  const bool shortCounts = version <= 2005000;
  int32_t counts[4];
  for (int32_t& c : counts) c = shortCounts ? in.Read<uint16_t>(kPositions) : in.Read<int32_t>(kPositions);
  if (!in.ok()) return false;
  ReadVec3Array(in, m->positions, counts[0], kPositions);
  ReadVec3Array(in, m->normals, counts[1], kNormals);
  ReadColours(in, m->colours, counts[2]);
  ReadUvs(in, m->uvs, counts[3]);
  ReadSkin(in, m->skin, counts[0], version <= 2006000);
  if (!in.ok()) return false;
  m->positionCount = counts[0];
  m->normalCount = counts[1];
  m->colourCount = counts[2];
  m->uvCount = counts[3];

  const int32_t faceCount = version <= 2008000 ? in.Read<uint16_t>(kFaces) : in.Read<int32_t>(kFaces);
  ReadFaces(in, m->faces, faceCount, version <= 2005000, m->positionCount, kFaces);
  if (!in.ok()) return false;
  m->faceCount = faceCount;
  GrowTo(m->skinnedPositions, m->positionCount);
  GrowTo(m->skinnedNormals, m->positionCount);

  const int16_t textureCount = in.Read<int16_t>(kTextures);
  if (!in.CheckCount(textureCount, kQzpMaxTextures, 4, kTextures)) return false;
  SizeTextures(m, textureCount);
  m->textureCount = textureCount;
  for (int32_t t = 0; t < textureCount && in.ok(); ++t) {
    TextureEntry& entry = m->textures[t];
    entry.used = in.Read<int32_t>(kTextures);
    if (entry.used != 0) in.ReadText(entry.file, kTextures);
  }
  if (version >= 2006000) {
    m->displacementRequest = in.Read<int16_t>(kModelValues);
    m->storedFloat = in.Read<float>(kModelValues);
    if ((version == 2006000 || version == 2008000) && m->displacementRequest > 0) SetRenderType(m, 8);
  }
  if (!in.ok()) return false;

  const int32_t materialCount = in.Read<int32_t>(kMaterials);
  if (!in.CheckCount(materialCount, kModelMaxMaterials, 4, kMaterials)) return false;
  SizeMaterials(m, materialCount);
  m->materialCount = materialCount;
  for (int32_t i = 0; i < materialCount && in.ok(); ++i) ReadMaterial(in, m->materials[i], version, textureCount);
  if (!in.ok()) return false;
  for (int32_t f = 0; f < m->faceCount; ++f)
    if (m->faces[f].material < 0 || m->faces[f].material >= materialCount) {
      in.Fail(kFaces, "のマテリアル番号が範囲外です。");
      return false;
    }

  m->lightFlag = in.Read<int32_t>(kModelValues);
  m->vertexColourFlag = in.Read<int32_t>(kModelValues);
  m->storedInt = in.Read<int32_t>(kModelValues);
  m->storedFloatB = in.Read<float>(kModelValues);
  if (version >= 2006000) m->subdivisionLevel = in.Read<int16_t>(kModelValues);
  if (!in.ok()) return false;

  int32_t motionLists = 1;
  if (version >= 2005000) {
    const int32_t motionCount = in.Read<int32_t>(kMotions);
    if (!in.CheckCount(motionCount, kQzpMaxMotions, version >= 2006000 ? 12 + 4 * int64_t{materialCount} : 12, kMotions))
      return false;
    SizeMotions(m, motionCount);
    motionLists = motionCount;
    for (int32_t k = 0; k < motionCount && in.ok(); ++k) ReadMotion(in, m->motions[k], version, materialCount, textureCount);
    if (!in.ok()) return false;
  }

  ReadBones(in, m, version, motionLists);
  if (!in.ok()) return false;

  if (version == 2008000 || version == 2009000) {
    for (int32_t i = 0; i < materialCount; ++i) {
      m->materials[i].alphaTest = in.Read<uint8_t>(kTrailer);
      m->materials[i].alphaReference = in.Read<int16_t>(kTrailer);
    }
    for (int32_t k = 0; k < m->motionCount; ++k) {
      m->motions[k].loop = in.Read<uint8_t>(kTrailer);
      m->motions[k].next = in.Read<int16_t>(kTrailer);
    }
    if (version == 2009000) {
      for (int32_t i = 0; i < materialCount; ++i) {
        ModelMaterial& mat = m->materials[i];
        mat.uvScroll = in.Read<uint8_t>(kTrailer);
        if (mat.uvScroll == 1) {
          mat.uvScrollSpeed[0] = in.Read<float>(kTrailer);
          mat.uvScrollSpeed[1] = in.Read<float>(kTrailer);
        }
      }
      for (int32_t i = 0; i < materialCount; ++i) m->materials[i].zWrite = in.Read<uint8_t>(kTrailer);
    }
  }
  return in.ok();
}

namespace {

bool IsListedVersion(int32_t version) {
  for (int32_t v : kQzpVersions)
    if (v == version) return true;
  return false;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  FILE* file = FileOpen(path, "rb");
  if (!file) return false;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0) bytes->reserve(static_cast<size_t>(size));
    std::fseek(file, 0, SEEK_SET);
  }
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes->insert(bytes->end(), buffer, buffer + got);
  std::fclose(file);
  return true;
}

// Grown-only arrays keep their larger storage: a pre-allocated model is filled in place.
template <typename T>
void KeepLarger(std::vector<T>& target, std::vector<T>& parsed) {
  if (target.size() > parsed.size()) {
    std::move(parsed.begin(), parsed.end(), target.begin());
    parsed.swap(target);
  }
}

void CommitParsedModel(Model3* target, Model3* parsed) {
  KeepLarger(target->positions, parsed->positions);
  KeepLarger(target->normals, parsed->normals);
  KeepLarger(target->colours, parsed->colours);
  KeepLarger(target->uvs, parsed->uvs);
  KeepLarger(target->skin, parsed->skin);
  KeepLarger(target->faces, parsed->faces);
  KeepLarger(target->skinnedPositions, parsed->skinnedPositions);
  KeepLarger(target->skinnedNormals, parsed->skinnedNormals);
  parsed->slotIndex = target->slotIndex;
  *target = std::move(*parsed);  // the in-use, loaded and release bytes are left as they are
}

}  // namespace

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
    if (ReadWholeFile(path, &bytes)) {
      std::unique_ptr<Model3> parsed(new Model3{});
      ResetNewModel(parsed.get());
      std::memcpy(parsed->folder, model->folder, sizeof model->folder);
      std::memcpy(parsed->file, model->file, sizeof model->file);
      std::memcpy(parsed->path, model->path, sizeof model->path);
      QzpError error;
      if (!ReadQzpBody(parsed.get(), bytes.data(), bytes.size(), &error)) {
        Log("*** Load Error *** %s (%s)", error.message, path);
        return QzpLoadResult::kMalformed;
      }
      CommitParsedModel(model, parsed.get());
    }
  }
  model->displayMode = kDisplaySolid;
  if (ModelRuntime* runtime = GetModelRuntime(slot)) SizeModelRuntimeTextures(runtime, model->textureCount);
  for (int32_t i = 0; i < model->textureCount; ++i) {
    TextureEntry& entry = model->textures[i];
    if (entry.used != 1) continue;
    std::snprintf(entry.path, sizeof entry.path, "%s\\%s", entry.folder, entry.file);
    char load[1024];
    std::snprintf(load, sizeof load, "%s/%s", model->folder, entry.path);
    LoadModelTexture(slot, i, load);
  }
  if (version < 2008000)
    for (int32_t i = 0; i < model->materialCount; ++i) model->materials[i].textureOn = 1;
  model->normalMode = 1;
  for (int32_t i = 1; i < model->extraMotionCount && i < kModelMaxExtraMotions; ++i)
    LoadExtraMotion(model, i, model->extraMotionNames[i]);
  return QzpLoadResult::kLoaded;
}

bool LoadQzpModel(int32_t slot, int32_t version, const char* path) {
  return LoadQzpModelChecked(slot, version, path) == QzpLoadResult::kLoaded;
}
