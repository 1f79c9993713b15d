// D3DXSaveMeshToX: a binary X file of one Mesh, the components its vertex format has, and its
// material list, written through the platform's file layer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d/d3d_vertex_layout.h"
#include "platform/d3d/d3dx_mesh.h"
#include "platform/win/files.h"

namespace {

// Binary tokens, little-endian.
class XBinaryWriter {
 public:
  // The whole file gathers here before anything reaches the disk, so a failed lock or a refused
  // format never creates a file.
  std::vector<uint8_t> bytes;

  void Raw(const void* data, size_t n) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
  }
  // Shifts put the low byte first whatever the host's byte order: U16(0x0a) appends 0A 00.
  void U16(uint16_t v) { bytes.insert(bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}); }
  void U32(uint32_t v) {
    bytes.insert(bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                               static_cast<uint8_t>(v >> 24)});
  }
  // A name is token 1, a 32-bit length without the terminating zero, then the characters: "Mesh"
  // becomes 01 00, 04 00 00 00 and four letters.
  void Name(const char* name) {
    U16(1);
    U32(static_cast<uint32_t>(std::strlen(name)));
    Raw(name, std::strlen(name));
  }
  // Laid out like Name under token 2, but a string also needs a separator token after its text.
  void String(const char* text) {
    U16(2);
    U32(static_cast<uint32_t>(std::strlen(text)));
    Raw(text, std::strlen(text));
    U16(0x14);  // ';'
  }
  void Open() { U16(0x0a); }
  void Close() { U16(0x0b); }
  void Integers(const std::vector<uint32_t>& values) {
    U16(6);
    U32(static_cast<uint32_t>(values.size()));
    for (uint32_t v : values) U32(v);
  }
  // The count comes before the values, as in Integers; the bits are copied with memcpy because
  // reading a float through an integer pointer is undefined. 1.0f goes out as 00 00 80 3F.
  void Floats(const float* values, size_t n) {
    U16(7);
    U32(static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &values[i], 4);
      U32(bits);
    }
  }
  // A component of every vertex (count floats at offset) as one float list.
  void VertexFloats(const uint8_t* vertices, DWORD count, DWORD stride, uint16_t offset, int floats) {
    // Gathers the strided component into a tight array. With stride 32, offset 12 and 3 floats,
    // vertex 2 is read from byte 76 into values[6] to values[8].
    std::vector<float> values(static_cast<size_t>(count) * floats);
    for (DWORD v = 0; v < count; ++v) std::memcpy(&values[static_cast<size_t>(v) * floats], vertices + static_cast<size_t>(v) * stride + offset, 4 * floats);
    Floats(values.data(), values.size());
  }
};

