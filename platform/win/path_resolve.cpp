/*
 * Turns Windows-style paths into host paths on a file system that tells upper from lower case, and
 * back. ResolveWindowsPath decodes CP932 and passes on to ResolveUtf8Path, which splits the path,
 * puts the current folder before a relative one, tries the exact spelling, and only then walks
 * down from the root matching each name without regard to case. The walk reads folders through a
 * cache of listings under g_cacheMutex. The current folder has its own mutex, and the two are
 * never held together.
 */
#include "platform/win/path_resolve.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cwctype>
#include <dirent.h>
#include <locale.h>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/win/text_code.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// ---- case folding ----------------------------------------------------------------------------

locale_t FoldLocale() {
  // Made once and never freed. The locale is named outright so that folding does not follow the
  // program's own locale; if it cannot be made, FoldName changes only ASCII letters.
  static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
  return locale;
}

// Decodes one UTF-8 sequence at text[i]; false for a malformed one.
bool DecodeUtf8(const std::string& text, size_t& i, char32_t& c) {
  unsigned char b = static_cast<unsigned char>(text[i]);
  int extra = 0;
  if (b < 0x80) {
    c = b;
    ++i;
    return true;
  } else if ((b >> 5) == 6) {
    extra = 1;
  } else if ((b >> 4) == 14) {
    extra = 2;
  } else if ((b >> 3) == 30) {
    extra = 3;
  } else {
    return false;
  }
  // i + extra is the index of the last byte needed. On any failure i stays where it was, and both
  // callers rely on that to handle the bad byte themselves.
  if (i + extra >= text.size()) return false;
  // Keeps the payload bits of the lead byte: 5, 4 or 3 for one, two or three following bytes. E3
  // 81 82 gives 3, then 0xC1, then 0x3042.
  c = b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char t = static_cast<unsigned char>(text[i + k]);
    if ((t >> 6) != 2) return false;
    c = (c << 6) | (t & 0x3F);
  }
  i += extra + 1;
  return true;
}

void EncodeUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// ---- the listing cache -------------------------------------------------------------------------

// One folder's names. A listing is trusted only while the folder's modification time and inode are
// the ones seen when it was read, and only when that time lay before the clock tick in which the
// reading began: a change within the same tick could otherwise leave the time unchanged.
struct FolderListing {
  timespec mtime{};
  dev_t device = 0;
  ino_t inode = 0;
  // When false, the listing serves the call that read it and is read again on the next.
  bool stable = false;
  std::vector<std::string> names;   // sorted, so a choice between case variants is repeatable
  std::vector<std::string> folded;  // FoldName of each name
};

constexpr size_t kMaxCachedFolders = 256;

std::mutex g_cacheMutex;
std::unordered_map<std::string, FolderListing> g_cache;

bool Earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}
bool Same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The current listing of a folder; null when the folder cannot be read. Holds g_cacheMutex.
const FolderListing* CurrentListing(const std::string& folder) {
  // Taken before the stat and the reading, so that a change made during either cannot carry an
  // earlier time than this.
  timespec before{};
  clock_gettime(CLOCK_REALTIME_COARSE, &before);
  struct stat st{};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    g_cache.erase(folder);
    return nullptr;
  }
  auto found = g_cache.find(folder);
  // Device and inode are compared too, since another folder moved to this path could carry the
  // same modification time.
  if (found != g_cache.end() && found->second.stable && Same(found->second.mtime, st.st_mtim) &&
      found->second.inode == st.st_ino && found->second.device == st.st_dev) {
    return &found->second;
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return nullptr;
  FolderListing listing;
  listing.mtime = st.st_mtim;
  listing.device = st.st_dev;
  listing.inode = st.st_ino;
  // With a folder time of 100.004 and a clock of 100.004, the listing is not stable, as another
  // change could still get that same time. Read again at 100.008, it is.
  listing.stable = Earlier(st.st_mtim, before);
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    listing.names.push_back(std::move(name));
  }
  closedir(dir);
  std::sort(listing.names.begin(), listing.names.end());
  listing.folded.reserve(listing.names.size());
  // Folded after the sort, so that folded[i] belongs to names[i].
  for (const std::string& name : listing.names) listing.folded.push_back(FoldName(name));
  // A full cache is emptied whole, but only when a new folder is to be added; refreshing a known
  // one drops nothing. This must come before the slot is taken, as clearing would leave that
  // reference dangling.
  if (g_cache.size() >= kMaxCachedFolders && found == g_cache.end()) g_cache.clear();
  FolderListing& slot = g_cache[folder];
  slot = std::move(listing);
  // The pointer lasts only until the entry is erased, replaced or the cache cleared, so callers
  // copy what they need before releasing the lock.
  return &slot;
}

