// The whole-model draw on the recording device, called as the cube reflection calls it (compound
// index -1, the model slot itself): every material through the per-material body, its own pass
// filter, render type 4 left out, the slot's textures and the faces it counts.
#include <gtest/gtest.h>

#include "mesh_test_env.h"
#include "render/mesh_draw.h"

namespace {

class ObjectPartTest : public MeshEngineTest {
 protected:
  void TearDown() override {
    g_renderer.pass = kPassScene;
    MeshEngineTest::TearDown();
  }
  // One quad per material at z = the material's index, with the materials' fill modes.
  void MakeModel(TestModel& t, std::initializer_list<int32_t> fillModes) {
    t.SetMaterials(static_cast<int32_t>(fillModes.size()));
    int32_t m = 0;
    for (int32_t fill : fillModes) {
      int32_t p[4];
      const float xy[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      for (int i = 0; i < 4; ++i) p[i] = t.AddPosition(xy[i][0], xy[i][1], float(m));
      t.AddFace(m, {{p[0]}, {p[1]}, {p[2]}, {p[3]}});
      t.Material(m).fillMode = fill;
      ++m;
    }
  }
  // The z of each draw's first vertex: which materials were drawn, in order.
  std::vector<float> DrawnMaterials() {
    std::vector<float> out;
    for (const D3DRecord* d : recorder->Draws()) {
      float z = -1;
      if (d->vertices.size() >= 12) std::memcpy(&z, d->vertices.data() + 8, sizeof z);
      out.push_back(z);
    }
    return out;
  }
  void Draw(const TestModel& t) {
    recorder->ClearRecords();
    g_renderer.facesDrawn = 0;
    DrawObjectPart(-1, t.slot, t.model);
  }
};

TEST_F(ObjectPartTest, EveryMaterialOfTheModelThroughItsPassFilter) {
  // Fill modes 4, 0 and 3: the first and the third in the scene pass, for buffer and scratch types.
  for (int32_t type : {0, 2, 3, 9}) {
    SCOPED_TRACE(type);
    TestModel t;
    MakeModel(t, {4, 0, 3});
    t.Material(1).bloom = 1;
    t.Activate(type);
    Draw(t);
    EXPECT_EQ(DrawnMaterials(), (std::vector<float>{0, 2}));
    // Only the triangles built in the scratch are counted; buffer and memory draws are not.
    EXPECT_EQ(g_renderer.facesDrawn, type == 0 ? 4 : 0);

    g_renderer.pass = kPassBloom;
    Draw(t);
    EXPECT_EQ(DrawnMaterials(), (std::vector<float>{1}));

    // The shadow-map pass draws no part, even one DrawSubset would draw there.
    g_renderer.pass = kPassShadowMap;
    for (int32_t m = 0; m < 3; ++m) t.Material(m).shadowMap = 1;
    t.model->lightFlag = 1;
    Draw(t);
    EXPECT_TRUE(recorder->Records().empty());
    g_renderer.pass = kPassScene;
  }
}

TEST_F(ObjectPartTest, RenderTypeFourDrawsNothingNotEvenItsPointsAndLines) {
  TestModel t;
  MakeModel(t, {4});
  t.AddFace(0, {{0}});
  t.AddFace(0, {{0}, {1}});
  t.Activate(4);
  Draw(t);
  EXPECT_TRUE(recorder->Draws().empty());
  EXPECT_EQ(g_renderer.facesDrawn, 0);
  // DrawSubset draws the same material, points and lines included.
  recorder->ClearRecords();
  DrawSubset(DrawEntry{0, t.slot, 0, 0, 0, 0, 0});
  EXPECT_EQ(recorder->Draws().size(), 2u);  // the point and the line; the sub-mesh is empty
}

TEST_F(ObjectPartTest, PointsAndLinesOfEveryMaterialAreDrawnAndCounted) {
  TestModel t;
  MakeModel(t, {4, 4});
  t.AddFace(0, {{0}});
  t.AddFace(1, {{4}, {5}});
  t.Activate(2);
  Draw(t);
  ASSERT_EQ(recorder->Draws().size(), 4u);  // quad, point, quad, line
  EXPECT_EQ(recorder->Draws()[1]->primitive, D3DPT_POINTLIST);
  EXPECT_EQ(recorder->Draws()[3]->primitive, D3DPT_LINELIST);
  EXPECT_EQ(g_renderer.facesDrawn, 2);
}

TEST_F(ObjectPartTest, TexturesComeFromTheSlotsRuntime) {
  TestModel t;
  MakeModel(t, {4, 4, 4});
  SizeTextures(t.model, 3);
  t.model->textureCount = 3;
  t.Activate(2);
  IDirect3DTexture9* textures[3] = {};
  ModelRuntime* runtime = GetModelRuntime(t.slot);
  for (int i = 1; i < 3; ++i) {
    ASSERT_EQ(recorder->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[i], nullptr), D3D_OK);
    runtime->textures[static_cast<size_t>(i)] = textures[i];  // the runtime owns them from here
  }
  const int32_t index[3] = {2, 1, 3};  // 3 lies past the model's textures
  for (int32_t m = 0; m < 3; ++m) {
    t.Material(m).textureOn = 1;
    t.Material(m).textureIndex = index[m];
  }
  Draw(t);
  std::vector<const void*> bound;  // stage 0 at each draw
  const void* current = nullptr;
  for (const D3DRecord& r : recorder->Records()) {
    if (r.kind == RecordKind::Texture && r.stage == 0) current = r.object;
    if (r.kind == RecordKind::DrawPrimitive) bound.push_back(current);
  }
  EXPECT_EQ(bound, (std::vector<const void*>{textures[2], textures[1], nullptr}));
  EXPECT_EQ(current, nullptr) << "stage 0 is unset at the end";
}

TEST_F(ObjectPartTest, StatesAroundTheDraw) {
  TestModel t;
  MakeModel(t, {4});
  t.Material(0).blendMode = 1;
  t.Material(0).zWrite = 0;
  t.model->displayMode = kDisplayWireframe;
  t.Activate(3);
  Draw(t);
  ASSERT_EQ(recorder->Draws().size(), 1u);
  const std::vector<D3DRecord>& records = recorder->Records();
  EXPECT_EQ(records.front().kind, RecordKind::RenderState);
  EXPECT_EQ(records.front().state, D3DRS_FILLMODE);
  EXPECT_EQ(records.front().value, DWORD(D3DFILL_WIREFRAME));
  // No blend mode or Z-write of the material: those are the caller's.
  for (const D3DRecord& r : records)
    if (r.kind == RecordKind::RenderState) {
      EXPECT_NE(r.state, D3DRS_ZWRITEENABLE);
      EXPECT_NE(r.state, D3DRS_BLENDOP);
      EXPECT_NE(r.state, D3DRS_SRCBLEND);
    }
  DWORD fill = 0;
  recorder->GetRenderState(D3DRS_FILLMODE, &fill);
  EXPECT_EQ(fill, DWORD(D3DFILL_SOLID));
}

TEST_F(ObjectPartTest, HiddenSlotModelOrNoFacesDrawNothing) {
  TestModel t, empty;
  MakeModel(t, {4});
  t.Activate(2);
  empty.SetMaterials(1);
  empty.Activate(2);
  recorder->ClearRecords();
  DrawObjectPart(-1, t.slot, empty.model);  // the slot's model is visible; the given one has no faces
  DrawObjectPart(-1, 900, t.model);         // no model in that slot
  DrawObjectPart(-1, t.slot, nullptr);
  EXPECT_TRUE(recorder->Records().empty());
  t.model->visible = 0;
  Draw(t);
  EXPECT_TRUE(recorder->Records().empty());
}

}  // namespace
