// The window chrome drawn with Dear ImGui: the menu bar in the strip at the top of the SDL window,
// its open menus, and whatever modal dialog runs over the window. Input reaches it from the event
// translation; it reports the menu loop and the chosen command as window messages.
#include <epoxy/gl.h>

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "platform/win/chrome_internal.h"
#include "platform/win/imgui/imgui_gl_backend.h"
#include "platform/win/keys.h"
#include "platform/win/menu.h"
#include "platform/win/menu_keyboard.h"
#include "platform/win/text_code.h"
#include "platform/win/window_chrome.h"
#include "platform/win/window_internal.h"
#include "platform/win/window_test_hooks.h"

namespace {

const char* const kJapaneseFont = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
constexpr float kFontSize = 14.0f;

}  // namespace

struct ChromeState {
  ImGuiContext* context = nullptr;
  SDL_GLContext glContext = nullptr;  // the context its GL objects live in
  bool rendererReady = false;
  float fontSize = 13.0f;
  float mouseX = -FLT_MAX, mouseY = -FLT_MAX;
  bool buttonDown[3] = {};
  bool buttonPressed[3] = {};  // went down since the last frame (a click shorter than a frame still counts)
  float wheel = 0;
  bool keyDown[256] = {};
  bool keyPressed[256] = {};
  std::string text;
  bool menuOpen = false;       // a menu is open, by the pointer or by the keyboard: the menu loop runs
  KeyMenuState keyMenu;        // the keyboard's menu, while it runs
  int pendingFrames = 0;
  Uint64 lastCounter = 0;
  std::function<void()> modal;
  std::vector<std::pair<int, RECT>> barRects;
  std::vector<std::pair<UINT, RECT>> itemRects;
};

namespace {

ChromeState* ChromeOf(HWND window, bool create) {
  if (!IsLiveWindow(window) || !IsTopLevel(window)) return nullptr;
  if (!window->chrome && create) window->chrome = new ChromeState;
  return window->chrome;
}

void WantFrames(ChromeState* chrome, int frames) { chrome->pendingFrames = std::max(chrome->pendingFrames, frames); }

bool FileExists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

void CreateContext(ChromeState* chrome) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  chrome->context = ImGui::CreateContext();
  ImGui::SetCurrentContext(chrome->context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.BackendPlatformName = "qz_window_chrome";
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;  // Escape closes menus, arrows walk them
  // Keys are indexed by virtual-key code.
  const int keyMap[][2] = {
      {ImGuiKey_Tab, VK_TAB},       {ImGuiKey_LeftArrow, VK_LEFT}, {ImGuiKey_RightArrow, VK_RIGHT},
      {ImGuiKey_UpArrow, VK_UP},    {ImGuiKey_DownArrow, VK_DOWN}, {ImGuiKey_PageUp, VK_PRIOR},
      {ImGuiKey_PageDown, VK_NEXT}, {ImGuiKey_Home, VK_HOME},      {ImGuiKey_End, VK_END},
      {ImGuiKey_Insert, VK_INSERT}, {ImGuiKey_Delete, VK_DELETE},  {ImGuiKey_Backspace, VK_BACK},
      {ImGuiKey_Space, VK_SPACE},   {ImGuiKey_Enter, VK_RETURN},   {ImGuiKey_Escape, VK_ESCAPE},
      {ImGuiKey_KeyPadEnter, VK_SEPARATOR}, {ImGuiKey_A, 'A'}, {ImGuiKey_C, 'C'}, {ImGuiKey_V, 'V'},
      {ImGuiKey_X, 'X'}, {ImGuiKey_Y, 'Y'}, {ImGuiKey_Z, 'Z'},
  };
  for (const auto& entry : keyMap) io.KeyMap[entry[0]] = entry[1];

  if (FileExists(kJapaneseFont) &&
      io.Fonts->AddFontFromFileTTF(kJapaneseFont, kFontSize, nullptr, io.Fonts->GetGlyphRangesJapanese())) {
    chrome->fontSize = kFontSize;
  } else {
    io.Fonts->AddFontDefault();
    chrome->fontSize = 13.0f;
  }
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  // The bar is exactly the strip: font plus twice the vertical padding.
  style.FramePadding.y = (kMenuStripHeight - chrome->fontSize) * 0.5f;
  style.DisplaySafeAreaPadding = ImVec2(0, 0);
  style.WindowRounding = 0;
  style.PopupRounding = 0;
  style.FrameRounding = 2;
  ImGui::SetCurrentContext(previous);
}

void ForgetRenderer(ChromeState* chrome, bool glCurrent) {
  if (!chrome->rendererReady) return;
  if (glCurrent)
    ImGui_ImplOpenGL3_Shutdown();
  else
    ImGui_ImplOpenGL3_ForgetDeviceObjects();
  chrome->rendererReady = false;
  chrome->glContext = nullptr;
}

}  // namespace

