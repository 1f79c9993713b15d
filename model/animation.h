// The animation driver: one update step of all animated content, and the per-frame model update.
#pragma once

struct Model3;

void AdvanceAnimations();
void UpdateModels();

// One update step of a model's motion: the frame loop with blend weights, UV scrolling, the end of
// the motion (next motion, loop or hold) and the key search, then every bone's own frame.
void AdvanceModelMotion(Model3* model);
