/*
 * Checks skinning on the CPU against positions worked out by hand, from a single point up to the
 * vertex data that is drawn. The fixture writes bind and animated matrices straight into the bone
 * states, so no motion or key takes part in the numbers. SkinModel fills the model's skinned
 * arrays according to the render type, and the writers for each type then copy those into
 * vertices, which is why the tests call it first. Later tests give the runtime real vertex buffers
 * or built tables and look for the same expected points there.
 */
#include <cstring>

#include "animation_fixture.h"
#include "model/cpu_skinning.h"
#include "model/mesh_tables.h"
#include "model/model_runtime.h"
#include "model/quaternion_math.h"
#include "platform/d3d/d3d_recording_device.h"

namespace {
// Three bones set directly in their states: bone 0 at rest; bone 1 rests at (0, 10, 0) and is turned
// 90 degrees about z in place; bone 2 rests at (5, 0, 0) and is lifted by 3 along z.
// A point (0, 12, 0) is (0, 2, 0) from bone 1, which turns it to (2, 0, 0): p1 = (2, 10, 0); it is
// (-5, 12, 0) from bone 2: p2 = (0, 12, 3). Weight 0.5 gives (1, 11, 1.5); weight 0.25 gives
// 0.25 p1 + 0.75 p2 = (0.5, 11.5, 2.25).
const D3DVECTOR kPoint{0, 12, 0};
const D3DVECTOR kHalf{1, 11, 1.5f};
const D3DVECTOR kQuarter{0.5f, 11.5f, 2.25f};
const D3DVECTOR kBone1Only{2, 10, 0};

class Skinning : public AnimationTest {
 protected:
  void SetUp() override {
    AnimationTest::SetUp();
    model_ = NewActiveModel(3, &slot_);
    model_->animated = 1;
    const float identity[4] = {0, 0, 0, 1};
    // The quaternions are in x, y, z, w order and hold half the angle: for 90 degrees both sin 45
    // and cos 45 are sqrt(0.5).
    const float s = std::sqrt(0.5f);
    const float quarterZ[4] = {0, 0, s, s};
    BoneState& b0 = State(slot_, 0);
    SetIdentityMatrix(&b0.bind);
    SetIdentityMatrix(&b0.animated);
    BoneState& b1 = State(slot_, 1);
    // Bind and animated share the translation and differ in the turn, so the bone spins about its
    // own rest position and not about the origin.
    b1.bind = MatrixFromTrs({0, 10, 0}, identity, {1, 1, 1});
    b1.animated = MatrixFromTrs({0, 10, 0}, quarterZ, {1, 1, 1});
    BoneState& b2 = State(slot_, 2);
    b2.bind = MatrixFromTrs({5, 0, 0}, identity, {1, 1, 1});
    b2.animated = MatrixFromTrs({5, 0, 3}, identity, {1, 1, 1});
    // One quad of material 0 over four positions, all at kPoint but with different weights.
    model_->positionCount = 4;
    model_->positions.assign(4, kPoint);
    model_->normals.assign(4, D3DVECTOR{1, 0, 0});
    model_->normalCount = 4;
    model_->uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    model_->uvCount = 4;
    // With every position at kPoint, the weights alone tell the corners apart: 0.5 gives kHalf,
    // 0.25 gives kQuarter, and both 1 and 0 give kBone1Only.
    model_->skin = {{1, 2, 0.5f, 0}, {1, 2, 0.25f, 0}, {1, 2, 1.0f, 0}, {1, 2, 0.0f, 0}};
    model_->faceCount = 1;
    GrowFaces(model_, 1);
    ModelFace& face = model_->faces[0];
    face.cornerCount = 4;
    face.material = 0;
    // Corner k uses position k and UV k, so an expected value can be read off by corner number.
    for (int32_t k = 0; k < 4; ++k) face.corners[k] = ModelCorner{k, k, 0, k, 0};
    model_->normalMode = 0;
  }
  Model3* model_ = nullptr;
  int32_t slot_ = -1;
};

TEST_F(Skinning, HalfAndQuarterWeightsMatchTheHandComputation) {
  SkinBones bones;
  // The bone matrices are gathered once here, and SkinPoint then works from that set for any
  // number of points.
  PrepareSkinBones(model_, slot_, &bones);
  ASSERT_EQ(bones.count, 3);
  ExpectNear(SkinPoint(bones, kPoint, {1, 2, 0.5f, 0}), kHalf, 1e-5f);
  ExpectNear(SkinPoint(bones, kPoint, {1, 2, 0.25f, 0}), kQuarter, 1e-5f);
  ExpectNear(SkinPoint(bones, kPoint, {1, 2, 1.0f, 0}), kBone1Only, 1e-5f);  // weight 1: first bone alone
  ExpectNear(SkinPoint(bones, kPoint, {1, 2, 0.0f, 0}), kBone1Only, 1e-5f);  // weight 0 likewise
  ExpectNear(SkinPoint(bones, kPoint, {200, 2, 1.0f, 0}), kPoint, 1e-6f);     // bone 200 counts as bone 0
}

// Render types whose model positions are skinned (step 1) and those that leave them alone.
struct TypeCase {
  int32_t renderType;
  bool skinsPositions;
};

TEST_F(Skinning, ModelPositionsPerRenderType) {
  const TypeCase cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {4, false}, {5, false},
                            {6, true}, {7, false}, {8, false}, {9, true}};
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.renderType);
    model_->renderType = c.renderType;
    // The value -1 marks positions as unwritten. It is set again for each type, so a result left
    // by the type before cannot pass as a new one.
    model_->skinnedPositions.assign(4, D3DVECTOR{-1, -1, -1});
    // True is returned for the types that leave the positions alone as well, so the result does
    // not tell whether skinnedPositions was written.
    ASSERT_TRUE(SkinModel(model_, slot_));
    if (c.skinsPositions) {
      ExpectNear(model_->skinnedPositions[0], kHalf, 1e-5f);
      ExpectNear(model_->skinnedPositions[1], kQuarter, 1e-5f);
      ExpectNear(model_->skinnedPositions[2], kBone1Only, 1e-5f);
    } else {
      ExpectNear(model_->skinnedPositions[0], {-1, -1, -1}, 0);
    }
  }
  // A model that is not animated is refused, as is a null model, whatever the render type.
  model_->animated = 0;
  EXPECT_FALSE(SkinModel(model_, slot_));
  EXPECT_FALSE(SkinModel(nullptr, slot_));
}

