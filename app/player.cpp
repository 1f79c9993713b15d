/*
 * Decides what the player plays and ties the menu to it. WinMain initialises the library, loads an
 * entry file if there is one, attaches the menu and stays in MainLoop until the quit message. The
 * choice lives in g_player.playMode and g_moviePlayState, which ChooseEntryFile and MenuCommand
 * set and PlayerStep reads on each update step. MenuCommand is called from the window procedure,
 * so the work can change while the loop is running.
 */
#include "app/player.h"

#include <cstdio>
#include <cstring>

#include "app/lib_init.h"
#include "app/main_loop.h"
#include "content/obj2.h"
#include "core/alert_box.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/file_helper.h"
#include "core/frame_timing.h"
#include "model/lib_data_loader.h"
#include "platform/win/crt_string.h"
#include "platform/win/files.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/message_box.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"
#include "play/movie.h"
#include "play/program.h"
#include "render/scene_light.h"
#include "sound/bgm.h"
#include "sound/media.h"

PlayerMain g_player;
const char kDefaultDownloadPage[] = QZ_DOWNLOAD_PAGE;

namespace {
char g_downloadPage[256] = "";

// Called after MovieLoad. PlayerStep looks at g_moviePlayState before playMode, so a movie started
// from the menu takes over from a running program.
void StartMovieSettings() {
  g_engineMain.movieStarted = 1;
  g_engineMain.engineMode = kEngineModeMovie;
  g_moviePlayState = kMoviePlaying;
  g_movieLoop.loop = 1;
  g_player.playMode = kPlayMovie;
}

// " " and the executable's file name; a trailing ".exe" is cut as the original name had one.
void SetTitleFromExecutable(HWND window) {
  char module[256] = "";
  // One byte less than the buffer is offered, so the last zero stays in place and ends even a cut
  // path.
  GetModuleFileNameA(nullptr, module, sizeof module - 1);
  const char* name = std::strrchr(module, '\\');
  name = name ? name + 1 : module;
  char title[260];
  std::snprintf(title, sizeof title, " %s", name);
  size_t length = std::strlen(title);
  // The comparison ignores case. " Demo.exe" has 9 characters, so the cut at index 5 leaves "
  // Demo".
  if (length > 4 && crt::_stricmp(title + length - 4, ".exe") == 0) title[length - 4] = '\0';
  SetWindowTextA(window, title);
}
}  // namespace

// Keeps its own copy, cut to 255 characters. A null or empty address makes the menu command open
// the default page.
void SetDownloadPage(const char* address) {
  std::snprintf(g_downloadPage, sizeof g_downloadPage, "%s", address ? address : "");
}

// The popups belong to the bar once appended, so destroying the bar frees them too. The command
// ids have to match the cases in MenuCommand.
HMENU BuildPlayerMenu() {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, kCommandOpenMovie, "QZＶ ( リアルタイムレンダリングムービー )");
  AppendMenuA(file, MF_STRING, kCommandMidiMci, "MID ( MCI )");
  AppendMenuA(file, MF_STRING, kCommandMidiMusic, "MID ( DirectMusic )");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, kCommandQuit, "終了");
  HMENU other = CreatePopupMenu();
  AppendMenuA(other, MF_STRING, kCommandDownloadPage, "最新版のダウンロードはこちらへ");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "ファイル");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(other), "その他");
  return bar;
}

void PlayerInit() {
  SetBackgroundColor(128, 128, 128);
  StartFadeIn(0.03f);
  ProgramReset();
}

// The order of the tests is the priority: movie, then object, then program, and only the first one
// found is loaded. With none of them, playMode and the window title stay as they were.
void ChooseEntryFile() {
  bool found = false;
  if (FileHelper::FileExists("Movie.QZV")) {
    MovieLoad("Movie.QZV");
    StartMovieSettings();
    TimerResetRequest();
    found = true;
  } else if (FileHelper::FileExists("Start.QZA")) {
    int32_t id = Obj2_Load(g_engineMain.dataFolder, "Start.QZA");
    Obj2_SetPos(id, 320, 240);
    g_player.playMode = kPlayObj2;
    found = true;
  } else if (FileHelper::FileExists("Program.QZS")) {
    ProgramAllocState();
    ProgramAllocFunction(0);
    // The program is kept inactive through the reset and the load, and is restarted only after it
    // is active again.
    ProgramSetActive(0);
    g_player.playMode = kPlayProgram;
    ProgramReset();
    ProgramLoad("Program.QZS");
    ProgramSetActive(1);
    ProgramRestart();
    found = true;
  }
  if (found && g_engineMain.mainWindow) SetTitleFromExecutable(g_engineMain.mainWindow);
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  if (!QZ::LibInit(instance)) {
    AlertBox("初期化に失敗しました。");
    return -1;
  }
  g_engineMain.virtualScreenScaling = 1;
  PlayerInit();
  FileHelper::ChangeFolder(g_engineMain.dataFolder);
  ChooseEntryFile();
  // The builder has to be registered before LoadMenuA asks for the menu by the same id.
  RegisterMenuResource(kMenuResourceId, BuildPlayerMenu);
  // A close during the entry file's load has already destroyed the window: no menu for it.
  if (g_engineMain.mainWindow) {
    g_player.menu = LoadMenuA(instance, MAKEINTRESOURCEA(kMenuResourceId));
    SetMenu(g_engineMain.mainWindow, g_player.menu);
  }
  // Keeps the time spent loading the entry file out of the first pass's delta.
  TimerResetRequest();
  MainLoop();
  return 0;
}

