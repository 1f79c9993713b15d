// The driver of every fuzz target. Built with AFL++'s runtime (QZ_FUZZ_AFL), it runs the target in
// AFL's persistent mode on shared-memory inputs; given files or folders on the command line, it runs
// each file once instead, which is how ctest replays the seeds and kept crashers in every preset.
// The driver holds no engine text and is compiled without the CP932 literal charset.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/win/path_resolve.h"
#include "tests/fuzz/fuzz_target.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QZ_FUZZ_LEAK_CHECKS 1
#endif

#if defined(QZ_FUZZ_AFL)
// AFL++'s runtime (afl-compiler-rt.o): fork server, persistent loop, shared-memory test cases.
// afl-fuzz recognises persistent mode and the deferred fork server by these strings in the binary.
extern "C" {
int __afl_persistent_loop(unsigned int max_count);
void __afl_manual_init(void);
extern unsigned char* __afl_fuzz_ptr;
extern unsigned int* __afl_fuzz_len;
__attribute__((visibility("default"))) int __afl_sharedmem_fuzzing = 1;
}
__attribute__((used)) static const char kAflPersistentSignature[] = "##SIG_AFL_PERSISTENT##";
__attribute__((used)) static const char kAflDeferredSignature[] = "##SIG_AFL_DEFER_FORKSRV##";
#endif