TEST_F(Skinning, SkinRecordsAreCorrected) {
  model_->renderType = 0;
  model_->skin[0] = {200, 201, 0.5f, 0};  // a model of 3 bones
  model_->skin[1] = {1, 2, 1.5f, 0};
  model_->skin[2] = {1, 2, -0.25f, 0};
  ASSERT_TRUE(SkinModel(model_, slot_));
  // The corrections are stored in the model's own skin records: both bone numbers lie past the 3
  // bones and become 0, and weights are limited to 0..1. Position 0 then blends bone 0 with
  // itself, and as that bone is at rest the point stays at kPoint.
  EXPECT_EQ(model_->skin[0].bone0, 0);
  EXPECT_EQ(model_->skin[0].bone1, 0);
  EXPECT_EQ(model_->skin[1].weight, 1.0f);
  EXPECT_EQ(model_->skin[2].weight, 0.0f);
  ExpectNear(model_->skinnedPositions[0], kPoint, 1e-6f);
}

TEST_F(Skinning, NormalsFromFacesAndFromBones) {
  model_->renderType = 0;
  model_->normalMode = 1;
  model_->normalParameter = 0;
  model_->positions = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};  // collinear corners
  model_->skin.assign(4, SkinWeight{0, 0, 0, 0});
  ASSERT_TRUE(SkinModel(model_, slot_));
  // Corners on one line span no area, so their cross product is zero and has no direction to
  // normalise. The face takes the fixed normal (0, 0, 1) instead, exactly, hence the tolerance of
  // 0.
  ExpectNear(model_->faces[0].normal, {0, 0, 1}, 0);
  ExpectNear(model_->skinnedNormals[2], {0, 0, 1}, 1e-6f);

  model_->positions = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};  // clockwise seen from -z
  ASSERT_TRUE(SkinModel(model_, slot_));
  // The edges from corner 0 are (0, 1, 0) and (1, 1, 0); their cross product in that order is (0,
  // 0, -1). The opposite winding would flip the sign.
  ExpectNear(model_->faces[0].normal, {0, 0, -1}, 1e-6f);

  // Parameter 1: each normal turned by its first bone's rotation, the translation left out.
  model_->normalParameter = 1;
  // Weight 0.5 would show a blend with bone 2, which is not turned; the expected normal has no
  // share of it.
  model_->skin.assign(4, SkinWeight{1, 2, 0.5f, 0});
  ASSERT_TRUE(SkinModel(model_, slot_));
  ExpectNear(model_->skinnedNormals[0], {0, -1, 0}, 1e-6f);  // (1, 0, 0) turned as bone 1 turns (0, 1, 0) to (1, 0, 0)
}

