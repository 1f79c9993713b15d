// FileHelper: the engine's file, path and dialog operations. Paths are CP932 Windows paths cut by
// plain byte scans for '.' and '\' (no double-byte awareness, as the works expect).
// Text results live in one 256-byte buffer per operation and thread (the dialogs' in their own
// buffers): valid until the same operation is called again on the same thread; copy what you keep.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win/win_types.h"

namespace FileHelper {

bool FileExists(const char* path);                      // opens for binary reading (and closes)
const char* GetExtension(const char* name);             // after the last '.'; "" without one or for ".x"
const char* RemoveExtension(const char* name);          // cut at the last '.'; "" without one
const char* GetFolderPart(const char* path);            // cut at the last '\'; "" without one
void ChangeFolder(const char* folder);                  // the working folder
void SetDialogFolder(const char* folder);               // where the file dialogs start

// Open dialog for "*.extension": the chosen file's folder becomes the working folder and the
// dialog folder, and the result is the file's bare name; "" on cancel.
const char* OpenFileDialog(HWND owner, const char* extension, const char* title, const char* initialName);
// Several files: the dialog's buffer as delivered (folder\0name\0name\0\0, or one full path); "" on cancel.
const char* OpenFilesDialog(HWND owner, const char* extension, const char* title, const char* initialName);
// Open dialog with the caller's filter text ("label\0pattern\0...\0\0"); the bare name or "".
const char* OpenFilteredFileDialog(HWND owner, const char* filter, const char* title, const char* initialName);
// Save dialog for "*.extension" that asks before overwriting; the bare name or "".
const char* SaveFileDialog(HWND owner, const char* extension, const char* title, const char* initialName);

void OpenWebPage(const char* address);                  // the desktop's browser, minimised; result ignored
void DeleteFilesInFolder(const char* folder);           // names of 4+ characters with a 1-3 character extension
bool BrowseFolder(char* path);                          // path: 256 characters; true when a folder was chosen
bool GetDesktopFolder(char* path, size_t size);         // false when it does not fit
DWORD GetFileSize(const char* path);                    // INVALID_FILE_SIZE (0xFFFFFFFF) when it does not open
bool DeleteFile(const char* path);
int CountFileLines(const char* path);                   // reads of up to 255 characters; -1 when it does not open
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes);  // appends the file's bytes; false when it does not open
// Creates the file with the bytes; false when it cannot be created, or (logged) when the write falls short.
bool WriteWholeFile(const char* path, const std::vector<uint8_t>& bytes);

char* DuplicateText(const char* text);                  // new[] copy; null for null
bool ReplaceText(char** slot, const char* text);        // delete[]s the old copy; false for null or no memory

}  // namespace FileHelper
