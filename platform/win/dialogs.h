// The common file dialogs and the folder browser in the Windows shape. Who answers them is pluggable:
// a scripted answerer in tests and scripted runs, the window's own dialogs in the player. With no
// answerer installed (headless) every dialog is cancelled at once.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_NOCHANGEDIR 0x00000008u
#define OFN_NOVALIDATE 0x00000100u
#define OFN_ALLOWMULTISELECT 0x00000200u
#define OFN_EXTENSIONDIFFERENT 0x00000400u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u
#define OFN_CREATEPROMPT 0x00002000u
#define OFN_NOREADONLYRETURN 0x00008000u
#define OFN_EXPLORER 0x00080000u
#define OFN_LONGNAMES 0x00200000u
#define OFN_ENABLESIZING 0x00800000u

// CommDlgExtendedError codes.
#define CDERR_STRUCTSIZE 0x0001u
#define CDERR_INITIALIZATION 0x0002u
#define FNERR_INVALIDFILENAME 0x3002u
#define FNERR_BUFFERTOOSMALL 0x3003u

#define BIF_RETURNONLYFSDIRS 0x0001u
#define BIF_DONTGOBELOWDOMAIN 0x0002u
#define BIF_EDITBOX 0x0010u
#define BIF_NEWDIALOGSTYLE 0x0040u

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);
typedef int(CALLBACK* BFFCALLBACK)(HWND, UINT, LPARAM, LPARAM);

struct OPENFILENAMEA {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCSTR lpstrFilter;        // "label\0pattern;pattern\0...\0\0"
  LPSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;        // 1-based
  LPSTR lpstrFile;           // in: initial name; out: full path (or folder\0name\0name\0\0)
  DWORD nMaxFile;
  LPSTR lpstrFileTitle;      // out: the name without its folder
  DWORD nMaxFileTitle;
  LPCSTR lpstrInitialDir;
  LPCSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCSTR lpstrDefExt;
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
};
typedef OPENFILENAMEA* LPOPENFILENAMEA;

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn);  // FALSE on cancel (error 0) or failure
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn);
DWORD CommDlgExtendedError();                // of the last dialog on this thread

struct ITEMIDLIST;  // a chosen folder
typedef ITEMIDLIST* LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;

struct BROWSEINFOA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;
  LPSTR pszDisplayName;  // MAX_PATH characters: the chosen folder's own name
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;      // not called: the browser starts at the current folder by itself
  LPARAM lParam;
  int iImage;
};
typedef BROWSEINFOA* LPBROWSEINFOA;

LPITEMIDLIST SHBrowseForFolderA(LPBROWSEINFOA info);        // null on cancel; free with ILFree
BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path);  // MAX_PATH characters, CP932 Windows path
void ILFree(LPITEMIDLIST list);

// ---- the answering side: UTF-8 text and host paths ---------------------------------------------

struct FileDialogFilter {
  std::string label;                  // "QZV Files (*.QZV)"
  std::vector<std::string> patterns;  // "*.QZV"
};

struct FileDialogRequest {
  bool save = false;
  HWND owner = nullptr;
  DWORD flags = 0;                    // the caller's OFN_* flags
  std::string title;                  // empty: the dialog's own title
  std::vector<FileDialogFilter> filters;
  int filterIndex = 0;                // 0-based
  std::string folder;                 // absolute host folder to start in
  std::string name;                   // initial name
  std::string defaultExtension;       // without the '.'
};

struct FileDialogAnswer {
  std::string folder;                 // absolute host folder of the chosen files
  std::vector<std::string> names;     // one name, or several with OFN_ALLOWMULTISELECT
  int filterIndex = -1;               // 0-based; -1 leaves the caller's choice
};

struct FolderDialogRequest {
  HWND owner = nullptr;
  std::string title;
  std::string folder;                 // absolute host folder selected at the start
  bool fileSystemOnly = false;
};

struct FileDialogBackend {
  virtual ~FileDialogBackend() = default;
  virtual bool ChooseFiles(const FileDialogRequest& request, FileDialogAnswer& answer) = 0;  // false: cancel
  virtual bool ChooseFolder(const FolderDialogRequest& request, std::string& hostFolder) = 0;
};

// Until one is set, dialogs are the interactive ones where a display shows the window and cancel
// where none does (headless).
void SetFileDialogBackend(FileDialogBackend* backend);  // null: every dialog cancels
FileDialogBackend* GetFileDialogBackend();

// Answers dialogs from a queue, in order, and records every request. An empty queue cancels.
class ScriptedFileDialog : public FileDialogBackend {
 public:
  void QueueFiles(const std::string& hostFolder, std::vector<std::string> names, int filterIndex = -1);
  void QueueFolder(const std::string& hostFolder);
  void QueueCancel();

  bool ChooseFiles(const FileDialogRequest& request, FileDialogAnswer& answer) override;
  bool ChooseFolder(const FolderDialogRequest& request, std::string& hostFolder) override;

  std::vector<FileDialogRequest> fileRequests;
  std::vector<FolderDialogRequest> folderRequests;

 private:
  struct Scripted {
    bool ok = false;
    FileDialogAnswer answer;
  };
  std::deque<Scripted> queue_;
};