TEST_F(Skinning, Type1VerticesTakeTheirCornersSkinnedPositionsAndScrolledUvs) {
  model_->renderType = 1;
  ASSERT_TRUE(SkinModel(model_, slot_));
  model_->materials[0].uvScroll = 1;
  model_->materials[0].uvScrollOffset[0] = 0.25;
  model_->materials[0].uvScrollOffset[1] = 0.5;
  SkinVertexType1 vertices[3] = {};
  vertices[0].face = 0;
  vertices[0].corner = 0;
  vertices[1].face = 0;
  vertices[1].corner = 2;
  vertices[2].face = 7;  // no such face: left alone
  vertices[2].vertex.position = {9, 9, 9};
  // Each vertex remembers its face and corner, and the refresh looks up the skinned position
  // through them, so SkinModel has to run before it.
  RefreshType1Vertices(model_, 0, vertices, 3);
  ExpectNear(vertices[0].vertex.position, kHalf, 1e-5f);
  ExpectNear(vertices[1].vertex.position, kBone1Only, 1e-5f);
  // Corner 2 has UV (1, 1), and the scroll offset (0.25, 0.5) is added to it; the model's own UVs
  // stay as they are.
  EXPECT_FLOAT_EQ(vertices[1].vertex.u, 1.25f);
  EXPECT_FLOAT_EQ(vertices[1].vertex.v, 1.5f);
  ExpectNear(vertices[2].vertex.position, {9, 9, 9}, 0);
}

TEST_F(Skinning, Type2WritesFanTrianglesAndNeverPastTheBuffer) {
  model_->renderType = 2;
  model_->normalMode = 1;
  model_->normalParameter = 2;  // normals left as they are
  model_->skinnedNormals.assign(4, D3DVECTOR{0, 0, 7});
  ASSERT_TRUE(SkinModel(model_, slot_));
  // One vertex more than the quad needs, so a write past the sixth would change the marker in the
  // last.
  SkinVertex36 vertices[7];
  for (SkinVertex36& v : vertices) v = SkinVertex36{{-1, -1, -1}, {0, 0, 0}, 0xAABBCCDDu, 0, 0};
  EXPECT_EQ(WriteType2Vertices(model_, 0, vertices, 7), 6);  // quad: (0, 1, 2) and (0, 2, 3)
  // The fan takes corners 0, 1, 2 and then 0, 2, 3. Corner 3 has weight 0, which counts as the
  // first bone alone, so it ends where corner 2 does.
  const D3DVECTOR expected[6] = {kHalf, kQuarter, kBone1Only, kHalf, kBone1Only, kBone1Only};
  for (int i = 0; i < 6; ++i) ExpectNear(vertices[i].position, expected[i], 1e-5f);
  EXPECT_EQ(vertices[0].normal.z, 7.0f);
  EXPECT_EQ(vertices[0].diffuse, 0xAABBCCDDu);  // colour untouched
  ExpectNear(vertices[6].position, {-1, -1, -1}, 0);
  // A buffer built when the model had fewer triangles.
  for (SkinVertex36& v : vertices) v.position = {-1, -1, -1};
  // Room for 4 vertices cuts the second triangle after its first vertex, which is corner 0 again.
  // The result is the number written, not the number the quad needs.
  EXPECT_EQ(WriteType2Vertices(model_, 0, vertices, 4), 4);
  ExpectNear(vertices[3].position, kHalf, 1e-5f);
  ExpectNear(vertices[4].position, {-1, -1, -1}, 0);
  EXPECT_EQ(WriteType2Vertices(model_, 3, vertices, 7), 0);  // no such material
}

