// The engine's global records: one instance each, reached directly by every subsystem.
// They are plain data with constant initial values; the steps that start threads or create
// locks run in EngineStartup, in the construction order, and EngineShutdown reverses them.
#pragma once
#include <cstdint>

#include "core/cpu_detect.h"
#include "core/effect_records.h"
#include "core/model_records.h"
#include "platform/d3d/d3d_math_types.h"
#include "platform/win/threads.h"
#include "platform/win/win_types.h"

struct IDirect3DTexture9;
struct Map3;
struct MapData;

// The main loop's timing block.
struct FrameTiming {
  uint8_t resetRequest = 1;     // set by TimerResetRequest; the next pass restarts timing
  double lastTime = 0;          // seconds, end of the previous pass
  double currentTime = 0;       // seconds, end of this pass
  double delta = 0;             // current minus last
  double updateDuration = 0;    // start of the pass to the end of the post-step updates
  double renderDuration = 0;    // duration of RenderStep
  uint8_t timeBasedStepping = 1;
  float speedFactor = 1.0f;
  uint8_t spareByte = 1;        // read and written only by its accessors
  int32_t stepsPerSecond = 60;
};

struct EngineSceneRecord {
  D3DVECTOR cameraEye{0, 0, -15};
  D3DVECTOR cameraTarget{0, 0, 0};
  D3DVECTOR cameraUp{0, 1, 0};
  uint8_t cpuPossession = 0;
  uint8_t verticalSync = 1;
  uint8_t lightEnable = 1;
  uint32_t lightWords[3] = {0, 0, 0};
  D3DCOLORVALUE shadowColor{0, 0, 0, 0.2f};
  IDirect3DTexture9* defaultTexture = nullptr;
  uint8_t logReady = 0;          // "_Log.txt" has been created in this run
  std::vector<EffectData> effectData;            // loaded effects, by index
  std::vector<EffectInstance> effectInstances;   // playing effects, by index
  EffectParticleList particles;                  // every particle of every effect
  ModelStore modelStore;         // Model3 and ModelRuntime slots
  CharaStore charaStore;         // CHARA_OBJECT and CharaTransform records
  LibDataLoader loader;
  std::vector<Map3*> map3Store;        // 3D maps by slot; null: a free slot
  std::vector<MapData*> mapDataStore;  // map lists by slot; null: a free slot
  void* indexArray = nullptr;    // g_indexCapacity entries of 8 bytes, allocated with the default texture
  void* pixelTables[256] = {};
  int32_t presentRect[4] = {0, 0, 0, 0};
  FrameTiming timing;
  int32_t colorKey[4] = {0, 0, 0, 255};  // texture colour key R, G, B, A
  D3DVECTOR lightTarget{0, 0, 0};         // read by the shader path
  uint8_t shadowMapFlag = 1;
};

// Mouse state in client coordinates; a packed word above 10000 is stored as word - 65536.
struct MouseState {
  int32_t leftDown, middleDown, rightDown;
  int32_t x, y;
  int32_t leftUpX, leftUpY, leftDownX, leftDownY;
  int32_t middleUpX, middleUpY, middleDownX, middleDownY;
  int32_t rightUpX, rightUpY, rightDownX, rightDownY;
};

// What the device offers, summarised at start-up.
struct DeviceCapsSummary {
  int16_t skinningLevel;
  uint8_t fourSampleSupport;
  int16_t vertexShaderMajor;
  int16_t pixelShaderMajor;
  int32_t maxVertexBlendMatrices;
  int32_t maxVertexBlendMatrixIndex;
  int32_t maxPrimitiveCount;
  int32_t maxVertexIndex;
};

// EngineMode values.
enum : int32_t { kEngineModeNormal = 5, kEngineModeMovie = 8, kEngineModeScreenshot = 10, kEngineModeAviRecording = 11 };

struct EngineMainRecord {
  int32_t keyDown[256];
  int32_t keyEdge[256];         // 0 up, 1 pressed this step, 2 held, 3 released this step
  MouseState mouse;
  float fadeLevel;
  float fadeSpeed;
  HINSTANCE instance;
  uint8_t contentSuspend;       // nothing in the player sets it
  int32_t displayLayout;        // nothing in the player sets it
  int32_t displayLayoutIndex;   // nothing in the player sets it; 15..19 hide the compound objects
  int32_t osVersionCode;
  uint8_t antiAlias;
  int32_t virtualScreenScaling = 1;
  int32_t displayType;
  int32_t engineMode;
  int32_t savedEngineMode;
  char executableFolder[256];
  char dataFolder[256];
  char screenshotName[256];
  int32_t aviFrameStep = 1;
  float ambientColor[3] = {0.125f, 0.125f, 0.125f};
  int32_t backgroundColor[3];
  CRITICAL_SECTION loaderLock;  // shared by the main thread and the loader thread
  CpuInfo cpuInfo;
  char adapterDescription[256];
  DeviceCapsSummary caps;
  int32_t postEffectType;
  float postEffectAmount = 1.0f;
  float postEffectOperands[3];  // the post effect's "op"; nothing in the player sets them
  int32_t screenWidth, screenHeight;
  int32_t movieStarted;
  int32_t lightingEnable = 1;
  HWND mainWindow;
};

// Start-up wishes.
struct CapacityRecord {
  int32_t vertexCapacity = 65000;
  uint8_t stencilWish = 0;
  uint8_t toonWish = 0;
  uint8_t shaderMode = 0;       // a movie sets it while loading
  uint8_t bloomFlag = 0;        // the shader path's bloom; nothing in the player sets it
  int32_t spareWord = 1;
};

extern EngineSceneRecord g_engineScene;
extern EngineMainRecord g_engineMain;
extern CapacityRecord g_capacity;
extern int32_t g_vertexCapacity;  // working capacities read by every mesh path
extern int32_t g_indexCapacity;   // four times g_vertexCapacity
