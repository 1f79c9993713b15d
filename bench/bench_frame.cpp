// What one frame of the player costs the machine: the CPU time of all its threads (the software
// rasteriser's included) per pass of the main loop, headless at 1280 x 720, for an empty work and
// for the demo work, without anti-aliasing and with 4x multisampling forced on. The baseline, in the
// same run, is a plain SDL + OpenGL program that clears a window of the same size and swaps it.
// cpu_ms is per frame; x_plain is the player's figure over the plain program's; core is the share
// of one core at 60 frames a second. Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>
#include <SDL.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "app/display_options.h"
#include "app/lib_init.h"
#include "app/main_loop.h"
#include "app/player.h"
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

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFrameMs = 1000.0 / 60.0;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);  // every thread of the process
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

double g_plainMs = 0;  // the baseline of this run

void Report(benchmark::State& state, double cpuMs) {
  state.counters["cpu_ms"] = cpuMs;
  state.counters["core"] = cpuMs / kFrameMs;
  if (g_plainMs > 0) state.counters["x_plain"] = cpuMs / g_plainMs;
}

// The plain program: a window of the same size, cleared and swapped, nothing else.
void PlainClearAndSwap(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return state.SkipWithError("no video");
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_Window* window = SDL_CreateWindow("plain", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kWidth, kHeight,
                                        SDL_WINDOW_OPENGL);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) return state.SkipWithError("no OpenGL context");
  SDL_GL_SetSwapInterval(0);
  auto frame = [&] {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
  };
  for (int i = 0; i < 30; ++i) frame();
  double start = CpuSeconds();
  for (auto _ : state) frame();
  g_plainMs = (CpuSeconds() - start) * 1e3 / static_cast<double>(state.iterations());
  Report(state, g_plainMs);
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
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

std::string MakeFolder(const char* name) {
  char pattern[64];
  std::snprintf(pattern, sizeof pattern, "/tmp/qz_bench_%s_XXXXXX", name);
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

std::string EmptyWork() {
  static std::string folder = MakeFolder("empty");
  return folder;
}

std::string DemoWork() {
  static std::string folder = [] {
    std::string made = MakeFolder("demo");
    std::string command = std::string("'") + QZ_MAKE_DEMO_WORK + "' '" + made + "' >/dev/null";
    return !made.empty() && std::system(command.c_str()) == 0 ? made : std::string();
  }();
  return folder;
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
  ChooseWork(WindowsPath(folder));
  // Anti-aliasing as the engine switches it, with the device's support forced where asked.
  g_engineMain.caps.fourSampleSupport = fourSamples ? 1 : 0;
  SetAntiAlias(fourSamples ? 1 : 0);
  if ((g_engineMain.antiAlias != 0) != fourSamples) return state.SkipWithError("anti-aliasing not as asked");
  MainLoopClock clock = StartMainLoopClock();
  for (int i = 0; i < 60; ++i) {
    PumpMessages();
    RunActivePass(clock);
  }
  double start = CpuSeconds();
  for (auto _ : state) {
    PumpMessages();
    RunActivePass(clock);
  }
  Report(state, (CpuSeconds() - start) * 1e3 / static_cast<double>(state.iterations()));
  state.counters["width"] = g_framework.backBufferWidth;
  state.counters["height"] = g_framework.backBufferHeight;
}

void EmptyWorkFrame(benchmark::State& state) { PlayerFrames(state, EmptyWork, false); }
void DemoWorkFrame(benchmark::State& state) { PlayerFrames(state, DemoWork, false); }
void EmptyWorkFrame4x(benchmark::State& state) { PlayerFrames(state, EmptyWork, true); }
void DemoWorkFrame4x(benchmark::State& state) { PlayerFrames(state, DemoWork, true); }

BENCHMARK(PlainClearAndSwap)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyWorkFrame)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoWorkFrame)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptyWorkFrame4x)->Iterations(300)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoWorkFrame4x)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
