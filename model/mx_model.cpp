// .mx models (magic "MXF", little-endian): quadrilaterals with per-corner positions, normals and
// UVs, a colour, a material and a texture name per face; read into a model and written from one.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/frame_timing.h"
#include "core/log.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_import_common.h"
#include "model/model_importers.h"
#include "model/model_store.h"
#include "model/names_from_files.h"
#include "platform/d3d/d3dx_texture.h"
#include "platform/win/byte_cursor.h"
#include "platform/win/byte_writer.h"
#include "platform/win/files.h"

namespace {

constexpr size_t kHeaderSize = 32;
// The writer's object block is twelve floats, two int16 and two int32: 48 + 4 + 8 = 60 bytes. The
// reader takes the block's size from the header instead.
constexpr size_t kObjectBlockSize = 60;
// Four positions and four normals of four floats each (128 bytes), four UV pairs (32), the packed
// colour (4), then texture and material as int16 (4).
constexpr size_t kFaceRecordSize = 168;
constexpr size_t kNameSize = 16;
constexpr int32_t kMaxFaces = 2000;
constexpr int32_t kMaxNames = 256;
// UVs are stored in texels. The reader divides by this fixed size; the writer multiplies by the
// image's own size and falls back on this one.
constexpr float kTexelsPerUnit = 256.0f;

// The index is held against both the stated count and the array's real size, since the two are
// separate values in the model. Returning by value lets callers pass a temporary as none.
template <typename Array, typename T = typename Array::value_type>
T ValueOr(const Array& array, int32_t count, int32_t index, const T& none) {
  return index >= 0 && index < count && static_cast<size_t>(index) < array.size() ? array[static_cast<size_t>(index)] : none;
}

}  // namespace

