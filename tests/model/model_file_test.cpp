#include <gtest/gtest.h>

#include "model/bone_pose.h"
#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/qzp_format.h"
#include "model_test_env.h"
#include "platform/win/message_box.h"
#include "qzp_builder.h"

namespace {

class ModelFileTest : public ModelEngineTest {
 protected:
  // A 2020000 file written by the engine's writer from a model edited in a scratch slot.
  template <typename Edit>
  std::string WriteEdited(const std::string& name, Edit edit) {
    int32_t scratch = AllocModelSlot();
    Model3* m = GetModel(scratch);
    edit(m);
    std::vector<uint8_t> bytes;
    SerializeQzpModel(m, &bytes);
    ReleaseModelSlot(scratch);
    return WriteFile(name, bytes);
  }
};

TEST_F(ModelFileTest, ReaderIsChosenByExtensionWithoutRegardToCase) {
  const std::vector<uint8_t> fixture = BuildQzpFixture(2020000);
  for (const char* name : {"a.QZP", "b.qzp", "c.QzP"}) {
    int32_t slot = LoadModelFile(-1, WriteFile(name, fixture).c_str());
    ASSERT_GE(slot, 0) << name;
    EXPECT_EQ(GetModel(slot)->positionCount, 4) << name;
    EXPECT_TRUE(IsModelLoaded(slot));
  }
  // No reader for these: the empty new model, loaded, and the slot returned.
  for (const char* name : {"d.obj", "noextension"}) {
    int32_t slot = LoadModelFile(-1, WriteFile(name, fixture).c_str());
    ASSERT_GE(slot, 0) << name;
    EXPECT_EQ(GetModel(slot)->positionCount, 0);
    EXPECT_TRUE(IsModelLoaded(slot));
  }
  // QZP bytes are no X, LWOB, rok or DXF file; the tolerant .mqo reader finds nothing in them.
  for (const char* name : {"e.x", "f.lwo", "i.rok", "j.DXF"}) {
    EXPECT_EQ(LoadModelFile(-1, WriteFile(name, fixture).c_str()), -1) << name;
  }
  const int32_t mqo = LoadModelFile(-1, WriteFile("g.MQO", fixture).c_str());
  ASSERT_GE(mqo, 0);
  EXPECT_EQ(GetModel(mqo)->faceCount, 0);
}

TEST_F(ModelFileTest, EmptyPathAndMissingFile) {
  ScriptedMessageBoxes boxes;
  EXPECT_EQ(LoadModelFile(-1, ""), -1);
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text, "ファイル名が指定されていません。");
  EXPECT_EQ(GetModel(0)->release.Load(), 1);
  EXPECT_EQ(LoadModelFile(-1, (windowsFolder_ + "\\missing.qzp").c_str()), -1);
  EXPECT_EQ(GetModel(1)->release.Load(), 1);
  EXPECT_EQ(boxes.Shown().size(), 1u);  // a missing file is only logged
}

TEST_F(ModelFileTest, BoundingBoxesPerMaterialAndModel) {
  std::string path = WriteEdited("box.qzp", [](Model3* m) {
    m->positionCount = 3;
    m->positions = {{-1, 0, 2}, {3, 5, 0}, {1, -2, 1}};
    m->skin.assign(3, SkinWeight{0, 0, 1, 0});
    m->faceCount = 1;
    GrowFaces(m, 1);
    m->faces[0].cornerCount = 3;
    for (int c = 0; c < 3; ++c) m->faces[0].corners[c].position = c;
    SizeMaterials(m, 2);
    m->materialCount = 2;
  });
  int32_t slot = LoadModelFile(-1, path.c_str());
  ASSERT_GE(slot, 0);
  Model3* m = GetModel(slot);
  EXPECT_FLOAT_EQ(m->materials[0].boxMin.x, -1);
  EXPECT_FLOAT_EQ(m->materials[0].boxMax.x, 3);
  EXPECT_FLOAT_EQ(m->materials[0].centre.x, 1);
  EXPECT_FLOAT_EQ(m->materials[0].centre.y, 1.5f);
  EXPECT_FLOAT_EQ(m->boxMin.x, -1);
  EXPECT_FLOAT_EQ(m->boxMax.y, 5);
  // The unused material keeps the sentinel box and changes nothing in the model's box.
  EXPECT_FLOAT_EQ(m->materials[1].boxMin.x, 99999);
  EXPECT_FLOAT_EQ(m->materials[1].boxMax.x, -99999);
  EXPECT_FLOAT_EQ(m->materials[1].centre.x, 0);
}

