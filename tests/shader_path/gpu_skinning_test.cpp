// Render type 5 on the recording device: what Bone.fx is given (light, palette, time, view and
// projection), its draws in and out of the shader mode, the texture rule, and the models it cannot
// skin drawn as type 4 from buffers skinned on the processor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "model/bone_pose.h"
#include "model/cpu_skinning.h"
#include "platform/d3d/d3dx_math.h"
#include "render/gpu_skinning.h"
#include "render/mesh_draw.h"
#include "render/scene_light.h"
#include "shader_test_env.h"

namespace {

class GpuSkinningTest : public ShaderRecordingTest {
 protected:
  void SetUp() override {
    ShaderRecordingTest::SetUp();
    work.Write("Bone.fx", BoneEffect());
  }
  void TearDown() override {
    ResetSceneLight();
    SetAmbientColor(0.125f, 0.125f, 0.125f);
    ShaderRecordingTest::TearDown();
  }
  // A quad on bone 1 per material, each material's sub-mesh its own four vertices; bone j rests at
  // (j, 0, 0) and is posed by its animated matrix.
  void MakeModel(TestModel& t, int32_t bones, int32_t materials) {
    t.model->boneCount = bones;
    for (int32_t j = 1; j < bones; ++j) {
      t.model->bones[j].restPosition = {1, 0, 0};
      t.model->bones[j].parent = j - 1;
    }
    t.SetMaterials(materials);
    const float xy[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int32_t m = 0; m < materials; ++m) {
      int32_t p[4];
      for (int i = 0; i < 4; ++i) p[i] = t.AddPosition(xy[i][0], xy[i][1], float(m));
      t.AddFace(m, {{p[0]}, {p[1]}, {p[2]}, {p[3]}});
      ModelMaterial& mat = t.Material(m);
      mat.subVertexCount = 4;
      for (int i = 0; i < 4; ++i) {
        mat.subPositions.push_back({xy[i][0], xy[i][1], float(m)});
        mat.subNormals.push_back({0, 0, -1});
        mat.subUvs.push_back({xy[i][0], xy[i][1]});
        mat.subSkin.push_back({1, 0, 0.0f, 0});
      }
      for (int k = 0; k < 2; ++k) {
        ModelFace face{};
        face.cornerCount = 3;
        const int fan[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int c = 0; c < 3; ++c) face.corners[c].position = fan[k][c];
        mat.subFaces.push_back(face);
      }
      mat.subFaceCount = 2;
    }
    t.model->animated = 1;
    t.Activate(5);
    ComputeBindPose(t.model, t.slot);
    // Every bone at its rest, bone 1 moved by (0, 2, 0).
    ModelRuntime* runtime = GetModelRuntime(t.slot);
    for (int32_t j = 0; j < bones; ++j) {
      D3DXMATRIX m;
      const D3DVECTOR rest = GetBoneBindPosition(t.slot, j);
      D3DXMatrixTranslation(&m, rest.x, rest.y + (j == 1 ? 2.0f : 0.0f), rest.z);
      runtime->boneStates[static_cast<size_t>(j)].animated = m;
    }
    SkinModel(t.model, t.slot);
  }
  DrawEntry Entry(const TestModel& t, int32_t material = 0) { return DrawEntry{0, t.slot, material, 0, 0, 0, 0}; }
  void Draw(const TestModel& t, int32_t material = 0) {
    recorder->ClearRecords();
    DrawSubset(Entry(t, material));
  }
  std::vector<const D3DRecord*> IndexedDraws() {
    std::vector<const D3DRecord*> out;
    for (const D3DRecord* d : recorder->Draws())
      if (d->kind == RecordKind::DrawIndexedPrimitive) out.push_back(d);
    return out;
  }
  // The positions a draw read, by its stride.
  static std::vector<D3DVECTOR> Positions(const D3DRecord& draw) {
    std::vector<D3DVECTOR> out;
    for (size_t at = 0; at + draw.stride <= draw.vertices.size(); at += draw.stride) {
      D3DVECTOR p;
      std::memcpy(&p, draw.vertices.data() + at, sizeof p);
      out.push_back(p);
    }
    return out;
  }
};

TEST_F(GpuSkinningTest, TheLightDirectionIsTheNegatedLightPositionWithTheAmbientRed) {
  TestModel t;
  MakeModel(t, 2, 1);
  SetAmbientColor(0.15f, 0.5f, 0.5f);
  struct Case {
    D3DVECTOR light;
    std::vector<float> expected;
  } cases[] = {
      {{-50, 90, -50}, {50 / 114.455f, -90 / 114.455f, 50 / 114.455f, 0.15f}},
      {{0, 0, 0}, {0, 0, 0, 0.15f}},  // a light at the origin gives no direction, not NaN
  };
  for (const Case& c : cases) {
    SetLightPosition(c.light.x, c.light.y, c.light.z);
    Draw(t);
    const std::vector<float> v = Values("SetVector", "vLightDir").at(0);
    ASSERT_EQ(v.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-4f) << i;
  }
}

TEST_F(GpuSkinningTest, PaletteViewProjectionAndTheDrawOutsideTheShaderMode) {
  TestModel t;
  MakeModel(t, 3, 1);
  D3DXMATRIX world, view, projection, wv, wvp;
  D3DXMatrixTranslation(&world, 1, 2, 3);
  D3DXMatrixRotationY(&view, 0.5f);
  D3DXMatrixPerspectiveFovLH(&projection, 0.8f, 1.5f, 0.1f, 100.0f);
  recorder->SetTransform(D3DTS_WORLD, &world);
  recorder->SetTransform(D3DTS_VIEW, &view);
  recorder->SetTransform(D3DTS_PROJECTION, &projection);
  Draw(t);
  // Bone j: translation by minus its rest, then its animated matrix; a bone at rest is the identity.
  const std::vector<float> palette = Values("SetMatrixArray", "matWorld").at(0);
  ASSERT_EQ(palette.size(), 3u * 16);
  for (int32_t j = 0; j < 3; ++j)
    for (int i = 0; i < 16; ++i) {
      float expected = (i % 5 == 0) ? 1.0f : 0.0f;
      if (j == 1 && i == 13) expected = 2.0f;  // bone 1 lifted by 2
      EXPECT_FLOAT_EQ(palette[static_cast<size_t>(j * 16 + i)], expected) << "bone " << j << " element " << i;
    }
  D3DXMatrixMultiply(&wv, &world, &view);
  D3DXMatrixMultiply(&wvp, &wv, &projection);
  const std::vector<float> viewProj = Values("SetMatrix", "mViewProj").at(0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(viewProj[static_cast<size_t>(i)], (&wvp._11)[i], 1e-5f) << i;

  std::vector<std::string> calls = EffectCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "SetTechnique BoneTechnique"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "Begin BoneTechnique"), calls.end());
  std::vector<const D3DRecord*> draws = IndexedDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->fvf, kBlendedVertexFvf);
  EXPECT_EQ(draws[0]->stride, 44u);
  EXPECT_EQ(draws[0]->numVertices, 4u);
  EXPECT_EQ(draws[0]->primitiveCount, 2u);
  EXPECT_EQ(Positions(*draws[0])[2].y, 1.0f) << "the buffer keeps the rest positions";
  // The device is left as the fixed path expects it.
  bool blendOff = false, shaderUnset = false;
  for (const D3DRecord& r : recorder->Records()) {
    blendOff |= r.kind == RecordKind::RenderState && r.state == D3DRS_INDEXEDVERTEXBLENDENABLE && r.value == FALSE;
    shaderUnset |= r.kind == RecordKind::VertexShader && r.object == nullptr;
  }
  EXPECT_TRUE(blendOff);
  EXPECT_TRUE(shaderUnset);

  // A model with one bone gives a palette of one matrix.
  TestModel one;
  MakeModel(one, 1, 1);
  Draw(one);
  EXPECT_EQ(Values("SetMatrix", "matWorld").size(), 1u);
}

