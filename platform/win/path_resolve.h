// Inside the platform layer only: Windows paths to host paths, the process's current folder and the
// per-folder listing cache behind the case-insensitive match.
#pragma once
#include <string>
#include <vector>

enum class PathTarget {
  Existing,   // every component must exist
  Creatable,  // the folder must exist; the last component may be missing (then taken as given)
};

// Resolves a CP932 Windows path. `exists` tells, for Creatable, whether the last component was found.
bool ResolveWindowsPath(const char* cp932Path, PathTarget target, std::string& host, bool* exists = nullptr);
// The same for a path already decoded to UTF-8 (separators are then plain bytes).
bool ResolveUtf8Path(const std::string& utf8Path, PathTarget target, std::string& host, bool* exists = nullptr);

// "/usr/local" -> "\\usr\\local" in CP932; false when a name has no CP932 form or holds a '\'.
bool HostToWindowsPath(const std::string& host, std::string& cp932);

std::string CurrentHostFolder();                 // absolute, no trailing '/' except for "/"
bool SetCurrentHostFolder(const std::string& host);  // an existing folder; also chdir

// The names in a host folder ("." and ".." left out), from the cache while the folder is unchanged.
bool ListHostFolder(const std::string& hostFolder, std::vector<std::string>& names);
// Forgets the listing of the folder holding hostPath: this process created or deleted it.
void ForgetParentListing(const std::string& hostPath);

// Case folding used for the match: ASCII letters and, where the C.UTF-8 locale knows them, other letters.
std::string FoldName(const std::string& utf8);
// The characters of a UTF-8 text; a byte that starts no valid sequence stands for itself.
std::u32string CodePoints(const std::string& utf8);

std::string HostParent(const std::string& hostPath);  // "/a/b" -> "/a"; "/a" -> "/"
std::string HostJoin(const std::string& folder, const std::string& name);