// Parses into a separate Model3 and hands it to the target only at CommitParsedModel, so each
// refusal returns before that step. Faces are read in two passes, because the number of materials
// must be known before a face can set its material's texture.
bool ReadMxModel(int32_t slot, const char* path) {
  std::vector<uint8_t> bytes;
  Model3* target = ReadImportedFile(slot, path, &bytes);
  if (!target) return false;
  if (bytes.size() < kHeaderSize) return RefuseModelFile(path, "mx ファイルのヘッダが途中で切れています。");
  ByteCursor header(bytes.data(), kHeaderSize);
  // The header pairs each block's size (at 8, 16 and 24) with its offset. Only the sizes are used;
  // the positions are worked out by adding them up.
  const int32_t objectSize = header.GetAt<int32_t>(8), faceSize = header.GetAt<int32_t>(16),
                nameSize = header.GetAt<int32_t>(24);
  // A negative size would turn into a huge one in the size_t casts below.
  if (objectSize < 0 || faceSize < 0 || nameSize < 0) return RefuseModelFile(path, "mx ファイルのブロックの大きさが負です。");
  // The division drops a partial record: 336000 bytes are 2000 faces and pass, 336168 are 2001 and
  // are refused.
  if (faceSize / static_cast<int32_t>(kFaceRecordSize) > kMaxFaces) return RefuseModelFile(path, "mx ファイルの面が 2000 を超えています。");
  if (nameSize / static_cast<int32_t>(kNameSize) > kMaxNames) return RefuseModelFile(path, "mx ファイルのテクスチャ名が 256 を超えています。");

  // The blocks follow the header in order; one cut short by the end of the file ends the read
  // with its whole records.
  size_t at = kHeaderSize;
  size_t available = bytes.size() - at;
  bool cut = static_cast<size_t>(objectSize) > available;
  at += cut ? available : static_cast<size_t>(objectSize);
  available = bytes.size() - at;
  size_t faceRecords = 0, names = 0;
  if (!cut) {
    // Only whole records count: with 400 bytes left, 400 / 168 gives 2 faces.
    faceRecords = std::min(static_cast<size_t>(faceSize), available) / kFaceRecordSize;
    cut = static_cast<size_t>(faceSize) > available;
  }
  const size_t faceAt = at;
  // The names can be located only when the whole face block is there; otherwise names stays 0 and
  // nameAt is not read from.
  if (!cut) {
    at += static_cast<size_t>(faceSize);
    available = bytes.size() - at;
    names = std::min(static_cast<size_t>(nameSize), available) / kNameSize;
  }
  const size_t nameAt = at;

  std::unique_ptr<Model3> parsed = NewParsedModel(*target, path);
  Model3* m = parsed.get();
  const int32_t nameCount = static_cast<int32_t>(names);
  // Entry 0 is kept for "no texture", so name i of the file becomes entry i + 1.
  SizeTextures(m, nameCount + 1);
  for (int32_t i = 0; i < nameCount; ++i) {
    char name[kNameSize + 1] = {};
    std::memcpy(name, &bytes[nameAt + static_cast<size_t>(i) * kNameSize], kNameSize);  // a name without terminator stays bounded
    // An empty name still uses up its entry, so the numbers of the names after it do not shift.
    if (name[0] == '\0') continue;
    char file[kNameSize + 8];
    std::snprintf(file, sizeof file, "%s.bmp", name);
    SetImportedTextureFile(&m->textures[static_cast<size_t>(i) + 1], file, path);
  }
  m->textureCount = static_cast<int16_t>(nameCount + 1);

  // There is at least one material per name, and more when a face asks for them: 3 names and a
  // face with material 5 give 6.
  int32_t materials = nameCount;
  std::vector<int32_t> faceMaterial(faceRecords), faceTexture(faceRecords);
  for (size_t f = 0; f < faceRecords; ++f) {
    ByteCursor r(&bytes[faceAt + f * kFaceRecordSize], kFaceRecordSize);
    int32_t material = r.GetAt<int16_t>(166);
    if (material < 0 || material >= kModelMaxMaterials) material = 0;
    const int32_t texture = r.GetAt<int16_t>(164);
    faceMaterial[f] = material;
    // The file counts textures from 0, the model from 1. With 3 names, 2 becomes entry 3, while -1
    // or 3 becomes 0, no texture.
    faceTexture[f] = texture >= 0 && texture < nameCount ? texture + 1 : 0;
    materials = std::max(materials, material + 1);
  }
  m->materialCount = materials;
  // One material is allocated even for a file without names and faces, although materialCount is
  // then 0.
  SizeMaterials(m, std::max(materials, 1));
  const size_t corners = faceRecords * kModelMaxCorners;
  m->positions.reserve(corners), m->normals.reserve(corners), m->colours.reserve(corners), m->uvs.reserve(corners);
  m->faces.reserve(faceRecords);
  for (size_t f = 0; f < faceRecords; ++f) {
    ByteCursor r(&bytes[faceAt + f * kFaceRecordSize], kFaceRecordSize);
    ModelFace face{};
    face.cornerCount = kModelMaxCorners;
    face.material = faceMaterial[f];
    // The texture belongs to the material here, so among faces that share a material the last one
    // read decides it.
    m->materials[static_cast<size_t>(face.material)].textureIndex = faceTexture[f];
    // Packed as 0x00RRGGBB: 0x00FF8000 gives 255, 128, 0. Alpha is not taken from the file.
    const uint32_t packed = r.GetAt<uint32_t>(160);
    const ModelColour colour{static_cast<float>((packed >> 16) & 0xFF), static_cast<float>((packed >> 8) & 0xFF),
                             static_cast<float>(packed & 0xFF), 255.0f};
    for (int32_t k = 0; k < kModelMaxCorners; ++k) {
      // Positions and normals lie last corner first, UVs first corner first. Corner 0 has its
      // position at 48, its normal at 112 and its UV at 128; corner 3 has them at 0, 64 and 152.
      const size_t p = 48 - 16 * k, n = 112 - 16 * k, uv = 128 + 8 * k;
      const int32_t index = static_cast<int32_t>(m->positions.size());
      // Negating both y and z is a half turn about the x axis, so handedness does not change. The
      // fourth float of the record's vector is skipped.
      m->positions.push_back({r.GetAt<float>(p), -r.GetAt<float>(p + 4), -r.GetAt<float>(p + 8)});
      m->normals.push_back({r.GetAt<float>(n), -r.GetAt<float>(n + 4), -r.GetAt<float>(n + 8)});
      m->colours.push_back(colour);
      m->uvs.push_back({r.GetAt<float>(uv) / kTexelsPerUnit, r.GetAt<float>(uv + 4) / kTexelsPerUnit});
      // The four arrays grow in step, so one index serves position, normal, colour and UV alike.
      face.corners[k] = {index, index, index, index, 0};
    }
    m->faces.push_back(face);
  }
  m->positionCount = m->normalCount = m->colourCount = m->uvCount = static_cast<int32_t>(m->positions.size());
  m->faceCount = static_cast<int32_t>(m->faces.size());
  SizePerPositionArrays(m);
  SetNormalMode(m, 1);
  WeldModel(m);
  for (int32_t i = 0; i < m->materialCount; ++i) {
    m->materials[static_cast<size_t>(i)].textureOn = 1;
    m->materials[static_cast<size_t>(i)].uvMappingMode = 10;  // the UVs stay as read
  }
  m->rebuildRequest = 1;
  CommitParsedModel(target, m);
  // This takes the slot and not m, so it has to follow the commit.
  LoadImportedTextures(slot, path, nameCount + 2);
  TimerResetRequest();
  return true;
}

