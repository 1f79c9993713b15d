// MessageBoxA: the answerer, the headless answer or SDL's message box; always echoed to stderr.
#include "platform/win/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/log_echo.h"
#include "platform/win/stop_signals.h"
#include "platform/win/text_code.h"
#include "platform/win/window_internal.h"
#include "platform/win/window_native.h"

namespace {

std::mutex g_answererMutex;
MessageBoxAnswerer g_answerer;

bool NoDisplay() {
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
  }
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  if (wanted && (std::strcmp(wanted, "offscreen") == 0 || std::strcmp(wanted, "dummy") == 0)) return true;
  return !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY");
}

struct ButtonSet {
  std::vector<int> ids;
  std::vector<const char*> labels;
};

// The buttons as a Japanese system labels them (the works' every other word is Japanese); UTF-8.
constexpr const char* kYes = "はい";
constexpr const char* kNo = "いいえ";
constexpr const char* kCancel = "キャンセル";
constexpr const char* kAbort = "中止";
constexpr const char* kRetry = "再試行";
constexpr const char* kIgnore = "無視";

ButtonSet ButtonsOf(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{IDOK, IDCANCEL}, {"OK", kCancel}};
    case MB_ABORTRETRYIGNORE: return {{IDABORT, IDRETRY, IDIGNORE}, {kAbort, kRetry, kIgnore}};
    case MB_YESNOCANCEL: return {{IDYES, IDNO, IDCANCEL}, {kYes, kNo, kCancel}};
    case MB_YESNO: return {{IDYES, IDNO}, {kYes, kNo}};
    case MB_RETRYCANCEL: return {{IDRETRY, IDCANCEL}, {kRetry, kCancel}};
    default: return {{IDOK}, {"OK"}};
  }
}

int ShowWithSdl(HWND owner, const std::string& text, const std::string& caption, UINT type) {
  ButtonSet set = ButtonsOf(type);
  std::vector<SDL_MessageBoxButtonData> buttons;
  int defaultIndex = (int)((type >> 8) & 0xF);
  if (defaultIndex >= (int)set.ids.size()) defaultIndex = 0;
  for (size_t i = 0; i < set.ids.size(); ++i) {
    Uint32 flags = 0;
    if ((int)i == defaultIndex) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (set.ids[i] == IDCANCEL || set.ids[i] == IDNO) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons.push_back({flags, set.ids[i], set.labels[i]});
  }
  Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: flags = SDL_MESSAGEBOX_ERROR; break;
    case MB_ICONWARNING: flags = SDL_MESSAGEBOX_WARNING; break;
    default: break;
  }
  // SDL's own window may only be named from the GUI thread; elsewhere the box has no owner.
  SDL_Window* parent = OnGuiThread() ? NativeSdlWindow(owner) : nullptr;
  SDL_MessageBoxData data{flags, parent, caption.c_str(), text.c_str(), (int)buttons.size(), buttons.data(),
                          nullptr};
  int pressed = 0;
  // A stop signal ends the box as its first button: the failed box answers so.
  StopSignalEndsChildren stopEndsBox;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    // The text is on stderr already; say why no box appeared (an X server without its core fonts
    // is one cause) and answer as its first button would.
    std::fprintf(stderr, "message box could not be shown (%s); answered with its first button\n", SDL_GetError());
    std::fflush(stderr);
    return set.ids[0];
  }
  return pressed > 0 ? pressed : (set.ids.size() > 1 ? set.ids.back() : set.ids[0]);
}

}  // namespace

int MessageBoxFirstButton(UINT type) { return ButtonsOf(type).ids[0]; }

std::vector<std::pair<int, std::string>> MessageBoxButtons(UINT type) {
  ButtonSet set = ButtonsOf(type);
  std::vector<std::pair<int, std::string>> buttons;
  for (size_t i = 0; i < set.ids.size(); ++i) buttons.push_back({set.ids[i], set.labels[i]});
  return buttons;
}

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  std::lock_guard<std::mutex> lock(g_answererMutex);
  g_answerer = std::move(answerer);
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const char* safeText = text ? text : "";
  const char* safeCaption = caption ? caption : "Error";
  std::string utf8Text = Cp932ToUtf8Lossy(safeText);
  std::string utf8Caption = Cp932ToUtf8Lossy(safeCaption);
  FlushLogEcho();
  std::fprintf(stderr, "[%s] %s\n", utf8Caption.c_str(), utf8Text.c_str());
  std::fflush(stderr);

  // The player is closing on a stop signal: nothing waits for an answer.
  if (StopSignalPending()) return MessageBoxFirstButton(type);
  MessageBoxAnswerer answerer;
  {
    std::lock_guard<std::mutex> lock(g_answererMutex);
    answerer = g_answerer;
  }
  if (answerer) return answerer(owner, safeText, safeCaption, type);
  if (NoDisplay()) return MessageBoxFirstButton(type);
  return ShowWithSdl(owner, utf8Text, utf8Caption, type);
}

ScriptedMessageBoxes::ScriptedMessageBoxes() {
  SetMessageBoxAnswerer([this](HWND owner, const char* text, const char* caption, UINT type) {
    return Answer(owner, text, caption, type);
  });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes() { SetMessageBoxAnswerer(nullptr); }

void ScriptedMessageBoxes::Queue(int button) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(button);
}

std::vector<MessageBoxRecord> ScriptedMessageBoxes::Shown() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return shown_;
}

int ScriptedMessageBoxes::Answer(HWND owner, const char* text, const char* caption, UINT type) {
  std::lock_guard<std::mutex> lock(mutex_);
  shown_.push_back({owner, text, caption, type});
  if (answers_.empty()) return MessageBoxFirstButton(type);
  int button = answers_.front();
  answers_.pop_front();
  return button;
}