TEST_F(GpuSkinningTest, APaletteMatrixMovesToTheBoneThenPosesIt) {
  // Bone 2 rests at (2, 0, 0) and turns by 90 degrees about z round its rest: its palette matrix
  // is the translation by minus the rest followed by the animated matrix, which for a turn is not
  // the product the other way round.
  TestModel t;
  MakeModel(t, 3, 1);
  const D3DVECTOR rest = GetBoneBindPosition(t.slot, 2);
  ASSERT_FLOAT_EQ(rest.x, 2);
  D3DXMATRIX turn, to, animated, from, expected, reversed;
  D3DXMatrixRotationZ(&turn, D3DX_PI / 2);
  D3DXMatrixTranslation(&to, rest.x, rest.y, rest.z);
  D3DXMatrixMultiply(&animated, &turn, &to);
  GetModelRuntime(t.slot)->boneStates[2].animated = animated;
  D3DXMatrixTranslation(&from, -rest.x, -rest.y, -rest.z);
  D3DXMatrixMultiply(&expected, &from, &animated);
  D3DXMatrixMultiply(&reversed, &animated, &from);
  Draw(t);
  const std::vector<float> palette = Values("SetMatrixArray", "matWorld").at(0);
  ASSERT_EQ(palette.size(), 3u * 16);
  float difference = 0;
  for (int i = 0; i < 16; ++i) {
    EXPECT_NEAR(palette[static_cast<size_t>(2 * 16 + i)], (&expected._11)[i], 1e-5f) << "element " << i;
    difference += std::fabs((&expected._11)[i] - (&reversed._11)[i]);
  }
  EXPECT_GT(difference, 1.0f);
  // The rest point stays where it is; a point one to the right of it turns to one above it.
  D3DXVECTOR3 at(2, 0, 0), right(3, 0, 0), moved;
  D3DXVec3TransformCoord(&moved, &at, &expected);
  EXPECT_NEAR(moved.x, 2, 1e-5f);
  EXPECT_NEAR(moved.y, 0, 1e-5f);
  D3DXVec3TransformCoord(&moved, &right, &expected);
  EXPECT_NEAR(moved.x, 2, 1e-5f);
  EXPECT_NEAR(moved.y, 1, 1e-5f);
}

