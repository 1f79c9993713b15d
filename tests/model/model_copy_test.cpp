// Copying a model record into another, and taking skin weights, motions and bones from a file.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "core/device_state.h"
#include "model/bone_pose.h"
#include "model/cpu_skinning.h"
#include "model/model3.h"
#include "model/model_copy.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/motion.h"
#include "model/qzp_format.h"
#include "model_test_env.h"

namespace {

// A model of n positions on a line, one triangle per three, with a shadow mesh and two motions.
void FillModel(Model3* m, int32_t n, float offset = 0) {
  m->positionCount = m->normalCount = m->colourCount = m->uvCount = n;
  m->positions.clear();
  m->normals.clear();
  m->colours.clear();
  m->uvs.clear();
  m->skin.clear();
  // Values that follow the index make an element copied to the wrong place show up. With offset 0,
  // index 5 gets position {5, 10, -5}, colour red 5, u 2.5 and skin bone 5 % 3 = 2.
  for (int32_t i = 0; i < n; ++i) {
    m->positions.push_back({offset + i, 2.0f * i, -1.0f * i});
    m->normals.push_back({0, 1, 0});
    m->colours.push_back({1.0f * i, 2, 3, 4});
    m->uvs.push_back({0.5f * i, 0.25f});
    m->skin.push_back({static_cast<uint8_t>(i % 3), 1, 0.5f, 0});
  }
  // Integer division: one or two positions left over belong to no face. The face array must be
  // grown before the loop, which writes into it by index.
  m->faceCount = n / 3;
  GrowFaces(m, m->faceCount);
  for (int32_t f = 0; f < m->faceCount; ++f) {
    ModelFace& face = m->faces[static_cast<size_t>(f)];
    face.cornerCount = 3;
    // The four indices of a corner are the same number, so corner 2 of face 1 points at element 5
    // of each array. The highest index used is 3 * faceCount - 1, which stays below n.
    for (int32_t c = 0; c < 3; ++c) face.corners[c] = {3 * f + c, 3 * f + c, 3 * f + c, 3 * f + c, 0};
    face.material = 0;
    face.normal = {0, 0, -1};
  }
  SizeMotions(m, 2);
  std::snprintf(m->motions[1].name, sizeof m->motions[1].name, "walk");
}

// One field of a model record, set to and read as an int.
struct Field {
  const char* name;
  // The tests write only 0 and 1 through these setters, so the casts to float, char and uint8_t
  // inside them lose nothing and the getter returns the same int.
  std::function<void(Model3*, int)> set;
  std::function<int(const Model3*)> get;
};

class ModelCopyTest : public ModelEngineTest {
 protected:
  void SetUp() override {
    ModelEngineTest::SetUp();
    // Tests pass literal numbers such as 0 and 1 to CopyModelSlot, which relies on a fresh store
    // handing out slots 0 to 3 in order.
    for (int i = 0; i < 4; ++i) slots_[i] = AllocModelSlot();
  }
  Model3* Model(int i) { return GetModel(slots_[i]); }
  int32_t slots_[4] = {};
};

TEST_F(ModelCopyTest, SlotCopyRefusesIndicesOutsideTheStoreAndEmptySlots) {
  FillModel(Model(0), 6);
  FillModel(Model(3), 9);
  // Release alone leaves the model in its slot until the sweep. Both calls are needed to empty
  // slot 2, and the assertion stops the test if that fails, since two of the cases below depend on
  // it.
  ReleaseModelSlot(slots_[2]);
  SweepModels();
  ASSERT_EQ(GetModel(slots_[2]), nullptr);
  // Each pair has one bad index and one good one: 1024 and -1 lie outside the store, and slot 2 is
  // empty. Both kinds of bad index appear as source and as destination.
  struct Case {
    int32_t source, destination;
  } cases[] = {{3, 1024}, {-1, 0}, {0, 2}, {2, 1}, {1024, 3}};
  for (const Case& c : cases) {
    EXPECT_FALSE(CopyModelSlot(c.source, c.destination, 1)) << c.source << " -> " << c.destination;
    EXPECT_EQ(GetModel(slots_[2]), nullptr);
  }
  EXPECT_EQ(Model(1)->positionCount, 0);  // nothing copied anywhere
  EXPECT_EQ(Model(0)->positionCount, 6);
  EXPECT_EQ(Model(3)->positionCount, 9);
}

// The third argument 1 asks for new arrays. Six positions give arrays of 7, including
// skinnedPositions and skinnedNormals, which FillModel leaves unfilled; their size must therefore
// follow the source's count and not the length of its arrays.
TEST_F(ModelCopyTest, ReallocatingCopyGivesArraysOfCountPlusOne) {
  Model3* s = Model(0);
  FillModel(s, 6);
  s->renderType = 9;
  s->normalMode = 2;
  s->currentMotion = 1;
  s->boneCount = 3;
  SizeBoneKeyList(&s->bones[2].keyLists[0], 4);
  s->bones[2].keyLists[0].keys[3].frame = 77;
  ASSERT_TRUE(CopyModelSlot(0, 1, 1));
  const Model3* d = Model(1);
  EXPECT_EQ(d->positionCount, 6);
  for (size_t size : {d->positions.size(), d->normals.size(), d->colours.size(), d->uvs.size(), d->skin.size(),
                      d->skinnedPositions.size(), d->skinnedNormals.size()})
    EXPECT_EQ(size, 7u);
  // Expected values come from FillModel: y is 2 * 5 = 10, red equals its index 4, the bone is 2 %
  // 3 = 2, and the UV index is 3 * 1 + 2 = 5.
  EXPECT_EQ(d->positions[5].y, 10.0f);
  EXPECT_EQ(d->colours[4].r, 4.0f);
  EXPECT_EQ(d->skin[2].bone0, 2);
  EXPECT_EQ(d->faceCount, 2);
  EXPECT_EQ(d->faces[1].corners[2].uv, 5);
  EXPECT_EQ(d->motionCount, 2);
  EXPECT_STREQ(d->motions[1].name, "walk");
  EXPECT_EQ(d->boneCount, 3);
  EXPECT_EQ(d->bones[2].keyLists[0].keyCount, 4);
  EXPECT_EQ(d->bones[2].keyLists[0].keys[3].frame, 77);
  EXPECT_EQ(d->renderType, 9);
  EXPECT_EQ(d->normalMode, 2);
  EXPECT_EQ(d->currentMotion, 1);
}

// Source fields are set to 0 and destination fields to 1, so a field that CopyModel overwrites
// reads back as 0 and is reported by name. A field added to the copy must leave this table and
// join the one in the next test.
TEST_F(ModelCopyTest, FieldsThatAreNotCopiedKeepTheDestinationsValues) {
  const Field fields[] = {
      {"slot index", [](Model3* m, int v) { m->slotIndex = v; }, [](const Model3* m) { return m->slotIndex; }},
      {"loaded", [](Model3* m, int v) { m->loaded.Store(static_cast<uint8_t>(v & 1)); }, [](const Model3* m) { return int(m->loaded.Load()); }},
      {"visible", [](Model3* m, int v) { m->visible = static_cast<uint8_t>(v & 1); }, [](const Model3* m) { return int(m->visible); }},
      {"release", [](Model3* m, int v) { m->release.Store(static_cast<uint8_t>(v & 1)); }, [](const Model3* m) { return int(m->release.Load()); }},
      {"rebuild request", [](Model3* m, int v) { m->rebuildRequest = v; }, [](const Model3* m) { return m->rebuildRequest; }},
      {"light flag", [](Model3* m, int v) { m->lightFlag = v; }, [](const Model3* m) { return m->lightFlag; }},
      {"vertex-colour flag", [](Model3* m, int v) { m->vertexColourFlag = v; }, [](const Model3* m) { return m->vertexColourFlag; }},
      {"stored int", [](Model3* m, int v) { m->storedInt = v; }, [](const Model3* m) { return m->storedInt; }},
      {"stored float", [](Model3* m, int v) { m->storedFloatB = float(v); }, [](const Model3* m) { return int(m->storedFloatB); }},
      {"subdivision level", [](Model3* m, int v) { m->subdivisionLevel = int16_t(v); }, [](const Model3* m) { return int(m->subdivisionLevel); }},
      {"extra motions", [](Model3* m, int v) { m->extraMotionCount = v; }, [](const Model3* m) { return m->extraMotionCount; }},
      {"extra motion name", [](Model3* m, int v) { m->extraMotionNames[0][0] = char('a' + v % 20); },
       [](const Model3* m) { return int(m->extraMotionNames[0][0] - 'a'); }},
      {"shadow type", [](Model3* m, int v) { m->shadowType = v; }, [](const Model3* m) { return m->shadowType; }},
      {"shadow height", [](Model3* m, int v) { m->shadowHeight = float(v); }, [](const Model3* m) { return int(m->shadowHeight); }},
      {"shadow size", [](Model3* m, int v) { m->shadowSize = float(v); }, [](const Model3* m) { return int(m->shadowSize); }},
      {"shadow direction", [](Model3* m, int v) { m->shadowDirection.z = float(v); }, [](const Model3* m) { return int(m->shadowDirection.z); }},
  };
  for (const Field& field : fields) {
    field.set(Model(0), 0);
    field.set(Model(1), 1);
  }
  // The destination carries a release flag of 1 at this point. No sweep may run before the reads
  // below, since Model(1) fetches the record from the store again.
  CopyModel(Model(0), Model(1), 1);
  for (const Field& field : fields) EXPECT_EQ(field.get(Model(1)), 1) << field.name;
  EXPECT_EQ(Model(1)->inUse.Load(), 1);
}

// The reverse of the test before it: the source holds 1 and the destination 0, so a field the copy
// misses reads back as 0. All fields are set first and copied in one call, so each entry must
// touch a place of its own.
TEST_F(ModelCopyTest, EveryCopiedFieldArrives) {
  const Field fields[] = {
      {"version", [](Model3* m, int v) { m->version = v; }, [](const Model3* m) { return m->version; }},
      {"folder", [](Model3* m, int v) { m->folder[0] = char('a' + v); }, [](const Model3* m) { return m->folder[0] - 'a'; }},
      {"file", [](Model3* m, int v) { m->file[3] = char('a' + v); }, [](const Model3* m) { return m->file[3] - 'a'; }},
      {"path", [](Model3* m, int v) { m->path[300] = char('a' + v); }, [](const Model3* m) { return m->path[300] - 'a'; }},
      {"face normal", [](Model3* m, int v) { m->faces[1].normal.y = float(v); }, [](const Model3* m) { return int(m->faces[1].normal.y); }},
      {"face selection", [](Model3* m, int v) { m->faces[1].selected = uint8_t(v); }, [](const Model3* m) { return int(m->faces[1].selected); }},
      {"face material", [](Model3* m, int v) { m->faces[0].material = v; }, [](const Model3* m) { return m->faces[0].material; }},
      {"corner normal index", [](Model3* m, int v) { m->faces[1].corners[2].normal = v; }, [](const Model3* m) { return m->faces[1].corners[2].normal; }},
      {"corner colour index", [](Model3* m, int v) { m->faces[1].corners[1].colour = v; }, [](const Model3* m) { return m->faces[1].corners[1].colour; }},
      {"normal", [](Model3* m, int v) { m->normals[4].x = float(v); }, [](const Model3* m) { return int(m->normals[4].x); }},
      {"skin", [](Model3* m, int v) { m->skin[5].bone1 = uint8_t(v); }, [](const Model3* m) { return int(m->skin[5].bone1); }},
      {"texture entry", [](Model3* m, int v) { m->textures[1].width = v; }, [](const Model3* m) { return m->textures[1].width; }},
      {"texture path", [](Model3* m, int v) { m->textures[1].path[9] = char('a' + v); }, [](const Model3* m) { return m->textures[1].path[9] - 'a'; }},
      {"displacement request", [](Model3* m, int v) { m->displacementRequest = int16_t(v); }, [](const Model3* m) { return int(m->displacementRequest); }},
      {"stored float", [](Model3* m, int v) { m->storedFloat = float(v); }, [](const Model3* m) { return int(m->storedFloat); }},
      {"material colour", [](Model3* m, int v) { m->materials[1].colour[2] = float(v); }, [](const Model3* m) { return int(m->materials[1].colour[2]); }},
      {"material reflectivity", [](Model3* m, int v) { m->materials[1].reflectivity = float(v); }, [](const Model3* m) { return int(m->materials[1].reflectivity); }},
      {"material scroll offset", [](Model3* m, int v) { m->materials[0].uvScrollOffset[1] = v; }, [](const Model3* m) { return int(m->materials[0].uvScrollOffset[1]); }},
      {"model colour", [](Model3* m, int v) { m->modelColour[3] = float(v); }, [](const Model3* m) { return int(m->modelColour[3]); }},
      {"motion list values", [](Model3* m, int v) { m->motionListValues[2] = v; }, [](const Model3* m) { return m->motionListValues[2]; }},
      {"motion length", [](Model3* m, int v) { m->motions[1].length = v; }, [](const Model3* m) { return m->motions[1].length; }},
      {"motion next", [](Model3* m, int v) { m->motions[1].next = int16_t(v); }, [](const Model3* m) { return int(m->motions[1].next); }},
      {"UV track", [](Model3* m, int v) { m->motions[0].uvTracks[3].keyCount = v; }, [](const Model3* m) { return m->motions[0].uvTracks[3].keyCount; }},
      {"bone name", [](Model3* m, int v) { m->bones[1].name[0] = char('a' + v); }, [](const Model3* m) { return m->bones[1].name[0] - 'a'; }},
      {"bone rest position", [](Model3* m, int v) { m->bones[1].restPosition.z = float(v); }, [](const Model3* m) { return int(m->bones[1].restPosition.z); }},
      {"bone rest rotation", [](Model3* m, int v) { m->bones[1].restRotation[3] = float(v); }, [](const Model3* m) { return int(m->bones[1].restRotation[3]); }},
      {"bone rest scale", [](Model3* m, int v) { m->bones[1].restScale.y = float(v); }, [](const Model3* m) { return int(m->bones[1].restScale.y); }},
      {"bone parent", [](Model3* m, int v) { m->bones[1].parent = v; }, [](const Model3* m) { return m->bones[1].parent; }},
      {"bone key", [](Model3* m, int v) { m->bones[1].keyLists[1].keys[0].rotation[2] = float(v); },
       [](const Model3* m) { return int(m->bones[1].keyLists[1].keys[0].rotation[2]); }},
      {"shadow-mesh flag", [](Model3* m, int v) { m->shadowMesh.present = v; }, [](const Model3* m) { return m->shadowMesh.present; }},
      {"normal mode", [](Model3* m, int v) { m->normalMode = v; }, [](const Model3* m) { return m->normalMode; }},
      {"normal parameter", [](Model3* m, int v) { m->normalParameter = v; }, [](const Model3* m) { return m->normalParameter; }},
      {"render type", [](Model3* m, int v) { m->renderType = v; }, [](const Model3* m) { return m->renderType; }},
      {"animated", [](Model3* m, int v) { m->animated = v; }, [](const Model3* m) { return m->animated; }},
      {"bone centre", [](Model3* m, int v) { m->boneCentres[2].x = float(v); }, [](const Model3* m) { return int(m->boneCentres[2].x); }},
      {"bone centre count", [](Model3* m, int v) { m->boneCentreCounts[2] = v; }, [](const Model3* m) { return m->boneCentreCounts[2]; }},
      {"display mode", [](Model3* m, int v) { m->displayMode = v; }, [](const Model3* m) { return m->displayMode; }},
      {"current frame", [](Model3* m, int v) { m->currentFrame = v; }, [](const Model3* m) { return m->currentFrame; }},
      {"frame accumulator", [](Model3* m, int v) { m->frameAccumulator = float(v); }, [](const Model3* m) { return int(m->frameAccumulator); }},
      {"current motion", [](Model3* m, int v) { m->currentMotion = v; }, [](const Model3* m) { return m->currentMotion; }},
      {"looped", [](Model3* m, int v) { m->looped = uint8_t(v); }, [](const Model3* m) { return int(m->looped); }},
      {"box minimum", [](Model3* m, int v) { m->boxMin.y = float(v); }, [](const Model3* m) { return int(m->boxMin.y); }},
      {"box maximum", [](Model3* m, int v) { m->boxMax.z = float(v); }, [](const Model3* m) { return int(m->boxMax.z); }},
      {"billboard", [](Model3* m, int v) { m->billboard = uint8_t(v); }, [](const Model3* m) { return int(m->billboard); }},
  };
  // Two models of the same shape, two materials, two textures, two bones with keys in motion 1.
  for (int i = 0; i < 2; ++i) {
    // Setters run on the destination as well, so it needs the same room as the source. Six
    // positions cover the indices used in the table, such as skin[5] and normals[4], and make the
    // two faces that faces[1] needs.
    Model3* m = Model(i);
    FillModel(m, 6);
    SizeMaterials(m, 2);
    m->materialCount = 2;
    SizeTextures(m, 2);
    m->textureCount = 2;
    m->boneCount = 3;
    // The bone-key entry writes keyLists[1].keys[0] of bone 1. The bone therefore needs two lists
    // first, and then the second list needs one key.
    GrowBoneKeyLists(&m->bones[1], 2);
    SizeBoneKeyList(&m->bones[1].keyLists[1], 1);
  }
  // The values go in after FillModel, which itself writes normals, face materials and skin records
  // and would overwrite them.
  for (const Field& field : fields) {
    field.set(Model(0), 1);
    field.set(Model(1), 0);
  }
  CopyModel(Model(0), Model(1), 1);
  for (const Field& field : fields) EXPECT_EQ(field.get(Model(1)), 1) << field.name;
}

TEST_F(ModelCopyTest, TheSourcesShadowMeshArrivesWhole) {
  Model3* s = Model(0);
  FillModel(s, 3);
  ShadowMesh& mesh = s->shadowMesh;
  mesh.present = 1;
  mesh.vertexCount = 40;
  mesh.faceCount = 13;
  for (int i = 0; i < 40; ++i) mesh.vertices.push_back({{float(i), 0, 0}, i % 3});
  for (int f = 0; f < 13; ++f) {
    ShadowFace face{};
    face.cornerCount = 3;
    // Thirteen triangles use vertices 0 to 38, as 3 * 12 + 2 = 38, so vertex 39 is in no face. It
    // is checked on its own below.
    for (int c = 0; c < 3; ++c) face.corners[c].position = 3 * f + c;
    mesh.faces.push_back(face);
  }
  mesh.transformed.assign(40, D3DVECTOR{1, 2, 3});
  // Value 0 copies into model 1 and value 1 into model 2, so each mode starts from a destination
  // with no earlier copy in it.
  for (uint8_t reallocate : {0, 1}) {
    Model3* d = Model(1 + reallocate);
    CopyModel(s, d, reallocate);
    ASSERT_EQ(d->shadowMesh.present, 1);
    ASSERT_EQ(d->shadowMesh.vertexCount, 40);
    ASSERT_EQ(d->shadowMesh.faceCount, 13);
    // The counts must be exact, but the arrays may have spare room, so only a lower limit is
    // checked. These are assertions because the reads that follow index up to 39.
    ASSERT_GE(d->shadowMesh.vertices.size(), 40u);
    ASSERT_GE(d->shadowMesh.faces.size(), 13u);
    ASSERT_GE(d->shadowMesh.transformed.size(), 40u);
    EXPECT_EQ(d->shadowMesh.vertices[39].position.x, 39.0f);
    EXPECT_EQ(d->shadowMesh.vertices[38].nearestPosition, 2);
    EXPECT_EQ(d->shadowMesh.faces[12].corners[2].position, 38);
    EXPECT_EQ(d->shadowMesh.transformed[39].z, 3.0f);
  }
  // The copy is deep: the source can go.
  ReleaseModelSlot(slots_[0]);
  // The release takes effect at the sweep. After it, s and mesh refer to a model that is gone, so
  // only the copies may be read.
  SweepModels();
  EXPECT_EQ(Model(1)->shadowMesh.vertices[0].nearestPosition, 0);
}

// With 0 as the third argument the copy may keep the destination's arrays, but those were filled
// with 3 elements and the source has 300. They have to be enlarged before writing, or later
// elements would land past the end.
TEST_F(ModelCopyTest, CopyWithoutReallocatingGrowsArraysThatAreTooSmall) {
  FillModel(Model(0), 300);
  Model(0)->boneCount = 1;
  Model3* d = Model(1);
  FillModel(d, 3);
  CopyModel(Model(0), d, 0);
  EXPECT_EQ(d->positionCount, 300);
  ASSERT_GE(d->positions.size(), 300u);
  ASSERT_GE(d->skin.size(), 300u);
  ASSERT_GE(d->skinnedPositions.size(), 300u);
  EXPECT_EQ(d->positions[299].x, 299.0f);
  EXPECT_EQ(d->uvs[299].u, 149.5f);
  EXPECT_EQ(d->faceCount, 100);
  EXPECT_EQ(d->faces[99].corners[0].position, 297);
}

class CopySkinTest : public ModelEngineTest {
 protected:
  void SetUp() override {
    ModelEngineTest::SetUp();
    EnterFolder();
  }
  void TearDown() override {
    LeaveFolder();
    ModelEngineTest::TearDown();
  }
  // A model of one position at the origin whose skin record is {1, 0, 0.25}.
  int32_t OnePositionModel() {
    const int32_t slot = AllocModelSlot();
    Model3* d = GetModel(slot);
    d->positionCount = 1;
    d->positions = {{0, 0, 0}};
    // WriteSource gives each record a weight of 1, so a weight of 0.25 found later proves that
    // this record was left alone.
    d->skin = {SkinWeight{1, 0, 0.25f, 0}};
    return slot;
  }
  // A source file: positions on the x axis at 0, 10, 20, ... with skin bone0 = index + 1, and
  // the given number of bones (parents in a chain) and motions.
  void WriteSource(const std::string& name, int32_t positions, int32_t bones, int32_t motions) {
    const int32_t scratch = AllocModelSlot();
    Model3* m = GetModel(scratch);
    m->positionCount = positions;
    for (int32_t i = 0; i < positions; ++i) {
      m->positions.push_back({10.0f * i, 0, 0});
      // The remainder keeps the bone index below the bone count, which must not be 0 when there
      // are positions. With 4 positions and 40 bones the records name bones 1, 2, 3 and 4.
      m->skin.push_back({static_cast<uint8_t>((i + 1) % bones), 0, 1.0f, 0});
    }
    SizeMotions(m, motions);
    for (int32_t k = 0; k < motions; ++k) std::snprintf(m->motions[k].name, sizeof m->motions[k].name, "motion %d", k);
    m->boneCount = bones;
    for (int32_t b = 0; b < bones; ++b) {
      // Bone 0 names itself as parent and each later bone the one before it, so parents come first
      // in index order, as linking the tree requires. Rest positions add up along this chain,
      // where bone b lies b above its parent.
      m->bones[b].parent = b > 0 ? b - 1 : 0;
      m->bones[b].restPosition = {0, float(b), 0};
      GrowBoneKeyLists(&m->bones[b], motions);
      // Each bone needs a key list for each motion, and two keys in a list before keys[1] is
      // written. At least one motion is required, as list 0 is written without a check.
      for (int32_t k = 0; k < motions; ++k) SizeBoneKeyList(&m->bones[b].keyLists[k], 2);
      m->bones[b].keyLists[0].keys[1].frame = 30;
    }
    std::vector<uint8_t> bytes;
    SerializeQzpModel(m, &bytes);
    ReleaseModelSlot(scratch);
    WriteFile(name, bytes);
  }
  int32_t LiveSlots() {
    int32_t live = 0;
    // GetModelCount includes empty slots, so the null test must come before the flag is read. The
    // condition adds 0 or 1; a released model still waiting for the sweep is not counted.
    for (int32_t i = 0; i < GetModelCount(); ++i) live += GetModel(i) && !GetModel(i)->release.Load();
    return live;
  }
};

TEST_F(CopySkinTest, PositionsTakeTheNearestSkinAndTheModelTakesBonesAndMotions) {
  WriteSource("source.qzp", 4, 40, 3);
  const int32_t slot = AllocModelSlot();
  Model3* d = GetModel(slot);
  d->positionCount = 4;
  // Distance decides the match: 14 is 4 from 10 and 6 from 20, so it takes source position 1,
  // while 16 takes position 2. The tie at 5 goes to the lower index, position 0.
  d->positions = {{1, 0, 0}, {14, 0, 0}, {16, 0, 0}, {5, 0, 0}};  // 5 is as far from 0 as from 10
  d->skin.assign(4, SkinWeight{0, 0, 0.25f, 0});
  // The runtime is sized while the model still has 2 bones. The copy brings 40, so it must size
  // the bone states again; otherwise posing would index past the end of the list.
  SizeModelRuntime(GetModelRuntime(slot));
  ASSERT_EQ(GetModelRuntime(slot)->boneStates.size(), 2u);
  CopySkinFromModelFile(slot, "source.qzp");
  const int expected[4] = {1, 2, 3, 1};  // the source's positions 0, 1, 2 and 0
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(d->skin[p].bone0, expected[p]) << p;
    EXPECT_EQ(d->skin[p].weight, 1.0f) << p;
  }
  EXPECT_EQ(d->motionCount, 3);
  EXPECT_STREQ(d->motions[2].name, "motion 2");
  EXPECT_EQ(d->boneCount, 40);
  EXPECT_EQ(d->bones[39].parent, 38);
  EXPECT_EQ(d->bones[38].firstChild, 39);  // the tree is linked
  EXPECT_EQ(d->bones[5].keyLists[0].keys[1].frame, 30);
  EXPECT_EQ(d->rebuildRequest, 1);
  // The live model poses and skins with the new bones: its bone states were sized for them.
  ASSERT_EQ(GetModelRuntime(slot)->boneStates.size(), 40u);
  d->animated = 1;
  d->renderType = 0;
  ComputeBonePose(d, slot);
  SkinModel(d, slot);
  // Bone 39 is the end of the chain, so its height is 0 + 1 + ... + 39 = 780.
  const D3DVECTOR bind = GetBoneBindPosition(slot, 39);
  EXPECT_FLOAT_EQ(bind.y, 39 * 40 / 2.0f);  // the chain's rest positions add up
  // The source slot is given back.
  SweepModels();
  EXPECT_EQ(LiveSlots(), 1);
}

