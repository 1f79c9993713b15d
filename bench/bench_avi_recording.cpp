// The cost of AVI recording: a fixed 1280 x 720 scene (10 lit scene objects of a 5000-triangle model
// and 50 sprites) rendered and presented for 120 frames, plain and then recorded at 30 frames per
// second, in the same run. Goal: a recorded frame at most 1.5 times a plain one. The added time is
// reported beside the floor of any recording, measured on the same frames: one read-back of the back
// buffer (which also waits for the frame to be drawn) and one write of a 2,764,800-byte frame; and
// beside the floor of the read alone as the recording makes it (copied after the present, read a
// frame later), with the part of it that waits for the frame to be drawn.
// Memory may grow only by the index (24 bytes a frame).
// Run with SDL_VIDEODRIVER=offscreen.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/lib_init.h"
#include "app/player.h"
#include "bench/bench_goals.h"
#include "bench/bench_scene.h"
#include "core/avi_recording.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_back_buffer_reads.h"
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/menu.h"
#include "platform/win/messages.h"
#include "platform/win/module.h"
#include "platform/win/threads.h"
#include "platform/win/window.h"
#include "render/picture_store.h"
#include "render/renderer.h"
#include "render/scene_light.h"

namespace {

constexpr int kObjects = 10;
constexpr int kSprites = 50;
constexpr int kGrid = 50;  // 50 x 50 quads: 5000 triangles
constexpr int kFrames = 120;

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

long ResidentKb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Scene {
  bool ready = false;
  PictureHandle sprite;
  std::string folder;
  IDirect3DSurface9* copy = nullptr;
};

Scene& SceneRecord() {
  static Scene scene;
  return scene;
}

Scene& TheScene() {
  Scene& scene = SceneRecord();
  if (scene.ready) return scene;
  if (!StartBenchEngine()) return scene;
  // The player's menu makes the client area 1280 x 720.
  RegisterMenuResource(kMenuResourceId, BuildPlayerMenu);
  SetMenu(g_engineMain.mainWindow, LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(kMenuResourceId)));
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  char pattern[] = "/tmp/qz_bench_avi_XXXXXX";
  scene.folder = mkdtemp(pattern);
  std::string windowsFolder = scene.folder;
  for (char& c : windowsFolder)
    if (c == '/') c = '\\';
  std::snprintf(g_engineMain.executableFolder, sizeof g_engineMain.executableFolder, "%s", windowsFolder.c_str());

  int32_t slot = AllocModelSlot();
  BuildGridModel(slot, kGrid, 0.3f);
  SetRenderType(GetModel(slot), 3);
  BuildRenderResources(GetModel(slot), slot);
  for (int o = 0; o < kObjects; ++o) {
    const int32_t index = Chara_Create();
    CHARA_OBJECT* object = Chara_Get(index);
    object->modelSlot = slot;
    object->Chara_SetPos(float(o % 5) * 3.0f - 6.0f, float(o / 5) * 3.0f - 1.5f, 0);
    object->Chara_SetRot(float(o) * 6 - 27, float(o) * 5 - 22, 0);  // every one faces the camera
    object->Chara_SetScale(2.5f, 2.5f, 2.5f);
    Chara_UpdateWorld(index);
  }
  SetCameraEye(0, 0, -15);
  SetLightPosition(-30, 40, -50);
  SetLightColor(1, 1, 1);
  SetAmbientColor(0.2f, 0.2f, 0.2f);
  g_sceneLight.fadeLevel = 1.0f;

  scene.sprite.index = NewPicture();
  PictureRecord* record = GetPictureRecord(scene.sprite.index);
  g_framework.device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &record->texture, nullptr);
  D3DLOCKED_RECT locked;
  record->texture->LockRect(0, &locked, nullptr, 0);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch)[x] =
          0xC0000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x80u;
  record->texture->UnlockRect(0);
  record->info.Width = record->info.Height = 64;

  scene.copy = MakeBackBufferCopy();
  scene.ready = true;
  return scene;
}

// One frame as the player makes it: the scene, the sprites of the overlay, the present, and while
// recording the frame appended to the file.
void Frame(const Scene& scene, int frame) {
  IDirect3DDevice9* device = g_framework.device;
  DrawScene();
  device->BeginScene();
  for (int s = 0; s < kSprites; ++s)
    DrawPictureEx(&scene.sprite, (s % 10) * 120 + 20 + frame % 7, (s / 10) * 130 + 30, float(s * 7 + frame), 1.0f,
                  1.0f, 255, 255, 255, 255);
  device->EndScene();
  device->Present(nullptr, nullptr, nullptr, nullptr);
  if (g_engineMain.engineMode == kEngineModeAviRecording) AddAviFrame();
}

double PlainFramesMs(const Scene& scene) {
  double start = NowMs();
  for (int f = 0; f < kFrames; ++f) Frame(scene, f);
  return (NowMs() - start) / kFrames;
}

