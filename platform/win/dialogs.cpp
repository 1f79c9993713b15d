/*
 * Runs the Windows file and folder dialogs by turning the caller's CP932 structures into UTF-8
 * requests with host paths, asking a FileDialogBackend, and turning its answer back. Both file
 * functions go through RunFileDialog, which leaves its error code in g_lastError for
 * CommDlgExtendedError on the same thread. A chosen folder is handed out as an ITEMIDLIST that
 * SHGetPathFromIDListA reads and ILFree deletes. ScriptedFileDialog is a backend that replays
 * queued answers.
 */
#include "platform/win/dialogs.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <sys/stat.h>

#include "platform/win/imgui_file_dialog.h"
#include "platform/win/path_resolve.h"
#include "platform/win/system_metrics.h"
#include "platform/win/text_code.h"

// Callers see only a pointer to this type, so it can hold a plain host path instead of a shell
// item list.
struct ITEMIDLIST {
  std::string hostFolder;
};

namespace {

std::atomic<FileDialogBackend*> g_backend{nullptr};
std::atomic<bool> g_backendSet{false};  // until a caller sets one, the display decides

// The dialogs' answerer: the one set, else the interactive dialogs where someone sees the window
// and none (every dialog cancels) where nobody does.
FileDialogBackend* Backend() {
  // Once a backend was set, even null counts as the choice, so a display no longer brings back the
  // interactive dialogs.
  if (g_backendSet.load()) return g_backend.load();
  return IsHeadlessDisplay() ? nullptr : InteractiveFileDialogBackend();
}
thread_local DWORD g_lastError = 0;

bool IsHostFolder(const std::string& host) {
  struct stat st{};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HostExists(const std::string& host) {
  struct stat st{};
  return stat(host.c_str(), &st) == 0;
}

// "label\0pattern;pattern\0...\0\0" into pairs; display text that is not CP932 shows with '?'.
std::vector<FileDialogFilter> ParseFilters(LPCSTR filter) {
  std::vector<FileDialogFilter> filters;
  if (filter == nullptr) return filters;
  const char* p = filter;
  while (*p != '\0') {
    FileDialogFilter entry;
    entry.label = Cp932ToUtf8Lossy(p);
    p += std::strlen(p) + 1;
    std::string patterns = Cp932ToUtf8Lossy(p);
    // A label with no pattern text puts p on the closing null. Stopping after this entry keeps the
    // loop from reading past the end of the list.
    const bool last = *p == '\0';
    p += std::strlen(p) + 1;
    size_t start = 0;
    // Splits at ';' and trims spaces: "*.bmp; *.png;" gives "*.bmp" and "*.png", and the empty
    // piece after the last ';' is dropped.
    while (start <= patterns.size()) {
      size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      std::string one = patterns.substr(start, end - start);
      size_t first = one.find_first_not_of(' ');
      if (first != std::string::npos) entry.patterns.push_back(one.substr(first, one.find_last_not_of(' ') - first + 1));
      start = end + 1;
    }
    filters.push_back(std::move(entry));
    if (last) break;
  }
  return filters;
}

// A name without '.' gets the default extension: always when saving, when opening only when the
// name as typed is not there.
std::string WithDefaultExtension(const FileDialogRequest& request, const std::string& folder, const std::string& name) {
  if (request.defaultExtension.empty() || name.find('.') != std::string::npos) return name;
  // When opening, an existing file named "readme" is taken as typed; otherwise a default extension
  // of "txt" makes it "readme.txt".
  if (!request.save && HostExists(HostJoin(folder, name))) return name;
  return name + "." + request.defaultExtension;
}

BOOL Fail(DWORD error) {
  g_lastError = error;
  return FALSE;
}

// Tells the caller how large lpstrFile must be, in its first two bytes, as Windows does.
BOOL BufferTooSmall(LPOPENFILENAMEA ofn, size_t needed) {
  // The size counts the closing null and is capped at 65535 to fit a WORD. A one-byte buffer has
  // no room for it and is left alone.
  if (ofn->nMaxFile >= 2) {
    WORD size = needed > 0xFFFF ? 0xFFFF : static_cast<WORD>(needed);
    std::memcpy(ofn->lpstrFile, &size, sizeof size);
  }
  return Fail(FNERR_BUFFERTOOSMALL);
}

BOOL RunFileDialog(LPOPENFILENAMEA ofn, bool save) {
  // Cleared first, so that a cancelled dialog, which returns FALSE without calling Fail, reads as
  // error 0.
  g_lastError = 0;
  if (ofn == nullptr) return Fail(CDERR_INITIALIZATION);
  // The shorter size is the structure without its last three fields. Nothing below reads those, so
  // both sizes can be served.
  if (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != offsetof(OPENFILENAMEA, pvReserved)) {
    return Fail(CDERR_STRUCTSIZE);
  }
  if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) return Fail(CDERR_INITIALIZATION);
  FileDialogBackend* backend = Backend();
  if (backend == nullptr) return FALSE;  // headless: cancelled

  FileDialogRequest request;
  request.save = save;
  request.owner = ofn->hwndOwner;
  request.flags = ofn->Flags;
  if (ofn->lpstrTitle) request.title = Cp932ToUtf8Lossy(ofn->lpstrTitle);
  request.filters = ParseFilters(ofn->lpstrFilter);
  // The caller counts from 1 and the request from 0, so 2 becomes 1. Zero or a number past the
  // list keeps the first filter.
  if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= request.filters.size()) {
    request.filterIndex = static_cast<int>(ofn->nFilterIndex) - 1;
  }
  if (ofn->lpstrDefExt) request.defaultExtension = Cp932ToUtf8Lossy(ofn->lpstrDefExt);
  if (ofn->lpstrInitialDir && ofn->lpstrInitialDir[0] != '\0') {
    std::string host;
    if (ResolveWindowsPath(ofn->lpstrInitialDir, PathTarget::Existing, host) && IsHostFolder(host)) {
      request.folder = host;
    }
  }
  if (request.folder.empty()) request.folder = CurrentHostFolder();
  // The initial name is read only within nMaxFile; a name with a folder starts the dialog there.
  std::string initial(ofn->lpstrFile, strnlen(ofn->lpstrFile, ofn->nMaxFile));
  // Converting before looking for separators matters: in CP932 the second byte of a double-byte
  // character can be 0x5C, the code of the backslash.
  std::string initialUtf8 = Cp932ToUtf8Lossy(initial.c_str());
  size_t cut = initialUtf8.find_last_of("\\/");
  if (cut != std::string::npos) {
    std::string host;
    if (ResolveUtf8Path(initialUtf8.substr(0, cut + 1), PathTarget::Existing, host) && IsHostFolder(host)) {
      request.folder = host;
    }
    initialUtf8 = initialUtf8.substr(cut + 1);
  }
  request.name = initialUtf8;

