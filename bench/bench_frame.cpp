// What one frame of the player costs the machine, headless, for an empty work and for the demo
// work, without anti-aliasing and with 4x multisampling forced on. Every frame ends with a read-back
// of one pixel of the window, so that the software rasteriser has drawn it (offscreen, a swap alone
// starts no drawing). The baseline, in the same run, is a plain SDL + OpenGL program with a window of
// the player's size (1280 x 740: the 1280 x 720 view and the menu strip above it) that clears colour
// and depth, swaps and reads one pixel back; the same program clearing its stencil too is measured
// beside it (x_plain_stencil), since the player's clear of the window takes the stencil along.
// Per frame: main_ms is the processor time of the main thread, all_ms that of every thread (the
// rasteriser's included); x_plain is all_ms over the plain program's, main_x_plain the same for the
// main thread; core is all_ms as a share of one core at 60 frames a second. The stage counters give
// each stage's share of the main thread's time (s_*) and of all threads' (a_*): update (messages and
// update steps), scene (the render less its 2D pass), 2d (the 2D pass), present (less the menu
// strip), menu (the menu strip) and read (the one-pixel read-back). The rasteriser runs where the
// frame is handed to it (the present and the read-back), so its threads' work shows there.
// Goals: the empty work's all_ms within 1.1 x the plain program's, the demo work's within 3 x.
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <epoxy/gl.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "app/display_options.h"
#include "app/lib_init.h"
#include "app/main_loop.h"
#include "app/player.h"
#include "bench/bench_goals.h"
#include "content/obj2.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/engine_startup.h"
#include "core/file_helper.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/menu.h"
#include "platform/win/messages.h"
#include "platform/win/module.h"
#include "platform/win/system_metrics.h"
#include "platform/win/window.h"

namespace {

constexpr int kWidth = 1280, kHeight = 740;
constexpr double kFrameMs = 1000.0 / 60.0;

double Clock(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

// Processor time in milliseconds: the main thread's and the whole process's.
struct Cpu {
  double main = 0, all = 0;
};
Cpu CpuNow() { return {Clock(CLOCK_THREAD_CPUTIME_ID), Clock(CLOCK_PROCESS_CPUTIME_ID)}; }
Cpu operator-(Cpu a, Cpu b) { return {a.main - b.main, a.all - b.all}; }
Cpu& operator+=(Cpu& a, Cpu b) {
  a.main += b.main;
  a.all += b.all;
  return a;
}

// Reads one pixel of the window's framebuffer: the driver finishes the frame before it answers.
void ReadOnePixel() {
  unsigned char pixel[4];
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  benchmark::DoNotOptimize(pixel);
}

// The stages of a frame, timed at the calls the player makes (the linker routes them through the
// wrappers at the end of this file; they time while `on`).
enum Stage { kUpdate, kScene, k2D, kPresent, kMenu, kRead, kStageCount };
const char* const kStageNames[kStageCount] = {"update", "scene", "2d", "present", "menu", "read"};
struct StageClock {
  bool on = false;
  Cpu sceneStart, sceneEnd;
  Cpu overlay, menu;  // of this frame
};
StageClock g_stages;

Cpu g_plain;  // the baseline of this run, per frame
Cpu g_plainWithStencil;  // the same program clearing its stencil too

void Report(benchmark::State& state, Cpu perFrame) {
  state.counters["main_ms"] = perFrame.main;
  state.counters["all_ms"] = perFrame.all;
  state.counters["core"] = perFrame.all / kFrameMs;
  if (g_plain.all > 0) state.counters["x_plain"] = perFrame.all / g_plain.all;
  if (g_plain.main > 0) state.counters["main_x_plain"] = perFrame.main / g_plain.main;
  if (g_plainWithStencil.all > 0) state.counters["x_plain_stencil"] = perFrame.all / g_plainWithStencil.all;
}

// A window of the player's size with a context as the device asks for it, current while it
// lives; the previous context is current again afterwards.
struct PlainWindow {
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool video = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;

  PlainWindow() {
    if (!video) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    window = SDL_CreateWindow("plain", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight,
                              SDL_WINDOW_OPENGL);
    context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return;
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
  }
  ~PlainWindow() {
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    if (previousContext) SDL_GL_MakeCurrent(previousWindow, previousContext);
    if (video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  PlainWindow(const PlainWindow&) = delete;
  PlainWindow& operator=(const PlainWindow&) = delete;

  // The plain program's frame: cleared, swapped and one pixel read back. With `stencil` the clear
  // takes the stencil along, as the player's clear of the window does: a depth clear that must keep
  // the stencil of a packed depth-stencil buffer costs the rasteriser more.
  void Frame(bool stencil) const {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0));
    SDL_GL_SwapWindow(window);
    ReadOnePixel();
  }
};

void PlainFrames(benchmark::State& state, bool stencil) {
  // The first GL window of the process costs the main thread several times what every later one
  // does (0.8 ms a frame against 0.13 here, for as long as it lives); the player's device is never
  // the first, so neither is the window measured here.
  static const bool warmed = [] {
    PlainWindow first;
    for (int i = 0; first.context && i < 30; ++i) first.Frame(false);
    return true;
  }();
  (void)warmed;
  PlainWindow plain;
  if (!plain.context) return state.SkipWithError("no OpenGL context");
  for (int i = 0; i < 30; ++i) plain.Frame(stencil);
  const Cpu start = CpuNow();
  for (auto _ : state) plain.Frame(stencil);
  Cpu perFrame = CpuNow() - start;
  perFrame.main /= static_cast<double>(state.iterations());
  perFrame.all /= static_cast<double>(state.iterations());
  (stencil ? g_plainWithStencil : g_plain) = perFrame;
  Report(state, perFrame);
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(plain.window, &w, &h);
  state.counters["width"] = w;
  state.counters["height"] = h;
}

// The player as WinMain starts it, once for the whole run, with its menu attached.
bool StartPlayer() {
  static bool started = [] {
    D3D9SetPresentPacing(false);  // as fast as frames go; the CPU per frame is what is measured
    SetScreenSizeForTest(1920, 1080);
    EngineStartup();
    if (!QZ::LibInit(GetModuleHandleA(nullptr))) return false;
    g_engineMain.virtualScreenScaling = 1;
    PlayerInit();
    RegisterMenuResource(kMenuResourceId, BuildPlayerMenu);
    g_player.menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kMenuResourceId));
    SetMenu(g_engineMain.mainWindow, g_player.menu);
    return g_framework.device != nullptr;
  }();
  return started;
}