TEST_F(ModelFileTest, RenderTypeAndFlagsFromTheMaterials) {
  std::string path = WriteEdited("rt.qzp", [](Model3* m) {
    SizeTextures(m, 3);
    m->textureCount = 3;
    SizeMaterials(m, 2);
    m->materialCount = 2;
    m->materials[0].bump = 1;
    m->materials[0].normalMapTexture = 1;
    m->materials[1].displacement = 1;
    m->materials[1].displacementTexture = 2;
    m->materials[1].uvScroll = 1;
    m->materials[0].shadowMap = 0;
  });
  int32_t slot = LoadModelFile(-1, path.c_str());
  ASSERT_GE(slot, 0);
  Model3* m = GetModel(slot);
  EXPECT_EQ(m->renderType, 8);  // displacement decides after bump
  EXPECT_EQ(m->animated, 1);
  EXPECT_EQ(m->materials[0].shadowMap, 0);  // 2020000 keeps the stored byte
  EXPECT_EQ(m->normalMode, 1);
  EXPECT_EQ(m->displayMode, kDisplaySolid);
}

TEST_F(ModelFileTest, OldVersionsGetTheShadowMapAndTextureFixUps) {
  int32_t slot = LoadModelFile(-1, WriteFile("old.qzp", BuildQzpFixture(2008000)).c_str());
  ASSERT_GE(slot, 0);
  Model3* m = GetModel(slot);
  for (int i = 0; i < m->materialCount; ++i) {
    EXPECT_EQ(m->materials[i].shadowMap, 1);
    EXPECT_EQ(m->materials[i].storedShort, 0);
  }
  EXPECT_EQ(m->materials[1].textureOn, 0);  // 2008000 stores it
  int32_t older = LoadModelFile(-1, WriteFile("older.qzp", BuildQzpFixture(2006000)).c_str());
  ASSERT_GE(older, 0);
  EXPECT_EQ(GetModel(older)->materials[1].textureOn, 1);
  // The used texture entry was given its path and tried from the model's folder.
  EXPECT_STREQ(GetModel(older)->textures[1].path, "\\skin.png");
  EXPECT_EQ(GetModelRuntime(older)->textures.size(), 2u);
}

TEST_F(ModelFileTest, DisplacementRequestOf2006000SwitchesToType8) {
  QzpOffsets at;
  std::vector<uint8_t> bytes = BuildQzpFixture(2006000, &at);
  // The request follows the texture records: count (2), entry 0 (4), entry 1 (4 + 4 + 8).
  Poke<int16_t>(bytes, at.textureCount + 2 + 4 + 16, 1);
  int32_t slot = LoadModelFile(-1, WriteFile("disp.qzp", bytes).c_str());
  ASSERT_GE(slot, 0);
  EXPECT_EQ(GetModel(slot)->displacementRequest, 1);
  EXPECT_EQ(GetModel(slot)->renderType, 8);
}

TEST_F(ModelFileTest, BindPoseAndNearestBoneBinding) {
  std::string path = WriteEdited("bones.qzp", [](Model3* m) {
    m->boneCount = 3;
    m->bones[1].parent = 0;
    m->bones[1].restPosition = {0, 10, 0};
    m->bones[2].parent = 1;
    m->bones[2].restPosition = {0, 5, 0};
    m->positionCount = 2;
    m->positions = {{0, 12.5f, 0}, {0, 100, 0}};
    m->skin = {SkinWeight{0, 2, 0.3f, 1}, SkinWeight{0, 0, 0.5f, 0}};
  });
  int32_t slot = LoadModelFile(-1, path.c_str());
  ASSERT_GE(slot, 0);
  Model3* m = GetModel(slot);
  EXPECT_FLOAT_EQ(GetBoneBindPosition(slot, 1).y, 10);
  EXPECT_FLOAT_EQ(GetBoneBindPosition(slot, 2).y, 15);
  // Bone 1's centre is the mean of itself and its child: 12.5; bone 2's is 15. Position 0 at 12.5
  // is 0 from bone 1 and 2.5 from bone 2.
  EXPECT_FLOAT_EQ(m->boneCentres[1].y, 12.5f);
  EXPECT_EQ(m->skin[0].bone0, 1);
  EXPECT_EQ(m->skin[0].bone1, 0);
  EXPECT_FLOAT_EQ(m->skin[0].weight, 1.0f);
  EXPECT_EQ(m->skin[1].bone0, 0);  // not marked: left alone
  EXPECT_FLOAT_EQ(m->skin[1].weight, 0.5f);
}

TEST_F(ModelFileTest, NearestBoneTiesKeepTheLowerIndex) {
  std::string path = WriteEdited("tie.qzp", [](Model3* m) {
    m->boneCount = 3;
    m->bones[1].restPosition = {1, 0, 0};
    m->bones[2].restPosition = {-1, 0, 0};
    m->positionCount = 1;
    m->positions = {{0, 0, 0}};
    m->skin = {SkinWeight{0, 0, 0, 1}};
  });
  int32_t slot = LoadModelFile(-1, path.c_str());
  ASSERT_GE(slot, 0);
  EXPECT_EQ(GetModel(slot)->skin[0].bone0, 1);
}

}  // namespace