  FileDialogAnswer answer;
  // An answer without names counts as a cancel, so names[0] exists from here on.
  if (!backend->ChooseFiles(request, answer) || answer.names.empty()) return FALSE;

  // Names may carry a folder of their own (a typed path); one name then decides the folder.
  std::string folder = answer.folder.empty() ? request.folder : answer.folder;
  const bool multiple = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0 && answer.names.size() > 1;
  if (!multiple) answer.names.resize(1);
  // With folder "/home/a", the typed name "sub/b.txt" gives folder "/home/a/sub" and name "b.txt".
  // A name ending in '/' becomes empty and is refused below.
  if (answer.names.size() == 1 && answer.names[0].find('/') != std::string::npos) {
    std::string full = answer.names[0][0] == '/' ? answer.names[0] : HostJoin(folder, answer.names[0]);
    folder = HostParent(full);
    answer.names[0] = full.substr(full.find_last_of('/') + 1);
  }
  if (folder.empty() || folder[0] != '/') return Fail(FNERR_INVALIDFILENAME);

  std::string folderCp932;
  if (!HostToWindowsPath(folder, folderCp932)) return Fail(FNERR_INVALIDFILENAME);
  std::vector<std::string> names;
  for (const std::string& name : answer.names) {
    std::string cp932;
    // One name that is empty or has no CP932 form fails the whole dialog, before anything is
    // written to the caller's buffers.
    if (name.empty() || !Utf8ToCp932(WithDefaultExtension(request, folder, name).c_str(), cp932)) {
      return Fail(FNERR_INVALIDFILENAME);
    }
    names.push_back(std::move(cp932));
  }