// A movie comes before playMode. One that has ended is unloaded on the next step, and the step
// after that falls through to the program or the fixed camera. The background is set before the
// program runs, so a program may change it; the light values are written after the branches, so
// they stand whichever one ran.
void PlayerStep() {
  SetBackgroundColor(128, 128, 128);
  if (g_moviePlayState != kMovieNone) {
    if (g_moviePlayState == kMovieEnded) {
      g_moviePlayState = kMovieNone;
      MovieUnload();
    }
  } else if (g_player.playMode == kPlayProgram) {
    ProgramRun();
  } else {
    SetCameraEye(0, 0, -37.5f);
    SetCameraTarget(0, 0, 0);
  }
  SetLightColor(1, 1, 1);
  SetLightPosition(-50, 90, -50);
  SetAmbientColor(0.15f, 0.15f, 0.15f);
}

void MenuCommand(HWND window, UINT message, WPARAM wParam, LPARAM) {
  // Tested before the WM_COMMAND filter, because Escape arrives as a key message. It closes on
  // release and asks no question.
  if (message == WM_KEYUP && wParam == VK_ESCAPE) {
    SendMessageA(g_engineMain.mainWindow, WM_CLOSE, 0, 0);
    return;
  }
  if (message != WM_COMMAND) return;
  if (IsSynchronousLoadPumping()) return;  // a command now could start a load inside the waiting one
  switch (LOWORD(wParam)) {
    case kCommandOpenMovie: {
      const char* path = FileHelper::OpenFileDialog(window, "QZV", "読み込むムービーファイル( QZV )を選択して下さい", "");
      if (path[0] != '\0') {
        char chosen[256];
        // Copied out of the dialog helper's storage before the load, so the load does not depend
        // on that buffer staying unchanged.
        std::snprintf(chosen, sizeof chosen, "%s", path);
        g_capacity.shaderMode = 0;
        MovieLoad(chosen);
        StartMovieSettings();
      }
      // Even a cancelled dialog held the loop up, so the request stands outside the test.
      TimerResetRequest();
      break;
    }
    case kCommandMidiMci: {
      const char* path = FileHelper::OpenFileDialog(window, "MID", "読み込む MIDI ファイルを選択して下さい", "");
      if (path[0] != '\0') {
        char chosen[256];
        std::snprintf(chosen, sizeof chosen, "%s", path);
        // The other player is stopped first, here and in the next case, so the two MIDI paths do
        // not sound together.
        BgmStop();
        Media::Play(chosen, 1);
      }
      TimerResetRequest();
      break;
    }
    case kCommandMidiMusic: {
      const char* path = FileHelper::OpenFileDialog(window, "MID", "読み込む MIDI ファイルを選択して下さい", "");
      if (path[0] != '\0') {
        char chosen[256];
        std::snprintf(chosen, sizeof chosen, "%s", path);
        Media::Stop();
        BgmPlay(chosen, -1);
      }
      TimerResetRequest();
      break;
    }
    case kCommandQuit:
      if (MessageBoxA(window, "終了しても、よろしいですか？", kPlayerTitle, MB_YESNO) == IDYES)
        SendMessageA(g_engineMain.mainWindow, WM_CLOSE, 0, 0);
      // The question box also takes time, so the timing restarts after a No as well.
      TimerResetRequest();
      break;
    case kCommandDownloadPage:
      FileHelper::OpenWebPage(g_downloadPage[0] ? g_downloadPage : kDefaultDownloadPage);
      break;
    default:
      break;
  }
}
