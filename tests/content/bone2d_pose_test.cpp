#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "content/bone2d.h"
#include "core/engine_math.h"
#include "core/frame_timing.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// (u, v) turned by degrees: positive turns clockwise on the screen, whose y axis points down.
Bone2DPoint Turn(double u, double v, double degrees) {
  const double r = degrees * kPi / 180;
  return {static_cast<float>(u * std::cos(r) - v * std::sin(r)), static_cast<float>(u * std::sin(r) + v * std::cos(r))};
}

// A model in slot 0 built in memory: bones with rest values and parents, one motion of 60 frames.
class Bone2DPose : public ::testing::Test {
 protected:
  void SetUp() override {
    Bone2D_FreeAll();
    model = Bone2D_NewInSlot(0);
    g_bone2D.enabled[0] = 1;
    model->motions[0].length = 60;
    model->boneCount = 0;
  }
  void TearDown() override { Bone2D_FreeAll(); }

  Bone2DBone& AddBone(float x, float y, float angle, int32_t parent) {
    Bone2DBone& b = model->bones[model->boneCount++];
    b.x = x;
    b.y = y;
    b.angle = angle;
    b.scaleX = b.scaleY = 1;
    b.parent = parent;
    b.keyLists.assign(1, Bone2DKeyList{});
    return b;
  }
  static void Keys(Bone2DBone& bone, std::vector<Bone2DKey> keys) {
    bone.keyLists[0].count = static_cast<int32_t>(keys.size());
    bone.keyLists[0].keys = std::move(keys);
  }
  int32_t AddVertex(float x, float y, uint16_t a, uint16_t b, float w) {
    model->positions.push_back({x, y});
    model->skins.push_back({a, b, w, 1});
    model->deformed.push_back({-999, -999});
    return model->vertexCount++;
  }
  Bone2DPoint Deformed(int32_t v) const { return model->deformed[static_cast<size_t>(v)]; }
  static Bone2DKey Key(int32_t frame, float angle, float x = 0, float y = 0) { return {frame, x, y, angle, 1, 1}; }

  Bone2DModel* model = nullptr;
};

void ExpectPoint(Bone2DPoint got, Bone2DPoint want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 2e-3) << what;
  EXPECT_NEAR(got.y, want.y, 2e-3) << what;
}

TEST(Bone2DMatrix, BuiltDirectlyAsTheWorldMatrixWouldBe) {
  const struct {
    float x, y, turn, sx, sy;
  } cases[] = {{0, 0, 0, 1, 1}, {100, -50, 30, 1, 1}, {3.5f, 7, -45, 2, 0.5f}, {-1, 2, 90, 1, 3}, {0, 0, 1e-3f, 1, 1},
               {5, 5, 400, -1, 1}};
  for (const auto& c : cases) {
    D3DMATRIX direct, composed;
    ComposeBone2DMatrix(&direct, c.x, c.y, c.turn, c.sx, c.sy);
    ComposeWorldMatrix(&composed, {c.x, c.y, 0}, {0, 0, -c.turn}, {c.sx, c.sy, 1});
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(direct.m[i][j], composed.m[i][j]) << c.turn << " " << i << j;
  }
  // (1, 0) turned by +90 goes down the screen.
  D3DMATRIX m;
  ComposeBone2DMatrix(&m, 0, 0, 90, 1, 1);
  D3DVECTOR p;
  TransformPoint(&p, {1, 0, 0}, &m);
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 1, 1e-6);
}

