/*
 * Checks which entry file the player picks from a folder, what it does to the window title, and
 * which defaults its init and step set. Play fills a temporary folder, makes it the current one,
 * clears the play state and calls ChooseEntryFile, so the result comes from that folder alone. The
 * outcome is read from the global player, movie and engine records.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/player.h"
#include "core/alert_box.h"
#include "core/engine_records.h"
#include "core/file_helper.h"
#include "play/movie.h"
#include "play/program.h"
#include "platform/win/files.h"
#include "platform/win/messages.h"
#include "platform/win/threads.h"
#include "platform/win/window.h"

namespace {

// A data folder of its own, with the named entry files in it.
class EntryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array and not a string literal, because mkdtemp replaces the X characters in
    // place.
    char pattern[] = "/tmp/qz_entry_XXXXXX";
    folder_ = mkdtemp(pattern);
    GetCurrentDirectoryA(sizeof previous_, previous_);
    InitializeCriticalSection(&g_engineMain.loaderLock);  // a program's reset empties the model store
  }
  // The program state is freed while the loader lock still exists, since emptying the model store
  // uses it. The old current directory is put back before the folder is deleted.
  void TearDown() override {
    ProgramFreeState();
    DeleteCriticalSection(&g_engineMain.loaderLock);
    SetCurrentDirectoryA(previous_);
    std::string command = "rm -rf " + folder_;
    std::system(command.c_str());
  }
  // The files are created empty: the choice goes by which names exist. Files from an earlier call
  // in the same test stay in the folder. The method returns void because ASSERT can only be used
  // in such a function.
  void Play(std::initializer_list<const char*> files) {
    for (const char* name : files) {
      FILE* f = std::fopen((folder_ + "/" + name).c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
    // Both the host's directory and the Windows layer's own current directory are moved, the
    // latter written with backslashes.
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    std::string windowsPath = folder_;
    for (char& c : windowsPath)
      if (c == '/') c = '\\';
    ASSERT_TRUE(SetCurrentDirectoryA(windowsPath.c_str()));
    // Cleared first, so a mode left by an earlier call cannot pass for the result of this choice.
    g_player.playMode = kPlayNothing;
    g_moviePlayState = kMovieNone;
    g_engineMain.engineMode = kEngineModeNormal;
    ChooseEntryFile();
  }
  std::string folder_;
  char previous_[512] = "";
};

TEST_F(EntryFiles, MovieWinsOverEverything) {
  Play({"Movie.QZV", "Start.QZA", "Program.QZS"});
  EXPECT_EQ(g_player.playMode, kPlayMovie);
  EXPECT_EQ(g_engineMain.engineMode, kEngineModeMovie);
  EXPECT_EQ(g_moviePlayState, kMoviePlaying);
  EXPECT_EQ(g_movieLoop.loop, 1);
  EXPECT_EQ(g_engineMain.movieStarted, 1);
}

// With no movie in the folder the object file is next in rank, ahead of the program, and the movie
// state must stay untouched.
TEST_F(EntryFiles, ObjectWinsOverProgram) {
  Play({"Start.QZA", "Program.QZS"});
  EXPECT_EQ(g_player.playMode, kPlayObj2);
  EXPECT_EQ(g_moviePlayState, kMovieNone);
}

TEST_F(EntryFiles, ProgramAlone) {
  Play({"Program.QZS"});
  EXPECT_EQ(g_player.playMode, kPlayProgram);
}

TEST_F(EntryFiles, NoEntryFileLeavesTheTitleAndPlaysNothing) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "EntryTitleWindow";
  RegisterClassExA(&wc);
  HWND window = CreateWindowExA(0, "EntryTitleWindow", kPlayerTitle, WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                nullptr, nullptr, nullptr);
  // ChooseEntryFile renames the window in this record, so a plain window stands in for the
  // engine's.
  g_engineMain.mainWindow = window;
  Play({"readme.txt"});
  EXPECT_EQ(g_player.playMode, kPlayNothing);
  char title[64];
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, kPlayerTitle);

  Play({"Program.QZS"});  // a found entry file renames the window after the executable
  GetWindowTextA(window, title, sizeof title);
  // The new title is a space followed by a name that depends on the test executable, so only the
  // space and a non-empty rest are checked.
  EXPECT_EQ(title[0], ' ');
  EXPECT_STRNE(title + 1, "");
  DestroyWindow(window);
  // Cleared so that later tests do not use the handle of a destroyed window.
  g_engineMain.mainWindow = nullptr;
}

TEST(Player, InitSetsGreyAndFadeInAndStepSetsTheDefaults) {
  PlayerInit();
  EXPECT_EQ(g_engineMain.backgroundColor[0], 128);
  EXPECT_EQ(g_engineMain.backgroundColor[2], 128);
  EXPECT_FLOAT_EQ(g_engineMain.fadeSpeed, 0.03f);
  g_moviePlayState = kMovieEnded;
  PlayerStep();
  EXPECT_EQ(g_moviePlayState, kMovieNone);  // an ended movie is unloaded by the next step
  // The camera and ambient defaults are checked after a step in object mode, so the mode is set
  // before the second step.
  g_player.playMode = kPlayObj2;
  PlayerStep();
  EXPECT_FLOAT_EQ(g_engineScene.cameraEye.z, -37.5f);
  EXPECT_FLOAT_EQ(g_engineMain.ambientColor[1], 0.15f);
}

}  // namespace
