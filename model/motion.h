// Motions of a model: switching with a blend, the current key of every bone and UV track at the
// current frame, Catmull-Rom interpolation of the bone keys, the pose of all bones and UV scrolling.
// The pose is computed afresh from the keys every time, never added to the previous pose.
#pragma once
#include <cstdint>

struct Model3;

bool SetMotionBlend(Model3* model, int32_t motion, float blendSeconds);
bool SetMotion(Model3* model, int32_t motion);
bool SetMotionByName(Model3* model, const char* name);
bool SetMotionByNameBlend(Model3* model, const char* name, float blendSeconds);

void FindBoneKeys(Model3* model);
void InterpolateBoneKeys(Model3* model, int32_t bone, int32_t key, float factor);
bool ComputeBonePose(Model3* model, int32_t slot);
void ScrollMaterialUvs(Model3* model);

// The rendered-frame blend: captures the held pose at a blend start, poses the model and moves the
// shown pose toward it by each bone's weight.
void ApplyMotionBlend(Model3* model, int32_t slot);

// Key search of one key list: the key in effect at the frame and the factor toward the next one
// (after the last key, toward the first across the motion's end).
struct KeyFrameSearch {
  int32_t key;
  float factor;
};
KeyFrameSearch FindKeyAtFrame(const int32_t* frames, int32_t stride, int32_t count, int32_t frame, int32_t length);
