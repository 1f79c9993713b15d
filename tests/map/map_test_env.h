// What the map tests share: the log window's lines, recorded message boxes, and for loading maps
// a running loader thread with a temporary data folder that is also the current folder.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/map3.h"
#include "content/map_data.h"
#include "core/engine_records.h"
#include "core/file_helper.h"
#include "core/log.h"
#include "platform/win/message_box.h"
#include "tests/effect/effect_test_env.h"
#include "tests/log_lines.h"
#include "tests/model/model_test_env.h"
#include "tests/platform_win_files/temp_folder.h"

// Log lines taken from the log window (and cleared), and the message boxes shown.
class LogRecorder {
 public:
  LogRecorder() {
    g_engineMain.executableFolder[0] = '\0';  // no _Log.txt
    OpenLogWindow();
  }
  ~LogRecorder() { CloseLogWindow(); }
  std::vector<std::string> TakeLog() {
    std::vector<std::string> lines = LogLines();
    ClearLogLines();
    return lines;
  }
  static bool Logged(const std::vector<std::string>& lines, const std::string& words) {
    for (const std::string& line : lines)
      if (line.find(words) != std::string::npos) return true;
    return false;
  }
  ScriptedMessageBoxes boxes;
};

class LoggedTest : public ::testing::Test, public LogRecorder {};

// Maps loaded from a temporary data folder through the loader thread; every store emptied after.
class MapLoadTest : public ModelEngineTest, public LogRecorder {
 protected:
  void SetUp() override {
    ModelEngineTest::SetUp();
    EmptyEffectStores();
    std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", windowsFolder_.c_str());
    EnterFolder();
  }
  void TearDown() override {
    FreeAllMapData();
    FreeAllMap3();
    EmptyEffectStores();
    LeaveFolder();
    g_engineMain.dataFolder[0] = '\0';
    ModelEngineTest::TearDown();
  }
  // Writes a file under the data folder (host path relative, '/' separated).
  void Put(const std::string& relative, const std::vector<uint8_t>& bytes) {
    const std::string host = folder_ + "/" + relative;
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    FILE* f = std::fopen(host.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
};
