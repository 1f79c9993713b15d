// 2D bone models at run time: each update step advances their frames, each rendered frame poses
// the bones from their keys, builds the bind pose from the rest values, skins every vertex to one
// or two bones and draws the skinned faces group by group in the 2D overlay.
#pragma once
#include <cstdint>

#include "content/bone2d_model.h"
#include "platform/d3d/d3d_math_types.h"

// Per slot: the posed and bind matrices of the 128 bones and the root matrix (row-vector
// convention). An entry means something only while its slot holds a model with that bone.
struct Bone2DPoseTables {
  D3DMATRIX animated[kBone2DSlots][kBone2DMaxBones];
  D3DMATRIX bind[kBone2DSlots][kBone2DMaxBones];
  D3DMATRIX root[kBone2DSlots];
};
extern Bone2DPoseTables g_bone2DPose;

void Bone2D_AdvanceAll();             // once per update step: the frame loop of every loaded model
void Bone2D_FindKeys(int32_t slot);   // current key and factor of every bone at the model's frame
// The bone's interpolated x, y, angle and scale from key c of the current motion towards the next.
void Bone2D_InterpolateKeys(int32_t slot, int32_t bone, int32_t key, double factor);
void Bone2D_InterpolateKeysF(int32_t slot, int32_t bone, int32_t key, float factor);
void Bone2D_Update();                 // once per pass after the steps: pose, bind pose, skinning
void Bone2D_Pose();                   // animated matrices of the enabled slots
void Bone2D_BindPose();               // bind matrices of the enabled slots
void Bone2D_RootTransform(int32_t slot);  // composed from position, root angle and scale; not applied
void Bone2D_Skin(int32_t slot);       // deformed positions from the animated matrices and bind origins
void Bone2D_Draw();                   // the 2D overlay: every enabled slot's skinned faces
D3DVECTOR Bone2D_TransformByBindPose(int32_t slot, int32_t bone, float x, float y, float z);
D3DVECTOR Bone2D_TransformByPose(int32_t slot, int32_t bone, float x, float y, float z);
// Editing tool: the texture coordinates of one group's faces from its mapping kind (0 planar,
// 5 quad corners); other kinds leave them as they are.
void Bone2D_MapGroupCoordinates(int32_t slot, int32_t group);
// ComposeWorldMatrix of position (x, y, 0), rotation (0, 0, -turn) and scale (sx, sy, 1), built
// directly: a point (u, v) is scaled, turned by +turn degrees and moved by (x, y).
D3DMATRIX* ComposeBone2DMatrix(D3DMATRIX* out, float x, float y, float turn, float sx, float sy);
