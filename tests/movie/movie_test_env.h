// What the movie tests share: a data folder in a temporary folder, the log window, scripted
// message boxes, and an empty movie and effect stores around each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/effect.h"
#include "content/effect_data.h"
#include "content/particles.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "model/chara_object.h"
#include "platform/win/message_box.h"
#include "play/movie.h"
#include "qzv_builder.h"
#include "tests/log_lines.h"
#include "tests/platform_win_files/temp_folder.h"

inline bool Logged(const std::vector<std::string>& lines, const char* words) {
  for (const std::string& line : lines)
    if (line.find(words) != std::string::npos) return true;
  return false;
}

// A mono 16-bit WAVE of n silent frames at 22050 Hz.
inline std::string SilentWave(int frames) {
  QzvBytes b;
  const int32_t data = frames * 2;
  b.Raw("RIFF", 4).I32(36 + data).Raw("WAVE", 4).Raw("fmt ", 4).I32(16);
  b.bytes.insert(b.bytes.end(), {1, 0, 1, 0});
  b.I32(22050).I32(44100);
  b.bytes.insert(b.bytes.end(), {2, 0, 16, 0});
  b.Raw("data", 4).I32(data);
  b.bytes.resize(b.bytes.size() + static_cast<size_t>(data), 0);
  return std::string(b.bytes.begin(), b.bytes.end());
}

inline void EmptyMovieAndEffects() {
  MovieUnload();
  MovieReset();
  g_moviePlayState = kMovieNone;
  g_movieLoop = {0, 0, 180};
  SetEffectInstanceDeletionTrace({});
  ClearEffectInstances();
  ClearParticles();
  ClearEffectDataStore();
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder_.Windows().c_str());
    g_engineMain.executableFolder[0] = '\0';  // no _Log.txt
    OpenLogWindow();
    ClearLogLines();
    EmptyMovieAndEffects();
  }
  void TearDown() override {
    EmptyMovieAndEffects();
    Chara_DestroyAll();  // the tracks' objects, as the engine's shutdown frees them
    CloseLogWindow();
    g_engineMain.dataFolder[0] = '\0';
  }
  // Writes the bytes as a file of the data folder and loads it from there.
  bool Load(const QzvBytes& file, const char* name = "Movie.QZV") {
    folder_.Write(name, std::string(file.bytes.begin(), file.bytes.end()));
    SetCurrentHostFolder(folder_.Host());
    return MovieLoad(name);
  }
  TempFolder folder_;
  ScriptedMessageBoxes boxes_;
};
