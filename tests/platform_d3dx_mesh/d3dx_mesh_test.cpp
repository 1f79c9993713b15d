// The D3DX mesh itself: creation rules, the vertex-format clone, the attribute sort and its table,
// drawing one attribute through a device, and the binary writer read back by the loader.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/d3d/d3d_recording_device.h"
#include "platform/d3d/d3dx_mesh.h"
#include "platform/win/files.h"
#include "x_mesh_reading.h"

namespace {

// Exercises a mesh library through its public calls, from creation to a saved file. Most tests
// start from MakeMesh, whose values follow from the vertex number, so a check made after a clone,
// a sort, a draw or a trip through a file can still tell which vertex it is looking at. Locked
// vertex buffers are read and written through Vertex, so its field order and its 36 bytes must
// stay those of kFvf. A test releases the meshes it is given, and the file tests work in a
// temporary folder of their own.
struct Vertex {
  float x, y, z, nx, ny, nz;
  D3DCOLOR colour;
  float u, v;
};
// Position 12 bytes, normal 12, colour 4 and one texture pair 8 add up to the 36 bytes of Vertex;
// a flag added here needs its field there, at the place the format gives it.
constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// A mesh of `faces` triangles over 3 x faces vertices (vertex i at x = i), with the attribute ids given.
ID3DXMesh* MakeMesh(const std::vector<DWORD>& ids, DWORD options = D3DXMESH_SYSTEMMEM) {
  ID3DXMesh* mesh = nullptr;
  const DWORD faces = static_cast<DWORD>(ids.size());
  EXPECT_EQ(D3DXCreateMeshFVF(faces, faces * 3, options, kFvf, nullptr, &mesh), D3D_OK);
  Vertex* v;
  // Indexes of 16 bits fit only while the options leave out D3DXMESH_32BIT; with it the buffer
  // holds four bytes per index.
  uint16_t* index;
  DWORD* attributes;
  mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
  mesh->LockIndexBuffer(0, reinterpret_cast<void**>(&index));
  mesh->LockAttributeBuffer(0, &attributes);
  for (DWORD i = 0; i < faces * 3; ++i) {
    v[i] = Vertex{static_cast<float>(i), 1, 2, 0, 0, -1, 0xFF102030u + i, 0.5f, 0.25f};
    // No two triangles share a vertex: triangle f takes 3f to 3f + 2, so an index read back later
    // names its first triangle, as 12 names triangle 4.
    index[i] = static_cast<uint16_t>(i);
  }
  for (DWORD f = 0; f < faces; ++f) attributes[f] = ids[f];
  mesh->UnlockAttributeBuffer();
  mesh->UnlockIndexBuffer();
  mesh->UnlockVertexBuffer();
  return mesh;
}

TEST(D3DXMesh, CreationGivesZeroFilledBuffersOrFails) {
  ID3DXMesh* mesh = nullptr;
  ASSERT_EQ(D3DXCreateMeshFVF(2, 6, D3DXMESH_MANAGED, kFvf, nullptr, &mesh), D3D_OK);
  EXPECT_EQ(mesh->GetNumBytesPerVertex(), 36u);
  EXPECT_EQ(mesh->GetOptions(), static_cast<DWORD>(D3DXMESH_MANAGED));
  IDirect3DVertexBuffer9* vb = nullptr;
  IDirect3DIndexBuffer9* ib = nullptr;
  ASSERT_EQ(mesh->GetVertexBuffer(&vb), D3D_OK);
  ASSERT_EQ(mesh->GetIndexBuffer(&ib), D3D_OK);
  D3DVERTEXBUFFER_DESC vd{};
  D3DINDEXBUFFER_DESC id{};
  vb->GetDesc(&vd);
  ib->GetDesc(&id);
  EXPECT_EQ(vd.Size, 6u * 36);
  EXPECT_EQ(vd.FVF, kFvf);
  EXPECT_EQ(vd.Pool, D3DPOOL_MANAGED);
  EXPECT_EQ(id.Size, 2u * 3 * 2);
  EXPECT_EQ(id.Format, D3DFMT_INDEX16);
  uint8_t* bytes;
  ASSERT_EQ(vb->Lock(0, 0, reinterpret_cast<void**>(&bytes), 0), D3D_OK);
  EXPECT_EQ(std::count(bytes, bytes + vd.Size, 0), static_cast<long>(vd.Size));
  vb->Unlock();
  // The buffer is 216 bytes long, so offset 217 lies outside it and the lock is refused.
  EXPECT_EQ(vb->Lock(vd.Size + 1, 0, reinterpret_cast<void**>(&bytes), 0), D3DERR_INVALIDCALL);
  vb->Release();
  ib->Release();
  mesh->Release();

  // The variable still holds the released pointer, so the null expected afterwards must come from
  // the failed call itself.
  EXPECT_TRUE(FAILED(D3DXCreateMeshFVF(0, 3, 0, kFvf, nullptr, &mesh)));
  EXPECT_EQ(mesh, nullptr);
  // One vertex more than a mesh with 16-bit indexes may have; the same count passes below with
  // D3DXMESH_32BIT.
  EXPECT_TRUE(FAILED(D3DXCreateMeshFVF(1, 65536, 0, kFvf, nullptr, &mesh)));
  EXPECT_TRUE(FAILED(D3DXCreateMeshFVF(1, 3, 0, D3DFVF_NORMAL, nullptr, &mesh)));
  ASSERT_EQ(D3DXCreateMeshFVF(1, 65536, D3DXMESH_32BIT, kFvf, nullptr, &mesh), D3D_OK);
  mesh->GetIndexBuffer(&ib);
  ib->GetDesc(&id);
  EXPECT_EQ(id.Format, D3DFMT_INDEX32);
  ib->Release();
  mesh->Release();
}

TEST(D3DXMesh, CloneCopiesSharedComponentsAndZeroFillsTheRest) {
  ID3DXMesh* mesh = MakeMesh({0});
  ID3DXMesh* narrow = nullptr;
  // Going to a format without normal and colour and back again shows both halves of the rule: what
  // both formats have is carried over, what the source lacks comes out as zero.
  ASSERT_EQ(mesh->CloneMeshFVF(D3DXMESH_SYSTEMMEM, D3DFVF_XYZ | D3DFVF_TEX1, nullptr, &narrow), D3D_OK);
  ID3DXMesh* wide = nullptr;
  ASSERT_EQ(narrow->CloneMeshFVF(D3DXMESH_SYSTEMMEM, kFvf, nullptr, &wide), D3D_OK);
  Vertex* v;
  wide->LockVertexBuffer(0, reinterpret_cast<void**>(&v));
  // Vertex 2 is looked at because its x is 2; vertex 0 has x = 0, which a buffer left at zero
  // would show too.
  EXPECT_EQ(v[2].x, 2.0f);
  EXPECT_EQ(v[2].z, 2.0f);
  EXPECT_EQ(v[2].nz, 0.0f);      // lost in the narrow copy
  EXPECT_EQ(v[2].colour, 0u);
  EXPECT_EQ(v[2].u, 0.5f);
  EXPECT_EQ(v[2].v, 0.25f);
  wide->UnlockVertexBuffer();
  uint16_t* index;
  wide->LockIndexBuffer(0, reinterpret_cast<void**>(&index));
  EXPECT_EQ(index[2], 2);
  wide->UnlockIndexBuffer();
  wide->Release();
  narrow->Release();
  mesh->Release();
}

TEST(D3DXMesh, AttributeSortIsStableWithOneRangePerIdAscending) {
  ID3DXMesh* mesh = MakeMesh({2, 0, 2, 1, 0});
  // Triangles 0 and 1 share an edge, so do 3 and 4.
  const std::vector<DWORD> adjacency{0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                     0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 4,
                                     3, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // Starts at a value other than zero, so that the zero must have been written by the call.
  DWORD before = 7;
  ASSERT_EQ(mesh->GetAttributeTable(nullptr, &before), D3D_OK);
  EXPECT_EQ(before, 0u);  // no table until sorted
  ID3DXMesh* sorted = nullptr;
  std::vector<DWORD> remap(5), adjacencyOut(15);
  ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_ATTRSORT, adjacency.data(), adjacencyOut.data(), remap.data(), nullptr, &sorted), D3D_OK);
  // Entry n is the old number of the triangle now at n: id 0 takes old 1 and 4, id 1 old 3, id 2
  // old 0 and 2, with the old order kept inside each id.
  EXPECT_EQ(remap, (std::vector<DWORD>{1, 4, 3, 0, 2}));
  EXPECT_EQ(adjacencyOut[3 * 3 + 1], 0u);  // old 0 (now 3) still meets old 1 (now 0)
  EXPECT_EQ(adjacencyOut[0 * 3 + 0], 3u);
  EXPECT_EQ(adjacencyOut[2 * 3 + 2], 1u);  // old 3 meets old 4
  DWORD count = 0;
  ASSERT_EQ(sorted->GetAttributeTable(nullptr, &count), D3D_OK);
  ASSERT_EQ(count, 3u);
  std::vector<D3DXATTRIBUTERANGE> table(count);
  ASSERT_EQ(sorted->GetAttributeTable(table.data(), &count), D3D_OK);
  // The fields are id, first face, face count, first vertex and vertex count. The vertex range
  // runs from the lowest to the highest vertex used, gaps included: id 0 has old triangles 1 and
  // 4, vertices 3-5 and 12-14, hence start 3 and count 12.
  const D3DXATTRIBUTERANGE expected[] = {{0, 0, 2, 3, 12}, {1, 2, 1, 9, 3}, {2, 3, 2, 0, 9}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table[i].AttribId, expected[i].AttribId) << i;
    EXPECT_EQ(table[i].FaceStart, expected[i].FaceStart) << i;
    EXPECT_EQ(table[i].FaceCount, expected[i].FaceCount) << i;
    EXPECT_EQ(table[i].VertexStart, expected[i].VertexStart) << i;
    EXPECT_EQ(table[i].VertexCount, expected[i].VertexCount) << i;
  }
  uint16_t* index;
  DWORD* ids;
  sorted->LockIndexBuffer(0, reinterpret_cast<void**>(&index));
  sorted->LockAttributeBuffer(0, &ids);
  EXPECT_EQ(index[0], 3);  // old face 1 first
  EXPECT_EQ(index[3], 12);
  EXPECT_EQ(std::vector<DWORD>(ids, ids + 5), (std::vector<DWORD>{0, 0, 1, 2, 2}));
  sorted->UnlockAttributeBuffer();
  sorted->UnlockIndexBuffer();
  EXPECT_EQ(sorted->GetNumVertices(), 15u);  // vertices are not moved
  sorted->Release();
  mesh->Release();
}