  if (multiple) {
    // folder \0 name \0 name \0 \0
    std::string out = folderCp932;
    out.push_back('\0');
    for (const std::string& name : names) {
      out += name;
      out.push_back('\0');
    }
    // The text already ends in one null and needs a second. Folder "C:\d" with names "a" and "b"
    // takes 5 + 2 + 2 bytes, so 10 are needed, and nFileOffset is 5.
    if (out.size() + 1 > ofn->nMaxFile) return BufferTooSmall(ofn, out.size() + 1);
    std::memcpy(ofn->lpstrFile, out.data(), out.size());
    ofn->lpstrFile[out.size()] = '\0';
    ofn->nFileOffset = static_cast<WORD>(folderCp932.size() + 1);
    ofn->nFileExtension = 0;
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) ofn->lpstrFileTitle[0] = '\0';
  } else {
    const std::string& name = names[0];
    // The folder text may end in a 0x5C trail byte, so the separator rule looks at the host folder.
    std::string full = folder == "/" ? folderCp932 + name : folderCp932 + "\\" + name;
    if (full.size() + 1 > ofn->nMaxFile) return BufferTooSmall(ofn, full.size() + 1);
    // Both sizes are checked before either copy, so a title buffer that is too small leaves
    // lpstrFile as it was.
    if (ofn->lpstrFileTitle && name.size() + 1 > ofn->nMaxFileTitle) return Fail(FNERR_BUFFERTOOSMALL);
    std::memcpy(ofn->lpstrFile, full.c_str(), full.size() + 1);
    if (ofn->lpstrFileTitle) std::memcpy(ofn->lpstrFileTitle, name.c_str(), name.size() + 1);
    size_t offset = full.size() - name.size();
    size_t dot = name.find_last_of('.');
    ofn->nFileOffset = static_cast<WORD>(offset);
    // For "C:\d\a.txt" the name starts at 5 and the extension at 7. Without a dot the extension
    // offset points at the closing null.
    ofn->nFileExtension = static_cast<WORD>(dot == std::string::npos ? full.size() : offset + dot + 1);
  }
  if (answer.filterIndex >= 0 && static_cast<size_t>(answer.filterIndex) < request.filters.size()) {
    ofn->nFilterIndex = static_cast<DWORD>(answer.filterIndex + 1);
  }
  // As on Windows, the chosen file's folder becomes the current folder unless the caller says not to.
  if ((ofn->Flags & OFN_NOCHANGEDIR) == 0) SetCurrentHostFolder(folder);
  return TRUE;
}

// Cuts a CP932 text to at most `limit` bytes without splitting a double-byte character.
std::string CutCp932(const std::string& text, size_t limit) {
  size_t i = 0;
  while (i < text.size()) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    // These ranges are the CP932 lead bytes. With a limit of 3, two double-byte characters are cut
    // to the first one, 2 bytes long.
    size_t width = ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) ? 2 : 1;
    if (i + width > limit) break;
    i += width;
  }
  return text.substr(0, i);
}

}  // namespace

