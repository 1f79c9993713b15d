// Compound-object parts on the recording device: which parts the scene draws, at which world
// matrix, and the textures a part's materials take from the part's own table.
#include <gtest/gtest.h>

#include <memory>

#include "core/engine_math.h"
#include "mesh_test_env.h"
#include "model/compound_object.h"
#include "render/fixed_passes.h"
#include "render/mesh_draw.h"

namespace {

class CompoundDrawTest : public MeshEngineTest {
 protected:
  void TearDown() override {
    for (int32_t s = 0; s < kCompoundSlots; ++s) Empty(s);
    g_engineMain.displayLayout = 0;
    g_engineMain.displayLayoutIndex = 0;
    MeshEngineTest::TearDown();
  }
  // Slot s in use with the given parts, every part present and without a model, the object at
  // the origin with scale 1; the records are filled directly.
  CompoundObject* Use(int32_t s, int32_t parts) {
    g_compound.objects[s] = std::make_unique<CompoundObject>();
    g_compound.matrices[s] = std::make_unique<CompoundObjectMatrices>();
    CompoundObject* object = g_compound.objects[s].get();
    object->partCount = parts;
    object->scale = {1, 1, 1};
    for (int32_t k = 0; k < kCompoundMaxParts; ++k) {
      g_compound.partFlags[s][k] = k < parts ? 1 : 0;
      g_compound.partModelSlots[s][k] = -1;
      SetIdentityMatrix(&g_compound.matrices[s]->animated[k]);
    }
    return object;
  }
  void Empty(int32_t s) {
    if (CompoundObjectMatrices* m = g_compound.matrices[s].get())
      for (auto& part : m->partTextures)
        for (IDirect3DTexture9*& texture : part)
          if (texture) texture->Release(), texture = nullptr;
    g_compound.objects[s].reset();
    g_compound.matrices[s].reset();
    for (int32_t k = 0; k < kCompoundMaxParts; ++k) g_compound.partFlags[s][k] = 0, g_compound.partModelSlots[s][k] = -1;
  }
  // A quad at z = tag, so a draw tells which model it came from.
  void Quad(TestModel& t, float tag, bool activate = true) {
    t.SetMaterials(1);
    const float xy[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    int32_t p[4];
    for (int i = 0; i < 4; ++i) p[i] = t.AddPosition(xy[i][0], xy[i][1], tag);
    t.AddFace(0, {{p[0]}, {p[1]}, {p[2]}, {p[3]}});
    if (activate) t.Activate(2);
  }
  // The world matrix set before each draw, and the tag of the draw.
  struct Drawn {
    D3DMATRIX world;
    float tag;
  };
  std::vector<Drawn> DrawnParts() {
    std::vector<Drawn> out;
    D3DMATRIX world{};
    for (const D3DRecord& r : recorder->Records()) {
      if (r.kind == RecordKind::Transform && r.state == D3DTS_WORLD) world = r.matrix;
      if (r.kind == RecordKind::DrawPrimitive) {
        float z = 0;
        std::memcpy(&z, r.vertices.data() + 8, sizeof z);
        out.push_back({world, z});
      }
    }
    return out;
  }
  IDirect3DTexture9* NewTexture() {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(recorder->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    return texture;
  }
};

void ExpectMatrix(const D3DMATRIX& a, const D3DMATRIX& b) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR((&a._11)[i], (&b._11)[i], 1e-5f) << "element " << i;
}

TEST_F(CompoundDrawTest, PartsAreDrawnAtTheirMatrixTimesTheRoot) {
  TestModel body, arm, unloaded, absent, other;
  Quad(body, 0);
  Quad(arm, 1);
  Quad(unloaded, 2, false);  // its load has not finished: not active
  Quad(absent, 3);
  Quad(other, 4);
  CompoundObject* object = Use(5, 5);
  object->position = {10, 0, 0};
  object->rotation = {0, 90, 0};
  object->scale = {2, 2, 2};
  const int32_t slots[5] = {body.slot, arm.slot, unloaded.slot, absent.slot, arm.slot};
  for (int32_t k = 0; k < 5; ++k) g_compound.partModelSlots[5][k] = slots[k];
  g_compound.partFlags[5][3] = 0;  // not present
  D3DMATRIX partMatrix;
  ComposeWorldMatrix(&partMatrix, {0, 5, 0}, {0, 0, 30}, {1, 1, 1});
  g_compound.matrices[5]->animated[1] = partMatrix;
  g_compound.matrices[5]->animated[0] = partMatrix;  // part 0 is never drawn, whatever its matrix
  // A slot whose object is not in use draws nothing.
  Use(6, 2);
  g_compound.partModelSlots[6][1] = other.slot;
  g_compound.partFlags[6][0] = 0;

  recorder->ClearRecords();
  DrawCompoundObjects();
  const std::vector<Drawn> drawn = DrawnParts();
  ASSERT_EQ(drawn.size(), 2u);  // parts 1 and 4 (both the arm's model)
  D3DMATRIX root, expected;
  ComposeWorldMatrix(&root, object->position, object->rotation, object->scale);
  MultiplyMatrix(&expected, partMatrix, root);
  EXPECT_EQ(drawn[0].tag, 1);
  ExpectMatrix(drawn[0].world, expected);
  EXPECT_EQ(drawn[1].tag, 1);
  ExpectMatrix(drawn[1].world, root);  // part 4's matrix is the identity

  // With the display-layout flag the part's matrix stands alone.
  g_engineMain.displayLayout = 1;
  recorder->ClearRecords();
  DrawCompoundObjects();
  ASSERT_EQ(DrawnParts().size(), 2u);
  ExpectMatrix(DrawnParts()[0].world, partMatrix);

  // Display layouts 15 to 19 hide every compound object; 14 and 20 do not.
  for (int32_t index : {14, 15, 17, 19, 20}) {
    g_engineMain.displayLayoutIndex = index;
    recorder->ClearRecords();
    DrawCompoundObjects();
    EXPECT_EQ(DrawnParts().size(), index >= 15 && index <= 19 ? 0u : 2u) << "layout " << index;
  }
}

TEST_F(CompoundDrawTest, APartsTexturesComeFromItsOwnTable) {
  TestModel t;
  Quad(t, 0, false);
  SizeTextures(t.model, 3);
  t.model->textureCount = 3;
  t.Material(0).textureOn = 1;
  t.Material(0).textureIndex = 2;
  t.Activate(2);
  IDirect3DTexture9* runtimeTexture = NewTexture();
  GetModelRuntime(t.slot)->textures[2] = runtimeTexture;  // the runtime owns it from here
  Use(2, 3);
  g_compound.partModelSlots[2][1] = t.slot;
  g_compound.partModelSlots[2][2] = t.slot;
  IDirect3DTexture9* partTexture = NewTexture();
  g_compound.matrices[2]->partTextures[1][2] = partTexture;  // released by the fixture
  auto stage0 = [&](int32_t compound, int32_t part) {
    recorder->ClearRecords();
    DrawObjectPart(compound, part, t.model);
    const void* bound = reinterpret_cast<const void*>(1);
    for (const D3DRecord& r : recorder->Records()) {
      if (r.kind == RecordKind::Texture && r.stage == 0) bound = r.object;
      if (r.kind == RecordKind::DrawPrimitive) return bound;
    }
    return reinterpret_cast<const void*>(2);  // nothing drawn
  };
  EXPECT_EQ(stage0(2, 1), partTexture);
  EXPECT_EQ(stage0(2, 2), nullptr) << "part 2 has no texture 2 of its own";
  EXPECT_EQ(stage0(-1, t.slot), runtimeTexture) << "the slot's runtime textures with compound index -1";
  // The UV key's texture number reads the same table.
  MaterialUvTrack& track = t.model->motions[0].uvTracks[0];
  track.keyCount = 1;
  track.currentKey = 0;
  track.keys[0].texture = 2;
  t.Material(0).textureIndex = 0;
  EXPECT_EQ(stage0(2, 1), partTexture);
  // Parts outside the table and slots without a compound object draw nothing.
  EXPECT_EQ(stage0(2, 32), reinterpret_cast<const void*>(2));
  EXPECT_EQ(stage0(2, -1), reinterpret_cast<const void*>(2));
  EXPECT_EQ(stage0(9, 1), reinterpret_cast<const void*>(2));
  EXPECT_EQ(stage0(16, 1), reinterpret_cast<const void*>(2));
}

}  // namespace