// Strips the '&' mnemonics ("&&" is a literal '&') and splits off a tab-separated shortcut.
std::string MenuLabel(const std::string& cp932, std::string* shortcut) {
  std::string utf8 = Cp932ToUtf8Lossy(cp932.c_str());
  std::string label;
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '&') {
      if (i + 1 < utf8.size() && utf8[i + 1] == '&') label += '&', ++i;
      continue;
    }
    if (utf8[i] == '\t') {
      if (shortcut) *shortcut = utf8.substr(i + 1);
      break;
    }
    label += utf8[i];
  }
  return label;
}

RECT LastItemRect() {
  ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
  return RECT{(LONG)min.x, (LONG)min.y, (LONG)max.x, (LONG)max.y};
}

namespace {

void DrawPopupItems(ChromeState* chrome, HMENU menu, UINT* chosen) {
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItemRecord& item = menu->items[i];
    ImGui::PushID((int)i);
    bool enabled = !(item.flags & (MF_GRAYED | MF_DISABLED));
    if (item.flags & MF_SEPARATOR) {
      ImGui::Separator();
    } else if (item.flags & MF_POPUP) {
      if (ImGui::BeginMenu(MenuLabel(item.text, nullptr).c_str(), enabled)) {
        if (IsLiveMenu(item.popup)) DrawPopupItems(chrome, item.popup, chosen);
        ImGui::EndMenu();
      }
    } else {
      std::string shortcut;
      std::string label = MenuLabel(item.text, &shortcut);
      if (ImGui::MenuItem(label.c_str(), shortcut.empty() ? nullptr : shortcut.c_str(),
                          (item.flags & MF_CHECKED) != 0, enabled))
        *chosen = item.id;
      chrome->itemRects.push_back({item.id, LastItemRect()});
    }
    ImGui::PopID();
  }
}

// The bar; returns whether a menu is open and sets *chosen to a command picked this frame.
bool DrawMenuBarItems(ChromeState* chrome, HMENU menu, UINT* chosen) {
  bool open = false;
  if (!ImGui::BeginMainMenuBar()) return false;
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItemRecord& item = menu->items[i];
    if (item.flags & MF_SEPARATOR) continue;
    ImGui::PushID((int)i);
    bool enabled = !(item.flags & (MF_GRAYED | MF_DISABLED));
    std::string label = MenuLabel(item.text, nullptr);
    if (item.flags & MF_POPUP) {
      bool popupOpen = ImGui::BeginMenu(label.c_str(), enabled);
      chrome->barRects.push_back({(int)i, LastItemRect()});
      if (popupOpen) {
        open = true;
        if (IsLiveMenu(item.popup)) DrawPopupItems(chrome, item.popup, chosen);
        ImGui::EndMenu();
      }
    } else {
      if (ImGui::MenuItem(label.c_str(), nullptr, false, enabled)) *chosen = item.id;
      chrome->barRects.push_back({(int)i, LastItemRect()});
      chrome->itemRects.push_back({item.id, LastItemRect()});
    }
    ImGui::PopID();
  }
  ImGui::EndMainMenuBar();
  return open;
}

