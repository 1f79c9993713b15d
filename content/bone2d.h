// 2D bone models, posed and skinned once per rendered frame.
#pragma once

void Bone2D_Update();
void Bone2D_FreeAll();
void Bone2D_Draw();  // the 2D overlay: every loaded model
