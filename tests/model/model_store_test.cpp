/*
 * Checks the life of a model in the store: allocation with default contents, loading, readiness,
 * release, sweep and reuse of the slot. Each slot pairs a model record with a runtime that holds
 * its bone states, buffers and textures; the sweep removes the record, while the runtime stays and
 * is sized again on reuse. Setting a render type only leaves a request, which BuildRenderResources
 * settles later and may answer with another type. Further tests cover linking the bone tree,
 * loading textures by index and building the path a texture is saved to.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/model_texture.h"
#include "model_test_env.h"
#include "render/scene_light.h"

namespace {

class ModelStoreTest : public ModelEngineTest {};

TEST_F(ModelStoreTest, NewModelState) {
  int32_t slot = AllocModelSlot();
  ASSERT_EQ(slot, 0);
  Model3* m = GetModel(slot);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->version, 2020000);
  EXPECT_STREQ(m->file, "新規.QZP");
  EXPECT_EQ(m->boneCount, 2);
  EXPECT_STREQ(m->bones[0].name, "親ボーン");
  EXPECT_STREQ(m->bones[1].name, "ボーン_01");
  // The new model counts 2 bones, but names and rest values are already set beyond that count,
  // here up to index 127.
  EXPECT_STREQ(m->bones[127].name, "ボーン_127");
  EXPECT_FLOAT_EQ(m->bones[5].restRotation[3], 1);
  EXPECT_EQ(m->bones[5].keyLists[0].keyCount, 1);
  ASSERT_EQ(m->materialCount, 1);
  EXPECT_STREQ(m->materials[0].name, "グループ");
  EXPECT_FLOAT_EQ(m->materials[0].colour[0], 255);
  EXPECT_EQ(m->materials[0].fillMode, 4);
  EXPECT_EQ(m->materials[0].textureIndex, 0);
  EXPECT_EQ(m->textureCount, 1);
  EXPECT_EQ(m->textures[0].used, 0);
  ASSERT_EQ(m->motionCount, 1);
  EXPECT_STREQ(m->motions[0].name, "モーション名");
  EXPECT_EQ(m->motions[0].length, 60);
  EXPECT_EQ(m->motions[0].loop, 1);
  EXPECT_EQ(m->motions[0].next, -1);
  EXPECT_FLOAT_EQ(m->modelColour[3], 255);
  EXPECT_EQ(m->lightFlag, 1);
  EXPECT_EQ(m->displayMode, kDisplaySolid);
  EXPECT_EQ(m->renderType, 3);
  EXPECT_EQ(m->rebuildRequest, 1);
  EXPECT_EQ(m->visible, 1);
  EXPECT_EQ(m->loaded.Load(), 0);
  EXPECT_EQ(m->inUse.Load(), 1);
  EXPECT_STREQ(m->extraMotionNames[0], "なし");
  ModelRuntime* runtime = GetModelRuntime(slot);
  ASSERT_NE(runtime, nullptr);
  EXPECT_EQ(runtime->sized, 1);
  EXPECT_EQ(runtime->ready, 0);
  // The runtime lists are sized from the new model's counts: 2 bones, 1 material and 1 texture.
  EXPECT_EQ(runtime->boneStates.size(), 2u);
  EXPECT_EQ(runtime->materialBuffers.size(), 1u);
  EXPECT_EQ(runtime->textures.size(), 1u);
}

TEST_F(ModelStoreTest, ToonRampTurnsType3Into2) {
  // The flag must be set before the allocation, because the new model gets its render type there
  // and 3 becomes 2. Clearing it below lets a request for 3 give 3.
  SetToonFlag(1);
  int32_t slot = AllocModelSlot();
  EXPECT_EQ(GetModel(slot)->renderType, 2);
  SetToonFlag(0);
  EXPECT_TRUE(SetRenderType(GetModel(slot), 3));
  EXPECT_EQ(GetModel(slot)->renderType, 3);
  EXPECT_FALSE(SetRenderType(nullptr, 3));
}

TEST_F(ModelStoreTest, PreallocatedRecordIsSizedToTheCapacities) {
  int32_t slot = AllocModelSlot(ModelPreallocRequest::kPreallocate);
  Model3* m = GetModel(slot);
  // Positions and skin take g_indexCapacity, faces g_vertexCapacity. This is room only, so
  // positionCount stays 0.
  EXPECT_EQ(m->positions.size(), static_cast<size_t>(g_indexCapacity));
  EXPECT_EQ(m->faces.size(), static_cast<size_t>(g_vertexCapacity));
  EXPECT_EQ(m->skin.size(), static_cast<size_t>(g_indexCapacity));
  // Every skin record of the room starts as {bone 0, bone 1, weight, auto-bind} = {0, 0, 0, 1}.
  for (size_t i : {size_t{0}, size_t{10}, static_cast<size_t>(g_indexCapacity) - 1}) {
    EXPECT_EQ(m->skin[i].bone0, 0) << i;
    EXPECT_EQ(m->skin[i].bone1, 0) << i;
    EXPECT_EQ(m->skin[i].weight, 0.0f) << i;
    EXPECT_EQ(m->skin[i].autoBind, 1) << i;
  }
  EXPECT_EQ(m->positionCount, 0);
  int32_t plain = AllocModelSlot();
  EXPECT_TRUE(GetModel(plain)->positions.empty());  // the request went to one allocation only
}

TEST_F(ModelStoreTest, ReleaseSweepAndSlotReuse) {
  ASSERT_EQ(AllocModelSlot(), 0);
  ASSERT_EQ(AllocModelSlot(), 1);
  ASSERT_EQ(AllocModelSlot(), 2);
  EXPECT_EQ(ReleaseModelSlot(1), GetModel(1));
  EXPECT_EQ(AllocModelSlot(), 3);  // a slot waiting for the sweep is not reused
  SweepModels();
  EXPECT_EQ(GetModel(1), nullptr);
  EXPECT_EQ(GetModelCount(), 4);   // empty slots count
  EXPECT_NE(GetModelRuntime(1), nullptr);  // the runtime stays with its slot
  EXPECT_EQ(GetModelRuntime(1)->sized, 0);
  // The sweep freed slot 1, and an empty slot is taken before a new one at the end, so this gives
  // 1 and not 4.
  EXPECT_EQ(AllocModelSlot(), 1);
  EXPECT_EQ(GetModel(1)->slotIndex, 1);
  EXPECT_EQ(GetModelRuntime(1)->sized, 1);
  EXPECT_EQ(ReleaseModelSlot(-1), nullptr);
  EXPECT_EQ(ReleaseModelSlot(99), nullptr);
  EXPECT_EQ(GetModel(-1), nullptr);
  EXPECT_EQ(GetModel(GetModelCount()), nullptr);
  DestroyAllModels();
  EXPECT_EQ(GetModelCount(), 0);
  EXPECT_EQ(AllocModelSlot(), 0);
}

TEST_F(ModelStoreTest, ReadyOnlyAfterLoadedAndActiveOnlyWhenReady) {
  int32_t slot = AllocModelSlot();
  Model3* m = GetModel(slot);
  // Loaded and ready are two steps. Marking has no effect before loaded is set, and loaded alone
  // does not make the model active until the next marking pass.
  MarkLoadedModelsReady();
  EXPECT_FALSE(IsModelActive(m));
  m->loaded.Store(1);
  EXPECT_TRUE(IsModelLoaded(slot));
  EXPECT_FALSE(IsModelActive(m));
  MarkLoadedModelsReady();
  EXPECT_TRUE(IsModelActive(m));
  EXPECT_FALSE(IsModelActive(nullptr));
}

TEST_F(ModelStoreTest, AllSlotsTakenGivesMinusOne) {
  for (int i = 0; i < kModelStoreSlots; ++i) ASSERT_EQ(AllocModelSlot(), i);
  EXPECT_EQ(AllocModelSlot(), -1);
  EXPECT_EQ(GetModelCount(), kModelStoreSlots);
}

TEST_F(ModelStoreTest, LinkBoneTreeLinksChildrenInIndexOrder) {
  Model3* m = GetModel(AllocModelSlot());
  m->boneCount = 5;
  // Bone 0 has itself as parent and must not become its own child. Bones 1 and 2 hang from 0, and
  // 3 and 4 from 1. A firstChild of 0 means no child, as bone 0 is the root.
  const int parents[5] = {0, 0, 0, 1, 1};
  for (int i = 0; i < 5; ++i) m->bones[i].parent = parents[i];
  LinkBoneTree(m);
  EXPECT_EQ(m->bones[0].firstChild, 1);
  EXPECT_EQ(m->bones[1].nextSibling, 2);
  EXPECT_EQ(m->bones[1].firstChild, 3);
  EXPECT_EQ(m->bones[3].nextSibling, 4);
  EXPECT_EQ(m->bones[2].firstChild, 0);
  EXPECT_EQ(m->bones[4].firstChild, 0);
  // A parent that does not come first makes no link, so no walk can go round in a circle.
  m->bones[1].parent = 2;
  m->bones[2].parent = 1;
  LinkBoneTree(m);
  EXPECT_EQ(m->bones[2].firstChild, 0);
}

TEST_F(ModelStoreTest, RenderResourcesAreBuiltOnceForTheLastType) {
  int32_t slot = AllocModelSlot();
  Model3* m = GetModel(slot);
  EXPECT_FALSE(BuildRenderResources(m, slot));  // not loaded yet
  m->positionCount = 3;
  m->loaded.Store(1);
  SetRenderType(m, 1);
  SetRenderType(m, 9);
  EXPECT_TRUE(BuildRenderResources(m, slot));
  EXPECT_EQ(m->rebuildRequest, 0);
  EXPECT_EQ(m->renderType, 9);  // built once, for the last type set
  SetRenderType(m, 8);
  EXPECT_TRUE(BuildRenderResources(m, slot));
  EXPECT_EQ(m->renderType, 0);  // the displaced copy cannot be made: drawn from the model's own arrays
  m->version = 2008000;
  SetRenderType(m, 5);
  EXPECT_TRUE(BuildRenderResources(m, slot));
  EXPECT_EQ(m->renderType, 3);  // types 4 and 5 need 2009000
  m->positionCount = 0;
  // Without positions the call still returns true, but it leaves the request standing for a later
  // call.
  SetRenderType(m, 2);
  EXPECT_TRUE(BuildRenderResources(m, slot));
  EXPECT_EQ(m->rebuildRequest, 1);  // kept until the model has positions
}

TEST_F(ModelStoreTest, ReleasingARuntimeTwiceReleasesNothingTheSecondTime) {
  int32_t slot = AllocModelSlot();
  ModelRuntime* runtime = GetModelRuntime(slot);
  ReleaseModelRuntime(runtime);
  ReleaseModelRuntime(runtime);
  EXPECT_EQ(runtime->textures[0], nullptr);
  EXPECT_EQ(runtime->sized, 0);
}

TEST_F(ModelStoreTest, ModelTextureOutsideTheRuntimeListChangesNothing) {
  int32_t slot = AllocModelSlot();
  ModelRuntime* runtime = GetModelRuntime(slot);
  ASSERT_EQ(runtime->textures.size(), 1u);
  // 77 is a marker: it must survive the three calls with a bad index or slot, and the failed load
  // at a valid index must set it to 0.
  runtime->imageInfos[0].Width = 77;
  LoadModelTexture(slot, 1, "whatever.png");  // index equal to the list's length
  LoadModelTexture(slot, -1, "whatever.png");
  LoadModelTexture(99, 0, "whatever.png");
  EXPECT_EQ(runtime->textures.size(), 1u);
  EXPECT_EQ(runtime->imageInfos[0].Width, 77u);
  LoadModelTexture(slot, 0, "missing.png");  // a failed load leaves the entry empty and zeroed
  EXPECT_EQ(runtime->textures[0], nullptr);
  EXPECT_EQ(runtime->imageInfos[0].Width, 0u);
  EXPECT_EQ(GetModel(slot)->textures[0].width, 0);
}

TEST_F(ModelStoreTest, TextureSavePathStaysInTheModelFolder) {
  Model3* m = GetModel(AllocModelSlot());
  std::snprintf(m->folder, sizeof m->folder, "%s", "\\work\\models");
  SizeTextures(m, 2);
  m->textureCount = 2;
  // Names with a separator, a drive colon or just two dots are refused, and so is an empty one. In
  // Shift-JIS the second byte of 表 is 0x5C, the code of a backslash, so a plain byte search would
  // refuse the last name, which has to be allowed.
  struct Case {
    const char* name;
    bool allowed;
  } cases[] = {{"skin.png", true},     {"..\\skin.png", false}, {"sub\\skin.png", false}, {"sub/skin.png", false},
               {"..", false},          {"c:skin.png", false},   {"", false},             {"表.bmp", true}};
  for (const Case& c : cases) {
    std::snprintf(m->textures[1].file, sizeof m->textures[1].file, "%s", c.name);
    char path[512];
    EXPECT_EQ(BuildModelTextureSavePath(m, 1, path, sizeof path), c.allowed) << c.name;
    if (c.allowed) {
      EXPECT_EQ(std::string(path), std::string("\\work\\models/") + c.name);
    }
  }
  // Index 2 equals textureCount, so the refusal must come before the null buffer of size 0 is
  // touched.
  EXPECT_FALSE(BuildModelTextureSavePath(m, 2, nullptr, 0));
  EXPECT_FALSE(SaveModelTexture(0, 1));  // no texture loaded in the slot
}

}  // namespace
