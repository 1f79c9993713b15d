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

#include "platform/win/chrome_font.h"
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
  const char* fontFile = "";   // empty: ImGui's built-in font
  ChromeGlyphs glyphs;         // what the font atlas holds, grown as text is shown
  bool fontUploaded = false;   // the renderer holds a texture of the atlas as built
  uint64_t notedMenu = 0;      // the menu texts whose glyphs were last noted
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
  // The closed bar as last drawn, kept in a texture of the chrome's GL context and copied back into
  // the strip while nothing it shows has changed.
  unsigned cacheTexture = 0, cacheFramebuffer = 0;
  int cacheWidth = 0, cacheHeight = 0;
  bool cacheValid = false;
  uint64_t lastInputs = 0;  // what the bar's look depends on, as of the last frame
  int liveFrames = 0;       // frames still drawn afresh after a change, while ImGui settles
  // ImGui reacts to an input over a frame or two (a menu switch closes one popup, then measures and
  // shows the next): while a frame draws other than the one before, one more is asked for.
  uint64_t lastDrawn = 0;
  int unsettledFrames = 0;
  int framesFromCache = 0;  // counted for the tests
};

namespace {

ChromeState* ChromeOf(HWND window, bool create) {
  if (!IsLiveWindow(window) || !IsTopLevel(window)) return nullptr;
  if (!window->chrome && create) window->chrome = new ChromeState;
  return window->chrome;
}

void WantFrames(ChromeState* chrome, int frames) { chrome->pendingFrames = std::max(chrome->pendingFrames, frames); }

// FNV-1a over the bytes given, from kHashStart.
constexpr uint64_t kHashStart = 0xCBF29CE484222325ull;
void Mix(uint64_t* hash, const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) *hash = (*hash ^ p[i]) * 0x100000001B3ull;
}

// What a frame drew: its vertices and indices, list by list.
uint64_t DrawnHash(const ImDrawData* data) {
  uint64_t hash = kHashStart;
  if (!data) return hash;
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    Mix(&hash, list->VtxBuffer.Data, sizeof(ImDrawVert) * static_cast<size_t>(list->VtxBuffer.Size));
    Mix(&hash, list->IdxBuffer.Data, sizeof(ImDrawIdx) * static_cast<size_t>(list->IdxBuffer.Size));
  }
  return hash;
}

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

  // The atlas is built at the first frame, with the glyphs of the text shown.
  if (FileExists(kJapaneseFont)) {
    chrome->fontFile = kJapaneseFont;
    chrome->fontSize = kFontSize;
  } else {
    chrome->fontFile = "";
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

void ForgetStripCache(ChromeState* chrome, bool glCurrent) {
  if (glCurrent) {
    if (chrome->cacheFramebuffer) glDeleteFramebuffers(1, &chrome->cacheFramebuffer);
    if (chrome->cacheTexture) glDeleteTextures(1, &chrome->cacheTexture);
  }
  chrome->cacheFramebuffer = chrome->cacheTexture = 0;
  chrome->cacheWidth = chrome->cacheHeight = 0;
  chrome->cacheValid = false;
}

void ForgetRenderer(ChromeState* chrome, bool glCurrent) {
  ForgetStripCache(chrome, glCurrent);
  if (!chrome->rendererReady) return;
  if (glCurrent)
    ImGui_ImplOpenGL3_Shutdown();
  else
    ImGui_ImplOpenGL3_ForgetDeviceObjects();
  chrome->rendererReady = false;
  chrome->fontUploaded = false;
  chrome->glContext = nullptr;
}

// Hashes the texts of a menu and its submenus.
void MixMenuTexts(uint64_t* hash, HMENU menu, int depth) {
  if (!IsLiveMenu(menu) || depth > 16) return;
  for (const MenuItemRecord& item : menu->items) {
    Mix(hash, item.text.data(), item.text.size() + 1);
    if (item.flags & MF_POPUP) MixMenuTexts(hash, item.popup, depth + 1);
  }
}

void NoteMenuGlyphs(ChromeState* chrome, HMENU menu, int depth) {
  if (!IsLiveMenu(menu) || depth > 16) return;
  for (const MenuItemRecord& item : menu->items) {
    std::string shortcut;
    NoteChromeGlyphs(&chrome->glyphs, MenuLabel(item.text, &shortcut).c_str());
    NoteChromeGlyphs(&chrome->glyphs, shortcut.c_str());
    if (item.flags & MF_POPUP) NoteMenuGlyphs(chrome, item.popup, depth + 1);
  }
}

// The atlas with every glyph noted so far, built and uploaded when it lacks one or the renderer
// has no texture of it (a new GL context); the atlas's own copies are then dropped.
void UpdateFontTexture(ChromeState* chrome) {
  if (chrome->fontUploaded && !chrome->glyphs.stale) return;
  BuildChromeFont(&chrome->glyphs, chrome->fontFile, chrome->fontSize);
  if (chrome->fontUploaded) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
  } else {
    ImGui_ImplOpenGL3_CreateDeviceObjects();  // the renderer's program and buffers, and the font texture
  }
  DropChromeFontInputs();
  chrome->fontUploaded = true;
}

