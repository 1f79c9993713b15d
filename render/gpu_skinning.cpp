#include "render/gpu_skinning.h"

#include "core/log.h"

// The Bone.fx path is not built yet: type-5 materials draw nothing.
void DrawSubsetBoneFx(const DrawEntry&) {
  static bool logged = false;
  if (!logged) LogDetail("DrawSubsetBoneFx: GPU skinning is not available; nothing drawn");
  logged = true;
}