// The menu loop as Windows reports it, for the pointer's menus and the keyboard's alike: entering
// when a menu opens; on a choice the loop ends first and the command is posted after it.
void SetMenuLoop(HWND window, ChromeState* chrome, bool open, UINT chosen) {
  if (chosen) open = false;
  if (!open) chrome->keyMenu = KeyMenuState{};
  if (open && !chrome->menuOpen) {
    chrome->menuOpen = true;
    WantFrames(chrome, 2);  // a new popup measures itself in its first frame and shows in the second
    PostMessageA(window, WM_ENTERMENULOOP, FALSE, 0);
  }
  if (!open && chrome->menuOpen) {
    chrome->menuOpen = false;
    WantFrames(chrome, 1);
    PostMessageA(window, WM_EXITMENULOOP, FALSE, 0);
  }
  if (chosen) PostMessageA(window, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
}

void FeedInput(HWND window, ChromeState* chrome) {
  ImGuiIO& io = ImGui::GetIO();
  int width = 1, height = 1, drawableWidth = 1, drawableHeight = 1;
  SDL_GetWindowSize(window->native, &width, &height);
  SDL_GL_GetDrawableSize(window->native, &drawableWidth, &drawableHeight);
  io.DisplaySize = ImVec2((float)std::max(1, width), (float)std::max(1, height));
  if (width > 0 && height > 0)
    io.DisplayFramebufferScale = ImVec2((float)drawableWidth / width, (float)drawableHeight / height);
  Uint64 now = SDL_GetPerformanceCounter();
  io.DeltaTime = chrome->lastCounter && now > chrome->lastCounter
                     ? (float)((double)(now - chrome->lastCounter) / (double)SDL_GetPerformanceFrequency())
                     : 1.0f / 60.0f;
  if (io.DeltaTime <= 0) io.DeltaTime = 1.0f / 60.0f;
  chrome->lastCounter = now;
  io.MousePos = ImVec2(chrome->mouseX, chrome->mouseY);
  // ImGui numbers the buttons left, right, middle.
  const int order[3] = {0, 2, 1};
  for (int i = 0; i < 3; ++i) {
    int b = order[i];
    io.MouseDown[i] = chrome->buttonDown[b] || chrome->buttonPressed[b];
    chrome->buttonPressed[b] = false;
  }
  io.MouseWheel = chrome->wheel;
  chrome->wheel = 0;
  for (int k = 0; k < 256; ++k) {
    io.KeysDown[k] = chrome->keyDown[k] || chrome->keyPressed[k];
    chrome->keyPressed[k] = false;
  }
  io.KeyShift = IsKeyDown(VK_SHIFT);
  io.KeyCtrl = IsKeyDown(VK_CONTROL);
  io.KeyAlt = IsKeyDown(VK_MENU);
  io.KeySuper = false;
  if (!chrome->text.empty()) {
    io.AddInputCharactersUTF8(chrome->text.c_str());
    chrome->text.clear();
  }
}

}  // namespace

bool RunChromeFrame(HWND window) {
  ChromeState* chrome = ChromeOf(window, true);
  if (!chrome || !window->native) return false;
  SDL_GLContext current = SDL_GL_GetCurrentContext();
  if (!current) return false;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  if (!chrome->context) CreateContext(chrome);
  ImGui::SetCurrentContext(chrome->context);
  if (chrome->rendererReady && chrome->glContext != current) ForgetRenderer(chrome, false);
  if (!chrome->rendererReady) {
    chrome->rendererReady = ImGui_ImplOpenGL3_Init("#version 330 core");
    chrome->glContext = current;
    if (!chrome->rendererReady) {
      ImGui::SetCurrentContext(previous);
      return false;
    }
  }
  ImGui_ImplOpenGL3_NewFrame();
  FeedInput(window, chrome);
  ImGui::NewFrame();

  chrome->barRects.clear();
  chrome->itemRects.clear();
  UINT chosen = 0;
  bool open = false;
  HMENU menu = IsLiveMenu(window->menu) ? window->menu : nullptr;
  bool modal = (bool)chrome->modal;
  if (menu) {
    ImGui::BeginDisabled(modal);
    if (chrome->keyMenu.active && !modal)
      open = DrawKeyMenu(&chrome->keyMenu, menu, &chosen, &chrome->barRects, &chrome->itemRects) == KeyMenuResult::kOpen;
    else
      open = DrawMenuBarItems(chrome, menu, &chosen) && !modal;
    ImGui::EndDisabled();
  }
  if (modal) chrome->modal();

  ImGui::Render();
  // The renderer puts back the state it changes; the framebuffer binding and colour mask are ours.
  GLint drawFramebuffer = 0;
  GLboolean colorMask[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFramebuffer);
  ImGui::SetCurrentContext(previous);

  SetMenuLoop(window, chrome, open, chosen);
  return true;
}

void DrawWindowChrome(HWND window) {
  if (!IsLiveWindow(window) || !IsTopLevel(window)) return;
  ChromeState* chrome = ChromeOf(window, false);
  bool modal = chrome && chrome->modal;
  if (!IsLiveMenu(window->menu) && !modal) {
    if (chrome) SetMenuLoop(window, chrome, false, 0);
    return;
  }
  RunChromeFrame(window);
}

void ReleaseWindowChrome(HWND window) {
  ChromeState* chrome = ChromeOf(window, false);
  if (!chrome || !chrome->context) return;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(chrome->context);
  ForgetRenderer(chrome, SDL_GL_GetCurrentContext() == chrome->glContext && chrome->glContext);
  ImGui::SetCurrentContext(previous);
}

int MenuStripHeight(HWND window) { return IsLiveWindow(window) ? StripHeight(window) : 0; }

