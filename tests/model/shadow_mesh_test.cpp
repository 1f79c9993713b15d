// The shadow mesh: a second model file bound to a model's nearest positions.
#include <gtest/gtest.h>

#include <cstring>

#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "model_test_env.h"
#include "platform/win/message_box.h"
#include "qzp_builder.h"

namespace {

// Checks how a second model is bound to a first as its shadow mesh: each shadow vertex keeps its
// own place and the index of the nearest model position, and faces with corners outside the shadow
// vertices are left out. Poke patches the bytes of a ready-made .qzp fixture, copying with memcpy
// because an offset need not be aligned; the bytes are then written out and given to
// Model3_ShadowLoad. One test skips the file and calls AttachShadowMesh on a model made in memory.
// Live slots are counted around loads to show that temporary ones are returned.
template <typename T>
void Poke(std::vector<uint8_t>& bytes, size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

class ShadowMeshTest : public ModelEngineTest {
 protected:
  void SetUp() override {
    // Cleared before the base SetUp runs; a change made after that call would come too late for
    // it.
    startLoader_ = false;
    ModelEngineTest::SetUp();
    slot_ = AllocModelSlot();
    model_ = GetModel(slot_);
    // The target has positions at x = 0 and x = 10 only, so the border between the two is x = 5.
    model_->positionCount = 2;
    model_->positions = {{0, 0, 0}, {10, 0, 0}};
  }
  // The fixture file (a triangle and a quad over four positions) with its positions moved onto
  // the x axis at the given places.
  std::string ShadowFile(const std::string& name, const float (&x)[4], int32_t firstCorner = 0) {
    QzpOffsets at;
    std::vector<uint8_t> bytes = BuildQzpFixture(2020000, &at);
    // The first position starts 16 bytes past the offset of the position count: four 32-bit
    // values, the count itself being the first.
    const size_t positions = at.positionCount + 4 * sizeof(int32_t);
    for (int i = 0; i < 4; ++i) {
      // A position is three floats, 12 bytes, so vertex 2 has its x at 24, y at 28 and z at 32
      // from the start.
      Poke(bytes, positions + 12 * i, x[i]);
      Poke(bytes, positions + 12 * i + 4, 0.0f);
      Poke(bytes, positions + 12 * i + 8, 0.0f);
    }
    Poke(bytes, at.firstCorner, firstCorner);
    return WriteFile(name, bytes);
  }
  int32_t LiveSlots() {
    // Sweeps first, so that slots already released are not counted as live.
    SweepModels();
    int32_t live = 0;
    for (int32_t i = 0; i < GetModelCount(); ++i) live += GetModel(i) != nullptr;
    return live;
  }
  int32_t slot_ = -1;
  Model3* model_ = nullptr;
};

TEST_F(ShadowMeshTest, VerticesBindToTheNearestModelPositionTiesToTheLower) {
  ASSERT_TRUE(Model3_ShadowLoad(model_, ShadowFile("shadow.qzp", {1, 4, 6, 9}).c_str()));
  const ShadowMesh& mesh = model_->shadowMesh;
  EXPECT_EQ(mesh.present, 1);
  ASSERT_EQ(mesh.vertexCount, 4);
  // x = 4 is 4 away from position 0 and 6 from position 1, so it binds to 0; x = 6 is the reverse
  // and binds to 1.
  const int expected[4] = {0, 0, 1, 1};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mesh.vertices[i].nearestPosition, expected[i]) << i;
    EXPECT_EQ(mesh.vertices[i].position.x, std::vector<float>({1, 4, 6, 9})[i]);
  }
  ASSERT_EQ(mesh.faceCount, 2);
  EXPECT_EQ(mesh.faces[0].cornerCount, 3);
  EXPECT_EQ(mesh.faces[1].cornerCount, 4);
  EXPECT_EQ(mesh.faces[1].corners[3].position, 3);
  ASSERT_EQ(mesh.transformed.size(), 4u);
  // The transformed array gets one entry per vertex and starts at zero, not as a copy of the
  // positions: vertex 3 lies at x = 9.
  EXPECT_EQ(mesh.transformed[3].x, 0.0f);

  // All four vertices lie 5 from both positions, and the tie must go to index 0.
  ASSERT_TRUE(Model3_ShadowLoad(model_, ShadowFile("middle.qzp", {5, 5, 5, 5}).c_str()));
  EXPECT_EQ(model_->shadowMesh.vertices[0].nearestPosition, 0);
  EXPECT_EQ(LiveSlots(), 1);  // the temporary slots went back
}