TEST_F(GpuSkinningTest, TimeCountsMaterialsAndFacesCountEveryPass) {
  work.Write("Bone.fx", BoneEffect(2));
  TestModel t;
  MakeModel(t, 2, 2);
  Draw(t, 0);
  const float first = Values("SetFloat", "fTime").at(0)[0];
  g_renderer.facesDrawn = 0;
  recorder->ClearRecords();
  DrawSubset(Entry(t, 0));
  DrawSubset(Entry(t, 1));
  const std::vector<std::vector<float>> times = Values("SetFloat", "fTime");
  ASSERT_EQ(times.size(), 2u);
  EXPECT_NEAR(times[1][0] - first, 0.02f, 1e-6f);
  EXPECT_EQ(IndexedDraws().size(), 4u);  // two passes a material
  EXPECT_EQ(g_renderer.facesDrawn, 8);   // two triangles, counted in each pass

  // Inside a shader-path pass: one draw, Bone.fx not begun, counted once.
  g_capacity.shaderMode = 1;
  g_renderer.facesDrawn = 0;
  Draw(t, 0);
  EXPECT_EQ(IndexedDraws().size(), 1u);
  EXPECT_TRUE(EffectCalls("Begin").empty());
  EXPECT_EQ(g_renderer.facesDrawn, 2);
}

TEST_F(GpuSkinningTest, StageZeroTextureFollowsTheUvKeyOrTheTextureIndex) {
  TestModel t;
  MakeModel(t, 2, 1);
  ModelRuntime* runtime = GetModelRuntime(t.slot);
  IDirect3DTexture9* textures[3] = {};
  t.model->textureCount = 3;
  SizeModelRuntimeTextures(runtime, 3);
  for (int i = 0; i < 3; ++i) {
    recorder->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &textures[i], nullptr);
    runtime->textures[static_cast<size_t>(i)] = textures[i];
  }
  auto stage0 = [&] {
    const void* bound = reinterpret_cast<const void*>(1);
    for (const D3DRecord& r : recorder->Records()) {
      if (r.kind == RecordKind::Texture && r.stage == 0) bound = r.object;
      if (r.kind == RecordKind::DrawIndexedPrimitive) return bound;
    }
    return bound;
  };
  MaterialUvTrack& track = t.model->motions[0].uvTracks[0];
  struct Case {
    int32_t keys, keyTexture, materialTexture;
    const void* expected;
  } cases[] = {
      {0, 0, 2, textures[2]}, {0, 0, 0, nullptr},  {0, 0, 3, nullptr},  // the material's index
      {1, 1, 2, textures[1]}, {1, 0, 2, nullptr},  {1, 3, 2, nullptr},  // the current key's index
      {1, -1, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys << " " << c.keyTexture << " " << c.materialTexture);
    track.keyCount = c.keys;
    track.currentKey = 0;
    track.keys[0].texture = static_cast<int16_t>(c.keyTexture);
    t.Material(0).textureIndex = c.materialTexture;
    t.Material(0).textureOn = 0;  // not read by this render type
    Draw(t);
    EXPECT_EQ(stage0(), c.expected);
  }
}