// Chain 0 <- 1 <- 2: bone 1 at rest (100, 0) with rest angle 20, keyed 0 at frame 0 and 90 at
// frame 30; bone 2 at rest (50, 0) from bone 1 with rest angle 10 and one key of 30 degrees.
TEST_F(Bone2DPose, ThreeBoneChainGoldenNumbers) {
  AddBone(0, 0, 0, 0);
  Bone2DBone& upper = AddBone(100, 0, 20, 0);
  Bone2DBone& lower = AddBone(50, 0, 10, 1);
  Keys(upper, {Key(0, 0), Key(30, 90)});
  Keys(lower, {Key(0, 30)});
  // Bind: bone 1 turns by -20 about its rest place; bone 2 sits 50 along that turned axis.
  const Bone2DPoint origin1 = {100, 0};
  const Bone2DPoint along = Turn(50, 0, -20);
  const Bone2DPoint origin2 = {100 + along.x, along.y};
  const int32_t onUpper = AddVertex(origin1.x + 10, origin1.y, 1, 0, 1.0f);
  const int32_t onLower = AddVertex(origin2.x + 10, origin2.y + 5, 2, 0, 1.0f);

  const struct {
    int32_t frame;
    double upperAngle;  // the interpolated key angle: two keys, so the tangents vanish
  } frames[] = {{0, 0}, {15, 45}, {30, 90}, {45, 45}};
  for (const auto& f : frames) {
    SCOPED_TRACE(f.frame);
    model->frame = f.frame;
    Bone2D_Update();
    EXPECT_NEAR(upper.poseAngle, f.upperAngle, 1e-4);
    // The bind matrix turns by minus the rest angle.
    const D3DMATRIX& bind1 = g_bone2DPose.bind[0][1];
    EXPECT_NEAR(bind1.m[0][0], std::cos(20 * kPi / 180), 1e-6);
    EXPECT_NEAR(bind1.m[0][1], -std::sin(20 * kPi / 180), 1e-6);
    ExpectPoint({g_bone2DPose.bind[0][2].m[3][0], g_bone2DPose.bind[0][2].m[3][1]}, origin2, "bind origin 2");
    // The pose does not add the rest angle: bone 1 turns by the key angle alone.
    const D3DMATRIX& pose1 = g_bone2DPose.animated[0][1];
    EXPECT_NEAR(pose1.m[0][0], std::cos(f.upperAngle * kPi / 180), 1e-5);
    EXPECT_NEAR(pose1.m[0][1], std::sin(f.upperAngle * kPi / 180), 1e-5);
    const Bone2DPoint a = Turn(10, 0, f.upperAngle);
    ExpectPoint(Deformed(onUpper), {100 + a.x, a.y}, "vertex on bone 1");
    // Bone 2: its own 30 degrees about (50, 0) of bone 1, then bone 1's turn about (100, 0).
    const Bone2DPoint own = Turn(10, 5, 30);
    const Bone2DPoint inUpper = Turn(50 + own.x, own.y, f.upperAngle);
    ExpectPoint(Deformed(onLower), {100 + inUpper.x, inUpper.y}, "vertex on bone 2");
  }
}

TEST_F(Bone2DPose, ParentsCombineInIndexOrder) {
  AddBone(0, 0, 0, 0);
  Bone2DBone& first = AddBone(10, 0, 0, 2);  // its parent comes after it: not chained
  Bone2DBone& second = AddBone(100, 0, 0, 0);
  Keys(first, {Key(0, 0)});
  Keys(second, {Key(0, 90)});
  const int32_t v = AddVertex(20, 0, 1, 0, 1.0f);
  Bone2D_Update();
  ExpectPoint(Deformed(v), {20, 0}, "a later parent does not move the bone");
  first.parent = 0;
  second.parent = 1;  // now bone 2 follows bone 1
  Keys(first, {Key(0, 90)});
  Bone2D_Update();
  const Bone2DPoint turned = Turn(10, 0, 90);
  ExpectPoint(Deformed(v), {10 + turned.x, turned.y}, "bone 1 keyed");
}

