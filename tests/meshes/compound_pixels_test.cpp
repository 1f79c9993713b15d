// A compound object on the engine's headless device: a .QZO file of a body and an arm whose motion
// turns the arm by 90 degrees between its two keys, loaded with its part models, advanced by update
// steps and drawn by the scene render.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/engine_math.h"
#include "model/animation.h"
#include "model/compound_object.h"
#include "model/lib_data_loader.h"
#include "model/qzp_format.h"
#include "model_frame.h"
#include "platform/win/files.h"
#include "platform/win/path_resolve.h"
#include "play/animation_step.h"
#include "tests/model/qzp_builder.h"

namespace {

// A .QZO file image, field by field: magic, version, the motions, then the part records of parts
// 1 to P - 1 with their keys for every motion.
struct QzoPartSpec {
  D3DVECTOR position;
  std::string name;
  int32_t parent;
  std::vector<CompoundKey> keys;  // one per key frame of the one motion
};
std::vector<uint8_t> BuildQzo(const std::vector<int32_t>& keyFrames, int32_t length, const std::vector<QzoPartSpec>& parts) {
  ByteBuilder b;
  b.Raw("QZO", 3).I32(2010000);
  b.I32(1);  // one motion, used
  b.I32(1).Text("turn").I32(length).I32(static_cast<int32_t>(keyFrames.size()));
  for (int32_t f : keyFrames) b.I32(f);
  b.I32(static_cast<int32_t>(parts.size()) + 1);
  for (const QzoPartSpec& p : parts) {
    b.I32(1).F32(p.position.x).F32(p.position.y).F32(p.position.z).Text(p.name).I32(p.parent).I32(0);
    for (const CompoundKey& k : p.keys)
      for (const D3DVECTOR& v : {k.position, k.rotation, k.scale}) b.F32(v.x).F32(v.y).F32(v.z);
  }
  return b.bytes;
}

class CompoundFrame : public ModelFrame {
 protected:
  void SetUp() override {
    ModelFrame::SetUp();
    StartLoader();
    char pattern[] = "/tmp/qz_compound_XXXXXX";
    folder_ = mkdtemp(pattern);
    ASSERT_TRUE(HostToWindowsPath(folder_, windowsFolder_));
    GetCurrentDirectoryA(sizeof previous_, previous_);
    ASSERT_TRUE(SetCurrentDirectoryA(windowsFolder_.c_str()));
    g_framework.active = 1;  // the synchronous part loads pump messages while they wait
  }
  void TearDown() override {
    FreeAllCompoundObjects();
    g_framework.active = 0;
    SetCurrentDirectoryA(previous_);
    ShutdownLoader();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    ModelFrame::TearDown();
  }
  // An unlit model of cubes of one colour written as a .QZP part file; its slot is released.
  void WritePart(const std::string& name, float r, float g, float b, std::initializer_list<D3DVECTOR> centres, float half) {
    TestModel t;
    t.SetMaterials(1);
    for (const D3DVECTOR& c : centres) t.AddBox(half, 0, c.x, c.y, c.z);
    const float colour[4] = {r, g, b, 255};
    std::memcpy(t.Material(0).colour, colour, sizeof colour);
    t.model->lightFlag = 0;
    ASSERT_TRUE(WriteQzpModel(t.model, (folder_ + "/" + name).c_str()));
    ReleaseModelSlot(t.slot);
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                               static_cast<std::streamsize>(bytes.size()));
  }
  // One update step of the main loop, then the frame: compound matrices, models, the scene.
  void Step(int steps) {
    for (int i = 0; i < steps; ++i) AdvanceAnimations();
    MarkLoadedModelsReady();
    UpdateCompoundObjects();
    UpdateModels();
    DrawScene();
    ReadBack();
  }
  static bool IsRed(Rgb c) { return c.r > 150 && c.g < 90 && c.b < 90; }
  static bool IsBlue(Rgb c) { return c.b > 150 && c.r < 90 && c.g < 90; }

  std::string folder_, windowsFolder_;
  char previous_[512] = {};
};

TEST_F(CompoundFrame, TheArmTurnsBetweenItsKeysAndPartZeroDrawsNothing) {
  WritePart("body.QZP", 0, 0, 255, {{0, 0, 0}}, 0.6f);
  // The arm: three cubes along its own +x, from 0.1 to 2.5.
  WritePart("arm.QZP", 255, 0, 0, {{0.5f, 0, 0}, {1.3f, 0, 0}, {2.1f, 0, 0}}, 0.4f);
  const D3DVECTOR bodyAt{-3, 0, 0}, armAt{1, 0, 0};  // the arm's shoulder, relative to the body
  const CompoundKey bodyKey{bodyAt, {0, 0, 0}, {1, 1, 1}};
  const std::vector<QzoPartSpec> parts = {
      {bodyAt, "body.QZP", 0, {bodyKey, bodyKey}},
      {armAt, "arm.QZP", 1, {{armAt, {0, 0, 0}, {1, 1, 1}}, {armAt, {0, 0, 90}, {1, 1, 1}}}},
  };
  WriteFile("robot.QZO", BuildQzo({0, 30}, 60, parts));
  ASSERT_TRUE(LoadQzoObject(0, "robot.QZO"));
  ASSERT_TRUE(IsCompoundObjectInUse(0));

  // A model in part 0's slot would stand below the object: part 0 is the object and is not drawn.
  TestModel marker;
  marker.SetMaterials(1);
  marker.AddBox(0.6f, 0, 0, -3, 0);
  marker.Material(0).colour[0] = marker.Material(0).colour[2] = 0;
  marker.model->lightFlag = 0;
  marker.Activate(3);
  g_compound.partModelSlots[0][0] = marker.slot;

  // Where the arm's middle cube lands, at rest and turned by the second key.
  const D3DVECTOR alongX{bodyAt.x + armAt.x + 1.3f, 0, -0.4f};
  D3DMATRIX turn;
  ComposeWorldMatrix(&turn, armAt, {0, 0, 90}, {1, 1, 1});
  D3DVECTOR turned;
  TransformPoint(&turned, {1.3f, 0, 0}, &turn);
  turned = {turned.x + bodyAt.x, turned.y + bodyAt.y, -0.4f};
  ASSERT_GT(std::abs(turned.y), 1.0f) << "a turn about z takes the arm off the x axis";

  Step(0);  // frame 0: the first key
  EXPECT_TRUE(IsBlue(At({bodyAt.x, 0, -0.6f}))) << At({bodyAt.x, 0, -0.6f});
  EXPECT_TRUE(IsRed(At(alongX))) << At(alongX);
  EXPECT_FALSE(IsRed(At(turned))) << At(turned);
  EXPECT_EQ(At({0, -3, -0.6f}), (Rgb{128, 128, 128})) << "part 0's model is not drawn";

  Step(30);  // frame 30: the second key, the arm turned by 90 degrees
  EXPECT_TRUE(IsRed(At(turned))) << At(turned);
  EXPECT_FALSE(IsRed(At(alongX))) << At(alongX);
  EXPECT_TRUE(IsBlue(At({bodyAt.x, 0, -0.6f}))) << "the body does not move";
  EXPECT_EQ(At({0, -3, -0.6f}), (Rgb{128, 128, 128}));

  Step(30);  // frame 60 wraps to 0: back at the first key
  EXPECT_TRUE(IsRed(At(alongX))) << At(alongX);
  EXPECT_FALSE(IsRed(At(turned))) << At(turned);
}

}  // namespace
