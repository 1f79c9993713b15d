// Open, save and folder dialogs drawn with Dear ImGui over the owner window, in a modal loop of
// their own: SDL events reach the dialog; window changes still reach the window's procedure; a
// close or quit of the desktop cancels the dialog and stays queued for the window.
#include "platform/win/imgui_file_dialog.h"

#include <epoxy/gl.h>

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <fnmatch.h>
#include <functional>
#include <strings.h>
#include <system_error>

#include "platform/win/chrome_internal.h"
#include "platform/win/keys.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window_chrome.h"
#include "platform/win/window_internal.h"
#include "platform/win/window_native.h"

namespace fs = std::filesystem;

namespace {

// How long a dialog on a headless display goes without an event before RunChromeModal gives it up.
constexpr Uint64 kHeadlessPatienceMs = 3000;

// In C++20 a u8 literal consists of char8_t, while ImGui and std::string take char; the bytes stay
// the same.
const char* U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

struct Entry {
  // The bare name within the listed folder; the bracketed form exists only in the label that Frame
  // draws.
  std::string name;
  bool folder;
};

// An empty list lets every name through.
bool MatchesAny(const std::string& name, const std::vector<std::string>& patterns) {
  if (patterns.empty()) return true;
  for (const std::string& pattern : patterns) {
    // "*.*" has to be caught here, because fnmatch would insist on a dot and drop a name like
    // README.
    if (pattern == "*.*" || pattern == "*") return true;
    if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return true;
  }
  return false;
}

// Uses error codes instead of exceptions: a folder that cannot be read gives an empty list, and an
// error on the way keeps the entries found so far.
std::vector<Entry> ListFolder(const fs::path& folder, bool foldersOnly, const std::vector<std::string>& patterns) {
  std::vector<Entry> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // Has its own error variable, so one entry whose kind cannot be told does not end the loop
    // through error.
    std::error_code kindError;
    bool isFolder = it->is_directory(kindError);
    if (!isFolder && (foldersOnly || !MatchesAny(name, patterns))) continue;
    entries.push_back({name, isFolder});
  }
  // Folders come before files, and within each group case is ignored, so "a.txt" stands before
  // "B.txt".
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return entries;
}

// Tries the wanted folder, then the process's working folder, and falls back to the root.
fs::path StartFolder(const std::string& wanted) {
  std::error_code error;
  if (!wanted.empty() && fs::is_directory(wanted, error)) return fs::path(wanted);
  fs::path current = fs::current_path(error);
  return error ? fs::path("/") : current;
}

// Climbs from a child window to its top-level parent, then tries the active window and the first
// top-level one. Null when none of them is live or the one found has no native window to draw in.
HWND DialogWindow(HWND owner) {
  HWND window = owner;
  while (window && IsLiveWindow(window) && !IsTopLevel(window)) window = window->parent;
  if (!IsLiveWindow(window)) window = GetActiveWindow();
  if (!IsLiveWindow(window)) window = FirstTopLevelWindow();
  return IsLiveWindow(window) && window->native ? window : nullptr;
}

// The graphics device keeps its own GL state in the same context; what the dialog's frames change
// is put back, so the device finds its framebuffer, viewport and clear colour as it left them.
struct SavedClearState {
  GLint readFramebuffer = 0, drawFramebuffer = 0;
  GLint viewport[4] = {};
  GLfloat clearColor[4] = {};
  GLboolean colorMask[4] = {};
  GLboolean scissor = GL_FALSE;
  SavedClearState() {
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    scissor = glIsEnabled(GL_SCISSOR_TEST);
  }
  ~SavedClearState() {
    // The read and draw bindings are restored one by one, since binding GL_FRAMEBUFFER for the
    // dialog replaced both and they may have differed.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, (GLuint)readFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, (GLuint)drawFramebuffer);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    glColorMask(colorMask[0], colorMask[1], colorMask[2], colorMask[3]);
    if (scissor) glEnable(GL_SCISSOR_TEST); else glDisable(GL_SCISSOR_TEST);
  }
};

