// The player: what the entry point plays, the first operation of every update step, the menu.
#pragma once
#include <cstdint>

#include "platform/win/win_types.h"

enum PlayMode : int32_t { kPlayNothing = 0, kPlayProgram = 1, kPlayObj2 = 3, kPlayMovie = 4 };

struct PlayerMain {
  HMENU menu = nullptr;
  int32_t playMode = kPlayNothing;
};
extern PlayerMain g_player;

// Menu 141 and its command ids.
enum : UINT {
  kMenuResourceId = 141,
  kCommandOpenMovie = 40012,
  kCommandMidiMci = 40013,
  kCommandMidiMusic = 40014,
  kCommandQuit = 40007,
  kCommandDownloadPage = 40010,
};

extern const char kDefaultDownloadPage[];  // the page command 40010 opens unless configured

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showMode);
void PlayerInit();
void PlayerStep();
void MenuCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void ChooseEntryFile();  // plays the first entry file found in the working folder
HMENU BuildPlayerMenu(); // menu 141
void SetDownloadPage(const char* address);
