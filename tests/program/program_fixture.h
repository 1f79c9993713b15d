// A work folder of its own for program tests: writes Program.QZS (and other files) into it, makes
// it the working folder and starts the program as the player does (ChooseEntryFile).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/player.h"
#include "core/engine_records.h"
#include "model/chara_object.h"
#include "model/model_store.h"
#include "play/movie.h"
#include "play/program.h"
#include "platform/win/files.h"
#include "platform/win/threads.h"
#include "render/text_font.h"

class ProgramWork : public ::testing::Test {
 protected:
  void SetUp() override {
    if (ownLock_) InitializeCriticalSection(&g_engineMain.loaderLock);
    char pattern[] = "/tmp/qz_program_XXXXXX";
    folder_ = mkdtemp(pattern);
    windowsFolder_ = ToWindows(folder_);
    GetCurrentDirectoryA(sizeof previous_, previous_);
    ASSERT_TRUE(SetCurrentDirectoryA(windowsFolder_.c_str()));
    g_textQueue.clear();
  }
  void TearDown() override {
    ProgramFreeState();
    g_textQueue.clear();
    if (ownLock_) {
      DestroyAllModels();
      Chara_DestroyAll();
      DeleteCriticalSection(&g_engineMain.loaderLock);
    }
    SetCurrentDirectoryA(previous_);
    std::string command = "rm -rf " + folder_;
    std::system(command.c_str());
  }

  static std::string ToWindows(std::string path) {
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((folder_ + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  // Writes the program and starts it as the entry file of the folder.
  ProgramState* Start(const std::vector<uint8_t>& bytes) {
    WriteFile("Program.QZS", bytes);
    EXPECT_TRUE(SetCurrentDirectoryA(windowsFolder_.c_str()));
    g_player.playMode = kPlayNothing;
    g_moviePlayState = kMovieNone;
    ChooseEntryFile();
    EXPECT_EQ(g_player.playMode, kPlayProgram);
    return GetProgramState();
  }

  // Runs the given number of update steps of the program alone.
  void Steps(int count) {
    for (int i = 0; i < count; ++i) ProgramRun();
  }

  float Var(int i) const { return GetProgramState()->variableValue[i]; }

  bool ownLock_ = true;  // false when the engine's own start-up makes the LoaderLock
  std::string folder_;
  std::string windowsFolder_;
  char previous_[512] = "";
};
