#include "core/file_helper.h"

#include "core/engine_records.h"
#include "core/log.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/win/dialogs.h"
#include "platform/win/files.h"
#include "platform/win/shell.h"

namespace FileHelper {
namespace {

constexpr size_t kTextSize = 256;      // every engine path and name buffer
constexpr size_t kMultiSize = 3200;    // the several-files dialog
constexpr size_t kFilterSize = 1024;   // two texts built from a 255-character extension fit

// Copies at most size - 1 bytes and terminates.
void CopyCut(char* out, const char* text, size_t size) {
  size_t length = text ? strnlen(text, size - 1) : 0;
  if (length) std::memcpy(out, text, length);
  out[length] = '\0';
}

// The folder the dialogs start in, kept under a lock; it takes the engine's data folder while empty.
std::mutex g_folderMutex;
char g_dialogFolder[kTextSize] = "";

void StoreDialogFolder(const char* folder) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  CopyCut(g_dialogFolder, folder, kTextSize);
}

// The open dialogs start in the dialog folder, which takes the data folder while it is empty.
void OpenDialogFolder(char* out) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  if (g_dialogFolder[0] == '\0') CopyCut(g_dialogFolder, g_engineMain.dataFolder, kTextSize);
  CopyCut(out, g_dialogFolder, kTextSize);
}

void DialogFolderNow(char* out) {
  std::lock_guard<std::mutex> lock(g_folderMutex);
  CopyCut(out, g_dialogFolder, kTextSize);
}

// After a successful dialog the working folder (now the chosen file's) is the next start.
void DialogFolderFromWorkingFolder() {
  char current[kTextSize];
  DWORD length = GetCurrentDirectoryA(kTextSize, current);
  if (length > 0 && length < kTextSize) StoreDialogFolder(current);
}

// "%s Files (*.%s)" \0 "*.%s" \0 \0, filled with the extension (cut to 255 characters, so both
// texts always fit the buffer).
void BuildFilter(char* out, size_t size, const char* extension) {
  char ext[kTextSize];
  CopyCut(ext, extension, kTextSize);
  std::memset(out, 0, size);
  int label = std::snprintf(out, size, "%s Files (*.%s)", ext, ext);
  size_t patternAt = label < 0 ? 1 : std::strlen(out) + 1;
  if (patternAt + 2 < size) std::snprintf(out + patternAt, size - patternAt - 1, "*.%s", ext);
}

struct DialogBuffers {
  char file[kTextSize];
  char title[kTextSize];
  char filter[kFilterSize];
};

struct MultiDialogBuffers {
  char file[kMultiSize];
  char title[kMultiSize];
  char filter[kFilterSize];
};

// Name scans over at most 255 characters of the input, as RemoveExtension always did.
size_t CutLength(const char* text) { return text ? strnlen(text, kTextSize - 1) : 0; }

// Last position of c in text[from, length), or -1.
long LastByte(const char* text, size_t length, char c, size_t from) {
  for (size_t i = length; i > from; --i) {
    if (text[i - 1] == c) return static_cast<long>(i - 1);
  }
  return -1;
}

}  // namespace


