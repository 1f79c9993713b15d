// What the model tests share: the LoaderLock and loader thread of a running engine, an empty
// store afterwards, and a temporary folder to write model files into (as CP932 Windows paths).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "model/chara_object.h"
#include "model/lib_data_loader.h"
#include "model/model_store.h"
#include "platform/win/files.h"
#include "platform/win/threads.h"

class ModelEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeCriticalSection(&g_engineMain.loaderLock);
    if (startLoader_) StartLoader();
    char pattern[] = "/tmp/qz_model_XXXXXX";
    folder_ = mkdtemp(pattern);
    windowsFolder_ = ToWindows(folder_);
  }
  void TearDown() override {
    DestroyAllModels();
    Chara_DestroyAll();
    ShutdownLoader();
    DeleteCriticalSection(&g_engineMain.loaderLock);
    std::string command = "rm -rf " + folder_;
    std::system(command.c_str());
  }
  static std::string ToWindows(std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  // Writes the bytes into the folder; returns the file's Windows path.
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((folder_ + "/" + name).c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return windowsFolder_ + "\\" + name;
  }

  // The folder as the current folder (synchronous loads read from it) and the application active
  // (their wait pumps messages then); LeaveFolder undoes both.
  void EnterFolder() {
    GetCurrentDirectoryA(sizeof previous_, previous_);
    ASSERT_TRUE(SetCurrentDirectoryA(windowsFolder_.c_str()));
    g_framework.active = 1;
  }
  void LeaveFolder() {
    g_framework.active = 0;
    SetCurrentDirectoryA(previous_);
  }

  bool startLoader_ = true;
  std::string folder_;
  std::string windowsFolder_;
  char previous_[512] = {};
};
