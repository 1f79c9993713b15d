// DirectX x files through the D3DX mesh functions: the import into a model and the export of one.
#include "model/x_model.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/file_helper.h"
#include "core/log.h"
#include "model/model3.h"
#include "model/model_editing.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/model_texture.h"
#include "model/names_from_files.h"
#include "platform/d3d/d3dx_mesh.h"

namespace {

// Position, normal, diffuse colour and one texture coordinate pair: 36-byte vertices.
constexpr DWORD kXVertexFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr size_t kXVertexBytes = 36;
constexpr int32_t kMaxTextures = 256;
constexpr DWORD kMaxRanges = 256;

// Laid over locked vertex buffer memory by a cast, so the order and size of the members must match
// kXVertexFvf: 12 + 12 + 4 + 8 = 36 bytes.
struct XVertex {
  D3DVECTOR position, normal;
  D3DCOLOR diffuse;
  float u, v;
};
static_assert(sizeof(XVertex) == kXVertexBytes);

// One reference to an interface, released when the holder goes.
template <typename T>
class Held {
 public:
  Held() = default;
  ~Held() { Reset(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  // For calls that return an interface through a pointer. What was held is released first, so a
  // holder can be filled again without losing a reference, but plain pointers taken from it
  // earlier may then be dead.
  T** Out() {
    Reset();
    return &p_;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  void Reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// A buffer locked for the span of a scope.
template <typename Buffer>
class BufferLock {
 public:
  // Keeps a plain pointer without taking a reference, so the buffer's holder must be declared
  // before the lock. Destruction in reverse order then unlocks first and releases afterwards. A
  // size of 0 locks the whole buffer.
  BufferLock(Buffer* buffer, UINT size) : buffer_(buffer) {
    // After a failed lock, as() gives null for the caller to test, and the destructor does not
    // unlock.
    if (FAILED(buffer->Lock(0, size, &data_, 0))) data_ = nullptr;
  }
  ~BufferLock() {
    if (data_) buffer_->Unlock();
  }
  BufferLock(const BufferLock&) = delete;
  BufferLock& operator=(const BufferLock&) = delete;
  template <typename T>
  T* as() const {
    return static_cast<T*>(data_);
  }

 private:
  Buffer* buffer_;
  void* data_ = nullptr;
};

int32_t Refuse(const char* path, const char* problem) {
  Log("*** Load Error *** X ファイルを読み込めませんでした。 %s (%s)", path, problem);
  return -1;
}

template <typename Array, typename T = typename Array::value_type>
void AtLeast(Array& array, int32_t count, const T& zero) {
  // Growing replaces the whole contents with the zero value, while an array that is long enough is
  // left untouched. An array can therefore be longer than the model's count for it.
  if (array.size() < static_cast<size_t>(count)) array.assign(static_cast<size_t>(count), zero);
}

// The materials of the file, each with the texture it names (loaded at once, relative to the
// current folder) as the next texture entry.
void ReadMaterials(int32_t slot, Model3* model, const D3DXMATERIAL* records, DWORD fileCount) {
  const int32_t count = static_cast<int32_t>(std::min<DWORD>(fileCount, kModelMaxMaterials));
  // Without materials in the file, the model keeps its own materials and their count.
  if (count <= 0) return;
  SizeMaterials(model, count);
  model->materialCount = count;
  for (int32_t i = 0; i < count; ++i) {
    ModelMaterial& material = model->materials[static_cast<size_t>(i)];
    InitMaterial(&material);
    const D3DCOLORVALUE& diffuse = records[i].MatD3D.Diffuse;
    material.colour[0] = diffuse.r * 255.0f;
    material.colour[1] = diffuse.g * 255.0f;
    material.colour[2] = diffuse.b * 255.0f;
    material.colour[3] = diffuse.a * 255.0f;
    material.textureIndex = 0;
    material.uvMappingMode = 10;  // keep the file's texture coordinates
    const char* stored = records[i].pTextureFilename;
    // The material still counts and keeps its colour; it just stays at texture index 0. The loop
    // goes on with the next material.
    if (!stored || stored[0] == '\0' || model->textureCount >= kMaxTextures) continue;
    char name[256];
    if (!NameFromFile(stored, name)) {
      Log("*** Load Error *** テクスチャ名が長すぎるため読み込みませんでした。 (%s)", model->file);
      continue;
    }
    const int32_t index = model->textureCount;
    SizeTextures(model, index + 1);
    // The runtime list grows along with the model's list but is not shortened: for index 1 and 4
    // runtime textures, the size stays 4. Both are sized before LoadModelTexture is given the
    // index.
    if (ModelRuntime* runtime = GetModelRuntime(slot))
      SizeModelRuntimeTextures(runtime, std::max(index + 1, static_cast<int32_t>(runtime->textures.size())));
    TextureEntry& entry = model->textures[static_cast<size_t>(index)];
    entry.used = 1;
    CopyModelText(entry.file, sizeof entry.file, name);
    LoadModelTexture(slot, index, name);
    CopyModelText(material.name, sizeof material.name, FileHelper::RemoveExtension(name));
    material.textureIndex = index;
    material.textureOn = 1;  // a texture that is loaded is drawn
    // Raised after the entry is filled, so the next material takes the following index. Two
    // materials that name the same file get an entry each.
    model->textureCount = static_cast<int16_t>(index + 1);
  }
}

// The material of face f: the last range after the first that holds it, else the first range;
// an id without a material, or no table at all, gives material 0.
int32_t MaterialOfFace(const std::vector<D3DXATTRIBUTERANGE>& table, DWORD f, int32_t materialCount) {
  if (table.empty()) return 0;
  DWORD id = table[0].AttribId;
  // Visits the last range down to range 1; range 0 is left out because its id is already the
  // fallback. With three ranges it tries 2, then 1. Subtracting FaceStart instead of adding
  // FaceCount to it keeps the comparison free of overflow.
  for (size_t r = table.size(); r-- > 1;)
    if (table[r].FaceStart <= f && f - table[r].FaceStart < table[r].FaceCount) {
      id = table[r].AttribId;
      break;
    }
  // The id comes from the file and may exceed the materials kept, for instance when ReadMaterials
  // cut their number down.
  return id < static_cast<DWORD>(materialCount) ? static_cast<int32_t>(id) : 0;
}

}  // namespace

// Takes the mesh through up to three stages: as loaded, converted to the XVertex layout if it
// differs, and sorted by material. Every D3DX and Direct3D step whose failure is tested comes
// before the model is touched. Returns 1, or -1 on failure.
int32_t ImportXModel(int32_t slot, const char* path) {
  IDirect3DDevice9* device = g_framework.device;
  Held<ID3DXBuffer> adjacency, materials;
  Held<ID3DXMesh> loaded, converted, sorted;
  DWORD materialCount = 0;
  if (FAILED(D3DXLoadMeshFromXA(path, D3DXMESH_SYSTEMMEM, device, adjacency.Out(), materials.Out(), nullptr,
                                &materialCount, loaded.Out())))
    return Refuse(path, D3DXGetLastXFileProblem());
  ID3DXMesh* mesh = loaded.get();
  if (mesh->GetFVF() != kXVertexFvf) {
    if (FAILED(mesh->CloneMeshFVF(mesh->GetOptions(), kXVertexFvf, device, converted.Out())))
      return Refuse(path, "CloneMeshFVF");
    // The clone replaces the loaded mesh, which can go at once. The plain pointer still refers to
    // the released one until the next line moves it.
    loaded.Reset();
    mesh = converted.get();
  }
  // Sorting by attribute puts the triangles of one material next to each other and produces the
  // attribute table that MaterialOfFace searches.
  if (FAILED(mesh->Optimize(D3DXMESHOPT_ATTRSORT, static_cast<const DWORD*>(adjacency->GetBufferPointer()), nullptr,
                            nullptr, nullptr, sorted.Out())))
    return Refuse(path, "Optimize");
  DWORD ranges = 0;
  // The first call, with a null table, asks for the number of ranges; the second fills a table of
  // that size.
  if (FAILED(sorted->GetAttributeTable(nullptr, &ranges))) return Refuse(path, "GetAttributeTable");
  std::vector<D3DXATTRIBUTERANGE> table(ranges);
  if (ranges > 0 && FAILED(sorted->GetAttributeTable(table.data(), &ranges))) return Refuse(path, "GetAttributeTable");
  // Faces in ranges cut off here find no match later and take the material of the first range.
  table.resize(std::min(ranges, kMaxRanges));
  Held<IDirect3DVertexBuffer9> vertexBuffer;
  Held<IDirect3DIndexBuffer9> indexBuffer;
  D3DVERTEXBUFFER_DESC vertexDesc{};
  D3DINDEXBUFFER_DESC indexDesc{};
  if (FAILED(sorted->GetVertexBuffer(vertexBuffer.Out())) || FAILED(sorted->GetIndexBuffer(indexBuffer.Out())) ||
      FAILED(vertexBuffer->GetDesc(&vertexDesc)) || FAILED(indexBuffer->GetDesc(&indexDesc)))
    return Refuse(path, "GetVertexBuffer");
  // Made non-negative first, because a negative value would turn into a huge one in the unsigned
  // 64-bit comparisons below.
  const int32_t capacity = std::max(g_indexCapacity, 0);
  // The count comes from the buffer size: 3600 bytes make 100 vertices. The index capacity limits
  // vertices and indexes alike.
  const int32_t vertexCount = static_cast<int32_t>(std::min<uint64_t>(vertexDesc.Size / kXVertexBytes, capacity));
  const int32_t indexCount = static_cast<int32_t>(std::min<uint64_t>(indexDesc.Size / 2, capacity));
  BufferLock<IDirect3DIndexBuffer9> indexLock(indexBuffer.get(), static_cast<UINT>(indexCount) * 2);
  BufferLock<IDirect3DVertexBuffer9> vertexLock(vertexBuffer.get(), 0);
  const uint16_t* indexes = indexLock.as<uint16_t>();
  const XVertex* vertices = vertexLock.as<XVertex>();
  if (!indexes || !vertices) return Refuse(path, "Lock");
  Model3* model = GetModel(slot);
  if (!model) return -1;

  // The whole mesh is there: from here on the model is written.
  CopyCp932Text(model->file, sizeof model->file, path);
  // Must come before the faces, since MaterialOfFace checks ids against the material count set
  // here.
  ReadMaterials(slot, model, static_cast<const D3DXMATERIAL*>(materials->GetBufferPointer()), materialCount);
  materials.Reset();

  model->positionCount = model->normalCount = model->colourCount = model->uvCount = vertexCount;
  AtLeast(model->positions, vertexCount, D3DVECTOR{0, 0, 0});
  AtLeast(model->normals, vertexCount, D3DVECTOR{0, 0, 0});
  AtLeast(model->colours, vertexCount, ModelColour{0, 0, 0, 0});
  AtLeast(model->uvs, vertexCount, ModelUv{0, 0});
  AtLeast(model->skin, vertexCount, SkinWeight{0, 0, 0.0f, 0});
  AtLeast(model->skinnedPositions, vertexCount, D3DVECTOR{0, 0, 0});
  AtLeast(model->skinnedNormals, vertexCount, D3DVECTOR{0, 0, 0});
  for (int32_t i = 0; i < vertexCount; ++i) {
    const XVertex& v = vertices[i];
    model->positions[static_cast<size_t>(i)] = v.position;
    model->normals[static_cast<size_t>(i)] = v.normal;
    // Alpha serves as a mark for whether a colour is present. 0x80FF0000 becomes opaque red, and
    // 0x00FF0000 becomes opaque white; the alpha value itself is not kept.
    const uint32_t alpha = v.diffuse >> 24;
    model->colours[static_cast<size_t>(i)] =
        alpha != 0 ? ModelColour{static_cast<float>((v.diffuse >> 16) & 0xFF), static_cast<float>((v.diffuse >> 8) & 0xFF),
                                 static_cast<float>(v.diffuse & 0xFF), 255.0f}
                   : ModelColour{255, 255, 255, 255};
    model->uvs[static_cast<size_t>(i)] = {v.u, v.v};
  }

  // The limit by indexCount / 3 keeps f * 3 + c within the locked indexes.
  int32_t faceCount = static_cast<int32_t>(std::min<DWORD>(sorted->GetNumFaces(), static_cast<DWORD>(indexCount / 3)));
  // Too many faces are logged and cut off; the import goes on with those that fit.
  if (faceCount > g_vertexCapacity) {
    Log("%s : ポリゴン数 %d ( 最大%dを超えています )", path, faceCount, g_vertexCapacity);
    faceCount = g_vertexCapacity;
  }
  GrowFaces(model, faceCount);
  for (int32_t f = 0; f < faceCount; ++f) {
    ModelFace& face = model->faces[static_cast<size_t>(f)];
    face = ModelFace{};
    face.cornerCount = 3;
    for (int c = 0; c < 3; ++c) {
      int32_t index = indexes[f * 3 + c];
      if (index >= vertexCount) index = 0;
      // One file vertex carries all attributes, so the four indexes of a corner start out equal.
      face.corners[c] = ModelCorner{index, index, index, index, 0};
    }
    face.material = MaterialOfFace(table, static_cast<DWORD>(f), model->materialCount);
  }
  model->faceCount = faceCount;

  for (float& c : model->modelColour) c = 255.0f;
  for (int32_t b = 0; b < model->boneCount && b < kModelMaxBones; ++b) {
    ModelBone& bone = model->bones[b];
    // Makes sure that the first key list exists before the next line takes its address.
    GrowBoneKeyLists(&bone, 1);
    SizeBoneKeyList(&bone.keyLists[0], 16);
  }
  WeldModel(model);
  return 1;
}

// Writes the model as plain triangles with one new vertex per corner, nothing shared, and a single
// white material for the whole mesh. Returns 1, or -1 for a missing model or path, a model without
// triangles, one that is too large, or a failed Direct3D or D3DX call.
int32_t ExportXModel(int32_t slot, const char* path) {
  Model3* model = GetModel(slot);
  if (!model || !path) return -1;
  const int32_t faces = std::max(0, std::min(model->faceCount, static_cast<int32_t>(model->faces.size())));
  int64_t triangles = 0;
  for (int32_t f = 0; f < faces; ++f) {
    const int32_t corners = std::min<int32_t>(model->faces[static_cast<size_t>(f)].cornerCount, kModelMaxCorners);
    // A face is split into a fan, so a quad counts as 2 triangles and a face with fewer than three
    // corners as none.
    if (corners >= 3) triangles += corners - 2;
  }
  // Each triangle takes three vertices and the indexes have 16 bits: 21845 triangles need 65535
  // and pass, 21846 need 65538 and are refused.
  if (triangles == 0 || triangles * 3 > 65535) return -1;
  Held<ID3DXMesh> mesh;
  if (FAILED(D3DXCreateMeshFVF(static_cast<DWORD>(triangles), static_cast<DWORD>(triangles * 3), D3DXMESH_MANAGED,
                               kXVertexFvf, g_framework.device, mesh.Out())))
    return -1;
  D3DXMATERIAL material{};
  material.MatD3D.Diffuse = {1, 1, 1, 1};
  // The material may point into this array, so it has to live until the mesh is saved at the end.
  char texture[256] = "";
  if (model->textureCount > 1 && model->textures.size() > 1 && model->textures[1].used == 1) {
    CopyModelText(texture, sizeof texture, model->textures[1].file);
    material.pTextureFilename = texture;
  }
  {
    // The inner scope ends before the save, so both buffers are unlocked and released by then.
    Held<IDirect3DVertexBuffer9> vertexBuffer;
    Held<IDirect3DIndexBuffer9> indexBuffer;
    D3DINDEXBUFFER_DESC indexDesc{};
    if (FAILED(mesh->GetVertexBuffer(vertexBuffer.Out())) || FAILED(mesh->GetIndexBuffer(indexBuffer.Out())) ||
        FAILED(indexBuffer->GetDesc(&indexDesc)))
      return -1;
    const int32_t indexCount = static_cast<int32_t>(std::min<uint64_t>(indexDesc.Size / 2, std::max(g_indexCapacity, 0)));
    BufferLock<IDirect3DIndexBuffer9> indexLock(indexBuffer.get(), static_cast<UINT>(indexCount) * 2);
    BufferLock<IDirect3DVertexBuffer9> vertexLock(vertexBuffer.get(), 0);
    uint16_t* indexes = indexLock.as<uint16_t>();
    XVertex* vertices = vertexLock.as<XVertex>();
    if (!indexes || !vertices) return -1;
    // Both the model's count and the real array size limit the index; outside either, the zero
    // value is used.
    auto at = [](const auto& array, int32_t count, int32_t i, auto zero) {
      return i >= 0 && i < count && static_cast<size_t>(i) < array.size() ? array[static_cast<size_t>(i)] : zero;
    };
    int32_t written = 0;
    for (int32_t f = 0; f < faces; ++f) {
      const ModelFace& face = model->faces[static_cast<size_t>(f)];
      const int32_t corners = std::min<int32_t>(face.cornerCount, kModelMaxCorners);
      // Each triangle joins corner 0 with two neighbours: a quad gives 0, 1, 2 and 0, 2, 3.
      for (int32_t t = 0; t + 2 < corners; ++t)
        for (int32_t c : {0, t + 1, t + 2}) {
          // Leaves just the innermost loop, but written no longer grows, so the later triangles
          // stop here too.
          if (written >= indexCount) break;
          const ModelCorner& corner = face.corners[c];
          XVertex& v = vertices[written];
          v.position = at(model->positions, model->positionCount, corner.position, D3DVECTOR{0, 0, 0});
          v.normal = at(model->normals, model->normalCount, corner.normal, D3DVECTOR{0, 0, 0});
          const ModelUv uv = at(model->uvs, model->uvCount, corner.uv, ModelUv{0, 0});
          v.u = uv.u;
          v.v = uv.v;
          // Vertices are not shared, so each index is its own position; the triangle limit above
          // keeps it within 16 bits.
          indexes[written] = static_cast<uint16_t>(written);
          ++written;
        }
    }
  }
  if (FAILED(D3DXSaveMeshToX(path, mesh.get(), nullptr, &material, nullptr, 1, D3DXF_FILEFORMAT_BINARY))) return -1;
  return 1;
}