TEST(D3DXMesh, DrawSubsetDrawsTheFacesOfOneId) {
  IRecordingDevice9* device = CreateRecordingDevice(64, 64);
  ID3DXMesh* plain = MakeMesh({1, 0, 1, 1});
  ID3DXMesh* mesh = nullptr;
  // MakeMesh gives no device, and DrawSubset needs one; the clone is what ties the mesh to the
  // recording device.
  ASSERT_EQ(plain->CloneMeshFVF(D3DXMESH_SYSTEMMEM, kFvf, device, &mesh), D3D_OK);
  plain->Release();
  ASSERT_EQ(mesh->DrawSubset(1), D3D_OK);  // runs 0 and 2-3 without a table
  std::vector<const D3DRecord*> draws = device->Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0]->primitiveCount, 1u);
  EXPECT_EQ(draws[1]->primitiveCount, 2u);
  EXPECT_EQ(draws[1]->fvf, kFvf);
  EXPECT_EQ(draws[1]->indexFormat, D3DFMT_INDEX16);
  uint16_t first;
  // The recorded indexes are copied out as two raw bytes. The second run begins at triangle 2,
  // whose first index is 2 x 3 = 6.
  std::memcpy(&first, draws[1]->indices.data(), 2);
  EXPECT_EQ(first, 6);
  // Drops the two draws above, so that the count below belongs to the sorted mesh alone.
  device->ClearRecords();
  ID3DXMesh* sorted = nullptr;
  ASSERT_EQ(mesh->Optimize(D3DXMESHOPT_ATTRSORT, nullptr, nullptr, nullptr, nullptr, &sorted), D3D_OK);
  ASSERT_EQ(sorted->DrawSubset(1), D3D_OK);  // one range
  draws = device->Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->primitiveCount, 3u);
  sorted->Release();
  mesh->Release();
  ID3DXMesh* deviceless = MakeMesh({0});
  EXPECT_EQ(deviceless->DrawSubset(0), D3DERR_INVALIDCALL);
  deviceless->Release();
  device->Release();
}