void DestroyChrome(HWND window) {
  ChromeState* chrome = window->chrome;
  if (!chrome) return;
  if (chrome->context) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    ImGui::SetCurrentContext(chrome->context);
    ForgetRenderer(chrome, SDL_GL_GetCurrentContext() == chrome->glContext && chrome->glContext);
    ImGui::DestroyContext(chrome->context);
    ImGui::SetCurrentContext(previous == chrome->context ? nullptr : previous);
  }
  delete chrome;
  window->chrome = nullptr;
}

void SetChromeModal(HWND window, std::function<void()> draw) {
  ChromeState* chrome = ChromeOf(window, true);
  if (!chrome) return;
  chrome->modal = std::move(draw);
  if (chrome->modal) SetMenuLoop(window, chrome, false, 0);
}

float ChromeFontSize(HWND window) {
  ChromeState* chrome = ChromeOf(window, false);
  return chrome ? chrome->fontSize : kFontSize;
}

// ---- input routed to the chrome --------------------------------------------------------------------

bool ChromeCapturesInput(HWND window) {
  ChromeState* chrome = ChromeOf(window, false);
  return chrome && (chrome->menuOpen || chrome->modal);
}

void ChromePointer(HWND window, int x, int y) {
  ChromeState* chrome = ChromeOf(window, true);
  if (!chrome) return;
  chrome->mouseX = (float)x;
  chrome->mouseY = (float)y;
  if (chrome->menuOpen) WantFrames(chrome, 1);
}

void ChromeButton(HWND window, int button, bool down) {
  ChromeState* chrome = ChromeOf(window, true);
  if (!chrome || button < 0 || button > 2) return;
  chrome->buttonDown[button] = down;
  if (down) chrome->buttonPressed[button] = true;
  WantFrames(chrome, 2);
}

void ChromeWheel(HWND window, float notches) {
  ChromeState* chrome = ChromeOf(window, true);
  if (!chrome) return;
  chrome->wheel += notches;
  WantFrames(chrome, 1);
}

void ChromeKey(HWND window, int virtualKey, bool down) {
  ChromeState* chrome = ChromeOf(window, true);
  if (!chrome || virtualKey <= 0 || virtualKey > 255) return;
  if (chrome->keyMenu.active) {  // the keyboard's menu takes its keys at once; ImGui never sees them
    chrome->keyDown[virtualKey] = false;
    if (!down) return;
    UINT chosen = 0;
    const KeyMenuResult result = KeyMenuPress(&chrome->keyMenu, window->menu, virtualKey, &chosen);
    SetMenuLoop(window, chrome, result == KeyMenuResult::kOpen, chosen);
    WantFrames(chrome, 2);
    return;
  }
  chrome->keyDown[virtualKey] = down;
  if (down) chrome->keyPressed[virtualKey] = true;
  WantFrames(chrome, 2);
}

void ChromeOpenMenuByKeyboard(HWND window, int character) {
  ChromeState* chrome = ChromeOf(window, true);
  if (!chrome || chrome->modal || chrome->menuOpen || !IsLiveMenu(window->menu)) return;
  if (!KeyMenuStart(&chrome->keyMenu, window->menu, character)) return;
  SetMenuLoop(window, chrome, true, 0);
}

void ChromeText(HWND window, const char* utf8) {
  ChromeState* chrome = ChromeOf(window, false);
  if (!chrome || !chrome->modal || !utf8) return;  // typed text only matters to dialogs
  chrome->text += utf8;
  WantFrames(chrome, 1);
}

bool ChromeWantsPaint(HWND window) {
  ChromeState* chrome = window->chrome;
  return chrome && chrome->pendingFrames > 0 && (IsLiveMenu(window->menu) || chrome->modal);
}

bool ChromeTakePaintFrame(HWND window) {
  ChromeState* chrome = window->chrome;
  if (!chrome || chrome->pendingFrames <= 0) return false;
  --chrome->pendingFrames;
  return true;
}

// ---- test hooks ------------------------------------------------------------------------------------

BOOL TestMenuBarItemRect(HWND window, int position, RECT* rect) {
  ChromeState* chrome = ChromeOf(window, false);
  if (!chrome || !rect) return FALSE;
  for (auto& entry : chrome->barRects)
    if (entry.first == position) return *rect = entry.second, TRUE;
  return FALSE;
}

BOOL TestMenuCommandItemRect(HWND window, UINT id, RECT* rect) {
  ChromeState* chrome = ChromeOf(window, false);
  if (!chrome || !rect) return FALSE;
  for (auto& entry : chrome->itemRects)
    if (entry.first == id) return *rect = entry.second, TRUE;
  return FALSE;
}

BOOL TestMenuIsOpen(HWND window) {
  ChromeState* chrome = ChromeOf(window, false);
  return chrome && chrome->menuOpen ? TRUE : FALSE;
}
