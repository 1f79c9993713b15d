// 2D bone models, posed and skinned once per rendered frame.
#pragma once

#include <cstdint>

void Bone2D_Update();
void Bone2D_AdvanceAll();             // once per update step: the frame loop of every loaded model
void Bone2D_FindKeys(int32_t slot);   // current key and factor of every bone at the model's frame
void Bone2D_FreeAll();
void Bone2D_Draw();  // the 2D overlay: every loaded model