ChromeState* g_chromeInFrame = nullptr;  // the chrome whose frame runs, for the text its dialogs show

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
  HMENU menu = IsLiveMenu(window->menu) ? window->menu : nullptr;
  uint64_t menuTexts = kHashStart;
  MixMenuTexts(&menuTexts, menu, 0);
  if (menuTexts != chrome->notedMenu) {
    NoteMenuGlyphs(chrome, menu, 0);
    chrome->notedMenu = menuTexts;
  }
  UpdateFontTexture(chrome);
  ImGui_ImplOpenGL3_NewFrame();
  FeedInput(window, chrome);
  ImGui::NewFrame();
  g_chromeInFrame = chrome;

  chrome->barRects.clear();
  chrome->itemRects.clear();
  UINT chosen = 0;
  bool open = false;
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
  g_chromeInFrame = nullptr;
  // Text a dialog showed for the first time drew its new glyphs as the fallback: once more with them.
  if (chrome->glyphs.stale) WantFrames(chrome, 1);

  ImGui::Render();
  constexpr int kMostUnsettledFrames = 8;  // a caret's blink in a dialog does not draw forever
  uint64_t drawn = DrawnHash(ImGui::GetDrawData());
  if (drawn == chrome->lastDrawn) {
    chrome->unsettledFrames = 0;
  } else if (chrome->unsettledFrames < kMostUnsettledFrames) {
    ++chrome->unsettledFrames;
    WantFrames(chrome, 1);
  }
  chrome->lastDrawn = drawn;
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

