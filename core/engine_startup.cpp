// The composition unit: start-up and shutdown build and tear down the globals of every subsystem in
// their construction order, so this one file of core/ includes the folders above it on purpose. The
// layer check (scripts/check_layers.sh) names it as its one exception; nothing else of core/ may.
#include "core/engine_startup.h"

#include <cstdlib>
#include <cstring>

#include "app/display_options.h"
#include "content/bone2d.h"
#include "content/effect.h"
#include "content/map2.h"
#include "content/map3.h"
#include "content/map_data.h"
#include "content/obj2.h"
#include "content/picture_layout.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/scratch_arrays.h"
#include "core/worker_thread_pool.h"
#include "model/chara_object.h"
#include "model/compound_object.h"
#include "model/lib_data_loader.h"
#include "model/model_store.h"
#include "platform/d3d/d3d9.h"
#include "play/movie.h"
#include "render/fixed_passes.h"
#include "render/picture_store.h"
#include "render/pixel_tables.h"
#include "render/pn_triangles.h"
#include "render/stencil_shadow.h"
#include "sound/bgm.h"
#include "sound/wave_sound.h"

namespace {

std::function<void(const char*, bool)> g_trace;

void Trace(const char* name, bool building) {
  if (g_trace) g_trace(name, building);
}

void BuildSceneRecord() {
  g_engineScene = EngineSceneRecord{};
  CreateWorkerThreadPool();  // initialises the LoaderLock before the loader thread exists
  StartLoader();
  g_engineScene.cameraEye = {0, 0, -15};
  g_engineScene.cameraTarget = {0, 0, 0};
  g_engineScene.cameraUp = {0, 1, 0};
  QZ::CPU_PossessionSet(0);
  QZ::V_SyncSet(1);  // no window yet: only stores the byte and asks for a timer reset
  Bone2D_FreeAll();  // the 32 2D bone model slots start empty
}

void TearDownSceneRecord() {
  BgmShutdown();
  SoundShutdown();
  DestroyWorkerThreadPool();
  if (g_engineScene.defaultTexture) {
    g_engineScene.defaultTexture->Release();
    g_engineScene.defaultTexture = nullptr;
  }
  ClearAllPictureLayouts();
  FreeAllMapData();
  ReleaseEffectRecords();
  Obj2_FreeAll();
  Bone2D_FreeAll();
  FreeAllCompoundObjects();  // before the models and scene objects its parts hold
  FreeMap2();
  ReleaseAllPictures();
  SetBlobShadowTexture(nullptr);  // the blob shadow texture goes with the pictures
  ReleaseStencilShadows();
  DestroyAllModels();
  Chara_DestroyAll();
  FreeAllMap3();  // after the models and objects: its releases find nothing left
  FreePnTables();
  std::free(g_engineScene.indexArray);
  g_engineScene.indexArray = nullptr;
  FreeScratchArrays();
  FreePixelTables();  // the 256 tables and the 2D object table
  ShutdownLoader();
  DeleteCriticalSection(&g_engineMain.loaderLock);
  FreeEffectStores();
}

// The record is zero-filled as a static; its construction sets only these (the LoaderLock in it
// was already initialised by the scene record's pool and must stay as it is).
void BuildMainRecord() {
  g_engineMain.postEffectType = 0;
  g_engineMain.postEffectAmount = 1.0f;
  g_engineMain.displayLayout = 0;
  std::memset(g_engineMain.keyDown, 0, sizeof g_engineMain.keyDown);
  std::memset(g_engineMain.keyEdge, 0, sizeof g_engineMain.keyEdge);
  g_engineMain.virtualScreenScaling = 1;
  g_engineMain.movieStarted = 0;
}

void BuildCapacity() {
  g_capacity = CapacityRecord{};
  g_vertexCapacity = 65000;
}

void BuildIndexCapacity() { g_indexCapacity = 4 * g_vertexCapacity; }

// The movie frees its own sounds from the list, so it goes before the list does.
void TearDownWaveSounds() {
  MovieUnload();
  FreeAllWaveSounds();
}

struct GlobalStep {
  const char* name;
  void (*build)();
  void (*tearDown)();  // null for globals without a destructor
};

// The globals of the other subsystems join this table as they are built.
const GlobalStep kGlobals[] = {
    {"EngineSceneRecord", BuildSceneRecord, TearDownSceneRecord},
    {"EngineMainRecord", BuildMainRecord, [] {}},
    {"PictureLayout", [] { InitPictureLayout(&g_pictureLayout); }, [] { DestroyPictureLayout(&g_pictureLayout); }},
    {"MovieRecord", MovieRecordInit, MovieRecordTeardown},
    {"CapacityRecord", BuildCapacity, nullptr},
    {"g_indexCapacity", BuildIndexCapacity, nullptr},
    {"WaveSoundList", [] {}, TearDownWaveSounds},
};

}  // namespace

void SetStartupTrace(std::function<void(const char*, bool)> trace) { g_trace = std::move(trace); }

void EngineStartup() {
  for (const GlobalStep& step : kGlobals) {
    Trace(step.name, true);
    step.build();
  }
}

void EngineShutdown() {
  for (size_t i = sizeof kGlobals / sizeof kGlobals[0]; i-- > 0;) {
    if (!kGlobals[i].tearDown) continue;
    Trace(kGlobals[i].name, false);
    kGlobals[i].tearDown();
  }
}