TEST_F(Bone2DPose, ASingleKeyTurnsAboutTheRestPosition) {
  AddBone(0, 0, 0, 0);
  Bone2DBone& arm = AddBone(100, 50, 0, 0);
  const int32_t v = AddVertex(120, 50, 1, 0, 1.0f);
  Bone2D_Update();
  ExpectPoint(Deformed(v), {120, 50}, "no keys: at rest");
  EXPECT_FLOAT_EQ(arm.poseScaleX, 1);
  Keys(arm, {Key(0, 30)});
  Bone2D_Update();
  const Bone2DPoint t = Turn(20, 0, 30);
  ExpectPoint(Deformed(v), {100 + t.x, 50 + t.y}, "30 degrees");
  // A key's offset moves the bone from its rest place.
  Keys(arm, {Key(0, 0, 7, -3)});
  Bone2D_Update();
  ExpectPoint(Deformed(v), {127, 47}, "offset");
}

TEST_F(Bone2DPose, SkinningWeights) {
  AddBone(0, 0, 0, 0);
  Bone2DBone& a = AddBone(0, 0, 0, 0);
  Bone2DBone& b = AddBone(0, 0, 0, 0);
  Keys(a, {Key(0, 0, 100, 0)});
  Keys(b, {Key(0, 0, 0, 40)});
  const struct {
    float w;
    Bone2DPoint want;
  } cases[] = {{1.0f, {110, 10}}, {0.0f, {110, 10}}, {0.25f, {10 + 25, 10 + 30}}, {0.5f, {60, 30}}};
  std::vector<int32_t> vertices;
  for (const auto& c : cases) vertices.push_back(AddVertex(10, 10, 1, 2, c.w));
  Bone2D_Update();
  for (size_t i = 0; i < vertices.size(); ++i) {
    SCOPED_TRACE(cases[i].w);
    // Weight 0.25: a quarter of the way from bone B's result (10, 50) to bone A's (110, 10).
    ExpectPoint(Deformed(vertices[i]), cases[i].want, "weights");
  }
}

// A bone index outside the model's bones (below 128 or past the table) is the identity at the
// origin, and no table entry is written for it.
TEST_F(Bone2DPose, BonesOutsideTheModelAreTheIdentity) {
  AddBone(0, 0, 0, 0);
  Bone2DBone& arm = AddBone(30, 0, 0, 0);
  Keys(arm, {Key(0, 90)});
  D3DMATRIX sentinel{};
  sentinel.m[3][0] = 1234;
  g_bone2DPose.animated[0][5] = sentinel;
  const int32_t inside = AddVertex(40, 0, 1, 0, 1.0f);
  const int32_t past = AddVertex(40, 0, 5, 0, 1.0f);
  const int32_t farPast = AddVertex(40, 0, 65535, 1, 0.5f);
  Bone2D_Update();
  const Bone2DPoint t = Turn(10, 0, 90);
  ExpectPoint(Deformed(inside), {30 + t.x, t.y}, "bone 1");
  ExpectPoint(Deformed(past), {40, 0}, "bone 5 of 2");
  ExpectPoint(Deformed(farPast), {(40 + 30 + t.x) / 2, t.y / 2}, "half on the identity, half on bone 1");
  EXPECT_FLOAT_EQ(g_bone2DPose.animated[0][5].m[3][0], 1234);
}

TEST_F(Bone2DPose, KeyChoiceWrapsAroundTheMotion) {
  AddBone(0, 0, 0, 0);
  Bone2DBone& bone = AddBone(0, 0, 0, 0);
  const struct {
    std::vector<int32_t> keyFrames;
    int32_t length, frame;
    int32_t key;
    float factor;
  } cases[] = {
      {{0, 30}, 60, 15, 0, 0.5f},       {{0, 30}, 60, 45, 1, 0.5f},  {{10, 40}, 60, 5, 1, 25.0f / 30},
      {{10, 40}, 60, 50, 1, 10.0f / 30}, {{0, 0, 30}, 60, 0, 1, 0},   {{0}, 60, 20, 0, 0},
      {{}, 60, 20, 0, 0},               {{0, 60}, 60, 60, 1, 0},     {{5, 20, 40}, 60, 25, 1, 0.25f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frame);
    std::vector<Bone2DKey> keys;
    for (int32_t f : c.keyFrames) keys.push_back(Key(f, 0));
    Keys(bone, keys);
    model->motions[0].length = c.length;
    model->frame = c.frame;
    bone.currentKey = 0;
    Bone2D_FindKeys(0);
    EXPECT_EQ(bone.currentKey, c.key);
    EXPECT_NEAR(bone.blend, c.factor, 1e-6);
  }
}

