// MessageBoxA in the Windows shape. Every box's caption and text are written to stderr in UTF-8.
// A test or a scripted run installs an answerer; headless runs (offscreen or dummy video driver, no
// display) answer at once with the box's first button; otherwise SDL shows the box (any thread).
#pragma once
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/win_types.h"

#define MB_OK 0x00000000u
#define MB_OKCANCEL 0x00000001u
#define MB_ABORTRETRYIGNORE 0x00000002u
#define MB_YESNOCANCEL 0x00000003u
#define MB_YESNO 0x00000004u
#define MB_RETRYCANCEL 0x00000005u
#define MB_TYPEMASK 0x0000000Fu
#define MB_ICONHAND 0x00000010u
#define MB_ICONERROR 0x00000010u
#define MB_ICONSTOP 0x00000010u
#define MB_ICONQUESTION 0x00000020u
#define MB_ICONEXCLAMATION 0x00000030u
#define MB_ICONWARNING 0x00000030u
#define MB_ICONASTERISK 0x00000040u
#define MB_ICONINFORMATION 0x00000040u
#define MB_ICONMASK 0x000000F0u
#define MB_DEFBUTTON1 0x00000000u
#define MB_DEFBUTTON2 0x00000100u
#define MB_DEFBUTTON3 0x00000200u
#define MB_APPLMODAL 0x00000000u
#define MB_SYSTEMMODAL 0x00001000u
#define MB_TASKMODAL 0x00002000u
#define MB_SETFOREGROUND 0x00010000u
#define MB_TOPMOST 0x00040000u

#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);  // the button's id; 0 on failure

// Answers boxes instead of showing them: gets the CP932 text and caption and the type, returns the
// button id. Called on the thread that asked. An empty function removes the answerer.
using MessageBoxAnswerer = std::function<int(HWND owner, const char* text, const char* caption, UINT type)>;
void SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

int MessageBoxFirstButton(UINT type);  // IDOK, IDABORT, IDYES or IDRETRY by the button set
// The box's buttons in their order: the id each returns and its label (UTF-8, as shown).
std::vector<std::pair<int, std::string>> MessageBoxButtons(UINT type);

// A ready answerer for tests: installed while it lives, it records every box and answers from its
// queue, then with the box's first button. Safe from any thread.
struct MessageBoxRecord {
  HWND owner;
  std::string text;     // CP932
  std::string caption;  // CP932
  UINT type;
};

class ScriptedMessageBoxes {
 public:
  ScriptedMessageBoxes();
  ~ScriptedMessageBoxes();
  ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
  ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

  void Queue(int button);
  std::vector<MessageBoxRecord> Shown() const;

 private:
  int Answer(HWND owner, const char* text, const char* caption, UINT type);
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<MessageBoxRecord> shown_;
};
