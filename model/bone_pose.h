// The bone tree of a model: the bind pose, the bone position and state queries read by loading,
// skinning and bone attachments, and the bone operations (subtree motion and frame, copy, delete).
// Bone and motion indices are checked: a negative index, or one past the bone or motion list, is
// refused (the operation does nothing or returns false).
#pragma once
#include <cstdint>

#include "platform/d3d/d3d_math_types.h"

struct Model3;

bool ComputeBindPose(Model3* model, int32_t slot);      // bind matrices of the slot's bone states
D3DVECTOR GetBoneBindPosition(int32_t slot, int32_t bone);  // rest position in model space
D3DVECTOR GetBonePosition(int32_t slot, int32_t bone);      // current position (animated matrix)
D3DMATRIX GetBoneStateMatrix(int32_t slot, int32_t bone);   // copy of the animated matrix; identity when none
void SetBoneStateMatrix(int32_t slot, int32_t bone, const D3DMATRIX& matrix);
D3DMATRIX GetBoneRotationChain(int32_t slot, int32_t bone);  // identity when none
void GetBoneRotationQuat(int32_t slot, int32_t bone, float out[4]);  // identity when none

void SetBoneMotion(Model3* model, int32_t bone, int32_t motion);  // the bone and its subtree
void SetBoneMotionByName(Model3* model, const char* boneName, const char* motionName);
void SetBoneFrame(Model3* model, int32_t bone, int32_t frame);
void SetBoneFrameByName(Model3* model, const char* boneName, int32_t frame);
bool CopyBone(Model3* model, int32_t source, int32_t target);
bool DeleteBone(Model3* model, int32_t bone);  // renumbers the bones above it and relinks the tree

// The last bone or motion whose name equals the text byte for byte; -1 when none.
int32_t FindBoneByName(const Model3* model, const char* name);
int32_t FindMotionByName(const Model3* model, const char* name);