double RecordedFramesMs(const Scene& scene, long* residentGrowthKb) {
  if (!QZ::AVI_RecordStart("Bench", 30)) return -1;
  Frame(scene, 0);  // the first frame of a recording pays for the file's first pages
  long before = ResidentKb();
  double start = NowMs();
  for (int f = 1; f <= kFrames; ++f) Frame(scene, f);
  double perFrame = (NowMs() - start) / kFrames;
  *residentGrowthKb = ResidentKb() - before;
  QZ::AVI_RecordEnd();
  unlink((scene.folder + "/Bench.avi").c_str());
  return perFrame;
}

// The floor of any recording: the same frames, each followed by one read-back of the back buffer
// and one write of a frame's bytes to a file.
double FloorFramesMs(const Scene& scene) {
  IDirect3DDevice9* device = g_framework.device;
  std::vector<uint8_t> frame(2764800, 0x40);
  std::string path = scene.folder + "/floor.bin";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  double start = NowMs();
  for (int f = 0; f < kFrames; ++f) {
    Frame(scene, f);
    IDirect3DSurface9* back = nullptr;
    device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    device->GetRenderTargetData(back, scene.copy);
    back->Release();
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) break;
  }
  double perFrame = (NowMs() - start) / kFrames;
  close(fd);
  unlink(path.c_str());
  return perFrame;
}

// The floor of a read that waits no more than it must: the same frames, each copied on the device
// after its present and read a frame later, as the recording reads them, without any write.
// `copyMs` gets the time of the copies alone: on a software rasteriser the copy (as any read of the
// frame) waits for the frame to be drawn.
double ReadFloorFramesMs(const Scene& scene, double* copyMs) {
  BackBufferReads reads(g_framework.device, 1280, 720);
  std::vector<uint8_t> pixels(reads.pixelsBytes());
  double copies = 0;
  double start = NowMs();
  for (int f = 0; f < kFrames; ++f) {
    Frame(scene, f);
    double copyStart = NowMs();
    if (!reads.Start()) return -1;
    copies += NowMs() - copyStart;
    if (reads.pending() > 1) reads.Take(pixels.data());
  }
  reads.Take(pixels.data());
  *copyMs = copies / kFrames;
  return (NowMs() - start) / kFrames;
}

void BM_RecordedAgainstPlain(benchmark::State& state) {
  Scene& scene = TheScene();
  if (!scene.ready) return state.SkipWithError("no device");
  if (g_framework.backBufferWidth != 1280 || g_framework.backBufferHeight != 720)
    return state.SkipWithError("the back buffer is not 1280 x 720");
  g_engineMain.engineMode = kEngineModeNormal;
  Frame(scene, 0);  // programs and buffers made once, before timing
  // Each iteration runs both in turn; the best of each is kept, the figure least disturbed by
  // whatever else the machine is doing.
  double plain = 1e9, recorded = 1e9, floor = 1e9, readFloor = 1e9, copy = 1e9;
  long growth = 0;
  for (auto _ : state) {
    double p = PlainFramesMs(scene);
    long g = 0;
    double r = RecordedFramesMs(scene, &g);
    if (r < 0) return state.SkipWithError("the recording did not start");
    double f = FloorFramesMs(scene);
    double c = 0, rf = ReadFloorFramesMs(scene, &c);
    if (rf < 0) return state.SkipWithError("the device cannot copy its back buffer");
    plain = std::min(plain, p);
    if (r < recorded) recorded = r, growth = g;
    floor = std::min(floor, f);
    if (rf < readFloor) readFloor = rf, copy = c;
    state.SetIterationTime((p + r) * kFrames / 1e3);
  }
  state.counters["plain_ms"] = plain;
  state.counters["recorded_ms"] = recorded;
  state.counters["ratio"] = plain > 0 ? recorded / plain : 0;
  state.counters["goal_1.5"] = plain > 0 && recorded <= 1.5 * plain ? 1 : 0;
  state.counters["added_ms"] = recorded - plain;
  state.counters["floor_added_ms"] = floor - plain;  // what a read-back and a write add to a frame
  state.counters["read_floor_added_ms"] = readFloor - plain;  // a read a frame late, no write
  state.counters["copy_ms"] = copy;  // of it, the copy that waits for the frame to be drawn
  state.counters["rss_growth_kb"] = static_cast<double>(growth);
  state.counters["index_kb"] = kFrames * 24 / 1024.0;
  state.counters["faces"] = GetFacesDrawn();
}

BENCHMARK(BM_RecordedAgainstPlain)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ratio = 0;
  if (reporter.RatioOf("BM_RecordedAgainstPlain", &ratio))
    std::printf("A recorded frame: %.2f x a plain frame, best frames of a run, median of the repetitions (goal at "
                "most 1.5): %s\n",
                ratio, ratio <= 1.5 ? "met" : "NOT MET");
  // The folder serves every repetition; it goes when the last is done.
  if (!SceneRecord().folder.empty()) std::filesystem::remove_all(SceneRecord().folder);
  benchmark::Shutdown();
  return 0;
}
