#include "platform/win/shell.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "platform/win/path_resolve.h"
#include "platform/win/text_code.h"

extern char** environ;

namespace {

std::mutex g_hookMutex;
ShellLaunchHook g_hook;

HINSTANCE Result(intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

// "scheme:..." with a scheme of two or more characters, so that a drive letter is not one.
bool IsAddress(const std::string& text) {
  size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Said on stderr when the desktop did not open what was asked, so the user can open it by hand.
void ReportUnopened(const std::string& program, const std::string& target) {
  std::fprintf(stderr, "shell: %s could not open %s: open it by hand\n", program.c_str(), target.c_str());
  std::fflush(stderr);
}

// Starts the program without a shell and reaps it in the background; false when it cannot start.
// A program that ends with a failure is reported on stderr.
bool Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Its own process group: a Ctrl+C meant for the player does not close the browser.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

  pid_t child = 0;
  int error = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return false;
  std::thread([child, program = args[0], target = args.size() > 1 ? args[1] : std::string()] {
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (reaped == child && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) ReportUnopened(program, target);
  }).detach();
  return true;
}

}  // namespace

HINSTANCE ShellExecuteA(HWND owner, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR folder, int showCommand) {
  if (operation != nullptr && operation[0] != '\0' && std::strcmp(operation, "open") != 0) return Result(SE_ERR_NOASSOC);
  if (file == nullptr || file[0] == '\0') return Result(SE_ERR_FNF);
  std::string target;
  if (!Cp932ToUtf8(file, target)) return Result(SE_ERR_FNF);
  if (!IsAddress(target)) {
    std::string host;
    if (!ResolveUtf8Path(target, PathTarget::Existing, host)) return Result(SE_ERR_FNF);
    target = host;
  }
  std::vector<std::string> argv = {"xdg-open", target};
  ShellLaunchHook hook;
  {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    hook = g_hook;
  }
  const bool started = hook ? hook(argv) : Spawn(argv);
  if (!started) ReportUnopened(argv[0], target);
  return Result(started ? 42 : SE_ERR_NOASSOC);
}

void SetShellLaunchHook(ShellLaunchHook hook) {
  std::lock_guard<std::mutex> lock(g_hookMutex);
  g_hook = std::move(hook);
}
