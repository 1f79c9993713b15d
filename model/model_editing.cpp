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
