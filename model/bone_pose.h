// The bone tree's bind pose and the bone position queries read by loading and skinning.
#pragma once
#include <cstdint>

#include "platform/d3d/d3d_math_types.h"

struct Model3;

bool ComputeBindPose(Model3* model, int32_t slot);      // bind matrices of the slot's bone states
D3DVECTOR GetBoneBindPosition(int32_t slot, int32_t bone);  // rest position in model space
D3DVECTOR GetBonePosition(int32_t slot, int32_t bone);      // current position (animated matrix)
D3DMATRIX GetBoneStateMatrix(int32_t slot, int32_t bone);   // copy of the animated matrix; identity when none
void SetBoneStateMatrix(int32_t slot, int32_t bone, const D3DMATRIX& matrix);
