// The fixture of the compound-object tests: synchronous model loads on the test's thread, a
// recording device for the part textures, the test folder as the current folder, the part files
// "arm.QZP" and "hand.QZP" (the .QZP fixture) with their texture "skin.png" written there.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/device_state.h"
#include "core/engine_math.h"
#include "model/compound_object.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/d3d/d3d_recording_device.h"
#include "platform/win/message_box.h"
#include "tests/model/model_test_env.h"
#include "tests/model/qzo_builder.h"
#include "tests/platform_d3dx_texture/image_fixtures.h"

class CompoundTest : public ModelEngineTest {
 protected:
  CompoundTest() { startLoader_ = false; }
  void SetUp() override {
    ModelEngineTest::SetUp();
    savedDevice_ = g_framework.device;
    device_ = CreateRecordingDevice(64, 64);
    g_framework.device = device_;
    WriteFile("arm.QZP", BuildQzpFixture(2020000));
    WriteFile("hand.QZP", BuildQzpFixture(2020000));
    WriteFile("skin.png", MakeSolidBmp(4, 4, 200, 100, 50));
    EnterFolder();
  }
  void TearDown() override {
    FreeAllCompoundObjects();
    LeaveFolder();
    ModelEngineTest::TearDown();  // the models and their textures go before the device
    g_framework.device = savedDevice_;
    device_->Release();
  }
  // Writes the image as name and loads it into the slot.
  bool Load(int32_t slot, const std::vector<uint8_t>& bytes, const std::string& name = "object.QZO") {
    return LoadQzoObject(slot, WriteFile(name, bytes).c_str());
  }
  // An object in use in the slot with the given part count, every part present, made without a file.
  CompoundObject* MakeObject(int32_t slot, int32_t parts) {
    for (int32_t p = 0; p < kCompoundMaxParts; ++p) ResetQzoPart(slot, p);
    CompoundObject* object = GetCompoundObject(slot);
    object->partCount = parts;
    for (int32_t p = 0; p < parts; ++p) g_compound.partFlags[slot][p] = 1;
    return object;
  }

  IRecordingDevice9* device_ = nullptr;
  IDirect3DDevice9* savedDevice_ = nullptr;
  ScriptedMessageBoxes boxes_;
};

inline void ExpectVector(D3DVECTOR v, float x, float y, float z, float tolerance = 1e-4f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}
