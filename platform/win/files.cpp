/*
 * Serves Windows file calls on a POSIX host. Most functions hand the CP932 path to
 * ResolveWindowsPath, which yields a host path, and then work on that path with stat, open, unlink
 * and the like. Calls that add or remove a name finish with ForgetParentListing, after the change
 * on disk has succeeded. CreateFileA wraps its descriptor in a FileObject, from which GetFileSize
 * takes it back. GetCurrentDirectoryA, GetModuleFileNameA and SHGetSpecialFolderPathA go the other
 * way, from a host path to a Windows one.
 */
#include "platform/win/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/path_resolve.h"
#include "platform/win/text_code.h"

namespace {

// An open file behind a HANDLE.
struct FileObject : KernelObject {
  explicit FileObject(int descriptor) : fd(descriptor) {}
  // The descriptor belongs to this object, so deleting it through KernelObject's virtual
  // destructor closes the file.
  ~FileObject() override { close(fd); }
  int fd;
};

// stat follows symbolic links, so a link to a folder counts as a folder; a missing name gives
// false.
bool IsFolder(const std::string& host) {
  struct stat st{};
  return stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies a CP932 text with its terminator; false (nothing written) when it does not fit.
bool CopyOut(const std::string& text, LPSTR buffer, size_t size) {
  // The extra byte is the terminator: a text of 3 bytes needs a size of at least 4.
  if (buffer == nullptr || text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

FILE* FileOpen(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  char kind = mode[0];
  if (kind != 'r' && kind != 'w' && kind != 'a') {
    errno = EINVAL;
    return nullptr;
  }
  // Windows modes may carry 't'; the host's fopen gets only what it knows.
  std::string hostMode(1, kind);
  // Other mode letters are dropped: "rt" becomes "re" and "w+b" becomes "w+be".
  for (const char* m = mode + 1; *m; ++m) {
    if (*m == '+' || *m == 'b') hostMode.push_back(*m);
  }
  hostMode.push_back('e');  // close-on-exec, so a launched browser does not inherit the file

  // Only a reading mode needs the file to be there already; existed later tells whether the open
  // made a new name.
  const bool creates = kind != 'r';
  std::string host;
  bool existed = false;
  if (!ResolveWindowsPath(path, creates ? PathTarget::Creatable : PathTarget::Existing, host, &existed)) {
    errno = ENOENT;
    return nullptr;
  }
  FILE* file = std::fopen(host.c_str(), hostMode.c_str());
  if (file == nullptr) return nullptr;
  struct stat st{};
  // On Linux a folder can be opened for reading, so the kind is checked on the open stream rather
  // than left to fopen.
  if (fstat(fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return nullptr;
  }
  if (creates && !existed) ForgetParentListing(host);
  return file;
}

bool ResolveHostPath(const char* path, std::string& hostUtf8) {
  return ResolveWindowsPath(path, PathTarget::Existing, hostUtf8);
}

// New bytes go behind what the vector already holds. With 10 bytes in it, a file of 100 and most
// at 50, start is 10, the vector grows to 60 and reading stops there.
bool ReadFileBytes(const char* path, std::vector<uint8_t>* bytes, size_t most) {
  std::string host;
  if (path == nullptr || !ResolveWindowsPath(path, PathTarget::Existing, host)) return false;
  const int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return false;
  }
  // A file's length is what it holds at opening; one that tells none (a device, a pipe) is read
  // in blocks to its end. Never more than most bytes.
  const bool sized = st.st_size > 0;
  const size_t start = bytes->size();
  const size_t wanted = sized ? std::min(static_cast<size_t>(st.st_size), most) : 0;
  bytes->resize(start + wanted);
  size_t filled = start;
  for (;;) {
    // An unsized source grows the buffer only once it is full. With most at 100000 the steps are
    // 65536 and then 34464. An empty file also comes this way and ends at its first read.
    if (!sized && filled == bytes->size() && filled - start < most)
      bytes->resize(filled + std::min<size_t>(65536, most - (filled - start)));
    // A full buffer here means that the known length, or most, has been reached.
    if (filled == bytes->size()) break;
    const ssize_t got = read(fd, bytes->data() + filled, bytes->size() - filled);
    // A signal that interrupts the read is no error; the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the end (a file cut short since it was opened), or an error
    filled += static_cast<size_t>(got);
  }
  // Cuts off the part of the buffer that no read filled.
  bytes->resize(filled);
  close(fd);
  return true;
}

bool WriteAndCloseFile(FILE* file, const std::vector<uint8_t>& bytes) {
  // An empty vector may have a null data pointer, so nothing is written for it. The result is kept
  // until after fclose, which has to run even when the write fell short.
  const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

bool WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* file = path ? FileOpen(path, "wb") : nullptr;
  return file && WriteAndCloseFile(file, bytes);
}

bool SetOpenFileSize(FILE* file, uint64_t bytes) {
  return file && std::fflush(file) == 0 && ftruncate(fileno(file), static_cast<off_t>(bytes)) == 0;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  std::string host;
  if (!ResolveWindowsPath(path, PathTarget::Existing, host) || !IsFolder(host)) return FALSE;
  return SetCurrentHostFolder(host) ? TRUE : FALSE;
}

// The two results differ by the terminator: a folder text of 10 bytes returns 10 when copied, and
// 11 when the buffer is null or holds fewer than 11.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  std::string windows;
  if (!HostToWindowsPath(CurrentHostFolder(), windows)) return 0;
  if (buffer == nullptr || windows.size() + 1 > size) return static_cast<DWORD>(windows.size() + 1);
  std::memcpy(buffer, windows.c_str(), windows.size() + 1);
  return static_cast<DWORD>(windows.size());
}

std::string HostPathForMessage(const char* path) {
  std::string host;
  if (ResolveWindowsPath(path ? path : "", PathTarget::Existing, host) ||
      ResolveWindowsPath(path ? path : "", PathTarget::Creatable, host))
    return host;
  // Decoding comes before the separators are swapped, because the second byte of a CP932 character
  // can equal '\\', while in UTF-8 that byte value is only ever a backslash.
  std::string utf8 = Cp932ToUtf8Lossy(path ? path : "");
  for (char& c : utf8)
    if (c == '\\') c = '/';
  return utf8;
}

DWORD GetFileAttributesA(LPCSTR path) {
  std::string host;
  if (!ResolveWindowsPath(path, PathTarget::Existing, host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st{};
  if (stat(host.c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  // Folders are answered first, so one that cannot be written still reports as a directory, not as
  // read-only.
  if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  return access(host.c_str(), W_OK) == 0 ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL DeleteFileA(LPCSTR path) {
  std::string host;
  if (!ResolveWindowsPath(path, PathTarget::Existing, host) || IsFolder(host)) return FALSE;
  if (unlink(host.c_str()) != 0) return FALSE;
  ForgetParentListing(host);
  return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, void* securityAttributes) {
  std::string host;
  bool exists = false;
  // A Creatable path may name something that is there already, hence the separate test of exists.
  if (!ResolveWindowsPath(path, PathTarget::Creatable, host, &exists) || exists) return FALSE;
  if (mkdir(host.c_str(), 0777) != 0) return FALSE;
  ForgetParentListing(host);
  return TRUE;
}

// Maps the Windows disposition to open flags and to whether the path must exist beforehand. Share
// mode, security, attributes and template have no effect here.
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, void* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
  const bool reads = (access & GENERIC_READ) != 0;
  const bool writes = (access & GENERIC_WRITE) != 0;
  int flags = O_CLOEXEC | (writes ? (reads ? O_RDWR : O_WRONLY) : O_RDONLY);
  PathTarget target = PathTarget::Creatable;
  switch (creationDisposition) {
    case OPEN_EXISTING: target = PathTarget::Existing; break;
    case TRUNCATE_EXISTING:
      // Truncating needs write access, so a request without it is refused before the file is
      // touched.
      if (!writes) return INVALID_HANDLE_VALUE;
      target = PathTarget::Existing;
      flags |= O_TRUNC;
      break;
    // O_EXCL lets open itself refuse an existing file, so no other process can slip one in between
    // a check and the creation.
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    default: return INVALID_HANDLE_VALUE;
  }
  std::string host;
  bool existed = false;
  if (!ResolveWindowsPath(path, target, host, &existed)) return INVALID_HANDLE_VALUE;
  int fd = open(host.c_str(), flags, 0666);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  struct stat st{};
  // A read-only open of a folder succeeds on the host, so folders are turned away here.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    return INVALID_HANDLE_VALUE;
  }
  if (!existed) ForgetParentListing(host);
  return new FileObject(fd);
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
  if (file == nullptr || file == INVALID_HANDLE_VALUE) return INVALID_FILE_SIZE;
  // A handle to another kind of kernel object, such as an event, makes the cast null and ends as
  // INVALID_FILE_SIZE.
  auto* object = dynamic_cast<FileObject*>(static_cast<KernelObject*>(file));
  struct stat st{};
  if (object == nullptr || fstat(object->fd, &st) != 0) return INVALID_FILE_SIZE;
  uint64_t size = static_cast<uint64_t>(st.st_size);
  // A file of 5 GiB, 0x140000000 bytes, gives 1 as the high part and 0x40000000 as the low one.
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
  return static_cast<DWORD>(size);
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (module != nullptr) return 0;
  char target[4096];
  // readlink writes no terminator, so one byte is held back for it.
  ssize_t length = readlink("/proc/self/exe", target, sizeof target - 1);
  if (length <= 0) return 0;
  target[length] = '\0';
  std::string windows;
  if (!HostToWindowsPath(target, windows) || !CopyOut(windows, buffer, size)) return 0;
  return static_cast<DWORD>(windows.size());
}

BOOL SHGetSpecialFolderPathA(HWND owner, LPSTR buffer, int folder, BOOL create) {
  if (folder != CSIDL_DESKTOP && folder != CSIDL_DESKTOPDIRECTORY) return FALSE;
  std::string home;
  // HOME counts only as an absolute path; otherwise the user database supplies the home folder.
  if (const char* env = std::getenv("HOME"); env != nullptr && env[0] == '/') {
    home = env;
  } else if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
    home = user->pw_dir;
  }
  if (home.empty()) return FALSE;
  std::string desktop = HostJoin(home, "Desktop");
  std::string windows;
  if (!HostToWindowsPath(IsFolder(desktop) ? desktop : home, windows)) return FALSE;
  return CopyOut(windows, buffer, MAX_PATH) ? TRUE : FALSE;
}
