// Files and folders in the Windows shape. Paths are Windows paths in CP932 ("System\\tex_null.bmp",
// "\\usr\\local\\bin\\Data"): they are decoded to UTF-8, split on '\' and '/', and each component is
// matched case-insensitively against the real names on disk, because works were authored on a
// case-insensitive file system. A path that does not decode fails like a missing file.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/win/handle.h"

#define INVALID_FILE_ATTRIBUTES ((DWORD)0xFFFFFFFFu)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFFu)
#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define CSIDL_DESKTOP 0x0000
#define CSIDL_DESKTOPDIRECTORY 0x0010

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

// fopen through the path rules. For "w" and "a" modes the folder must exist; an existing file is
// matched case-insensitively, otherwise the file is created with the name as given. Folders never open.
FILE* FileOpen(const char* path, const char* mode);
// The host (UTF-8) path of an existing file or folder, for platform code that opens files itself.
bool ResolveHostPath(const char* path, std::string& hostUtf8);
// The host form of a path for a message to the user (UTF-8): resolved as far as it exists, the rest
// decoded as given with '/' separators; bytes that are not CP932 become '?'.
std::string HostPathForMessage(const char* path);
// The whole file appended to bytes, read straight in: as many bytes as its length says at opening
// (to its end when it tells none), but never more than most. False when it does not open (folders
// never do); a read error keeps what was read. The one way every reader takes a file in.
bool ReadFileBytes(const char* path, std::vector<uint8_t>* bytes, size_t most = SIZE_MAX);
// The bytes into an open file, which is then closed; false when the write falls short or the close
// fails (a full disk often shows only there, when the buffer is flushed).
bool WriteAndCloseFile(FILE* file, const std::vector<uint8_t>& bytes);
// A file created (or emptied) with the bytes; false when it cannot be created or written.
bool WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes);
// An open file cut (or grown with zeros) to bytes bytes, as the C library's _chsize_s does; what is
// buffered is flushed first. False when the file cannot take that size.
bool SetOpenFileSize(FILE* file, uint64_t bytes);

BOOL SetCurrentDirectoryA(LPCSTR path);                       // also changes the real working folder
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);         // "\\home\\user\\Data"; size needed when too small
DWORD GetFileAttributesA(LPCSTR path);                        // INVALID_FILE_ATTRIBUTES when missing
BOOL DeleteFileA(LPCSTR path);                                // files only
BOOL CreateDirectoryA(LPCSTR path, void* securityAttributes);  // FALSE when the name exists already

// Listing: "folder\\*" or "folder\\*.ext" ('*' and '?' wildcards, case-insensitive; "*.*" is every
// name). Outside the root "." and ".." are listed first, as Windows does. Names that have no CP932
// form or do not fit cFileName are left out.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);  // INVALID_HANDLE_VALUE when nothing matches
BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE search);

// An open file as a HANDLE (closed by CloseHandle); folders do not open.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);              // INVALID_FILE_SIZE for a bad handle

// The executable (/proc/self/exe) as "\\usr\\local\\bin\\qzplayer"; only the null module is known.
// 0 when the path has no CP932 form or does not fit with its terminator.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
// CSIDL_DESKTOP and CSIDL_DESKTOPDIRECTORY: $HOME/Desktop, or $HOME when there is none. The buffer
// holds MAX_PATH characters.
BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR buffer, int folder, BOOL create);