namespace {

namespace fs = std::filesystem;

// Persistent-mode iterations before a fresh fork. A fresh process starts with none of the memory the
// earlier ones reused (the sanitizer's quarantine hands out new pages until it is full, and the kept
// blocks are gone), so a longer life spreads that start over more inputs.
constexpr unsigned kInputsPerProcess = 10000;
constexpr size_t kMaxInput = 1 << 20;

std::string g_work;
std::string g_workWindows;
bool g_ownWork = false;  // made here, removed at the end by the process that made it
pid_t g_workOwner = 0;

// Memory-backed when the system has it: each input is written to a file, and a disk file system may
// flush a rewritten file at every close.
fs::path TempBase() {
  std::error_code error;
  if (fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) return "/dev/shm";
  return fs::temp_directory_path();
}

bool MakeWorkFolder() {
  if (const char* given = std::getenv("QZ_FUZZ_WORK"); given && *given) {
    std::error_code error;
    fs::create_directories(given, error);
    g_work = fs::absolute(given).lexically_normal().string();
  } else {
    std::string pattern = (TempBase() / "qz-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return false;
    g_work = pattern;
    g_ownWork = true;
    g_workOwner = getpid();
  }
  while (g_work.size() > 1 && g_work.back() == '/') g_work.pop_back();
  return fs::is_directory(g_work) && HostToWindowsPath(g_work, g_workWindows);
}

void RemoveWorkFolder() {
  if (!g_ownWork || getpid() != g_workOwner) return;
  SetCurrentHostFolder(fs::temp_directory_path().string());
  std::error_code ignored;
  fs::remove_all(g_work, ignored);
}

// One input, from the work folder. Under LeakSanitizer, a leak the input caused is found here, at
// once, so that it is pinned on the input that made it.
__attribute__((no_sanitize_coverage)) bool RunOne(const uint8_t* data, size_t size) {
  SetCurrentHostFolder(g_work);
  FuzzOneInput(data, size);
#if QZ_FUZZ_LEAK_CHECKS
  return __lsan_do_recoverable_leak_check() == 0;
#else
  return true;
#endif
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bytes->clear();
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes->insert(bytes->end(), block, block + n);
  std::fclose(f);
  return true;
}

// Files of the arguments: a folder stands for its files (not its dot files), sorted by name.
std::vector<std::string> ReplayList(int argc, char** argv, bool* missing) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    const fs::path arg = fs::absolute(argv[i]);
    if (fs::is_directory(arg, error)) {
      std::vector<std::string> inside;
      for (const fs::directory_entry& entry : fs::directory_iterator(arg, error))
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') inside.push_back(entry.path().string());
      std::sort(inside.begin(), inside.end());
      files.insert(files.end(), inside.begin(), inside.end());
    } else if (fs::is_regular_file(arg, error)) {
      files.push_back(arg.string());
    } else if (!fs::exists(arg, error)) {
      std::fprintf(stderr, "fuzz replay: %s does not exist\n", argv[i]);
      *missing = true;
    }
  }
  return files;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

int Replay(const std::vector<std::string>& files) {
  int leaks = 0;
  double slowest = 0;
  std::string slowestName;
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  std::vector<uint8_t> bytes;
  for (const std::string& file : files) {
    if (!ReadFile(file, &bytes)) {
      std::fprintf(stderr, "fuzz replay: cannot read %s\n", file.c_str());
      return 1;
    }
    std::fprintf(stderr, "fuzz replay: %s (%zu bytes)\n", file.c_str(), bytes.size());
    const auto before = std::chrono::steady_clock::now();
    if (!RunOne(bytes.data(), bytes.size())) {
      std::fprintf(stderr, "fuzz replay: leak: %s\n", file.c_str());
      ++leaks;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    if (seconds > slowest) {
      slowest = seconds;
      slowestName = file;
    }
  }
  const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpuPerInput = files.empty() ? 0 : (CpuSeconds() - cpuStart) / static_cast<double>(files.size());
  std::fprintf(stderr, "fuzz replay: %zu inputs in %.2f s (%.3f ms of CPU each), %d leaking; slowest %.3f s (%s)\n",
               files.size(), total, cpuPerInput * 1e3, leaks, slowest, slowestName.c_str());
  return leaks == 0 ? 0 : 1;
}

#if defined(QZ_FUZZ_AFL)
// Under afl-fuzz the input is in shared memory; under afl-tmin or by hand it comes on stdin.
__attribute__((no_sanitize_coverage)) int FuzzLoop() {
  // For minimising a leak: one input per process, so that a leak is the input's own, and an abort.
  const bool abortOnLeak = std::getenv("QZ_FUZZ_LEAK_CHECK") != nullptr;
  std::vector<uint8_t> input;
  __afl_manual_init();
  while (__afl_persistent_loop(abortOnLeak ? 1 : kInputsPerProcess)) {
    const uint8_t* data;
    size_t size;
    if (__afl_fuzz_ptr) {
      data = __afl_fuzz_ptr;
      size = *__afl_fuzz_len;
    } else {
      input.resize(kMaxInput);
      size = 0;
      ssize_t n;
      while (size < kMaxInput && (n = read(0, input.data() + size, kMaxInput - size)) > 0) size += static_cast<size_t>(n);
      data = input.data();
    }
    if (!RunOne(data, size) && abortOnLeak) std::abort();
  }
  return 0;
}
#endif

}  // namespace

const std::string& FuzzWorkFolder() { return g_work; }
const std::string& FuzzWorkFolderWindows() { return g_workWindows; }

// Written with the system's calls, not a stream: a stream allocates and fills a buffer of its own at
// every open, which for a target that writes its input each time is a good part of a small input.
bool FuzzWriteFile(const char* name, const uint8_t* data, size_t size) {
  const std::string path = g_work + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (size_t done = 0; ok && done < size;) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n > 0) done += static_cast<size_t>(n);
    else ok = n < 0 && errno == EINTR;
  }
  return close(fd) == 0 && ok;
}

int main(int argc, char** argv) {
  // The engine changes the current folder: the arguments are made absolute before anything runs.
  bool missing = false;
  const std::vector<std::string> files = ReplayList(argc, argv, &missing);
  if (missing) return 2;
  if (!MakeWorkFolder() || !SetCurrentHostFolder(g_work)) {
    std::fprintf(stderr, "fuzz: cannot make a work folder\n");
    return 2;
  }
  std::atexit(RemoveWorkFolder);
  FuzzSetUp();
  SetCurrentHostFolder(g_work);
  if (argc > 1) return Replay(files);
#if defined(QZ_FUZZ_AFL)
  return FuzzLoop();
#else
  std::fprintf(stderr, "usage: %s FILE_OR_FOLDER... (this build has no AFL runtime)\n", argv[0]);
  return 2;
#endif
}
