// Mesh drawing on the recording device: the state sequence and the exact vertex and index bytes
// per render type, the scratch triangles of render type 0 and the batches of a full scratch.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "mesh_test_env.h"
#include "render/immediate_draw.h"
#include "render/mesh_draw.h"

namespace {

// Draws small models through DrawSubset on a recording device and compares what the device was
// told with what each render type should send. Describe and Sequence turn the records into short
// strings, and Around wraps a type's own calls in the states shared by the draws. A test fills a
// model, activates it, clears the records so that the build does not show, draws, and then reads
// the records back. The renderer's pass, its face counter and the vertex capacity are globals, so
// tests that depend on them set or reset them around the draw.
std::string Describe(const D3DRecord& r) {
  char text[96];
  switch (r.kind) {
    case RecordKind::RenderState: std::snprintf(text, sizeof text, "RS %u=%u", r.state, r.value); break;
    case RecordKind::Fvf: std::snprintf(text, sizeof text, "FVF %#x", r.value); break;
    case RecordKind::Texture: std::snprintf(text, sizeof text, "TEX %u %s", r.stage, r.object ? "set" : "none"); break;
    case RecordKind::StreamSource: std::snprintf(text, sizeof text, "STREAM stride %u", r.stride); break;
    case RecordKind::Indices: std::snprintf(text, sizeof text, "INDICES"); break;
    case RecordKind::DrawPrimitive:
      std::snprintf(text, sizeof text, "DP start %u n %u", r.startVertex, r.primitiveCount);
      break;
    case RecordKind::DrawIndexedPrimitive:
      std::snprintf(text, sizeof text, "DIP verts %u n %u", r.numVertices, r.primitiveCount);
      break;
    case RecordKind::DrawPrimitiveUP:
      std::snprintf(text, sizeof text, "DPUP n %u stride %u", r.primitiveCount, r.stride);
      break;
    case RecordKind::DrawIndexedPrimitiveUP:
      std::snprintf(text, sizeof text, "DIPUP verts %u n %u fmt %d stride %u", r.numVertices, r.primitiveCount,
                    int(r.indexFormat), r.stride);
      break;
    // A kind without its own text still gives a line, so an unexpected call breaks the comparison
    // instead of vanishing from it.
    default: std::snprintf(text, sizeof text, "kind %d", int(r.kind)); break;
  }
  return text;
}
// Must be spelled exactly as Describe spells a render state, since the two are compared as
// strings.
std::string RS(D3DRENDERSTATETYPE s, DWORD v) { return "RS " + std::to_string(s) + "=" + std::to_string(v); }

// Keeps the order of the calls, so a state set too late fails just like a missing one.
std::vector<std::string> Sequence(IRecordingDevice9* device) {
  std::vector<std::string> out;
  for (const D3DRecord& r : device->Records()) out.push_back(Describe(r));
  return out;
}

// The states every fixed-function draw of a lit, opaque, untextured material sets around its draw.
std::vector<std::string> Around(std::vector<std::string> middle, bool meshFvf) {
  std::vector<std::string> s = {RS(D3DRS_FILLMODE, D3DFILL_SOLID), RS(D3DRS_BLENDOP, D3DBLENDOP_ADD),
                                RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
                                RS(D3DRS_ZWRITEENABLE, TRUE), RS(D3DRS_LIGHTING, TRUE)};
  // Types 0, 4 and 9 set their vertex format later, as part of their middle calls. For the others
  // it comes here, before the alpha test state.
  if (meshFvf) s.push_back("FVF 0x152");
  s.push_back(RS(D3DRS_ALPHATESTENABLE, FALSE));
  s.push_back("TEX 0 none");
  s.push_back(RS(D3DRS_SPECULARENABLE, FALSE));
  s.insert(s.end(), middle.begin(), middle.end());
  // These closing writes are expected even where the value has not changed since the opening ones.
  for (const std::string& e : {RS(D3DRS_FILLMODE, D3DFILL_SOLID), RS(D3DRS_BLENDOP, D3DBLENDOP_ADD),
                               RS(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), RS(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA),
                               std::string("TEX 0 none")})
    s.push_back(e);
  return s;
}

class MeshDrawTest : public MeshEngineTest {
 protected:
  // One quad (material 0, colour 255/128/64/255) with distinct positions, normals and UVs.
  void MakeQuad(TestModel& t) {
    t.SetMaterials(1);
    const float xy[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
      // UVs differ per corner, so a mixed-up corner shows in the bytes: corner 1 has (0.25, 0.75).
      t.AddPosition(xy[i][0], xy[i][1], 2, 0.25f * i, 1 - 0.25f * i);
      t.model->normals[i] = {0, 0, -1};
    }
    t.AddFace(0, {{0}, {1}, {2}, {3}});
    t.Material(0).colour[1] = 128;
    t.Material(0).colour[2] = 64;
  }
  DrawEntry Entry(const TestModel& t, int32_t object = 0, int32_t material = 0) {
    return DrawEntry{object, t.slot, material, 0, 0, 0, 0};
  }
  static MeshVertex QuadVertex(int i) {
    // The same corners as in MakeQuad, so a change to one has to be made in both.
    const float xy[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    // Alpha 255, red 255, green 128 and blue 64 pack to 0xFFFF8040.
    return {xy[i][0], xy[i][1], 2, 0, 0, -1, 0xFFFF8040u, 0.25f * i, 1 - 0.25f * i};
  }
  template <typename T>
  static std::vector<uint8_t> Bytes(const std::vector<T>& values) {
    // Compares raw memory, which works because the values passed here have no padding: a
    // MeshVertex is nine 4-byte fields, 36 bytes.
    const auto* p = reinterpret_cast<const uint8_t*>(values.data());
    return std::vector<uint8_t>(p, p + values.size() * sizeof(T));
  }
};

TEST_F(MeshDrawTest, EachRenderTypeSendsItsStatesAndBytes) {
  const int fan[6] = {0, 1, 2, 0, 2, 3};
  std::vector<MeshVertex> unindexed;
  for (int i : fan) unindexed.push_back(QuadVertex(i));
  // The quad's corners share no position, so welding keeps four vertices in corner order.
  std::vector<MeshVertex> welded;
  for (int i = 0; i < 4; ++i) welded.push_back(QuadVertex(i));
  const std::vector<uint16_t> indices16 = {0, 1, 2, 0, 2, 3};
  // Type 9 sends format 102, D3DFMT_INDEX32, so the same six indices take 24 bytes instead of 12.
  const std::vector<uint32_t> indices32 = {0, 1, 2, 0, 2, 3};

  struct Case {
    int type;
    std::vector<std::string> middle;
    bool meshFvf;
  } cases[] = {
      {0, {RS(D3DRS_FILLMODE, D3DFILL_SOLID), RS(D3DRS_SHADEMODE, D3DSHADE_GOURAUD), "FVF 0x1d2", "DPUP n 2 stride 40"}, false},
      {1, {"DPUP n 2 stride 44"}, true},
      {2, {"STREAM stride 36", "DP start 0 n 2"}, true},
      {3, {"INDICES", "STREAM stride 36", "DIP verts 4 n 2"}, true},
      {4, {"FVF 0x152", "INDICES", "STREAM stride 36", "DIP verts 4 n 2"}, false},
      {9, {"FVF 0x152", "DIPUP verts 6 n 2 fmt 102 stride 36"}, false},
  };
  for (const Case& c : cases) {
    TestModel t;
    MakeQuad(t);
    if (c.type == 4) {  // the material's own sub-mesh, as a reader leaves it
      ModelMaterial& m = t.Material(0);
      // The sub-mesh arrays do not keep their own counts, so both counts are set by hand. The sub
      // colours stay empty, and the expected vertices still carry the material's colour.
      m.subVertexCount = 4;
      for (int i = 0; i < 4; ++i) {
        const MeshVertex v = QuadVertex(i);
        m.subPositions.push_back({v.x, v.y, v.z});
        m.subNormals.push_back({0, 0, -1});
        m.subUvs.push_back({v.u, v.v});
      }
      m.subFaces.assign(2, ModelFace{});
      for (int f = 0; f < 2; ++f) {
        m.subFaces[f].cornerCount = 3;
        // Triangle f takes fan entries 3f to 3f + 2, so triangle 1 gets corners 0, 2, 3.
        for (int i = 0; i < 3; ++i) m.subFaces[f].corners[i].position = fan[f * 3 + i];
      }
      m.subFaceCount = 2;
    }
    t.Activate(c.type);
    ASSERT_EQ(t.model->renderType, c.type);
    recorder->ClearRecords();
    g_renderer.facesDrawn = 0;
    DrawSubset(Entry(t));
    EXPECT_EQ(Sequence(recorder), Around(c.middle, c.meshFvf)) << "render type " << c.type;
    auto draws = recorder->Draws();
    ASSERT_EQ(draws.size(), 1u) << c.type;
    const D3DRecord& d = *draws[0];
    switch (c.type) {
      case 0: {
        ASSERT_EQ(d.vertices.size(), 6u * 40u);
        const auto* v = reinterpret_cast<const ScratchVertex*>(d.vertices.data());
        for (int i = 0; i < 6; ++i) {
          const MeshVertex e = QuadVertex(fan[i]);
          EXPECT_EQ(v[i].x, e.x);
          EXPECT_EQ(v[i].y, e.y);
          EXPECT_EQ(v[i].nz, -1);
          EXPECT_EQ(v[i].diffuse, 0xFFFF8040u);
          EXPECT_EQ(v[i].specular, 0xFF404040u);  // the default specular colour 64, 64, 64
          EXPECT_EQ(v[i].u, e.u);
        }
        break;
      }
      case 1: {
        // Type 1 sends its table vertices as they are: the 36-byte mesh vertex followed by the
        // face and corner numbers, 44 bytes in all.
        ASSERT_EQ(d.vertices.size(), 6u * 44u);
        const auto* v = reinterpret_cast<const Type1Vertex*>(d.vertices.data());
        for (int i = 0; i < 6; ++i) {
          // Only the first 36 bytes are compared, as the face and corner numbers lie behind them.
          EXPECT_EQ(std::memcmp(&v[i].vertex, &unindexed[i], 36), 0) << i;
          EXPECT_EQ(v[i].corner, fan[i]);
        }
        break;
      }
      case 2: EXPECT_EQ(d.vertices, Bytes(unindexed)); break;
      case 3:
      case 4:
        EXPECT_EQ(d.vertices, Bytes(welded)) << c.type;
        EXPECT_EQ(d.indices, Bytes(indices16)) << c.type;
        break;
      case 9:
        // The call passes six vertices, the unwelded capacity of two triangles, but welding fills
        // only the first four, so only those are compared.
        EXPECT_EQ(std::vector<uint8_t>(d.vertices.begin(), d.vertices.begin() + 4 * 36), Bytes(welded));
        EXPECT_EQ(d.indices, Bytes(indices32));
        break;
    }
    EXPECT_EQ(g_renderer.facesDrawn, c.type == 4 ? 0 : 2) << c.type;  // type 4 is not counted
    t.model->visible = 0;
  }
}

TEST_F(MeshDrawTest, MirrorAndDoubleSidedCopiesOfAType0Quad) {
  struct Case {
    int32_t mirror, doubleSided;
    // Front, mirror and back take 6 vertices each. Back faces are not mirrored, so both flags
    // together give 18 and not 24.
    int vertices;
  } cases[] = {{0, 0, 6}, {1, 0, 12}, {1, 1, 18}, {0, 1, 12}};
  for (const Case& c : cases) {
    TestModel t;
    MakeQuad(t);
    t.Material(0).mirror = c.mirror;
    t.Material(0).doubleSided = c.doubleSided;
    t.Activate(0);
    recorder->ClearRecords();
    g_renderer.facesDrawn = 0;
    DrawSubset(Entry(t));
    auto draws = recorder->Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->vertices.size(), size_t(c.vertices) * 40) << c.mirror << c.doubleSided;
    EXPECT_EQ(g_renderer.facesDrawn, c.vertices / 3);
    const auto* v = reinterpret_cast<const ScratchVertex*>(draws[0]->vertices.data());
    // Where the back faces start: straight after the 6 front vertices, or at 12 when the mirror
    // copy lies between.
    int at = 6;
    if (c.mirror) {
      // The mirror of front triangle (0, 1, 2) is (2, 1, 0) with x negated.
      EXPECT_EQ(v[6].x, -QuadVertex(2).x);
      EXPECT_EQ(v[7].y, QuadVertex(1).y);
      EXPECT_EQ(v[8].y, QuadVertex(0).y);
      at = 12;
    }
    if (c.doubleSided) {
      // The reversed polygon's fan: corners (3, 2, 1) and (3, 1, 0), normals negated, no specular.
      const int back[6] = {3, 2, 1, 3, 1, 0};
      for (int i = 0; i < 6; ++i) {
        // The back face keeps its x, unlike the mirror copy. Only the corner order and the normal
        // change.
        EXPECT_EQ(v[at + i].x, QuadVertex(back[i]).x);
        EXPECT_EQ(v[at + i].y, QuadVertex(back[i]).y);
        EXPECT_EQ(v[at + i].nz, 1);
        EXPECT_EQ(v[at + i].specular, 0u);
      }
    }
    t.model->visible = 0;
  }
}

TEST_F(MeshDrawTest, MirrorCopyReversesTheTriangle) {
  TestModel t;
  t.SetMaterials(1);
  // Gives (1, 1), (2, 4) and (3, 9), so each vertex can be told by x or y, and no x is 0, where a
  // change of sign would not show.
  for (int i = 1; i <= 3; ++i) t.AddPosition(float(i), float(i * i), 0);
  t.AddFace(0, {{0}, {1}, {2}});
  t.Material(0).mirror = 1;
  t.Activate(0);
  recorder->ClearRecords();
  DrawSubset(Entry(t));
  // The vector from Draws is gone after this line, but the record it points to is held by the
  // recorder, so v stays usable.
  const auto* v = reinterpret_cast<const ScratchVertex*>(recorder->Draws()[0]->vertices.data());
  // Negating x alone would flip the winding and turn the triangle away from the viewer. Taking the
  // corners as 3, 2, 1 turns it back.
  EXPECT_EQ(v[3].x, -3);
  EXPECT_EQ(v[4].x, -2);
  EXPECT_EQ(v[5].x, -1);
  EXPECT_EQ(v[3].y, 9);
}

TEST_F(MeshDrawTest, ObjectTenTwentyIsPushedOutAlongItsNormals) {
  TestModel t;
  MakeQuad(t);
  t.Activate(0);
  // Object 1020 has to exist before it can be drawn, so objects are created up to that index, 1021
  // of them.
  for (int i = 0; i <= 1020; ++i) PlaceModel(t.slot, {0, 0, 0});
  recorder->ClearRecords();
  DrawSubset(Entry(t, 1020));
  const auto* v = reinterpret_cast<const ScratchVertex*>(recorder->Draws()[0]->vertices.data());
  // The normal is (0, 0, -1), so a push of 0.1 moves z from 2 to 1.9.
  EXPECT_FLOAT_EQ(v[0].z, 2 - 0.1f);
  // This object's vertices take a fixed colour in place of the material's 0xFFFF8040.
  EXPECT_EQ(v[0].diffuse, 0x00FF00FFu);
}

TEST_F(MeshDrawTest, RenderPassFilter) {
  struct Case {
    int32_t pass, fillMode;
    uint8_t bloom, shadowMap;
    int32_t lightFlag;
    // Each undrawn shadow map row changes one input of the drawn one: the light flag, the fill
    // mode or the shadow map flag. Pass 7 matches no known pass and draws nothing.
    bool drawn;
  } cases[] = {
      {kPassScene, 4, 0, 1, 1, true},      {kPassScene, 0, 1, 1, 1, false},    {kPassBloom, 0, 1, 1, 1, true},
      {kPassBloom, 4, 0, 1, 1, false},     {kPassShadowMap, 4, 0, 1, 1, true}, {kPassShadowMap, 4, 0, 1, 0, false},
      {kPassShadowMap, 0, 0, 1, 1, false}, {kPassShadowMap, 4, 0, 0, 1, false}, {7, 4, 1, 1, 1, false},
  };
  for (const Case& c : cases) {
    TestModel t;
    MakeQuad(t);
    t.Material(0).fillMode = c.fillMode;
    t.Material(0).bloom = c.bloom;
    t.Material(0).shadowMap = c.shadowMap;
    t.model->lightFlag = c.lightFlag;
    t.Activate(2);
    g_renderer.pass = c.pass;
    recorder->ClearRecords();
    DrawSubset(Entry(t));
    // Counts draw calls only, so a state call made for a skipped material would not fail here.
    EXPECT_EQ(recorder->Draws().size(), c.drawn ? 1u : 0u) << c.pass << " " << c.fillMode;
    t.model->visible = 0;
  }
  g_renderer.pass = kPassScene;
}

TEST_F(MeshDrawTest, TexturesOutsideTheModelListDrawUntextured) {
  TestModel t;
  MakeQuad(t);
  // Two texture places, of which only place 1 gets a texture. Index 0 is in range but empty, and
  // index 2 is just past the end.
  SizeTextures(t.model, 2);
  t.model->textureCount = 2;
  t.Activate(2);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(recorder->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  GetModelRuntime(t.slot)->textures[1] = texture;  // the runtime owns it from here
  ModelMaterial& m = t.Material(0);
  ModelMotion& motion = t.model->motions[0];
  struct Case {
    uint8_t textureOn;
    int32_t textureIndex;
    int32_t uvKeys;
    int16_t keyTexture;
    bool textured;
  } cases[] = {
      {1, 1, 0, 0, true}, {0, 1, 0, 0, false}, {1, 2, 0, 0, false}, {1, 0, 0, 0, false},
      {1, 0, 1, 1, true}, {1, 1, 1, 2, false}, {1, 1, 1, -1, false},  // the UV key's texture wins
  };
  for (const Case& c : cases) {
    m.textureOn = c.textureOn;
    m.textureIndex = c.textureIndex;
    // With a key count of 0 the key's texture is ignored and the material's own index is used,
    // which the first four cases rely on.
    motion.uvTracks[0].keyCount = c.uvKeys;
    motion.uvTracks[0].currentKey = 0;
    motion.uvTracks[0].keys[0].texture = c.keyTexture;
    recorder->ClearRecords();
    DrawSubset(Entry(t));
    const D3DRecord* set = nullptr;
    for (const D3DRecord& r : recorder->Records())
      if (r.kind == RecordKind::Texture && r.stage == 0 && !set) set = &r;
    const D3DRecord* firstTexture = nullptr;
    int seen = 0;
    // The draw sets stage 0 to none again at its end, so only the first stage 0 record tells
    // whether the material was textured.
    for (const D3DRecord& r : recorder->Records())
      if (r.kind == RecordKind::Texture && r.stage == 0 && ++seen == 1) firstTexture = &r;
    ASSERT_NE(firstTexture, nullptr);
    EXPECT_EQ(firstTexture->object != nullptr, c.textured) << c.textureIndex << " key " << c.keyTexture;
  }
}

TEST_F(MeshDrawTest, PointsAndLinesTail) {
  TestModel t;
  t.SetMaterials(1);
  t.AddPosition(1, 2, 3);
  t.AddPosition(4, 5, 6);
  t.AddFace(0, {{0}});
  t.AddFace(0, {{0}, {1}});
  t.Material(0).mirror = 1;
  t.Activate(2);
  recorder->ClearRecords();
  g_renderer.facesDrawn = 0;
  DrawSubset(Entry(t));
  auto draws = recorder->Draws();
  ASSERT_EQ(draws.size(), 4u);  // point, mirrored point, line, mirrored line; no buffer draw
  EXPECT_EQ(draws[0]->primitive, D3DPT_POINTLIST);
  EXPECT_EQ(draws[2]->primitive, D3DPT_LINELIST);
  // The second draw is the mirrored point: (1, 2, 3) with x negated.
  const auto* p = reinterpret_cast<const WorldVertex*>(draws[1]->vertices.data());
  EXPECT_EQ(p[0].x, -1);
  EXPECT_EQ(p[0].diffuse, 0xFFFFFFFFu);
  // A point or a line counts as one face, and so does its mirrored copy: 2 + 2.
  EXPECT_EQ(g_renderer.facesDrawn, 4);
}

TEST_F(MeshDrawTest, MoreTrianglesThanTheScratchHoldsDrawInBatches) {
  const int32_t savedCapacity = g_vertexCapacity;
  g_vertexCapacity = 10;  // 60 scratch vertices, 20 triangles (the scratch itself is larger)
  TestModel t;
  t.SetMaterials(1);
  const int quads = 7;  // 14 front + 14 mirror + 14 back triangles = 126 vertices
  for (int q = 0; q < quads; ++q) {
    int p[4];
    for (int i = 0; i < 4; ++i) p[i] = t.AddPosition(float(q), float(i), 0);
    t.AddFace(0, {{p[0]}, {p[1]}, {p[2]}, {p[3]}});
  }
  t.Material(0).mirror = 1;
  t.Material(0).doubleSided = 1;
  t.Activate(0);
  recorder->ClearRecords();
  g_renderer.facesDrawn = 0;
  DrawSubset(Entry(t));
  // Restored before the first ASSERT, because a failing ASSERT leaves the test at once and later
  // tests would run with the small capacity.
  g_vertexCapacity = savedCapacity;
  auto draws = recorder->Draws();
  ASSERT_EQ(draws.size(), 3u);
  // 42 triangles at 20 per batch split into 20, 20 and 2.
  EXPECT_EQ(draws[0]->primitiveCount, 20u);
  EXPECT_EQ(draws[1]->primitiveCount, 20u);
  EXPECT_EQ(draws[2]->primitiveCount, 2u);
  EXPECT_EQ(g_renderer.facesDrawn, 42);
  // The batches are one continuous list: per quad 6 front, 6 mirror, 6 back vertices.
  std::vector<ScratchVertex> all;
  for (const D3DRecord* d : draws) {
    const auto* v = reinterpret_cast<const ScratchVertex*>(d->vertices.data());
    all.insert(all.end(), v, v + d->vertices.size() / 40);
  }
  // Seven quads of 18 vertices. The batches break at vertices 60 and 120, inside quads 3 and 6, so
  // the checks below also show that nothing is lost or repeated at a break.
  ASSERT_EQ(all.size(), 126u);
  for (int q = 0; q < quads; ++q) {
    // Quad 3, for example, has its front at 54, its mirror at 60 and its back at 66.
    EXPECT_EQ(all[q * 18].x, float(q));
    EXPECT_EQ(all[q * 18 + 6].x, -float(q));
    EXPECT_EQ(all[q * 18 + 12].x, float(q));
    EXPECT_EQ(all[q * 18 + 12].y, 3);  // back faces start at the last corner
  }
  // The state calls came once, before the first batch.
  EXPECT_EQ(recorder->Count(RecordKind::Fvf), 1u);
}

TEST_F(MeshDrawTest, HiddenOrEmptyModelsDrawNothingAndTouchNoState) {
  TestModel t;
  MakeQuad(t);
  t.Activate(0);
  // Hidden only after Activate, so the model is loaded and ready and its visibility alone stops
  // the draw.
  t.model->visible = 0;
  recorder->ClearRecords();
  DrawSubset(Entry(t));
  EXPECT_TRUE(recorder->Records().empty());
  // This test fills a single slot, so slot 77 stands for an entry whose slot has no model to draw.
  DrawSubset(DrawEntry{0, 77, 0, 0, 0, 0, 0});
  EXPECT_TRUE(recorder->Records().empty());
}

TEST_F(MeshDrawTest, DisplayModeSetsTheFillStateForBufferTypes) {
  TestModel t;
  MakeQuad(t);
  t.model->displayMode = kDisplayWireframe;
  t.Activate(3);
  recorder->ClearRecords();
  DrawSubset(Entry(t));
  ASSERT_FALSE(recorder->Records().empty());
  // The fill state has to be the very first call, ahead of the blend and depth states.
  EXPECT_EQ(Describe(recorder->Records()[0]), RS(D3DRS_FILLMODE, D3DFILL_WIREFRAME));
  DWORD fill = 0;
  recorder->GetRenderState(D3DRS_FILLMODE, &fill);
  EXPECT_EQ(fill, DWORD(D3DFILL_SOLID));  // reset at the end
}


TEST_F(MeshDrawTest, EffectPlacedObjectsRunTheirOwnFrameAndTurnTheModelToTypeZero) {
  TestModel t;
  MakeQuad(t);
  t.model->motions[0].length = 3;
  t.Activate(3);
  const int32_t object = PlaceModel(t.slot, {0, 0, 0});
  Chara_Get(object)->ownFrameFlag = 1;
  std::vector<int32_t> frames;
  for (int i = 0; i < 4; ++i) {
    // Each draw of this object moves the model's frame on. The first shows frame 0, and with a
    // length of 3 the fourth wraps from 2 back to 0.
    DrawSubset(Entry(t, object));
    frames.push_back(t.model->currentFrame);
  }
  EXPECT_EQ(frames, (std::vector<int32_t>{0, 1, 2, 0}));
  // The model was built as type 3. Its frame changes from draw to draw, and the draw itself moved
  // it to type 0, which makes its triangles afresh in the scratch.
  EXPECT_EQ(t.model->renderType, 0);
  EXPECT_EQ(t.model->rebuildRequest, 0);  // no rebuild asked for
  recorder->ClearRecords();
  DrawSubset(Entry(t, object));
  ASSERT_EQ(recorder->Draws().size(), 1u);
  EXPECT_EQ(recorder->Draws()[0]->kind, RecordKind::DrawPrimitiveUP);
  EXPECT_EQ(recorder->Draws()[0]->stride, 40u);
}

TEST_F(MeshDrawTest, DisplacedTypeDrawsItsLinkedCopyWithinTheCopysMaterials) {
  TestModel source, copy;
  MakeQuad(source);
  // The source gets a second material that the copy lacks, so that material 1 is valid for one and
  // out of range for the other.
  source.SetMaterials(2);
  source.Activate(0);
  copy.SetMaterials(1);
  for (int i = 0; i < 3; ++i) copy.AddPosition(float(i), 5, 5);
  copy.AddFace(0, {{0}, {1}, {2}});
  copy.Activate(0);
  // Written straight into the field because no build follows. The link to the copy is made by hand
  // on the next line.
  source.model->renderType = 8;
  g_renderer.meshTables[1][source.slot] = new Type8Entry{copy.slot};  // as the displaced builder links it
  ASSERT_NE(GetType8Entry(source.slot), nullptr);
  recorder->ClearRecords();
  DrawSubset(Entry(source, 0, 0));
  auto draws = recorder->Draws();
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0]->vertices.size(), 3u * 40u);  // the copy's triangle, not the source's quad
  // Vertex 2 of the copy has x = 2, while corner 2 of the source's quad has x = 1.
  EXPECT_EQ(reinterpret_cast<const ScratchVertex*>(draws[0]->vertices.data())[2].x, 2);
  recorder->ClearRecords();
  DrawSubset(Entry(source, 0, 1));  // the copy has no material 1
  EXPECT_TRUE(recorder->Draws().empty());
  ReleaseDisplacedModel(source.slot);
  EXPECT_EQ(GetType8Entry(source.slot), nullptr);
  EXPECT_EQ(copy.model->release.Load(), 1);  // the copy's slot goes with the next sweep
}

}  // namespace
