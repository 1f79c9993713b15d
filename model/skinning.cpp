#include "model/skinning.h"

// Motions and skinning are not built yet: the pose and the skinned arrays stay as they are.
bool ComputeBonePose(Model3*, int32_t) { return false; }
bool SkinModel(Model3*, int32_t) { return false; }
