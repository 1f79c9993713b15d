#include "platform/win/stop_signals.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Lock-free, so the handler may set it and any thread read it.
std::atomic<int> g_stopSignals{0};

void NoteStopSignal(int) { g_stopSignals.store(1); }

// This process's children, from /proc.
std::vector<pid_t> ChildProcesses() {
  std::vector<pid_t> children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  const pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || *end != '\0') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) continue;
    char line[512];
    size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = '\0';
    // "pid (name) state ppid ...": the name may hold spaces and brackets; the last ')' ends it.
    char* close = nullptr;
    for (char* c = line; *c; ++c)
      if (*c == ')') close = c;
    char state = 0;
    long parent = 0;
    if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
      children.push_back((pid_t)pid);
  }
  closedir(proc);
  std::sort(children.begin(), children.end());
  return children;
}

}  // namespace

// SDL leaves a handler that is already installed in place, so the signal stays ours after SDL starts.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool TakeStopSignal() { return g_stopSignals.exchange(0) != 0; }

bool StopSignalPending() { return g_stopSignals.load() != 0; }

StopSignalEndsChildren::StopSignalEndsChildren() : before_(ChildProcesses()) {
  watcher_ = std::thread([this] {
    while (!done_.load()) {
      if (StopSignalPending()) {
        for (pid_t child : ChildProcesses())
          if (!std::binary_search(before_.begin(), before_.end(), child)) kill(child, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

StopSignalEndsChildren::~StopSignalEndsChildren() {
  done_.store(true);
  watcher_.join();
}
