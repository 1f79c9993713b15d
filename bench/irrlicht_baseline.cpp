/*
 * Keeps one Irrlicht null device for the baseline loads: IrrlichtStart makes it or reuses it,
 * IrrlichtLoadMesh needs it, and IrrlichtShutdown drops it and clears the pointer so that a later
 * start makes a new one.
 */
#include "bench/irrlicht_baseline.h"

#include <irrlicht/irrlicht.h>

namespace {
irr::IrrlichtDevice* g_device = nullptr;
}  // namespace

bool IrrlichtStart() {
  if (!g_device) g_device = irr::createDevice(irr::video::EDT_NULL);
  if (g_device) g_device->getLogger()->setLogLevel(irr::ELL_NONE);
  return g_device != nullptr;
}

bool IrrlichtLoadMesh(const char* hostPath) {
  if (!g_device) return false;
  irr::scene::ISceneManager* scenes = g_device->getSceneManager();
  irr::scene::IAnimatedMesh* mesh = scenes->getMesh(hostPath);
  if (!mesh) return false;
  scenes->getMeshCache()->removeMesh(mesh);
  return true;
}

void IrrlichtShutdown() {
  if (g_device) g_device->drop();
  g_device = nullptr;
}
