#include "model/compound_object.h"

// No compound object can be loaded yet.
void UpdateCompoundObjects() {}
void AdvanceCompoundObjects() {}
void AdvanceCompoundObjectMotion(int32_t) {}