TEST_F(GpuSkinningTest, ModelsBoneFxCannotSkinAreDrawnAsType4SkinnedOnTheProcessor) {
  // 40 bones do not fit the palette: type-4 buffers skinned on the processor, and no Bone.fx.
  work.Remove("Bone.fx");
  TestModel big;
  MakeModel(big, 40, 1);
  Draw(big);
  EXPECT_EQ(Boxes(), 0u) << "Bone.fx is not even tried";
  std::vector<const D3DRecord*> draws = IndexedDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->fvf, kMeshVertexFvf);
  EXPECT_EQ(draws[0]->stride, 36u);
  EXPECT_FLOAT_EQ(Positions(*draws[0])[2].y, 3.0f) << "bone 1 lifts the quad by 2";
  EXPECT_EQ(big.model->renderType, 5);

  // A missing Bone.fx: one box, and the model is drawn the same frame from type-4 buffers.
  TestModel t;
  MakeModel(t, 2, 1);
  Draw(t);
  EXPECT_EQ(Boxes(), 1u);
  draws = IndexedDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->stride, 36u);
  EXPECT_FLOAT_EQ(Positions(*draws[0])[2].y, 3.0f);
  EXPECT_TRUE(EffectCalls("Begin").empty());
  EXPECT_EQ(t.model->renderType, 5);
  // Posed again, the buffers follow (the frame's skinning writes them).
  D3DXMATRIX lifted;
  D3DXMatrixTranslation(&lifted, 1, 5, 0);
  GetModelRuntime(t.slot)->boneStates[1].animated = lifted;
  SkinModel(t.model, t.slot);
  Draw(t);
  EXPECT_EQ(Boxes(), 1u);
  EXPECT_FLOAT_EQ(Positions(*IndexedDraws().at(0))[2].y, 6.0f);

  // The next device lifetime with Bone.fx in place: rebuilt for it, and drawn through it.
  work.Write("Bone.fx", BoneEffect());
  RequestEffectReloads();
  Draw(t);
  EXPECT_EQ(Boxes(), 1u);
  draws = IndexedDraws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0]->stride, 44u);
  EXPECT_EQ(EffectCalls("Begin"), (std::vector<std::string>{"Begin BoneTechnique"}));
}

TEST_F(GpuSkinningTest, BoneIndicesPastTheBonesReadBoneZero) {
  TestModel t;
  t.model->boneCount = 2;
  t.SetMaterials(1);
  ModelMaterial& mat = t.Material(0);
  mat.subVertexCount = 3;
  const uint8_t bones[3] = {1, 2, 200};
  for (uint8_t b : bones) {
    mat.subPositions.push_back({0, 0, 0});
    mat.subSkin.push_back({b, 0, 0.0f, 0});
  }
  ModelFace face{};
  face.cornerCount = 3;
  for (int c = 0; c < 3; ++c) face.corners[c].position = c;
  mat.subFaces.push_back(face);
  mat.subFaceCount = 1;
  t.AddPosition(0, 0, 0);
  t.AddFace(0, {{0}, {0}, {0}});
  t.Activate(5);
  Draw(t);
  std::vector<const D3DRecord*> draws = IndexedDraws();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0]->vertices.size(), 3u * 44);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(draws[0]->vertices[static_cast<size_t>(i * 44 + 16)], i == 0 ? 1 : 0) << i;
}