bool FileExists(const char* path) {
  FILE* file = FileOpen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

const char* GetExtension(const char* name) {
  thread_local char result[kTextSize];
  result[0] = '\0';
  size_t length = CutLength(name);
  // The '.' must not be the first character: ".QZP" has no extension.
  long dot = LastByte(name, length, '.', 1);
  if (dot >= 0) CopyCut(result, name + dot + 1, length - static_cast<size_t>(dot));
  return result;
}

const char* RemoveExtension(const char* name) {
  thread_local char result[kTextSize];
  result[0] = '\0';
  size_t length = CutLength(name);
  long dot = LastByte(name, length, '.', 0);
  if (dot >= 0) CopyCut(result, name, static_cast<size_t>(dot) + 1);
  return result;
}

const char* GetFolderPart(const char* path) {
  thread_local char result[kTextSize];
  result[0] = '\0';
  size_t length = CutLength(path);
  long slash = LastByte(path, length, '\\', 0);
  if (slash >= 0) CopyCut(result, path, static_cast<size_t>(slash) + 1);
  return result;
}

void ChangeFolder(const char* folder) { SetCurrentDirectoryA(folder); }

void SetDialogFolder(const char* folder) { StoreDialogFolder(folder); }

namespace {
// The dialog record every file dialog fills the same way; the caller adds the default extension
// and the flags.
OPENFILENAMEA DialogRecord(HWND owner, const char* filter, char* file, DWORD fileSize, char* title,
                           DWORD titleSize, const char* folder, const char* caption) {
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = fileSize;
  ofn.lpstrFileTitle = title;
  ofn.nMaxFileTitle = titleSize;
  ofn.lpstrInitialDir = folder;
  ofn.lpstrTitle = caption;
  return ofn;
}
}  // namespace

const char* OpenFileDialog(HWND owner, const char* extension, const char* title, const char* initialName) {
  thread_local DialogBuffers buffers;
  char folder[kTextSize];
  OpenDialogFolder(folder);
  BuildFilter(buffers.filter, sizeof buffers.filter, extension);
  CopyCut(buffers.file, initialName, sizeof buffers.file);
  buffers.title[0] = '\0';

  OPENFILENAMEA ofn = DialogRecord(owner, buffers.filter, buffers.file, sizeof buffers.file, buffers.title,
                                   sizeof buffers.title, folder, title);
  ofn.lpstrDefExt = extension;
  // Not OFN_NOCHANGEDIR: the chosen file's folder becomes the working folder, and the bare name
  // returned below is relative to it.
  ofn.Flags = OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&ofn)) return "";
  DialogFolderFromWorkingFolder();
  return buffers.title;
}

const char* OpenFilesDialog(HWND owner, const char* extension, const char* title, const char* initialName) {
  thread_local MultiDialogBuffers buffers;
  char folder[kTextSize];
  OpenDialogFolder(folder);
  BuildFilter(buffers.filter, sizeof buffers.filter, extension);
  CopyCut(buffers.file, initialName, kTextSize);
  buffers.title[0] = '\0';

  OPENFILENAMEA ofn = DialogRecord(owner, buffers.filter, buffers.file, sizeof buffers.file, buffers.title,
                                   sizeof buffers.title, folder, title);
  ofn.lpstrDefExt = extension;
  ofn.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&ofn)) return "";
  return buffers.file;
}

const char* OpenFilteredFileDialog(HWND owner, const char* filter, const char* title, const char* initialName) {
  thread_local DialogBuffers buffers;
  char folder[kTextSize];
  OpenDialogFolder(folder);
  CopyCut(buffers.file, initialName, sizeof buffers.file);
  buffers.title[0] = '\0';

  OPENFILENAMEA ofn = DialogRecord(owner, filter, buffers.file, sizeof buffers.file, buffers.title,
                                   sizeof buffers.title, folder, title);
  ofn.Flags = OFN_HIDEREADONLY;
  if (!GetOpenFileNameA(&ofn)) return "";
  DialogFolderFromWorkingFolder();
  return buffers.title;
}

const char* SaveFileDialog(HWND owner, const char* extension, const char* title, const char* initialName) {
  thread_local DialogBuffers buffers;
  char folder[kTextSize];
  DialogFolderNow(folder);
  BuildFilter(buffers.filter, sizeof buffers.filter, extension);
  CopyCut(buffers.file, initialName, sizeof buffers.file);
  buffers.title[0] = '\0';

  OPENFILENAMEA ofn = DialogRecord(owner, buffers.filter, buffers.file, sizeof buffers.file, buffers.title,
                                   sizeof buffers.title, folder, title);
  ofn.lpstrDefExt = extension;
  ofn.Flags = OFN_OVERWRITEPROMPT;
  if (!GetSaveFileNameA(&ofn)) return "";
  return buffers.title;
}

void OpenWebPage(const char* address) {
  ShellExecuteA(nullptr, "open", address, nullptr, nullptr, SW_SHOWMINIMIZED);
}