// Plays the work in `folder` (a Windows path; empty for a work without entry files).
void ChooseWork(const std::string& folder) {
  Obj2_FreeAll();
  g_player.playMode = kPlayNothing;
  std::snprintf(g_engineMain.dataFolder, sizeof g_engineMain.dataFolder, "%s", folder.c_str());
  FileHelper::ChangeFolder(g_engineMain.dataFolder);
  ChooseEntryFile();
}

std::string WindowsPath(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// The works' folders, made on first use and removed at the end of the run.
std::string g_emptyFolder, g_demoFolder;

std::string MakeFolder(const char* name) {
  char pattern[64];
  std::snprintf(pattern, sizeof pattern, "/tmp/qz_bench_%s_XXXXXX", name);
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

std::string EmptyWork() {
  if (g_emptyFolder.empty()) g_emptyFolder = MakeFolder("empty");
  return g_emptyFolder;
}

std::string DemoWork() {
  static bool made = [] {
    g_demoFolder = MakeFolder("demo");
    std::string command = std::string("'") + QZ_MAKE_DEMO_WORK + "' '" + g_demoFolder + "' >/dev/null";
    return !g_demoFolder.empty() && std::system(command.c_str()) == 0;
  }();
  return made ? g_demoFolder : std::string();
}

void PumpMessages() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void PlayerFrames(benchmark::State& state, std::string (*work)(), bool fourSamples) {
  if (!StartPlayer()) return state.SkipWithError("the player did not start");
  std::string folder = work();
  if (folder.empty()) return state.SkipWithError("no work");
  // A work is chosen when the benchmark before played another one: repetitions go on playing it, as
  // the player plays the one work it starts with (a movie loaded again over itself costs more each
  // time).
  static std::string playing;
  if (playing != folder) ChooseWork(WindowsPath(folder));
  playing = folder;
  // Anti-aliasing as the engine switches it, with the device's support forced where asked.
  g_engineMain.caps.fourSampleSupport = fourSamples ? 1 : 0;
  SetAntiAlias(fourSamples ? 1 : 0);
  if ((g_engineMain.antiAlias != 0) != fourSamples) return state.SkipWithError("anti-aliasing not as asked");
  MainLoopClock clock = StartMainLoopClock();
  for (int i = 0; i < 60; ++i) {
    PumpMessages();
    RunActivePass(clock);
    ReadOnePixel();
  }
  Cpu stages[kStageCount];
  const Cpu start = CpuNow();
  g_stages.on = true;
  for (auto _ : state) {
    g_stages.overlay = g_stages.menu = Cpu{};
    const Cpu passStart = CpuNow();
    g_stages.sceneStart = g_stages.sceneEnd = passStart;
    PumpMessages();
    RunActivePass(clock);
    const Cpu passEnd = CpuNow();
    ReadOnePixel();
    const Cpu readEnd = CpuNow();
    stages[kUpdate] += g_stages.sceneStart - passStart;
    stages[kScene] += g_stages.sceneEnd - g_stages.sceneStart - g_stages.overlay;
    stages[k2D] += g_stages.overlay;
    stages[kPresent] += passEnd - g_stages.sceneEnd - g_stages.menu;
    stages[kMenu] += g_stages.menu;
    stages[kRead] += readEnd - passEnd;
  }
  g_stages.on = false;
  Cpu total = CpuNow() - start;
  for (int s = 0; s < kStageCount; ++s) {
    state.counters[std::string("s_") + kStageNames[s]] = total.main > 0 ? stages[s].main / total.main : 0;
    state.counters[std::string("a_") + kStageNames[s]] = total.all > 0 ? stages[s].all / total.all : 0;
  }
  total.main /= static_cast<double>(state.iterations());
  total.all /= static_cast<double>(state.iterations());
  Report(state, total);
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(SDL_GL_GetCurrentWindow(), &w, &h);
  state.counters["width"] = w;
  state.counters["height"] = h;
}

void PlainClearSwapRead(benchmark::State& state) { PlainFrames(state, false); }
void PlainClearWithStencilSwapRead(benchmark::State& state) { PlainFrames(state, true); }
void EmptyWorkFrame(benchmark::State& state) { PlayerFrames(state, EmptyWork, false); }
void DemoWorkFrame(benchmark::State& state) { PlayerFrames(state, DemoWork, false); }
void EmptyWorkFrame4x(benchmark::State& state) { PlayerFrames(state, EmptyWork, true); }
void DemoWorkFrame4x(benchmark::State& state) { PlayerFrames(state, DemoWork, true); }

BENCHMARK(PlainClearSwapRead)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainClearWithStencilSwapRead)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyWorkFrame)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoWorkFrame)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyWorkFrame4x)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoWorkFrame4x)->Iterations(300)->Unit(benchmark::kMillisecond);

