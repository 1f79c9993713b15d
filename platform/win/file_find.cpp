// FindFirstFileA / FindNextFileA / FindClose over the cached folder listings.
#include <cctype>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/path_resolve.h"
#include "platform/win/text_code.h"

namespace {

struct FoundName {
  std::string host;   // the name on disk, UTF-8
  std::string cp932;  // the name reported to the caller
};

// One running search: the names are gathered once by FindFirstFileA, and next is the index of the
// one to try next.
struct FindSearch : KernelObject {
  std::string folder;
  std::vector<FoundName> names;
  size_t next = 0;
};

// '*' matches any run of characters, '?' one character; both texts are folded already.
bool MatchWildcard(const std::u32string& pattern, const std::u32string& name) {
  // Only the latest '*' is remembered. On a mismatch it takes one more character and matching
  // resumes after it: for "*ab" and "aab", the second 'a' fails against 'b', so the star takes the
  // first 'a' and "ab" then fits.
  size_t p = 0, n = 0, starP = std::u32string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u32string::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  return p == pattern.size();
}

// As on Windows, a pattern ending in ".*" also takes names without any extension ("*.*" is all).
bool MatchPattern(const std::u32string& pattern, const std::u32string& name) {
  if (MatchWildcard(pattern, name)) return true;
  size_t size = pattern.size();
  // "data.*" is tried again as "data", so a file named just "data" is found.
  return size >= 2 && pattern[size - 2] == U'.' && pattern[size - 1] == U'*' &&
         MatchWildcard(pattern.substr(0, size - 2), name);
}

// Unix time 0 becomes 116444736000000000 ticks, split into a low and a high half.
FILETIME ToFileTime(const timespec& time) {
  // 100-nanosecond intervals since 1601-01-01.
  uint64_t ticks = (static_cast<uint64_t>(time.tv_sec) + 11644473600ull) * 10000000ull +
                   static_cast<uint64_t>(time.tv_nsec) / 100u;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// Fills the record for the next name that still exists; false at the end.
bool Report(FindSearch& search, LPWIN32_FIND_DATAA data) {
  while (search.next < search.names.size()) {
    // The index moves on before the file is looked at, so a name that has vanished is skipped for
    // good.
    const FoundName& found = search.names[search.next++];
    std::string host = found.host == "." ? search.folder
                       : found.host == ".." ? HostParent(search.folder)
                                            : HostJoin(search.folder, found.host);
    struct stat st{};
    if (stat(host.c_str(), &st) != 0) continue;
    std::memset(data, 0, sizeof *data);
    if (S_ISDIR(st.st_mode)) {
      data->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    } else {
      data->dwFileAttributes = access(host.c_str(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
      uint64_t size = static_cast<uint64_t>(st.st_size);
      // A file of 5368709120 bytes gives a high part of 1 and a low part of 1073741824.
      data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
      data->nFileSizeLow = static_cast<DWORD>(size);
    }
    // The portable stat record has no creation time, so the time of the last change to the
    // contents stands in.
    data->ftCreationTime = ToFileTime(st.st_mtim);
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    std::memcpy(data->cFileName, found.cp932.c_str(), found.cp932.size() + 1);
    return true;
  }
  return false;
}

}  // namespace

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
  if (pattern == nullptr || data == nullptr) return INVALID_HANDLE_VALUE;
  std::string utf8;
  if (!Cp932ToUtf8(pattern, utf8)) return INVALID_HANDLE_VALUE;

  // The folder is everything up to the last separator (or a drive prefix); the rest is the pattern.
  size_t cut = utf8.find_last_of("\\/");
  std::string folderPart, namePart;
  if (cut != std::string::npos) {
    folderPart = utf8.substr(0, cut + 1);
    namePart = utf8.substr(cut + 1);
  } else if (utf8.size() >= 2 && std::isalpha(static_cast<unsigned char>(utf8[0])) && utf8[1] == ':') {
    // A drive prefix without a separator also ends the folder: "C:*.txt" splits into "C:" and
    // "*.txt".
    folderPart = utf8.substr(0, 2);
    namePart = utf8.substr(2);
  } else {
    namePart = utf8;
  }
  // A path that ends in a separator names no file to look for and fails.
  if (namePart.empty()) return INVALID_HANDLE_VALUE;

  auto search = std::make_unique<FindSearch>();
  if (folderPart.empty()) {
    search->folder = CurrentHostFolder();
  } else if (!ResolveUtf8Path(folderPart, PathTarget::Existing, search->folder)) {
    return INVALID_HANDLE_VALUE;
  }
  std::vector<std::string> names;
  if (!ListHostFolder(search->folder, names)) return INVALID_HANDLE_VALUE;
  // The two dot entries pass through the pattern like other names, so "*" reports them and "*.txt"
  // does not. The root has no parent and gets neither.
  if (search->folder != "/") names.insert(names.begin(), {".", ".."});

  // Pattern and names are folded the same way, and compared as code points so that '?' takes a
  // whole character, not one UTF-8 byte.
  const std::u32string folded = CodePoints(FoldName(namePart));
  for (std::string& name : names) {
    if (!MatchPattern(folded, CodePoints(FoldName(name)))) continue;
    std::string cp932;
    // Names without a CP932 form are left out, as are those too long for cFileName with its
    // closing null; Report copies without checking again.
    if (!Utf8ToCp932(name.c_str(), cp932) || cp932.size() >= MAX_PATH) continue;
    search->names.push_back(FoundName{std::move(name), std::move(cp932)});
  }
  if (!Report(*search, data)) return INVALID_HANDLE_VALUE;
  // Ownership passes to the caller, who gives it back through FindClose. On the failures above,
  // the unique_ptr frees the search.
  return search.release();
}

BOOL FindNextFileA(HANDLE search, LPWIN32_FIND_DATAA data) {
  if (search == nullptr || search == INVALID_HANDLE_VALUE || data == nullptr) return FALSE;
  // The cast gives null for a handle to another kind of kernel object, which is then refused.
  auto* object = dynamic_cast<FindSearch*>(static_cast<KernelObject*>(search));
  return object != nullptr && Report(*object, data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE search) {
  if (search == nullptr || search == INVALID_HANDLE_VALUE) return FALSE;
  auto* object = dynamic_cast<FindSearch*>(static_cast<KernelObject*>(search));
  if (object == nullptr) return FALSE;
  // The handle is dead after this and must not be passed to either function again.
  delete object;
  return TRUE;
}
