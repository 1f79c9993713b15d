// The model motions: one update step of a model's motion, and the per-frame model update. The step
// of all animated content that calls them is play/animation_step.h.
#pragma once

struct Model3;

void UpdateModels();

// One update step of a model's motion: the frame loop with blend weights, UV scrolling, the end of
// the motion (next motion, loop or hold) and the key search, then every bone's own frame.
void AdvanceModelMotion(Model3* model);