void WriteMesh(XBinaryWriter& w, ID3DXMesh* mesh, const uint8_t* vertices, const void* indexes, const DWORD* attributes,
               const D3DXMATERIAL* materials, DWORD numMaterials) {
  const DWORD count = mesh->GetNumVertices(), faces = mesh->GetNumFaces(), stride = mesh->GetNumBytesPerVertex();
  // The mesh option decides whether the locked index buffer is read as 32-bit or 16-bit values;
  // the wrong width would scramble the faces.
  const bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
  VertexLayout layout;
  LayoutFromFvf(mesh->GetFVF(), &layout);
  auto index = [&](size_t i) -> uint32_t {
    if (wide) return static_cast<const uint32_t*>(indexes)[i];
    return static_cast<const uint16_t*>(indexes)[i];
  };
  // The braces make one element holding the face count, not a vector of that length. Triangles
  // 0,1,2 and 2,1,3 give 2, 3,0,1,2, 3,2,1,3, where each 3 is a face's corner count.
  std::vector<uint32_t> faceList{faces};
  faceList.reserve(1 + static_cast<size_t>(faces) * 4);
  for (DWORD f = 0; f < faces; ++f) faceList.insert(faceList.end(), {3u, index(f * 3), index(f * 3 + 1), index(f * 3 + 2)});

  w.Name("Mesh");
  w.Open();
  w.Integers({count});
  w.VertexFloats(vertices, count, stride, layout.slots[kSlotPosition].offset, 3);
  w.Integers(faceList);
  if (layout.slots[kSlotNormal].present) {
    w.Name("MeshNormals");
    w.Open();
    w.Integers({count});
    w.VertexFloats(vertices, count, stride, layout.slots[kSlotNormal].offset, 3);
    // Normals are stored one per vertex, so the faces index them with the same numbers as the
    // positions.
    w.Integers(faceList);
    w.Close();
  }
  // A set with one coordinate is left out, and from a wider set the first two are written.
  if (layout.slots[kSlotTex0].present && layout.texCoordSize[0] >= 2) {
    w.Name("MeshTextureCoords");
    w.Open();
    w.Integers({count});
    w.VertexFloats(vertices, count, stride, layout.slots[kSlotTex0].offset, 2);
    w.Close();
  }
  if (layout.slots[kSlotDiffuse].present) {
    w.Name("MeshVertexColors");
    w.Open();
    w.Integers({count});
    for (DWORD v = 0; v < count; ++v) {
      D3DCOLOR c;
      std::memcpy(&c, vertices + static_cast<size_t>(v) * stride + layout.slots[kSlotDiffuse].offset, 4);
      // D3DCOLOR keeps alpha in the top byte and red below it, while the file wants red, green,
      // blue, alpha: 0x80FF0000 becomes 1, 0, 0 and about 0.502. The vertex number goes ahead of
      // each colour.
      const float rgba[4] = {((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f, (c >> 24) / 255.0f};
      w.Integers({v});
      w.Floats(rgba, 4);
    }
    w.Close();
  }
  if (materials && numMaterials > 0) {
    std::vector<uint32_t> list{numMaterials, faces};
    // Each face must name a material in the list, so an attribute past the end falls back to
    // material 0: with 2 materials, attribute 5 is written as 0.
    for (DWORD f = 0; f < faces; ++f) list.push_back(attributes[f] < numMaterials ? attributes[f] : 0);
    w.Name("MeshMaterialList");
    w.Open();
    w.Integers(list);
    for (DWORD i = 0; i < numMaterials; ++i) {
      const D3DMATERIAL9& m = materials[i].MatD3D;
      // The order is fixed by the Material template: four diffuse values, power, three specular,
      // three emissive. Ambient and the other alphas have no place in it.
      const float values[11] = {m.Diffuse.r, m.Diffuse.g, m.Diffuse.b, m.Diffuse.a, m.Power, m.Specular.r, m.Specular.g,
                                m.Specular.b, m.Emissive.r, m.Emissive.g, m.Emissive.b};
      w.Name("Material");
      w.Open();
      w.Floats(values, 11);
      if (materials[i].pTextureFilename && materials[i].pTextureFilename[0]) {
        w.Name("TextureFilename");
        w.Open();
        w.String(materials[i].pTextureFilename);
        w.Close();
      }
      w.Close();
    }
    w.Close();
  }
  w.Close();
}

}  // namespace

// The two unnamed parameters are accepted and ignored. The buffers are locked in turn, and a lock
// that fails undoes the ones before it, so no return leaves the mesh locked.
HRESULT D3DXSaveMeshToX(LPCSTR file, LPD3DXMESH mesh, const DWORD*, const D3DXMATERIAL* materials,
                        const D3DXEFFECTINSTANCE*, DWORD numMaterials, DWORD format) {
  if (!file || !mesh || (numMaterials && !materials)) return D3DERR_INVALIDCALL;
  if (format != D3DXF_FILEFORMAT_BINARY) return D3DERR_INVALIDCALL;  // text and compressed are not written
  void* vertices = nullptr;
  void* indexes = nullptr;
  DWORD* attributes = nullptr;
  if (mesh->LockVertexBuffer(0, &vertices) != D3D_OK) return D3DERR_INVALIDCALL;
  HRESULT hr = mesh->LockIndexBuffer(0, &indexes);
  if (hr == D3D_OK) {
    hr = mesh->LockAttributeBuffer(0, &attributes);
    if (hr != D3D_OK) mesh->UnlockIndexBuffer();
  }
  if (hr != D3D_OK) {
    mesh->UnlockVertexBuffer();
    return hr;
  }
  XBinaryWriter w;
  // The 16 characters, without the terminating zero, announce binary tokens and 32-bit floats,
  // which is what XBinaryWriter::Floats emits.
  w.Raw("xof 0303bin 0032", 16);
  WriteMesh(w, mesh, static_cast<const uint8_t*>(vertices), indexes, attributes, materials, numMaterials);
  mesh->UnlockAttributeBuffer();
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();

  FILE* out = FileOpen(file, "wb");
  if (!out) return E_FAIL;
  const bool written = std::fwrite(w.bytes.data(), 1, w.bytes.size(), out) == w.bytes.size();
  // Buffered bytes may reach the disk only at fclose, so a full disk can show up here after fwrite
  // succeeded; both results have to be good.
  const bool closed = std::fclose(out) == 0;
  if (written && closed) return D3D_OK;
  DeleteFileA(file);  // no file rather than part of one
  return E_FAIL;
}