// Mouse motion is not in the list, so a run of motion events is folded into one frame.
bool IsDiscreteInput(const SDL_Event& event) {
  return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT ||
         event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL;
}

}  // namespace

// Runs frames of `frame` (true when the dialog is finished) over the window until it finishes.
// False when the dialog could not run or the desktop closed the window meanwhile.
bool RunChromeModal(HWND owner, const std::function<bool()>& frame) {
  HWND window = DialogWindow(owner);
  if (!window) return false;
  SDL_Window* native = window->native;
  SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext own = nullptr;
  // A context that is already current is borrowed and pointed at the dialog's window; only without
  // one is a context created here, and then this function also deletes it.
  if (previousContext) {
    if (SDL_GL_MakeCurrent(native, previousContext) != 0) return false;
  } else {
    own = SDL_GL_CreateContext(native);
    if (!own) return false;
    PinGlDriverModules();
  }
  bool finished = false, aborted = false;
  // The callback refers to local variables of this call, so it must not outlive it; it is taken
  // off again after the loop.
  SetChromeModal(window, [&] { finished = frame(); });
  SDL_StartTextInput();
  int layoutFrames = 2;  // the dialog lays itself out and takes the keyboard before any input counts
  // Nobody can answer a dialog on a headless display: one left without input gives up, so a test or
  // a scripted run never hangs on it.
  const bool headless = IsHeadlessDisplay();
  Uint64 lastInput = SDL_GetTicks64();
  while (!finished && !aborted && IsLiveWindow(window)) {
    SDL_Event event;
    // Patience runs out only when no input is waiting: input queued before the dialog opened is
    // taken however long its first frames took to draw on a busy machine.
    if (layoutFrames > 0) {
      --layoutFrames;
    } else if (!SDL_WaitEventTimeout(&event, 16)) {
      // A wait that times out still leads to a frame, so the dialog keeps drawing without input.
      // On a display that is not headless it stays open however long that lasts.
      if (headless && SDL_GetTicks64() - lastInput > kHeadlessPatienceMs) aborted = true;
    } else {
      lastInput = SDL_GetTicks64();
      do {
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE))
          aborted = true;
        TranslateNativeEvent(event);  // input goes to the dialog; a close is queued for the window
        if (IsDiscreteInput(event)) break;  // each press gets a frame of its own
      } while (SDL_PollEvent(&event));
    }
    // The event just handled may have reached the window's procedure and destroyed the window, so
    // it is checked again before drawing.
    if (!IsLiveWindow(window)) break;
    int width = 1, height = 1;
    // The size in pixels, which on a high-density display can differ from the window's size in
    // screen units.
    SDL_GL_GetDrawableSize(native, &width, &height);
    {
      // Lives for one frame only, so the device's state is back before the next events reach the
      // window's procedure.
      SavedClearState saved;
      // Framebuffer 0 is the window itself; the device may have left one of its own bound. A
      // leftover scissor box or colour mask would likewise limit the clear below.
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      glViewport(0, 0, width, height);
      glDisable(GL_SCISSOR_TEST);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      RunChromeFrame(window);
    }
    SDL_GL_SwapWindow(native);
  }
  if (IsLiveWindow(window)) {
    SetChromeModal(window, nullptr);
    // The dialog painted over the window's content, so the window is asked to paint itself again.
    InvalidateRect(window, nullptr, FALSE);
  }
  if (own) {
    // Has to come while the own context is still current, because GL objects can be freed only
    // through a living context.
    if (IsLiveWindow(window)) ReleaseWindowChrome(window);
    SDL_GL_MakeCurrent(native, nullptr);
    SDL_GL_DeleteContext(own);
  } else if (previousWindow) {
    // Gives the caller its context back on the window it was current on, which need not be the
    // dialog's.
    SDL_GL_MakeCurrent(previousWindow, previousContext);
  }
  // A close or quit outweighs an answer given in the same round.
  return finished && !aborted;
}