TEST_F(Skinning, Type3EntrySkinsItsOwnVertices) {
  D3DVECTOR positions[2] = {kPoint, kPoint};
  SkinWeight skin[2] = {{1, 2, 0.5f, 0}, {1, 99, 1.0f, 0}};
  const ModelUv uvs[2] = {{0.5f, 0.5f}, {1, 0}};
  D3DVECTOR skinned[2] = {};
  SkinBones bones;
  PrepareSkinBones(model_, slot_, &bones);
  SkinPoints(bones, positions, skin, skinned, 2, SkinFix::kFirstBoneOutside);
  ExpectNear(skinned[0], kHalf, 1e-5f);
  // Weight 1 leaves the second bone out of the sum, so its number 99 does not disturb the
  // position.
  ExpectNear(skinned[1], kBone1Only, 1e-5f);
  EXPECT_EQ(skin[1].bone1, 99);  // outside (0, 1): only the first bone is corrected
  SkinVertex36 vertices[2] = {};
  ModelMaterial material{};
  material.uvScroll = 1;
  material.uvScrollOffset[0] = 1;
  WriteSubMeshVertices(material, skinned, uvs, vertices, 2);
  ExpectNear(vertices[0].position, kHalf, 1e-5f);
  // The offset is 1 in u and zero in v: 0.5 becomes 1.5 and v keeps its 0.5.
  EXPECT_FLOAT_EQ(vertices[0].u, 1.5f);
  EXPECT_FLOAT_EQ(vertices[0].v, 0.5f);
}

TEST_F(Skinning, Type4SkinsTheMaterialSubMesh) {
  model_->renderType = 4;
  ModelMaterial& material = model_->materials[0];
  material.subVertexCount = 2;
  material.subPositions = {kPoint, kPoint};
  material.subSkin = {{1, 2, 0.5f, 0}, {150, 2, 0.25f, 0}};
  // Emptied so that SkinModel has to size the array from the sub-mesh itself.
  material.subSkinnedPositions.clear();
  ASSERT_TRUE(SkinModel(model_, slot_));
  ASSERT_EQ(material.subSkinnedPositions.size(), 2u);
  ExpectNear(material.subSkinnedPositions[0], kHalf, 1e-5f);
  EXPECT_EQ(material.subSkin[1].bone0, 0);  // reported and replaced
  // Bone 0 at rest for 0.25 and bone 2 for 0.75: 0.25 (0, 12, 0) + 0.75 (0, 12, 3).
  ExpectNear(material.subSkinnedPositions[1], {0, 12, 2.25f}, 1e-5f);
}

TEST_F(Skinning, Type9WritesTheWeldedVertexLists) {
  model_->renderType = 9;
  model_->normalMode = 1;
  model_->normalParameter = 1;
  model_->skin[1] = {1, 2, 0.5f, 0};  // corners 0 and 1 weld into one vertex (same point, same UV)
  model_->uvs[1] = model_->uvs[0];
  ASSERT_TRUE(SkinModel(model_, slot_));
  model_->skinnedPositions[1] = {42, 0, 0};  // differs from corner 0's: the first corner must win
  // A face of 4 corners with the vertex each one uses: corners 0 and 1 share vertex 0, corner 2
  // has vertex 1 and corner 3 has vertex 2.
  const SkinFaceRecord records[1] = {{4, {0, 0, 1, 2}}};
  SkinVertex36 vertices[4];
  for (SkinVertex36& v : vertices) v = SkinVertex36{{-1, -1, -1}, {0, 0, 0}, 0, 0, 0};
  WriteType9Vertices(model_, 0, records, 1, vertices, 3);
  ExpectNear(vertices[0].position, kHalf, 1e-5f);
  ExpectNear(vertices[1].position, kBone1Only, 1e-5f);
  ExpectNear(vertices[2].position, kBone1Only, 1e-5f);
  ExpectNear(vertices[0].normal, {0, -1, 0}, 1e-6f);
  ExpectNear(vertices[3].position, {-1, -1, -1}, 0);  // past the capacity given
}