void DeleteFilesInFolder(const char* folder) {
  // Nothing is deleted when the folder cannot be entered: the listing would be of another folder.
  if (!SetCurrentDirectoryA(folder)) return;
  // Each file is named through the folder just entered, as an absolute path, so that a relative
  // folder name does not resolve a second time inside itself.
  char current[kTextSize];
  DWORD length = GetCurrentDirectoryA(kTextSize, current);
  if (length == 0 || length >= kTextSize) return;

  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA("*.*", &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const char* name = found.cFileName;
    size_t size = std::strlen(name);
    // Longer than 3 characters, with a '.' among the last four positions but not the final one.
    if (size <= 3) continue;
    if (name[size - 2] != '.' && name[size - 3] != '.' && name[size - 4] != '.') continue;
    char path[kTextSize + MAX_PATH + 1];
    int written = std::snprintf(path, sizeof path, "%s\\%s", current, name);
    if (written < 0 || static_cast<size_t>(written) >= sizeof path) continue;
    DeleteFileA(path);
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

bool BrowseFolder(char* path) {
  if (path == nullptr) return false;
  char displayName[MAX_PATH];
  BROWSEINFOA info{};
  info.pszDisplayName = displayName;
  info.lpszTitle = "フォルダを選択して下さい";
  info.ulFlags = BIF_RETURNONLYFSDIRS;  // the browser starts at the working folder
  LPITEMIDLIST list = SHBrowseForFolderA(&info);
  if (list == nullptr) return false;
  char chosen[MAX_PATH];
  bool ok = SHGetPathFromIDListA(list, chosen) && std::strlen(chosen) < kTextSize;
  ILFree(list);
  // A longer path is refused rather than cut: a cut path names another folder.
  if (ok) CopyCut(path, chosen, kTextSize);
  return ok;
}

bool GetDesktopFolder(char* path, size_t size) {
  char desktop[MAX_PATH];
  if (path == nullptr || size == 0 || !SHGetSpecialFolderPathA(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, FALSE)) {
    return false;
  }
  if (std::strlen(desktop) >= size) return false;
  CopyCut(path, desktop, size);
  return true;
}

DWORD GetFileSize(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return INVALID_FILE_SIZE;
  DWORD size = ::GetFileSize(file, nullptr);
  CloseHandle(file);
  return size;
}

bool DeleteFile(const char* path) { return DeleteFileA(path) != FALSE; }

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) { return ReadFileBytes(path, bytes); }

bool WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* file = FileOpen(path, "wb");
  if (!file) return false;
  const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  if (written != bytes.size() || !flushed || !closed) {
    Log("*** ERROR *** %s に書き込めませんでした。", path);
    return false;
  }
  return true;
}

int CountFileLines(const char* path) {
  FILE* file = FileOpen(path, "rb");
  if (file == nullptr) return -1;
  // The count of fgets(buffer, 256) reads on a Windows text-mode stream: CR LF reads as one
  // newline and Ctrl+Z ends the text, so a file authored on Windows counts as it did there.
  int reads = 0;
  size_t inRead = 0;
  int c = std::fgetc(file);
  while (c != EOF && c != 0x1A) {
    int next = std::fgetc(file);
    if (c == '\r' && next == '\n') {
      c = next;
      next = std::fgetc(file);
    }
    ++inRead;
    if (c == '\n' || inRead == kTextSize - 1) {
      ++reads;
      inRead = 0;
    }
    c = next;
  }
  if (inRead > 0) ++reads;
  std::fclose(file);
  return reads;
}

char* DuplicateText(const char* text) {
  if (text == nullptr) return nullptr;
  size_t size = std::strlen(text) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

bool ReplaceText(char** slot, const char* text) {
  if (slot == nullptr || text == nullptr) return false;
  char* copy = DuplicateText(text);
  if (copy == nullptr) return false;
  delete[] *slot;
  *slot = copy;
  return true;
}

}  // namespace FileHelper