// "<what>: <all> x the plain program's processor time of all threads, main thread <main> x (goal at
// most <limit>): met" or "NOT MET", on the medians over repetitions.
void PrintFrameGoal(const GoalReporter& r, const char* what, const char* benchmark, double limit) {
  double all = 0, main = 0, stencil = 0;
  if (!r.CounterOf(benchmark, "x_plain", &all)) return;
  r.CounterOf(benchmark, "main_x_plain", &main);
  std::printf("%s: %.2f x the plain program's processor time of all threads, main thread %.2f x (goal at most "
              "%.1f): %s\n",
              what, all, main, limit, all <= limit ? "met" : "NOT MET");
  if (r.CounterOf(benchmark, "x_plain_stencil", &stencil))
    std::printf("%s: %.2f x the plain program clearing its stencil too, all threads (recorded, no goal)\n", what,
                stencil);
}

}  // namespace

// The player's stage calls, timed while the frames are measured.
extern "C" {
void __real__Z9DrawScenev();
void __real__Z13DrawOverlay2Dv();
bool __real__Z16DrawWindowChromeP6HWND__(HWND window);

void __wrap__Z9DrawScenev() {
  if (g_stages.on) g_stages.sceneStart = CpuNow();
  __real__Z9DrawScenev();
  if (g_stages.on) g_stages.sceneEnd = CpuNow();
}

void __wrap__Z13DrawOverlay2Dv() {
  const Cpu start = g_stages.on ? CpuNow() : Cpu{};
  __real__Z13DrawOverlay2Dv();
  if (g_stages.on) g_stages.overlay += CpuNow() - start;
}

bool __wrap__Z16DrawWindowChromeP6HWND__(HWND window) {
  const Cpu start = g_stages.on ? CpuNow() : Cpu{};
  bool drew = __real__Z16DrawWindowChromeP6HWND__(window);
  if (g_stages.on) g_stages.menu += CpuNow() - start;
  return drew;
}
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintFrameGoal(reporter, "Empty work frame", "EmptyWorkFrame/", 1.1);
  PrintFrameGoal(reporter, "Demo work frame", "DemoWorkFrame/", 3.0);
  for (const std::string& folder : {g_emptyFolder, g_demoFolder})
    if (!folder.empty()) std::filesystem::remove_all(folder);
  benchmark::Shutdown();
  return 0;
}