TEST_F(Skinning, IdentityBonesLeaveTheModelInPlace) {
  for (int32_t b = 0; b < 3; ++b) {
    SetIdentityMatrix(&State(slot_, b).bind);
    SetIdentityMatrix(&State(slot_, b).animated);
  }
  model_->renderType = 0;
  ASSERT_TRUE(SkinModel(model_, slot_));
  // Where a bone's bind and animated matrices are equal, going out of one and into the other
  // cancels, so all four weights must give back kPoint.
  for (int32_t i = 0; i < 4; ++i) ExpectNear(model_->skinnedPositions[static_cast<size_t>(i)], kPoint, 1e-6f);
}

// Render type 5 skins on the graphics side, but its shadow mesh still follows the bones.
TEST_F(Skinning, ShadowMeshFollowsTheBonesForEveryType) {
  model_->renderType = 5;
  model_->shadowMesh.present = 1;
  model_->shadowMesh.vertexCount = 2;
  // The number beside each point names the model position whose skin record moves it: 0 takes the
  // 0.5 record and lands on kHalf.
  model_->shadowMesh.vertices = {{kPoint, 0}, {kPoint, 99}};  // 99: no such position, rigid
  ASSERT_TRUE(SkinModel(model_, slot_));
  ExpectNear(model_->shadowMesh.transformed[0], kHalf, 1e-5f);
  ExpectNear(model_->shadowMesh.transformed[1], kPoint, 1e-6f);
}
}  // namespace

namespace {
// The material vertex buffers of render types 2 and 4, made on a device that draws nothing.
class SkinningBuffers : public Skinning {
 protected:
  void SetUp() override {
    Skinning::SetUp();
    device_ = CreateRecordingDevice(64, 64);
  }
  void TearDown() override {
    // Buffers a test puts into materialBuffers belong to the runtime from then on. They are
    // released here while the device still exists, before the base class destroys the models.
    ReleaseModelRuntime(GetModelRuntime(slot_));
    device_->Release();
    Skinning::TearDown();
  }
  IDirect3DVertexBuffer9* MakeBuffer(int32_t vertices) {
    IDirect3DVertexBuffer9* buffer = nullptr;
    // A vertex takes 36 bytes: position 12, normal 12, colour 4 and UV 8. The format 0x152 says
    // the same as flags: XYZ 0x002, NORMAL 0x010, DIFFUSE 0x040 and TEX1 0x100.
    EXPECT_EQ(device_->CreateVertexBuffer(static_cast<UINT>(vertices) * 36, D3DUSAGE_WRITEONLY, 0x152, D3DPOOL_MANAGED, &buffer, nullptr), D3D_OK);
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    SkinVertex36* v = static_cast<SkinVertex36*>(data);
    // Position -1 shows a vertex that was not rewritten, and the colour is one that skinning must
    // leave in place.
    for (int32_t i = 0; i < vertices; ++i) v[i] = SkinVertex36{{-1, -1, -1}, {0, 0, 1}, 0xFF102030u, 0.5f, 0.5f};
    buffer->Unlock();
    return buffer;
  }
  std::vector<SkinVertex36> Read(IDirect3DVertexBuffer9* buffer, int32_t vertices) {
    void* data = nullptr;
    buffer->Lock(0, 0, &data, 0);
    // Copied out while the buffer is locked, since the pointer is not valid after Unlock.
    std::vector<SkinVertex36> out(static_cast<SkinVertex36*>(data), static_cast<SkinVertex36*>(data) + vertices);
    buffer->Unlock();
    return out;
  }
  IRecordingDevice9* device_ = nullptr;
};

TEST_F(SkinningBuffers, Type2RewritesTheMaterialBufferWithinItsCount) {
  model_->renderType = 2;
  MaterialBuffer& material = GetModelRuntime(slot_)->materialBuffers[0];
  material.vertexBuffer = MakeBuffer(6);
  material.count = 6;
  ASSERT_TRUE(SkinModel(model_, slot_));
  std::vector<SkinVertex36> v = Read(material.vertexBuffer, 6);
  ExpectNear(v[0].position, kHalf, 1e-5f);
  ExpectNear(v[1].position, kQuarter, 1e-5f);
  ExpectNear(v[5].position, kBone1Only, 1e-5f);
  EXPECT_EQ(v[0].diffuse, 0xFF102030u);

  // Built when the material had one triangle; the model has two now.
  material.vertexBuffer->Release();
  material.vertexBuffer = MakeBuffer(3);
  material.count = 3;
  ASSERT_TRUE(SkinModel(model_, slot_));
  v = Read(material.vertexBuffer, 3);
  // With a count of 3 only the first triangle, corners 0, 1 and 2, fits; the last vertex written
  // is corner 2.
  ExpectNear(v[2].position, kBone1Only, 1e-5f);
}

TEST_F(SkinningBuffers, Type4RewritesTheSubMeshBuffer) {
  model_->renderType = 4;
  ModelMaterial& mat = model_->materials[0];
  mat.subVertexCount = 2;
  mat.subPositions = {kPoint, kPoint};
  mat.subSkin = {{1, 2, 0.5f, 0}, {1, 2, 0.25f, 0}};
  mat.subUvs = {{0.25f, 0}, {0, 0}};
  mat.uvScroll = 1;
  mat.uvScrollOffset[0] = 0.5;
  MaterialBuffer& material = GetModelRuntime(slot_)->materialBuffers[0];
  material.vertexBuffer = MakeBuffer(2);
  // This is larger than the 2 vertices in the buffer, so here the count cannot serve as the limit
  // for writing vertices; subVertexCount gives that number.
  material.count = 3;  // indices
  ASSERT_TRUE(SkinModel(model_, slot_));
  std::vector<SkinVertex36> v = Read(material.vertexBuffer, 2);
  ExpectNear(v[0].position, kHalf, 1e-5f);
  ExpectNear(v[1].position, kQuarter, 1e-5f);
  EXPECT_FLOAT_EQ(v[0].u, 0.75f);
}
}  // namespace