namespace {

// One dialog: the folder it shows, its listing and the typed name.
struct BrowserState {
  bool save = false;
  bool foldersOnly = false;
  DWORD flags = 0;
  std::string title;
  std::vector<FileDialogFilter> filters;
  // An index into filters; ChooseFiles makes sure that it is in range or 0.
  int filter = 0;
  std::string defaultExtension;
  fs::path folder;
  std::vector<Entry> entries;
  // An index into entries, or -1 for none. It means nothing for another listing, so Enter resets
  // it.
  int selected = -1;
  // UTF-8 text that the input field edits in place; it holds at most 1023 bytes and the
  // terminator.
  char name[1024] = {};
  // A request that the next drawing of the name field carries out and clears.
  bool focusName = true;
  // Asks the next Frame to read the folder again; starts true so that the first frame has a
  // listing.
  bool refresh = true;
  // True while the overwrite question is open; Escape then answers the question instead of closing
  // the dialog.
  bool askOverwrite = false;
  std::string message;
  bool ok = false;
  // Counts as the answer only when ok is true: Accept also sets it before the overwrite question
  // is settled.
  fs::path chosen;

  std::vector<std::string> Patterns() const {
    if (filters.empty() || filter < 0 || filter >= (int)filters.size()) return {};
    return filters[filter].patterns;
  }

  // Shows another folder. weakly_canonical removes ".." and resolves links; when it fails, the
  // path is used as given.
  void Enter(const fs::path& next) {
    focusName = true;
    std::error_code error;
    fs::path canonical = fs::weakly_canonical(next, error);
    folder = error ? next : canonical;
    selected = -1;
    // The listing is not replaced at once, because Enter is also called from the loop in Frame
    // that walks entries and would lose its element.
    refresh = true;
    message.clear();
  }

  // The name typed or picked: a folder opens; a file finishes the dialog (or asks first).
  bool Accept() {
    std::string typed = name;
    while (!typed.empty() && typed.back() == ' ') typed.pop_back();
    // A folder dialog takes the highlighted folder, or the one being shown when none is
    // highlighted. The name field plays no part.
    if (foldersOnly) {
      chosen = folder;
      if (selected >= 0 && selected < (int)entries.size()) chosen = folder / entries[selected].name;
      ok = true;
      return true;
    }
    // With no name, only a highlighted folder can be acted on; otherwise the dialog simply stays.
    if (typed.empty()) {
      if (selected >= 0 && selected < (int)entries.size() && entries[selected].folder)
        Enter(folder / entries[selected].name);
      return false;
    }
    fs::path path = fs::path(typed).is_absolute() ? fs::path(typed) : folder / typed;
    std::error_code error;
    if (fs::is_directory(path, error)) {
      Enter(path);
      // The typed text named a folder that is now open, so the field is emptied for a file name.
      name[0] = 0;
      return false;
    }
    bool exists = fs::is_regular_file(path, error);
    // The name as typed wins if it exists. With "bmp" as the default, "pic" becomes "pic.bmp",
    // when opening only if that file exists, while "pic.v2" already has an extension and stays.
    if (!exists && !defaultExtension.empty() && !path.has_extension()) {
      fs::path withExtension = path;
      withExtension += "." + defaultExtension;
      if (save || fs::is_regular_file(withExtension, error)) {
        path = withExtension;
        exists = fs::is_regular_file(path, error);
      }
    }
    if (!save && !exists) {
      message = U8(u8"ファイルが見つかりません: ") + path.filename().string();
      focusName = true;
      return false;
    }
    chosen = path;
    // Without the flag an existing file is accepted with no question. With it the dialog stays,
    // and the question drawn by Frame decides about chosen.
    if (save && exists && (flags & OFN_OVERWRITEPROMPT)) {
      askOverwrite = true;
      return false;
    }
    ok = true;
    return true;
  }

