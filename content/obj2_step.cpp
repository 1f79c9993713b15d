#include "content/obj2_step.h"

// The Obj2 store's per-step advance is not connected yet: there is nothing to advance here.
void Obj2_AdvanceAll() {}