void SetFileDialogBackend(FileDialogBackend* backend) {
  // The pointer is stored before the flag, so a thread that sees the flag also sees the backend.
  // It is not owned and must outlive its use by dialogs.
  g_backend.store(backend);
  g_backendSet.store(true);
}
FileDialogBackend* GetFileDialogBackend() { return Backend(); }

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) { return RunFileDialog(ofn, true); }
DWORD CommDlgExtendedError() { return g_lastError; }

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info) {
  FileDialogBackend* backend = Backend();
  if (info == nullptr || backend == nullptr) return nullptr;
  FolderDialogRequest request;
  request.owner = info->hwndOwner;
  if (info->lpszTitle) request.title = Cp932ToUtf8Lossy(info->lpszTitle);
  request.folder = info->pidlRoot ? info->pidlRoot->hostFolder : CurrentHostFolder();
  request.fileSystemOnly = (info->ulFlags & BIF_RETURNONLYFSDIRS) != 0;
  std::string chosen;
  if (!backend->ChooseFolder(request, chosen) || chosen.empty() || chosen[0] != '/') return nullptr;
  // Without its trailing '/', "/data/" yields the display name "data" below. The root "/" is kept
  // whole.
  if (chosen.size() > 1 && chosen.back() == '/') chosen.pop_back();
  if (info->pszDisplayName) {
    // The root has no name of its own and shows as a backslash. A name without a CP932 form shows
    // as empty, but the folder is still returned.
    std::string cp932 = "\\";
    if (chosen != "/" && !Utf8ToCp932(chosen.substr(chosen.find_last_of('/') + 1).c_str(), cp932)) cp932.clear();
    cp932 = CutCp932(cp932, MAX_PATH - 1);
    std::memcpy(info->pszDisplayName, cp932.c_str(), cp932.size() + 1);
  }
  return new ITEMIDLIST{chosen};
}

BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) {
  if (path == nullptr) return FALSE;
  // Emptied before the other checks, so a caller that ignores FALSE reads an empty string rather
  // than old contents.
  path[0] = '\0';
  if (list == nullptr) return FALSE;
  std::string windows;
  if (!HostToWindowsPath(list->hostFolder, windows) || windows.size() >= MAX_PATH) return FALSE;
  std::memcpy(path, windows.c_str(), windows.size() + 1);
  return TRUE;
}

// Null is allowed, since delete ignores it.
void ILFree(LPITEMIDLIST list) { delete list; }

void ScriptedFileDialog::QueueFiles(const std::string& hostFolder, std::vector<std::string> names, int filterIndex) {
  Scripted entry;
  entry.ok = true;
  entry.answer.folder = hostFolder;
  entry.answer.names = std::move(names);
  entry.answer.filterIndex = filterIndex;
  queue_.push_back(std::move(entry));
}

void ScriptedFileDialog::QueueFolder(const std::string& hostFolder) {
  Scripted entry;
  entry.ok = true;
  entry.answer.folder = hostFolder;
  queue_.push_back(std::move(entry));
}

// A default entry has ok set to false, which the Choose methods return as a cancel.
void ScriptedFileDialog::QueueCancel() { queue_.push_back(Scripted{}); }

bool ScriptedFileDialog::ChooseFiles(const FileDialogRequest& request, FileDialogAnswer& answer) {
  // Recorded before the queue is looked at, so cancelled dialogs are listed too. File and folder
  // dialogs share one queue, so entries must be queued in the order the dialogs open.
  fileRequests.push_back(request);
  if (queue_.empty()) return false;
  Scripted next = std::move(queue_.front());
  queue_.pop_front();
  answer = std::move(next.answer);
  return next.ok;
}

bool ScriptedFileDialog::ChooseFolder(const FolderDialogRequest& request, std::string& hostFolder) {
  folderRequests.push_back(request);
  if (queue_.empty()) return false;
  Scripted next = std::move(queue_.front());
  queue_.pop_front();
  hostFolder = next.answer.folder;
  return next.ok;
}
