// Start-up of the player on an empty work against the plain SDL + OpenGL program
// (plain_gl_window), started in turn in the same run, headless: the time from the start of the
// process to its first presented frame (both say so on stderr with QZ_MARK_FIRST_FRAME set), and
// the shared libraries mapped at that moment. Each program is started ROUNDS times (default 7) and
// the medians are compared: bench_startup [ROUNDS]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The distinct shared objects in a process's memory map.
int CountLibraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> files;
  std::string line;
  while (std::getline(maps, line)) {
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    const std::string path = line.substr(slash);
    if (path.find(".so") != std::string::npos) files.insert(path);
  }
  return static_cast<int>(files.size());
}

struct Start {
  double seconds = -1;  // to the first frame; -1 when the program ended or stalled before it
  int libraries = 0;
};

// Starts `program` in `folder`, reads its stderr until the first-frame line, then stops it.
Start TimeStart(const std::string& folder, const std::vector<std::string>& argv) {
  int out[2];
  if (pipe(out) != 0) return {};
  const double begun = Now();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  Start start;
  std::string seen;
  char buffer[4096];
  while (Now() - begun < 30) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
    if (seen.find("first frame presented") != std::string::npos) {
      start.seconds = Now() - begun;
      start.libraries = CountLibraries(pid);
      break;
    }
  }
  kill(pid, SIGINT);
  // Drain stderr so that the program's shutdown never blocks on a full pipe.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  int status = 0;
  for (int i = 0; i < 500 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    while (read(out[0], buffer, sizeof buffer) > 0) {
    }
    usleep(10000);
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(out[0]);
  return start;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const fs::path build = fs::canonical("/proc/self/exe").parent_path().parent_path();
  const fs::path player = build / "qzplayer", plain = build / "bench" / "plain_gl_window";
  if (!fs::exists(player) || !fs::exists(plain)) {
    std::fprintf(stderr, "bench_startup: build qzplayer and plain_gl_window first (%s)\n", build.c_str());
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("QZ_MARK_FIRST_FRAME", "1", 1);
  // The player plays the Data folder beside its executable: an empty work is a copy with an empty one.
  char pattern[] = "/tmp/qz_bench_startup_XXXXXX";
  if (!mkdtemp(pattern)) return 2;
  const fs::path work = pattern;
  fs::create_directories(work / "Data");
  fs::copy_file(player, work / "qzplayer");

  std::vector<double> playerSeconds, plainSeconds;
  int playerLibraries = 0, plainLibraries = 0;
  bool failed = false;
  for (int round = 0; round < rounds && !failed; ++round) {
    const Start p = TimeStart(work.string(), {(work / "qzplayer").string()});
    const Start q = TimeStart(work.string(), {plain.string(), "30"});
    if (p.seconds < 0 || q.seconds < 0) failed = true;
    playerSeconds.push_back(p.seconds);
    plainSeconds.push_back(q.seconds);
    playerLibraries = std::max(playerLibraries, p.libraries);
    plainLibraries = std::max(plainLibraries, q.libraries);
  }
  fs::remove_all(work);
  if (failed) {
    std::fprintf(stderr, "bench_startup: a program ended before its first frame\n");
    return 1;
  }
  const double player_ms = Median(playerSeconds) * 1000, plain_ms = Median(plainSeconds) * 1000;
  const double ratio = player_ms / plain_ms;
  std::printf("start to the first frame, median of %d starts each, in turn\n", rounds);
  std::printf("plain SDL + OpenGL program: %7.1f ms, %3d shared libraries mapped\n", plain_ms, plainLibraries);
  std::printf("player, empty work:         %7.1f ms, %3d shared libraries mapped\n", player_ms, playerLibraries);
  std::printf("player start-up: %.2f x the plain program's (goal at most 3): %s\n", ratio,
              ratio <= 3 ? "met" : "NOT MET");
  return 0;
}
