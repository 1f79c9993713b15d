// The fixture of the foreign-format model tests: a recording device for the textures the readers
// load, files written into the test's folder and loaded through LoadModelFile, the shared files.
#pragma once
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/device_state.h"
#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model_test_env.h"
#include "platform/d3d/d3d_recording_device.h"

inline std::vector<uint8_t> SharedModelFile(const std::string& name) {
  std::ifstream in(std::string(QZ_TESTDATA) + "/models/" + name, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ForeignModelTest : public ModelEngineTest {
 protected:
  ForeignModelTest() { startLoader_ = false; }
  void SetUp() override {
    ModelEngineTest::SetUp();
    savedDevice_ = g_framework.device;
    device_ = CreateRecordingDevice(64, 64);
    g_framework.device = device_;
  }
  void TearDown() override {
    ModelEngineTest::TearDown();  // the models and their textures go before the device
    g_framework.device = savedDevice_;
    device_->Release();
  }
  // Writes the bytes as name and loads them into a new slot; the model, or null when refused.
  const Model3* Load(const std::vector<uint8_t>& bytes, const std::string& name) {
    slot_ = LoadModelFile(-1, WriteFile(name, bytes).c_str());
    return slot_ >= 0 ? GetModel(slot_) : nullptr;
  }
  IDirect3DTexture9* Texture(int32_t slot, int32_t index) {
    ModelRuntime* runtime = GetModelRuntime(slot);
    return runtime && static_cast<size_t>(index) < runtime->textures.size() ? runtime->textures[index] : nullptr;
  }
  std::vector<uint8_t> ReadBack(const std::string& name) {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  int32_t slot_ = -1;
  IRecordingDevice9* device_ = nullptr;
  IDirect3DDevice9* savedDevice_ = nullptr;
};
