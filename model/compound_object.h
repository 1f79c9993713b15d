// Compound objects of model parts with parent links.
#pragma once

#include <cstdint>

void UpdateCompoundObjects();
void AdvanceCompoundObjects();                   // once per update step: the frame loop of the 16 slots
void AdvanceCompoundObjectMotion(int32_t slot);  // current key and factor of the object's motion
