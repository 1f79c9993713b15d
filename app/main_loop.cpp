/*
 * Runs the player: window messages first, then fixed update steps and one attempt at a frame per
 * active pass. MainLoop takes messages one at a time and reaches RunActivePass only when the queue
 * is empty and the framework is active. The time measured at the end of a pass feeds the step
 * count of the next one, through the timing record and g_stepAccumulator. FrameRender owns the
 * device side: loss and reset, drawing, presenting and capture. The clock has to come from
 * StartMainLoopClock, since the pass times are measured from its start.
 */
#include "app/main_loop.h"

#include "app/device_framework.h"
#include "app/framework_timer.h"
#include "app/player.h"
#include "content/bone2d.h"
#include "content/obj2.h"
#include "core/avi_recording.h"
#include "core/engine_records.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "model/animation.h"
#include "model/compound_object.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "platform/win/clock.h"
#include "platform/win/messages.h"
#include "play/animation_step.h"
#include "render/renderer.h"
#include "render/scene_light.h"
#include "sound/media.h"

#include <cstdio>
#include <cstdlib>

// Between passes this is the unused fraction of a step, from 0 up to but not including 1.
float g_stepAccumulator = 0;

namespace {

// With QZ_MARK_FIRST_FRAME set, one line on stderr says the first frame has been presented, so that
// a start-up benchmark can time the player from its start to its first main-loop frame.
void MarkFirstFrame() {
  static bool marked = false;
  if (marked) return;
  marked = true;
  if (!std::getenv("QZ_MARK_FIRST_FRAME")) return;
  std::fputs("qzplayer: first frame presented\n", stderr);
  std::fflush(stderr);
}

double SecondsSince(const MainLoopClock& clock) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  // The tick counts are subtracted as integers before the conversion, so a large counter value
  // costs no precision.
  return static_cast<double>(now.QuadPart - clock.start) / static_cast<double>(clock.frequency);
}

// Reaching either end also zeroes the speed, which ends the fade. From level 0 at speed 0.03, step
// 33 gives about 0.99 and step 34 is cut back to 1.
void FadeStep() {
  float level = g_engineMain.fadeLevel + g_engineMain.fadeSpeed;
  if (level < 0) {
    level = 0;
    g_engineMain.fadeSpeed = 0;
  } else if (level > 1) {
    level = 1;
    g_engineMain.fadeSpeed = 0;
  }
  g_engineMain.fadeLevel = level;
  SetFadeLevel(level);
}

// One fixed step, run one to five times per pass; fades therefore count in steps, not in drawn
// frames.
void UpdateStep() {
  PlayerStep();
  AdvanceAnimations();
  FadeStep();
  KeyEdgeStep();
  SweepModels();
}

}  // namespace

MainLoopClock StartMainLoopClock() {
  MainLoopClock clock;
  LARGE_INTEGER value;
  QueryPerformanceFrequency(&value);
  clock.frequency = value.QuadPart;
  QueryPerformanceCounter(&value);
  clock.start = value.QuadPart;
  FrameTiming& timing = g_engineScene.timing;
  timing.delta = timing.updateDuration = timing.renderDuration = 0;
  return clock;
}

int32_t RunActivePass(const MainLoopClock& clock) {
  FrameTiming& timing = g_engineScene.timing;
  double t = SecondsSince(clock);
  // After a load or a dialog the old lastTime would yield one huge delta. Starting again from t
  // makes the increment 0, and the lower clamp below still grants one step.
  if (timing.resetRequest) {
    timing.resetRequest = 0;
    timing.lastTime = timing.currentTime = t;
    timing.delta = 0;
  }
  // With 60 steps per second and a last pass of 1/30 s, the increment is 2.
  float increment = static_cast<float>(timing.stepsPerSecond) * static_cast<float>(timing.delta);
  // Recording ignores real time: at 30 frames per second the increment is 60 / 30 = 2, however
  // long a frame takes to draw.
  if (g_engineMain.engineMode == kEngineModeAviRecording && AviFramesPerSecond() > 0)
    increment = 60.0f / static_cast<float>(AviFramesPerSecond());  // one recorded frame per pass
  SetSkipFlag(0);
  float stepIncrement = GetTimeBasedStepping() ? timing.speedFactor * increment : timing.speedFactor;
  g_stepAccumulator += stepIncrement;
  MarkLoadedModelsReady();
  // Each pass runs at least one step and at most five, and a larger backlog is dropped. 0.4 is
  // raised to 1 and leaves 0; 2.5 runs two steps and keeps 0.5; 7.3 is cut to 5 and leaves 0.
  if (g_stepAccumulator < 1) g_stepAccumulator = 1;
  else if (g_stepAccumulator >= 5) g_stepAccumulator = 5;

  int32_t steps = 0;
  while (g_stepAccumulator >= 1) {
    g_stepAccumulator -= 1;
    UpdateStep();
    ++steps;
  }

  // These run once per pass, after the steps, whatever their number.
  Obj2_ApplyMotionAll();
  Bone2D_Update();
  UpdateCompoundObjects();
  UpdateModels();
  timing.updateDuration = SecondsSince(clock) - t;
  double renderStart = SecondsSince(clock);
  RenderStep();
  timing.renderDuration = SecondsSince(clock) - renderStart;
  Obj2_DeleteRequested();

  double now = SecondsSince(clock);
  timing.currentTime = now;
  // Measured from the end of one pass to the end of the next, so messages handled in between are
  // included.
  timing.delta = now - timing.lastTime;
  timing.lastTime = now;
  return steps;
}