TEST_F(ShadowMeshTest, ASecondLoadReplacesTheFirst) {
  ASSERT_TRUE(Model3_ShadowLoad(model_, ShadowFile("first.qzp", {1, 4, 6, 9}).c_str()));
  const int32_t scratch = AllocModelSlot();
  Model3* small = GetModel(scratch);
  // Both sizes differ from the first shadow, 2 vertices against 4 and 1 face against 2, so entries
  // left over from it would show in the vector sizes.
  small->positionCount = small->normalCount = small->colourCount = small->uvCount = 2;
  small->positions = {{9, 0, 0}, {8, 0, 0}};
  small->normals.resize(2);
  small->colours.resize(2);
  small->uvs.resize(2);
  small->faceCount = 1;
  GrowFaces(small, 1);
  small->faces[0].cornerCount = 3;
  small->faces[0].corners[1].position = small->faces[0].corners[2].position = 1;
  std::vector<uint8_t> bytes;
  SerializeQzpModel(small, &bytes);
  // The bytes already hold the serialized model, so the scratch slot can go; small must not be
  // used after this.
  ReleaseModelSlot(scratch);
  ASSERT_TRUE(Model3_ShadowLoad(model_, WriteFile("second.qzp", bytes).c_str()));
  const ShadowMesh& mesh = model_->shadowMesh;
  EXPECT_EQ(mesh.vertexCount, 2);
  EXPECT_EQ(mesh.vertices.size(), 2u);
  EXPECT_EQ(mesh.faceCount, 1);
  EXPECT_EQ(mesh.faces.size(), 1u);
  EXPECT_EQ(mesh.transformed.size(), 2u);
  // The new vertex 0 at x = 9 is nearest to position 1, while the first file's vertex 0 at x = 1
  // gave 0.
  EXPECT_EQ(mesh.vertices[0].nearestPosition, 1);
}

TEST_F(ShadowMeshTest, AFaceNamingNoShadowVertexIsDropped) {
  // The readers mend or refuse such indices; a source made in memory still carries one.
  const int32_t scratch = AllocModelSlot();
  Model3* source = GetModel(scratch);
  source->positionCount = 1;
  source->positions = {{0, 0, 0}};
  source->faceCount = 3;
  GrowFaces(source, 3);
  for (int f = 0; f < 3; ++f) source->faces[f].cornerCount = 3;  // corners 0, 0, 0
  source->faces[1].corners[2].position = 1;                      // one past the positions
  source->faces[2].corners[0].position = -1;
  // With one position, 0 is the only valid index. This face tries a negative and a very large one,
  // the face before it the first index past the end.
  source->faces[2].corners[1].position = 1 << 30;
  source->faces[0].corners[1].normal = 7;  // other indices are the drawing's to check
  AttachShadowMesh(*source, model_);
  EXPECT_EQ(model_->shadowMesh.present, 1);
  EXPECT_EQ(model_->shadowMesh.vertexCount, 1);
  ASSERT_EQ(model_->shadowMesh.faceCount, 1);
  // The normal index 7 was set on face 0 alone, so it also proves which face was kept.
  EXPECT_EQ(model_->shadowMesh.faces[0].corners[1].normal, 7);
}

TEST_F(ShadowMeshTest, FailuresLeaveTheFlagAndNoSlot) {
  // The file is a good one, so the cases that use it can fail only because of the model.
  const std::string file = ShadowFile("shadow.qzp", {1, 4, 6, 9});
  Model3* empty = GetModel(AllocModelSlot());  // a model without positions
  struct Case {
    const char* name;
    Model3* model;
    std::string path;
    const char* box;
  } cases[] = {
      {"empty path", model_, "", "ファイル名が指定されていません。"},
      {"missing file", model_, windowsFolder_ + "\\missing.qzp", nullptr},
      {"null model", nullptr, file, "Model3 初期化されていません。"},
      {"model without positions", empty, file, nullptr},
  };
  // Taken after the empty model got its slot, so the baseline includes it and a failed load must
  // leave the count unchanged.
  const int32_t live = LiveSlots();
  for (const Case& c : cases) {
    // A new object for each case, so the count of boxes shown covers that case alone.
    ScriptedMessageBoxes boxes;
    EXPECT_FALSE(Model3_ShadowLoad(c.model, c.path.c_str())) << c.name;
    if (c.box) {
      ASSERT_EQ(boxes.Shown().size(), 1u) << c.name;
      EXPECT_EQ(boxes.Shown()[0].text, c.box);
    } else {
      // A null box means the load must fail without showing a message.
      EXPECT_TRUE(boxes.Shown().empty()) << c.name;
    }
    EXPECT_EQ(model_->shadowMesh.present, 0) << c.name;
    EXPECT_EQ(empty->shadowMesh.present, 0) << c.name;
    EXPECT_EQ(LiveSlots(), live) << c.name;
  }
}

}  // namespace