  // One frame; true when the dialog is finished (ok says how).
  bool Frame() {
    if (refresh) {
      entries = ListFolder(folder, foldersOnly, Patterns());
      refresh = false;
    }
    ImGuiIO& io = ImGui::GetIO();
    // Leaves a margin on small windows: 800 x 600 gives the full 720 x 480, while 640 x 400 gives
    // 620 x 360.
    ImVec2 size(std::min(720.0f, io.DisplaySize.x - 20), std::min(480.0f, io.DisplaySize.y - 40));
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(size, ImGuiCond_Always);
    // ImGui takes the identity of a window from the part after "###", so the title text can be
    // anything.
    std::string windowTitle = title + "###file_dialog";
    bool done = false;
    ImGui::Begin(ChromeShows(windowTitle.c_str()), nullptr,
                 ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings);
    // The parent of the root is the root, so the button does no harm there.
    if (ImGui::Button(ChromeShows(U8(u8"上へ")))) Enter(folder.parent_path());
    ImGui::SameLine();
    ImGui::TextUnformatted(ChromeShows(folder.string().c_str()));

    // Room for the rows below the list: name, type and buttons, or only the buttons for folders,
    // plus a line for a message. The negative height below tells ImGui to leave that much free.
    float footer = ImGui::GetFrameHeightWithSpacing() * (foldersOnly ? 1.0f : 3.0f) +
                   (message.empty() ? 0.0f : ImGui::GetTextLineHeightWithSpacing());
    ImGui::BeginChild("entries", ImVec2(0, -footer), true);
    for (int i = 0; i < (int)entries.size(); ++i) {
      const Entry& entry = entries[i];
      // ImGui hides what follows "##" but uses it for the identity, so each row has its own:
      // folder Data at index 2 becomes "[Data]##2".
      std::string label = (entry.folder ? "[" + entry.name + "]" : entry.name) + "##" + std::to_string(i);
      if (ImGui::Selectable(ChromeShows(label.c_str()), selected == i, ImGuiSelectableFlags_AllowDoubleClick)) {
        selected = i;
        // Picking a file copies its name into the field; picking a folder leaves typed text alone.
        if (!entry.folder && !foldersOnly) {
          std::snprintf(name, sizeof(name), "%s", entry.name.c_str());
          message.clear();
        }
        if (ImGui::IsMouseDoubleClicked(0)) {
          if (entry.folder && !foldersOnly) {
            Enter(folder / entry.name);
            name[0] = 0;
          } else if (entry.folder) {
            Enter(folder / entry.name);
          } else {
            // Accept reads the name field, which the click handling above has just filled with
            // this entry.
            done = Accept();
          }
        }
      }
    }
    ImGui::EndChild();

    if (!foldersOnly) {
      ImGui::TextUnformatted(ChromeShows(U8(u8"ファイル名:")));
      ImGui::SameLine(110);
      ImGui::SetNextItemWidth(-1);
      if (focusName) {
        // Applies to the next item drawn, so it has to stand before the input field.
        ImGui::SetKeyboardFocusHere();
        focusName = false;
      }
      ChromeShows(name);  // typed or chosen: its glyphs too
      if (ImGui::InputText("##name", name, sizeof(name), ImGuiInputTextFlags_EnterReturnsTrue)) {
        done = Accept();
        // Enter let go of the field; when the dialog stays, the keyboard goes back to it at once.
        if (!done) {
          ImGui::SetKeyboardFocusHere(-1);
          // A refused name or an opened folder has set this again inside Accept; the call above
          // already serves that request.
          focusName = false;
        }
      }
      ImGui::TextUnformatted(ChromeShows(U8(u8"ファイルの種類:")));
      ImGui::SameLine(110);
      ImGui::SetNextItemWidth(-1);
      const char* current = filters.empty() ? "*.*" : filters[filter].label.c_str();
      if (ImGui::BeginCombo("##filter", ChromeShows(current))) {
        for (int i = 0; i < (int)filters.size(); ++i) {
          if (ImGui::Selectable(ChromeShows(filters[i].label.c_str()), i == filter)) {
            filter = i;
            // The new patterns take effect when the next frame reads the folder again.
            refresh = true;
          }
        }
        ImGui::EndCombo();
      }
    }
    // There is no name field here to report Enter, so the key is read directly; false ignores the
    // repeats of a held key.
    if (foldersOnly && ImGui::IsKeyPressed(VK_RETURN, false)) done = Accept();
    if (!message.empty()) ImGui::TextUnformatted(ChromeShows(message.c_str()));
    const char* okLabel = foldersOnly ? "OK" : save ? U8(u8"保存") : U8(u8"開く");
    if (ImGui::Button(ChromeShows(okLabel), ImVec2(96, 0))) done = Accept();
    ImGui::SameLine();
    bool cancel = ImGui::Button(ChromeShows(U8(u8"キャンセル")), ImVec2(96, 0));
    // Tested before the question below handles its own Escape, so one press cannot close both the
    // question and the dialog.
    if (!askOverwrite && ImGui::IsKeyPressed(VK_ESCAPE, false)) cancel = true;
    // Opened here rather than in Accept, which may run inside the list's child window: ImGui
    // derives a popup's identity from the enclosing window and ID stack, and BeginPopupModal must
    // find the same one.
    if (askOverwrite) ImGui::OpenPopup("overwrite");
    if (ImGui::BeginPopupModal("overwrite", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
      ImGui::Text(ChromeShows(U8(u8"%s は既に存在します。\n上書きしますか?")),
                  ChromeShows(chosen.filename().string().c_str()));
      if (ImGui::Button(ChromeShows(U8(u8"はい")), ImVec2(80, 0))) {
        // chosen still holds the path from Accept, so agreeing only has to mark it as the answer.
        askOverwrite = false;
        ok = true;
        done = true;
        ImGui::CloseCurrentPopup();
      }
      ImGui::SameLine();
      if (ImGui::Button(ChromeShows(U8(u8"いいえ")), ImVec2(80, 0)) || ImGui::IsKeyPressed(VK_ESCAPE, false)) {
        // Refusing returns to the dialog with the typed name untouched.
        askOverwrite = false;
        ImGui::CloseCurrentPopup();
      }
      ImGui::EndPopup();
    }
    ImGui::End();
    // Checked after ImGui::End, since each Begin needs its End; cancelling outweighs an acceptance
    // in the same frame.
    if (cancel) {
      ok = false;
      return true;
    }
    return done;
  }
};

// Each call builds a fresh BrowserState on the stack and blocks in RunChromeModal until the dialog
// ends, so the references in the frame callback stay valid and nothing carries over between
// dialogs.
class InteractiveFileDialog : public FileDialogBackend {
 public:
  bool ChooseFiles(const FileDialogRequest& request, FileDialogAnswer& answer) override {
    BrowserState state;
    state.save = request.save;
    state.flags = request.flags;
    state.title = !request.title.empty() ? request.title : request.save ? U8(u8"名前を付けて保存") : U8(u8"開く");
    state.filters = request.filters;
    // An index outside the request's filters falls back to the first one.
    state.filter = request.filterIndex >= 0 && request.filterIndex < (int)request.filters.size()
                       ? request.filterIndex
                       : 0;
    state.defaultExtension = request.defaultExtension;
    state.folder = StartFolder(request.folder);
    std::snprintf(state.name, sizeof(state.name), "%s", request.name.c_str());
    // Both tests are needed: cancelling also finishes the dialog, but with ok false. The answer is
    // then left untouched.
    if (!RunChromeModal(request.owner, [&] { return state.Frame(); }) || !state.ok) return false;
    answer.folder = state.chosen.parent_path().string();
    answer.names = {state.chosen.filename().string()};
    answer.filterIndex = state.filter;
    return true;
  }

  bool ChooseFolder(const FolderDialogRequest& request, std::string& hostFolder) override {
    BrowserState state;
    state.foldersOnly = true;
    state.title = !request.title.empty() ? request.title : U8(u8"フォルダの参照");
    state.folder = StartFolder(request.folder);
    if (!RunChromeModal(request.owner, [&] { return state.Frame(); }) || !state.ok) return false;
    // A host path in the host's own form, not a Windows one.
    hostFolder = state.chosen.string();
    return true;
  }
};

}  // namespace

FileDialogBackend* InteractiveFileDialogBackend() {
  // Built on the first call and shared by all callers; it stays owned here, so nobody may delete
  // it.
  static InteractiveFileDialog dialog;
  return &dialog;
}