// With no source positions there is no nearest one, so the skin record stays as it was. Bones are
// taken all the same, and the count goes from 2 to 3.
TEST_F(CopySkinTest, PositionsWithoutASourceKeepTheirOwnSkin) {
  WriteSource("empty.qzp", 0, 3, 1);
  const int32_t slot = OnePositionModel();
  const Model3* d = GetModel(slot);
  CopySkinFromModelFile(slot, "empty.qzp");
  EXPECT_EQ(d->skin[0].bone0, 1);
  EXPECT_EQ(d->skin[0].weight, 0.25f);
  EXPECT_EQ(d->boneCount, 3);
}

TEST_F(CopySkinTest, AMissingFileCopiesNothingAndLeavesNoSlot) {
  const int32_t slot = OnePositionModel();
  const Model3* d = GetModel(slot);
  CopySkinFromModelFile(slot, "missing.qzp");
  SweepModels();
  EXPECT_EQ(LiveSlots(), 1);
  // After the sweep each other slot must be empty, so a slot taken for the failed load has to be
  // released too.
  for (int32_t i = 0; i < GetModelCount(); ++i) {
    if (i == slot) continue;
    EXPECT_EQ(GetModel(i), nullptr) << i;
  }
  EXPECT_EQ(d->skin[0].bone0, 1);
  EXPECT_EQ(d->boneCount, 2);
}

}  // namespace