namespace {

// Skinning writes into the tables the mesh builders made for the slot, not only into arrays of its own.
TEST_F(Skinning, BuiltTablesOfTypes1And9TakeTheSkinnedPositions) {
  struct Case {
    int32_t renderType;
  } cases[] = {{1}, {9}};
  for (const Case& c : cases) {
    if (model_->materialCount < 1) model_->materialCount = 1;
    SetRenderType(model_, c.renderType);
    // The build must come after the type is set and before SkinModel, which writes into the tables
    // made here for that type.
    BuildRenderResources(model_, slot_);
    ASSERT_TRUE(SkinModel(model_, slot_)) << c.renderType;
    if (c.renderType == 1) {
      Type1Table* table = GetType1Table(slot_);
      ASSERT_NE(table, nullptr);
      const Type1Material& m = table->materials[0];
      ASSERT_GE(m.vertexCount, 3);
      bool half = false;
      // The test assumes no vertex order in the type 1 table and searches for any vertex at kHalf,
      // the place of corner 0.
      for (int32_t i = 0; i < m.vertexCount; ++i) {
        const MeshVertex& v = m.vertices[static_cast<size_t>(i)].vertex;
        if (std::fabs(v.x - kHalf.x) < 1e-5f && std::fabs(v.y - kHalf.y) < 1e-5f && std::fabs(v.z - kHalf.z) < 1e-5f)
          half = true;
      }
      EXPECT_TRUE(half) << "the 0.5/0.5 corner is in the drawn vertices";
    } else {
      Type9Table* table = GetType9Table(slot_);
      ASSERT_NE(table, nullptr);
      const Type9Material& m = table->materials[0];
      ASSERT_GT(m.vertexCount, 0);
      // The first vertex of the type 9 list is expected to be corner 0, the one with weight 0.5.
      const MeshVertex& v = m.vertices[0];
      EXPECT_NEAR(v.x, kHalf.x, 1e-5f);
      EXPECT_NEAR(v.y, kHalf.y, 1e-5f);
      EXPECT_NEAR(v.z, kHalf.z, 1e-5f);
    }
  }
}

}  // namespace