namespace {

// Everything the closed bar's pixels depend on: its titles, the window's size, and the input the
// chrome has seen (the pointer only where it can light a title up).
uint64_t StripInputs(HWND window, const ChromeState* chrome, int drawableWidth, int drawableHeight) {
  uint64_t hash = kHashStart;
  for (const MenuItemRecord& item : window->menu->items) {
    Mix(&hash, &item.flags, sizeof item.flags);
    Mix(&hash, item.text.data(), item.text.size() + 1);
  }
  int strip = StripHeight(window);
  int sizes[3] = {drawableWidth, drawableHeight, strip};
  Mix(&hash, sizes, sizeof sizes);
  bool inside = chrome->mouseY >= 0 && chrome->mouseY < static_cast<float>(strip) && chrome->mouseX >= 0;
  float pointer[2] = {inside ? chrome->mouseX : -1.0f, inside ? chrome->mouseY : -1.0f};
  Mix(&hash, pointer, sizeof pointer);
  Mix(&hash, chrome->buttonDown, sizeof chrome->buttonDown);
  Mix(&hash, chrome->buttonPressed, sizeof chrome->buttonPressed);
  Mix(&hash, chrome->keyDown, sizeof chrome->keyDown);
  Mix(&hash, chrome->keyPressed, sizeof chrome->keyPressed);
  Mix(&hash, &chrome->wheel, sizeof chrome->wheel);
  Mix(&hash, chrome->text.data(), chrome->text.size());
  return hash;
}

// The strip's rows at the top of the default framebuffer, between it and the cache texture.
void CopyStrip(ChromeState* chrome, bool intoCache, int drawableHeight) {
  GLint readFramebuffer = 0, drawFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
  glBindFramebuffer(intoCache ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER, 0);
  glBindFramebuffer(intoCache ? GL_DRAW_FRAMEBUFFER : GL_READ_FRAMEBUFFER, chrome->cacheFramebuffer);
  const int w = chrome->cacheWidth, h = chrome->cacheHeight, top = drawableHeight;
  if (intoCache)
    glBlitFramebuffer(0, top - h, w, top, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  else
    glBlitFramebuffer(0, 0, w, h, 0, top - h, w, top, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
}

void StoreStrip(ChromeState* chrome, int width, int height, int drawableHeight) {
  if (width <= 0 || height <= 0) return;
  if (!chrome->cacheTexture || chrome->cacheWidth != width || chrome->cacheHeight != height) {
    GLint texture = 0, readFramebuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    if (!chrome->cacheTexture) glGenTextures(1, &chrome->cacheTexture);
    if (!chrome->cacheFramebuffer) glGenFramebuffers(1, &chrome->cacheFramebuffer);
    glBindTexture(GL_TEXTURE_2D, chrome->cacheTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, chrome->cacheFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, chrome->cacheTexture, 0);
    bool complete = glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    chrome->cacheWidth = width;
    chrome->cacheHeight = height;
    if (!complete) return;
  }
  CopyStrip(chrome, true, drawableHeight);
  chrome->cacheValid = true;
}

}  // namespace

bool DrawWindowChrome(HWND window) {
  if (!IsLiveWindow(window) || !IsTopLevel(window)) return false;
  ChromeState* chrome = ChromeOf(window, false);
  bool modal = chrome && chrome->modal;
  if (!IsLiveMenu(window->menu) && !modal) {
    if (chrome) SetMenuLoop(window, chrome, false, 0);
    return false;
  }
  chrome = ChromeOf(window, true);
  if (!chrome || !window->native) return false;
  // A closed bar that looks as it did is copied from its cache; an open menu or a dialog, and the
  // frames after any change, are drawn afresh.
  bool live = modal || chrome->menuOpen || chrome->keyMenu.active || !IsLiveMenu(window->menu);
  int width = 0, height = 0, windowWidth = 0, windowHeight = 0;
  SDL_GL_GetDrawableSize(window->native, &width, &height);
  SDL_GetWindowSize(window->native, &windowWidth, &windowHeight);
  uint64_t inputs = live ? 0 : StripInputs(window, chrome, width, height);
  if (inputs != chrome->lastInputs || live) chrome->liveFrames = 3;
  chrome->lastInputs = inputs;
  bool sameContext = chrome->rendererReady && chrome->glContext == SDL_GL_GetCurrentContext();
  if (!live && chrome->liveFrames == 0 && chrome->cacheValid && sameContext) {
    CopyStrip(chrome, false, height);
    ++chrome->framesFromCache;
    return false;
  }
  if (!RunChromeFrame(window)) return true;
  if (chrome->liveFrames > 0) --chrome->liveFrames;
  int strip = windowHeight > 0 ? (StripHeight(window) * height + windowHeight - 1) / windowHeight : 0;
  if (!live && !chrome->menuOpen && !chrome->modal) StoreStrip(chrome, width, strip, height);
  else chrome->cacheValid = false;
  return true;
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

const char* ChromeShows(const char* utf8) {
  if (g_chromeInFrame) NoteChromeGlyphs(&g_chromeInFrame->glyphs, utf8);
  return utf8;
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

BOOL TestMenuStripHasGlyph(HWND window, unsigned codePoint) {
  ChromeState* chrome = ChromeOf(window, false);
  if (!chrome || !chrome->context) return FALSE;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(chrome->context);
  BOOL has = ChromeFontHasGlyph(codePoint) ? TRUE : FALSE;
  ImGui::SetCurrentContext(previous);
  return has;
}

int TestMenuStripFramesFromCache(HWND window) {
  ChromeState* chrome = ChromeOf(window, false);
  return chrome ? chrome->framesFromCache : 0;
}