// The whole-model draw of a type-5 model: Bone.fx is set up once for the call, every material is
// drawn from its own buffers, no faces are counted, and the time value is the draw's own.
TEST_F(GpuSkinningTest, WholeModelDrawSetsUpBoneFxOnceAndDrawsEveryMaterial) {
  TestModel t;
  MakeModel(t, 3, 3);
  t.Material(1).fillMode = 0;
  auto drawPart = [&] {
    recorder->ClearRecords();
    g_renderer.facesDrawn = 0;
    DrawObjectPart(-1, t.slot, t.model);
  };
  drawPart();
  std::vector<const D3DRecord*> draws = IndexedDraws();
  ASSERT_EQ(draws.size(), 2u);  // materials 0 and 2; fill mode 0 is left out
  EXPECT_EQ(draws[0]->stride, 44u);
  EXPECT_EQ(Positions(*draws[0])[0].z, 0.0f);
  EXPECT_EQ(Positions(*draws[1])[0].z, 2.0f);
  EXPECT_EQ(g_renderer.facesDrawn, 0);
  EXPECT_EQ(Values("SetMatrixArray", "matWorld").size(), 1u);
  EXPECT_EQ(Values("SetMatrix", "mViewProj").size(), 1u);
  EXPECT_EQ(EffectCalls("SetTechnique"), (std::vector<std::string>{"SetTechnique BoneTechnique"}));
  EXPECT_EQ(EffectCalls("Begin").size(), 2u);  // one effect pass per material drawn
  for (const char* unset : {"vLightDir", "bLight", "uv_offset_u", "uv_offset_v"}) {
    for (const std::string& call : EffectCalls()) EXPECT_EQ(call.find(unset), std::string::npos) << call;
  }
  const float first = Values("SetFloat", "fTime").at(0)[0];
  Draw(t, 0);  // DrawSubset's time value is its own
  drawPart();
  EXPECT_NEAR(Values("SetFloat", "fTime").at(0)[0] - first, 0.01f, 1e-6f);

  // Inside a shader-path pass: one draw per material, Bone.fx not begun.
  g_capacity.shaderMode = 1;
  drawPart();
  EXPECT_EQ(IndexedDraws().size(), 2u);
  EXPECT_TRUE(EffectCalls("Begin").empty());
  g_capacity.shaderMode = 0;
}

TEST_F(GpuSkinningTest, WholeModelDrawOfAModelBoneFxCannotSkinUsesTheTypeFourBuffers) {
  work.Remove("Bone.fx");
  for (int32_t bones : {40, 2}) {  // past the palette; and a missing Bone.fx
    SCOPED_TRACE(bones);
    TestModel t;
    MakeModel(t, bones, 2);
    recorder->ClearRecords();
    DrawObjectPart(-1, t.slot, t.model);
    std::vector<const D3DRecord*> draws = IndexedDraws();
    ASSERT_EQ(draws.size(), 2u);
    for (const D3DRecord* d : draws) {
      EXPECT_EQ(d->stride, 36u);
      EXPECT_EQ(d->fvf, kMeshVertexFvf);
      EXPECT_FLOAT_EQ(Positions(*d)[2].y, 3.0f) << "skinned on the processor: bone 1 lifts the quad by 2";
    }
    EXPECT_EQ(t.model->renderType, 5);
  }
  EXPECT_EQ(Boxes(), 1u);
}

TEST_F(GpuSkinningTest, OnlyTheDrawListBodyHandsItsTextureToTheShaderPathsEffect) {
  work.WriteAll();
  ASSERT_NE(LoadEffectSlot(kEffectHlsl3D, EffectLoadLog{}), nullptr);
  TestModel t;
  t.SetMaterials(1);
  for (int i = 0; i < 3; ++i) t.AddPosition(float(i), float(i % 2), 0);
  t.AddFace(0, {{0}, {1}, {2}});
  SizeTextures(t.model, 2);
  t.model->textureCount = 2;
  t.Material(0).textureOn = 1;
  t.Material(0).textureIndex = 1;
  t.Activate(2);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(recorder->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  GetModelRuntime(t.slot)->textures[1] = texture;  // the runtime owns it from here
  g_capacity.shaderMode = 1;
  Draw(t);
  EXPECT_EQ(EffectCalls("SetTexture"), (std::vector<std::string>{"SetTexture Tex1"}));
  recorder->ClearRecords();
  DrawObjectPart(-1, t.slot, t.model);
  ASSERT_EQ(recorder->Draws().size(), 1u);
  EXPECT_TRUE(EffectCalls("SetTexture").empty());
}

}  // namespace