// The face records are built in their own buffer first: the number of names depends on what the
// faces use, and the header, which comes before both blocks, needs the two sizes.
bool WriteMxModel(int32_t slot, const char* path) {
  Model3* m = GetModel(slot);
  if (!m || !path) return false;
  const int32_t faces = std::max(0, std::min(m->faceCount, static_cast<int32_t>(m->faces.size())));
  if (faces > kMaxFaces) {
    Log("*** Save Error *** mx ファイルの面は %d 個までです。 (%s)", kMaxFaces, path);
    return false;
  }
  // Names and image sizes of the used texture entries: name j - 1 is entry j without its extension.
  const int32_t textures = std::min<int32_t>(std::min<int32_t>(m->textureCount, static_cast<int32_t>(m->textures.size())), kMaxNames + 1);
  // Fields left untouched stay all zero, which the reader takes as an entry without a name.
  std::vector<std::array<char, kNameSize>> names(static_cast<size_t>(kMaxNames), std::array<char, kNameSize>{});
  // Element 0 serves faces without a texture, and an image whose size cannot be read keeps the
  // default too.
  std::vector<std::pair<float, float>> sizes(static_cast<size_t>(std::max(textures, 1)), {kTexelsPerUnit, kTexelsPerUnit});
  for (int32_t j = 1; j < textures; ++j) {
    TextureEntry& entry = m->textures[static_cast<size_t>(j)];
    std::array<char, kNameSize>& name = names[static_cast<size_t>(j - 1)];
    if (entry.used != 1) continue;
    D3DXIMAGE_INFO info{};
    const char* file = entry.path[0] ? entry.path : entry.file;
    if (D3DXGetImageInfoFromFileA(file, &info) == D3D_OK) sizes[static_cast<size_t>(j)] = {static_cast<float>(info.Width), static_cast<float>(info.Height)};
    const size_t length = std::strlen(entry.file);
    // Drops the last four bytes, so "wall.bmp" is stored as "wall" and the reader appends ".bmp"
    // again. Four bytes or fewer leave an empty name.
    std::string stem(entry.file, length > 4 ? length - 4 : 0);
    CopyCp932Text(name.data(), kNameSize, stem.c_str());  // 15 bytes and the terminator
  }
  // Returns the 1-based texture entry of a material, or 0 when the material is out of range or its
  // entry is not in use. The result can therefore index sizes directly.
  auto textureOf = [&](int32_t material) {
    const int32_t t = material >= 0 && material < m->materialCount && static_cast<size_t>(material) < m->materials.size()
                          ? m->materials[static_cast<size_t>(material)].textureIndex
                          : 0;
    return t >= 1 && t < textures && m->textures[static_cast<size_t>(t)].used == 1 ? t : 0;
  };
  std::vector<uint8_t> records;
  records.reserve(static_cast<size_t>(faces) * kFaceRecordSize);
  ByteWriter record(&records);
  int32_t nameCount = 0;
  for (int32_t f = 0; f < faces; ++f) {
    const ModelFace& face = m->faces[static_cast<size_t>(f)];
    // A triangle is written as corners 0, 1, 2, 0; the lower bound keeps corner 0 as the fallback
    // for any count.
    const int32_t count = std::clamp<int32_t>(face.cornerCount, 1, kModelMaxCorners);
    const ModelCorner* c[4];
    for (int32_t k = 0; k < 4; ++k) c[k] = &face.corners[k < count ? k : 0];  // a missing corner repeats the first
    const int32_t texture = textureOf(face.material);
    for (int32_t k = 3; k >= 0; --k) {  // positions, then normals, last corner first
      const D3DVECTOR p = ValueOr(m->positions, m->positionCount, c[k]->position, D3DVECTOR{0, 0, 0});
      record.Put<float>(p.x), record.Put<float>(-p.y), record.Put<float>(-p.z), record.Put<float>(1.0f);
    }
    for (int32_t k = 3; k >= 0; --k) {
      const D3DVECTOR n = ValueOr(m->normals, m->normalCount, c[k]->normal, D3DVECTOR{0, 0, 0});
      record.Put<float>(n.x), record.Put<float>(n.y), record.Put<float>(n.z), record.Put<float>(0.0f);
    }
    for (int32_t k = 0; k < 4; ++k) {
      const ModelUv uv = ValueOr(m->uvs, m->uvCount, c[k]->uv, ModelUv{0, 0});
      // Back to texels: u = 0.5 on an image 128 wide is stored as 64.
      record.Put<float>(uv.u * sizes[static_cast<size_t>(texture)].first);
      record.Put<float>(uv.v * sizes[static_cast<size_t>(texture)].second);
    }
    // The file has one colour per face, taken from c[3], the corner whose position is written
    // first. For a triangle that is corner 0.
    const ModelColour colour = ValueOr(m->colours, m->colourCount, c[3]->colour, ModelColour{255, 255, 255, 255});
    record.Put(static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(colour.r) & 0xFF) << 16 |
                                    static_cast<uint32_t>(static_cast<int32_t>(colour.g) & 0xFF) << 8 |
                                    static_cast<uint32_t>(static_cast<int32_t>(colour.b) & 0xFF)));
    // Undoes the reader's + 1, so "no texture" is stored as -1.
    record.Put(static_cast<int16_t>(texture - 1));
    record.Put(static_cast<int16_t>(face.material));
    // The name block also covers the highest material, as the reader makes one material per name:
    // material 4 with texture 2 gives 5 names.
    nameCount = std::max({nameCount, face.material + 1, texture});  // every texture a face names is kept
  }
  // Keeps the last loop inside the 256 entries of names.
  nameCount = std::clamp(nameCount, 0, kMaxNames);
  const int32_t faceBytes = faces * static_cast<int32_t>(kFaceRecordSize);
  const int32_t nameBytes = nameCount * static_cast<int32_t>(kNameSize);
  std::vector<uint8_t> bytes;
  ByteWriter out(&bytes);
  out.Bytes({'M', 'X', 'F', 0});
  // Sizes and offsets alternate after the first value: the object block at 32, the faces at 32 +
  // 60 = 92, the names right after them. Two faces take 336 bytes and put the names at 428.
  for (int32_t v : {256, static_cast<int32_t>(kObjectBlockSize), 32, faceBytes, 92, nameBytes, 92 + faceBytes}) out.Put(v);
  // From here to the second int32 the values must add up to kObjectBlockSize, or the face block
  // would not start where the header says.
  for (int i = 0; i < 8; ++i) out.Put(0.0f);
  for (float v : {1.0f, 1.0f, 1.0f, 0.0f}) out.Put(v);
  out.Put(int16_t{1});
  out.Put(static_cast<int16_t>(faces));
  out.Put(int32_t{0});
  out.Put(int32_t{0});
  out.Bytes(records.data(), records.size());
  for (int32_t i = 0; i < nameCount; ++i) out.Bytes(names[static_cast<size_t>(i)].data(), names[static_cast<size_t>(i)].size());
  return WriteFileBytes(path, bytes);
}