class D3DXMeshFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a literal.
    char pattern[] = "/tmp/qz_xmesh_XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }
  // Gives the path with backslashes, as the save call takes it; checks that go straight to the
  // system use folder_ with its forward slashes.
  std::string Path(const char* name) const {
    std::string path = folder_ + "/" + name;
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  std::string folder_;
};

TEST_F(D3DXMeshFile, SavedBinaryFilesReadBackWithTheirMaterials) {
  ID3DXMesh* mesh = MakeMesh({1, 0});
  // Cleared to zero, so the first material has a null texture name, which reads back as an empty
  // string.
  D3DXMATERIAL materials[2] = {};
  materials[0].MatD3D.Diffuse = {1, 0, 0, 1};
  materials[1].MatD3D.Diffuse = {0, 0, 1, 0.5f};
  materials[1].MatD3D.Power = 4;
  char texture[] = "skin.png";
  materials[1].pTextureFilename = texture;
  const std::string path = Path("saved.x");
  ASSERT_EQ(D3DXSaveMeshToX(path.c_str(), mesh, nullptr, materials, nullptr, 2, D3DXF_FILEFORMAT_BINARY), D3D_OK);
  const std::vector<uint8_t> bytes = ReadTestFile(folder_ + "/saved.x");
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "xof 0303bin 0032");
  const LoadedXMesh back = LoadXBytes(bytes);
  ASSERT_EQ(back.result, D3D_OK) << back.problem;
  EXPECT_EQ(back.fvf, kFvf);
  EXPECT_EQ(back.faces, 2u);
  EXPECT_EQ(back.vertices, 6u);
  EXPECT_EQ(back.indexes, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(back.attributes, (std::vector<DWORD>{1, 0}));
  // Vertex 4 was given 0xFF102030 + 4.
  EXPECT_EQ(back.colours[4], 0xFF102034u);
  EXPECT_FLOAT_EQ(back.positions[5].x, 5.0f);
  EXPECT_FLOAT_EQ(back.normals[5].z, -1.0f);
  EXPECT_FLOAT_EQ(back.uvs[5][1], 0.25f);
  EXPECT_EQ(back.textures, (std::vector<std::string>{"", "skin.png"}));
  EXPECT_FLOAT_EQ(back.materials[1].Diffuse.a, 0.5f);
  EXPECT_FLOAT_EQ(back.materials[1].Power, 4.0f);
  // Only the binary format is written; a folder that is not there gives no file.
  EXPECT_TRUE(FAILED(D3DXSaveMeshToX(Path("text.x").c_str(), mesh, nullptr, materials, nullptr, 2, D3DXF_FILEFORMAT_TEXT)));
  EXPECT_TRUE(FAILED(D3DXSaveMeshToX((folder_ + "\\missing\\a.x").c_str(), mesh, nullptr, materials, nullptr, 2, 0)));
  mesh->Release();
}

TEST_F(D3DXMeshFile, AShortWriteFailsAndLeavesNoFile) {
  // 200 triangles have 600 vertices, and their positions alone take 7200 bytes, far beyond the 512
  // allowed below.
  ID3DXMesh* mesh = MakeMesh(std::vector<DWORD>(200, 0));
  // Files of this process may grow to 512 bytes; the write beyond fails (and does not signal).
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // The default action of SIGXFSZ ends the process, so it is ignored before the limit drops.
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Just the soft limit is lowered; the hard one stays, so the old value can be set again without
  // special rights.
  small.rlim_cur = 512;
  setrlimit(RLIMIT_FSIZE, &small);
  const HRESULT hr = D3DXSaveMeshToX(Path("short.x").c_str(), mesh, nullptr, nullptr, nullptr, 0, D3DXF_FILEFORMAT_BINARY);
  // The limit is lifted before the signal handler returns and before the checks, whose own output
  // may go to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_NE(access((folder_ + "/short.x").c_str(), F_OK), 0);
  mesh->Release();
}

}  // namespace