// The real name in the folder for a component: the exact name first, else the first name that
// folds to the same text.
bool MatchInFolder(const std::string& folder, const std::string& component, std::string& match) {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  const FolderListing* listing = CurrentListing(folder);
  if (listing == nullptr) return false;
  if (std::binary_search(listing->names.begin(), listing->names.end(), component)) {
    match = component;
    return true;
  }
  const std::string folded = FoldName(component);
  // With both README and Readme on disk, "readme" finds README, which sorts first by byte value.
  for (size_t i = 0; i < listing->names.size(); ++i) {
    if (listing->folded[i] == folded) {
      match = listing->names[i];
      return true;
    }
  }
  return false;
}

// ---- the current folder ------------------------------------------------------------------------

std::mutex g_currentMutex;
std::string g_current;  // empty until first use

// Splits a path on separators, dropping empty and "." components and applying "..".
void AppendComponents(const std::string& path, size_t from, bool anySeparator, std::vector<std::string>& parts) {
  // parts may already hold a base folder, which ".." then climbs: {home, a} with "..\b" becomes
  // {home, b}. For host paths only '/' separates, since a backslash may be part of a host name.
  size_t i = from;
  while (i < path.size()) {
    size_t end = i;
    while (end < path.size() && !(anySeparator ? IsSeparator(path[end]) : path[end] == '/')) ++end;
    std::string part = path.substr(i, end - i);
    if (part == "..") {
      // At the root ".." is ignored. It is applied to the text alone, so after a symbolic link it
      // leads to the folder holding the link.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(std::move(part));
    }
    i = end + 1;
  }
}

std::string JoinHost(const std::vector<std::string>& parts) {
  if (parts.empty()) return "/";
  std::string out;
  for (const std::string& part : parts) {
    out.push_back('/');
    out += part;
  }
  return out;
}

}  // namespace

std::string FoldName(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  locale_t locale = FoldLocale();
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(std::tolower(b)));
      ++i;
      continue;
    }
    char32_t c = 0;
    size_t start = i;
    if (!DecodeUtf8(utf8, i, c)) {
      // Not UTF-8 (a host name in another encoding): keep the bytes, so only the exact name matches.
      out.append(utf8, start, std::string::npos);
      // Reached on the first malformed byte: what came before is already folded, and the rest is
      // kept as it is.
      return out;
    }
    if (locale != (locale_t)0) c = static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
    EncodeUtf8(c, out);
  }
  return out;
}

std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = 0;
    // A malformed byte stands as its own value, so the loop still advances and no input is
    // refused.
    if (!DecodeUtf8(utf8, i, c)) c = static_cast<unsigned char>(utf8[i++]);
    out.push_back(c);
  }
  return out;
}

// "/a/b" gives "/a"; "/a", "/" and a name without a slash all give "/".
std::string HostParent(const std::string& hostPath) {
  size_t slash = hostPath.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return hostPath.substr(0, slash);
}

std::string HostJoin(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string CurrentHostFolder() {
  std::lock_guard<std::mutex> lock(g_currentMutex);
  // Read from the process on first use; if getcwd fails, the root is used. Later changes must go
  // through SetCurrentHostFolder to be seen here.
  if (g_current.empty()) {
    std::vector<std::string> parts;
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer) != nullptr) AppendComponents(buffer, 0, false, parts);
    g_current = JoinHost(parts);
  }
  return g_current;
}