TEST_F(Bone2DPose, InterpolationTakesNeighboursCyclically) {
  AddBone(0, 0, 0, 0);
  Bone2DBone& bone = AddBone(0, 0, 0, 0);
  Keys(bone, {{0, 10, 0, 0, 1, 1}, {20, 20, 0, 60, 2, 1}, {40, 50, 0, 0, 1, 3}});
  Bone2D_InterpolateKeys(0, 1, 2, 0.5);
  // From key 2 towards key 0, with key 1 before and key 1 again after.
  EXPECT_FLOAT_EQ(bone.poseX, SplineInterpolate(20, 50, 10, 20, 0.5f));
  EXPECT_FLOAT_EQ(bone.poseAngle, SplineInterpolate(60, 0, 0, 60, 0.5f));
  EXPECT_FLOAT_EQ(bone.poseScaleY, SplineInterpolate(1, 3, 1, 1, 0.5f));
  const float x = bone.poseX;
  bone.poseX = 0;
  Bone2D_InterpolateKeysF(0, 1, 2, 0.5f);
  EXPECT_FLOAT_EQ(bone.poseX, x);
  Keys(bone, {});
  Bone2D_InterpolateKeys(0, 1, 0, 0);
  EXPECT_FLOAT_EQ(bone.poseX, 0);
  EXPECT_FLOAT_EQ(bone.poseScaleX, 1);
  EXPECT_FLOAT_EQ(bone.poseScaleY, 1);
  // Another motion without a key list for the bone poses it at rest.
  Keys(bone, {Key(0, 45)});
  model->currentMotion = 3;
  Bone2D_InterpolateKeys(0, 1, 0, 0);
  EXPECT_FLOAT_EQ(bone.poseAngle, 0);
  Bone2D_InterpolateKeys(0, 200, 0, 0);  // outside the bones: nothing
  Bone2D_InterpolateKeys(31, 1, 0, 0);   // an empty slot: nothing
}

// The frame advances in every slot that holds a model, wraps at the motion's length, and a
// disabled slot is neither posed nor skinned.
TEST_F(Bone2DPose, FramesAdvanceAndDisabledSlotsAreNotSkinned) {
  AddBone(0, 0, 0, 0);
  Bone2DBone& arm = AddBone(0, 0, 0, 0);
  Keys(arm, {Key(0, 0, 0, 0), Key(30, 0, 60, 0)});
  const int32_t v = AddVertex(0, 0, 1, 0, 1.0f);
  g_bone2D.enabled[0] = 0;
  for (int i = 0; i < 15; ++i) Bone2D_AdvanceAll();
  EXPECT_EQ(model->frame, 15);
  EXPECT_EQ(arm.currentKey, 0);
  EXPECT_FLOAT_EQ(arm.blend, 0.5f);
  Bone2D_Update();
  EXPECT_FLOAT_EQ(Deformed(v).x, -999);
  g_bone2D.enabled[0] = 1;
  Bone2D_Update();
  EXPECT_NEAR(Deformed(v).x, 30, 1e-4);
  // While the skip flag is set nothing is posed.
  model->frame = 30;
  SetSkipFlag(1);
  Bone2D_Update();
  SetSkipFlag(0);
  EXPECT_NEAR(Deformed(v).x, 30, 1e-4);
  for (int i = 0; i < 30; ++i) Bone2D_AdvanceAll();  // frame 60 wraps to 0
  EXPECT_EQ(model->frame, 0);
  model->frame = -5;
  Bone2D_AdvanceAll();
  EXPECT_EQ(model->frame, 0);
}

