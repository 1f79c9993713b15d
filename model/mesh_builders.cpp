#include "model/mesh_builders.h"

#include "core/log.h"

// No mesh builder exists yet: every build is logged and fails, and no slot holds table resources,
// so the releases have nothing to do.
namespace {
bool NotBuilt(const char* name, int32_t slot) {
  LogDetail("%s slot:%d (no builder)", name, slot);
  return false;
}
}  // namespace

bool BuildMeshType1(Model3*, int32_t slot) { return NotBuilt("BuildMeshType1", slot); }
bool BuildMeshType2(Model3*, int32_t slot) { return NotBuilt("BuildMeshType2", slot); }
bool BuildMeshType3(Model3*, int32_t slot) { return NotBuilt("BuildMeshType3", slot); }
bool BuildMeshType4(Model3*, int32_t slot) { return NotBuilt("BuildMeshType4", slot); }
bool BuildMeshType5(Model3*, int32_t slot) { return NotBuilt("BuildMeshType5", slot); }
bool BuildMeshType9(Model3*, int32_t slot) { return NotBuilt("BuildMeshType9", slot); }
bool BuildDisplacedModel(Model3*, int32_t slot) { return NotBuilt("BuildDisplacedModel", slot); }

void ReleaseMeshType1(int32_t) {}
void ReleaseMeshType3(int32_t) {}
void ReleaseMeshType4(int32_t) {}
void ReleaseMeshType5(int32_t) {}
void ReleaseMeshType9(int32_t) {}
void ReleaseDisplacedModel(int32_t) {}
void ReleaseSlotRenderResources(int32_t slot) {
  ReleaseMeshType1(slot);
  ReleaseMeshType3(slot);
  ReleaseMeshType9(slot);
  ReleaseDisplacedModel(slot);
}
