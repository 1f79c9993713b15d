// The animation driver: one update step of all animated content, and the per-frame model update.
#pragma once

void AdvanceAnimations();
void UpdateModels();