TEST_F(Bone2DPose, RootMatrixIsComposedButPointQueriesUseTheTables) {
  AddBone(0, 0, 0, 0);
  Bone2DBone& arm = AddBone(10, 0, 30, 0);
  Keys(arm, {Key(0, 90)});
  Bone2D_SetPos(model, 320, 240);
  Bone2D_SetAngle(model, 45);
  Bone2D_SetScale(model, 2, 3);
  Bone2D_Update();
  D3DMATRIX root;
  ComposeWorldMatrix(&root, {320, 240, 0}, {0, 0, 45}, {2, 3, 1});
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(g_bone2DPose.root[0].m[i][j], root.m[i][j]);
  D3DVECTOR p = Bone2D_TransformByPose(0, 1, 1, 0, 0);
  EXPECT_NEAR(p.x, 10, 1e-5);
  EXPECT_NEAR(p.y, 1, 1e-5);
  p = Bone2D_TransformByBindPose(0, 1, 1, 0, 0);
  const Bone2DPoint bound = Turn(1, 0, -30);
  EXPECT_NEAR(p.x, 10 + bound.x, 1e-5);
  EXPECT_NEAR(p.y, bound.y, 1e-5);
  p = Bone2D_TransformByPose(0, 128, 1, 2, 3);  // outside the table: the point as given
  EXPECT_FLOAT_EQ(p.y, 2);
}

TEST_F(Bone2DPose, GroupCoordinatesFromTheMappingKind) {
  model->positions = {{0, 0}, {200, 0}, {200, 100}, {0, 100}, {50, 50}};
  model->vertexCount = 5;
  model->coords.assign(5, {-1, -1});
  model->coordCount = 5;
  Bone2DFace quad{1, 4, {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, 0, 3}}, 0};
  Bone2DFace other{1, 3, {{4, 0, 4}, {0, 0, 4}, {1, 0, 4}}, 1};
  model->faces = {quad, other};
  model->faceCount = 2;
  model->groupCount = 2;
  Bone2DGroup& g = model->groups[0];
  g.mappingKind = 0;
  g.scaleU = 2;
  g.scaleV = 0;  // taken as 1
  g.offsetU = 0.25f;
  g.offsetV = 0.5f;
  Bone2D_MapGroupCoordinates(0, 0);
  // Centre (100, 50), extent 200 x 100.
  EXPECT_FLOAT_EQ(model->coords[0].u, -100.0f / 200 / 2 + 100 + 0.5f - 0.25f);
  EXPECT_FLOAT_EQ(model->coords[0].v, -50.0f / 100 + 50 + 0.5f + 0.5f);
  EXPECT_FLOAT_EQ(model->coords[2].u, 100.0f / 200 / 2 + 100 + 0.5f - 0.25f);
  EXPECT_FLOAT_EQ(model->coords[4].u, -1);  // another group's coordinate is untouched
  g.mappingKind = 5;
  Bone2D_MapGroupCoordinates(0, 0);
  EXPECT_FLOAT_EQ(model->coords[1].u, 1);
  EXPECT_FLOAT_EQ(model->coords[1].v, 0);
  EXPECT_FLOAT_EQ(model->coords[3].u, 0);
  EXPECT_FLOAT_EQ(model->coords[3].v, 1);
  // A group whose corners all sit on one point: zero extents count as 1.
  model->groups[1].mappingKind = 0;
  model->faces[1].corners[1].vertex = 4;
  model->faces[1].corners[2].vertex = 4;
  Bone2D_MapGroupCoordinates(0, 1);
  EXPECT_FLOAT_EQ(model->coords[4].u, 50.5f);
  EXPECT_FLOAT_EQ(model->coords[4].v, 50.5f);
  model->groups[1].mappingKind = 3;  // other kinds leave the coordinates
  model->coords[4] = {7, 7};
  Bone2D_MapGroupCoordinates(0, 1);
  EXPECT_FLOAT_EQ(model->coords[4].u, 7);
  Bone2D_MapGroupCoordinates(0, 300);
}

}  // namespace