void MainLoop() {
  MSG msg{};
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  MainLoopClock clock = StartMainLoopClock();
  // A quit may already be waiting, for example when the window was closed during the entry file's
  // load; then no pass runs.
  if (msg.message == WM_QUIT) return;
  msg.message = WM_NULL;
  while (msg.message != WM_QUIT) {
    // While active, an empty queue falls through to a pass. While inactive, GetMessageA blocks
    // until something arrives, so a paused player does not spin; the comma expression makes the
    // result true, and the loop condition catches WM_QUIT after the dispatch.
    bool got = g_framework.active ? PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != 0
                                  : (GetMessageA(&msg, nullptr, 0, 0), true);
    if (got) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    if (g_framework.deviceLost) Sleep(100);
    if (!g_framework.active) continue;
    RunActivePass(clock);
  }
}

int32_t RenderStep() {
  float now = static_cast<float>(timeGetTime()) * 0.001f;
  g_frameRate.framesInWindow += 1;
  // The rate is averaged over a window of just more than a second: 61 frames in 1.02 s give 59.8,
  // stored as 59 in the integer field.
  if (now - g_frameRate.windowStart > 1) {
    g_frameRate.framesPerSecond = static_cast<float>(g_frameRate.framesInWindow.load()) / (now - g_frameRate.windowStart);
    g_frameRate.framesPerSecondInt = static_cast<int32_t>(g_frameRate.framesPerSecond);
    g_frameRate.framesInWindow = 0;
    g_frameRate.windowStart = now;
  }
  FrameRender();
  NoteFramePeriodsElapsed();
  return 0;
}

void FrameRender() {
  if (Media::IsVideoPlaying()) return;
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  if (g_framework.deviceLost) {
    HRESULT result = device->TestCooperativeLevel();
    if (result == D3DERR_DEVICELOST) return;
    // The device can be reset now. This frame is given up, and the lost flag is cleared below only
    // once a later test succeeds.
    if (result == D3DERR_DEVICENOTRESET) {
      PrepareResetAfterLoss();
      ResetRenderDevice();
      return;
    }
    if (FAILED(result)) return;
    g_framework.deviceLost = 0;
    Log("デバイスロストから復帰");
  }
  double time = FrameworkTimerApplicationTime();
  double elapsed = FrameworkTimerElapsedTime();
  // Two frames within one counter tick have nothing new to show. With the timer stopped, elapsed
  // is also 0, and the second test lets the still picture be redrawn.
  if (elapsed == 0 && g_framework.frameMoving) return;
  if (g_framework.frameMoving || g_framework.singleStep) {
    g_framework.time = static_cast<float>(time);
    g_framework.elapsedTime = static_cast<float>(elapsed);
    g_framework.singleStep = 0;
  }
  DrawScene();
  HRESULT presented = device->Present(nullptr, nullptr, nullptr, nullptr);
  MarkFirstFrame();
  // The loss is only noted here; the next call tests the device and recovers it.
  if (presented == D3DERR_DEVICELOST) {
    g_framework.deviceLost = 1;
    Log("デバイスロスト発生");
  }
  // Screenshot mode lasts one frame, then the saved mode returns.
  if (g_engineMain.engineMode == kEngineModeScreenshot) {
    TakeScreenshot();
    g_engineMain.engineMode = g_engineMain.savedEngineMode;
  } else if (g_engineMain.engineMode == kEngineModeAviRecording) {
    AddAviFrame();
  }
}
