// Blob shadows on the recording device: the quad of each object whose model asks for one, at the
// model's shadow height lifted by a thousandth per object index.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "mesh_test_env.h"
#include "render/fixed_passes.h"
#include "render/immediate_draw.h"

namespace {

// Each run clears the recorder, calls DrawBlobShadows once and reads the corners back from the
// recorded draws, so the expectations rest on vertex data and not on pixels. The fixture supplies
// a small blank texture through the recording device before a test and takes it out again before
// the base teardown.
class BlobShadowTest : public MeshEngineTest {
 protected:
  void SetUp() override {
    MeshEngineTest::SetUp();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(recorder->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    SetBlobShadowTexture(texture);  // no file is loaded
    // This drops the reference CreateTexture gave the test; from here the texture lives by
    // whatever reference the engine side holds.
    texture->Release();
  }
  void TearDown() override {
    SetBlobShadowTexture(nullptr);
    MeshEngineTest::TearDown();
  }
};

// Copies the recorded bytes into real vertices, which avoids reading a byte buffer through a
// WorldVertex pointer. The count is the byte size divided by the vertex size, so a triangle gives
// 3.
std::vector<WorldVertex> VerticesOf(const D3DRecord& draw) {
  std::vector<WorldVertex> vertices(draw.vertices.size() / sizeof(WorldVertex));
  std::memcpy(vertices.data(), draw.vertices.data(), vertices.size() * sizeof(WorldVertex));
  return vertices;
}

TEST_F(BlobShadowTest, EachObjectIndexLiftsItsBlobByAThousandth) {
  TestModel low, high, none;
  low.model->shadowType = 1;  // default height -0.01, half-size 5
  high.model->shadowType = 11;
  high.model->shadowHeight = 0.25f;
  high.model->shadowSize = 0.5f;
  // The lift depends on the object index, so the indices must be exactly 0 to 7. Slot -1 leaves 3,
  // 5 and 6 without a model, making gaps that a running count of blobs would not reproduce.
  for (int32_t i = 0; i < 8; ++i) {
    ASSERT_EQ(Chara_Create(), i);
    Chara_Get(i)->modelSlot = -1;
  }
  Chara_Get(0)->modelSlot = low.slot;
  Chara_Get(1)->modelSlot = none.slot;
  Chara_Get(2)->modelSlot = high.slot;
  Chara_Get(4)->modelSlot = low.slot;
  Chara_Get(4)->visible = 0;  // hidden objects keep their blob
  Chara_Get(7)->modelSlot = high.slot;
  recorder->ClearRecords();
  DrawBlobShadows();

  struct Expected {
    int32_t object;
    const Model3* model;
  } expected[] = {{0, low.model}, {2, high.model}, {4, low.model}, {7, high.model}};
  const std::vector<const D3DRecord*> draws = recorder->Draws();
  ASSERT_EQ(draws.size(), 2 * std::size(expected));  // two triangles a quad
  for (size_t q = 0; q < std::size(expected); ++q) {
    const Expected& e = expected[q];
    // Object 7 gives 0.007 + 0.25 = 0.257 with half-size 5 x 0.5 = 2.5. The corners are compared
    // exactly, so the order of these float operations matters.
    const float y = static_cast<float>(e.object) * 0.001f + e.model->shadowHeight;
    const float h = 5.0f * e.model->shadowSize;
    for (size_t t = 0; t < 2; ++t) {
      const std::vector<WorldVertex> v = VerticesOf(*draws[2 * q + t]);
      ASSERT_EQ(v.size(), 3u);
      for (const WorldVertex& corner : v) {
        EXPECT_EQ(corner.y, y) << "object " << e.object;
        EXPECT_EQ(std::abs(corner.x), h) << "object " << e.object;
        EXPECT_EQ(std::abs(corner.z), h) << "object " << e.object;
      }
    }
  }
}

}  // namespace
