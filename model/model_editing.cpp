#include "model/model_editing.h"

#include "core/log.h"

// The editing tools do not exist yet: both leave the model as it is and report failure.
bool RecomputeNormals(Model3*) {
  LogDetail("RecomputeNormals (not available)");
  return false;
}

bool BuildSubMeshes(Model3*) {
  LogDetail("BuildSubMeshes (not available)");
  return false;
}

void CopyModel(const Model3*, Model3*, uint8_t) { LogDetail("CopyModel (not available)"); }

bool SubdivideModel(Model3*) {
  LogDetail("SubdivideModel (not available)");
  return false;
}

bool WeldModel(Model3*) {
  LogDetail("WeldModel (not available)");
  return false;
}