bool SetCurrentHostFolder(const std::string& host) {
  if (host.empty() || host[0] != '/') return false;
  std::vector<std::string> parts;
  AppendComponents(host, 0, false, parts);
  std::string folder = JoinHost(parts);
  struct stat st{};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  std::lock_guard<std::mutex> lock(g_currentMutex);
  // The real working folder follows, so that library code opening host paths agrees with ours.
  if (chdir(folder.c_str()) != 0) return false;
  // Set only after chdir has succeeded and under the same lock, so a failed change leaves both
  // folders as they were.
  g_current = folder;
  return true;
}

// Returns false with host and exists untouched when the path cannot be resolved. With
// PathTarget::Creatable the last name may be missing, but each folder before it must be found.
bool ResolveUtf8Path(const std::string& utf8Path, PathTarget target, std::string& host, bool* exists) {
  if (utf8Path.empty()) return false;
  size_t i = 0;
  // The drive letter is dropped, so "C:\data" and "D:\data" name the same place, while "C:data" is
  // taken from the current folder.
  if (utf8Path.size() >= 2 && std::isalpha(static_cast<unsigned char>(utf8Path[0])) && utf8Path[1] == ':') i = 2;
  std::vector<std::string> parts;
  if (i >= utf8Path.size() || !IsSeparator(utf8Path[i])) AppendComponents(CurrentHostFolder(), 0, false, parts);
  AppendComponents(utf8Path, i, true, parts);

  // The common case: every name is spelled as on disk.
  std::string exact = JoinHost(parts);
  struct stat st{};
  // One stat settles a path spelled as on disk without reading any folder.
  if (stat(exact.c_str(), &st) == 0) {
    host = exact;
    if (exists) *exists = true;
    return true;
  }
  std::string current = "/";
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string match;
    if (MatchInFolder(current, parts[k], match)) {
      current = HostJoin(current, match);
      continue;
    }
    // With /data/Save on disk, "\DATA\SAVE\a.dat" becomes /data/Save/a.dat with exists false:
    // folders take their real spelling and the new name keeps the caller's.
    if (k + 1 == parts.size() && target == PathTarget::Creatable) {
      host = HostJoin(current, parts[k]);
      if (exists) *exists = false;
      return true;
    }
    return false;
  }
  host = current;
  if (exists) *exists = true;
  return true;
}

bool ResolveWindowsPath(const char* cp932Path, PathTarget target, std::string& host, bool* exists) {
  if (cp932Path == nullptr) return false;
  std::string utf8;
  if (!Cp932ToUtf8(cp932Path, utf8)) return false;
  return ResolveUtf8Path(utf8, target, host, exists);
}

bool HostToWindowsPath(const std::string& host, std::string& cp932) {
  std::vector<std::string> parts;
  AppendComponents(host, 0, false, parts);
  std::string windows;
  for (const std::string& part : parts) {
    // Such a name is legal on the host but would read as two components in the Windows form.
    if (part.find('\\') != std::string::npos) return false;
    windows.push_back('\\');
    windows += part;
  }
  if (windows.empty()) windows.push_back('\\');
  return Utf8ToCp932(windows.c_str(), cp932);
}

// Gives files and subfolders alike, sorted by byte value, without "." and "..". The copy is made
// under the lock and stays valid afterwards.
bool ListHostFolder(const std::string& hostFolder, std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  const FolderListing* listing = CurrentListing(hostFolder);
  if (listing == nullptr) return false;
  names = listing->names;
  return true;
}

// Makes the next lookup in that folder read it afresh, whatever its time says. Entries are keyed
// by the folder's text, so pass the path as ResolveUtf8Path gave it; a trailing slash would drop
// the wrong folder.
void ForgetParentListing(const std::string& hostPath) {
  std::lock_guard<std::mutex> lock(g_cacheMutex);
  g_cache.erase(HostParent(hostPath));
}
