#include "model/compound_object.h"

// No compound object can be loaded yet.
void UpdateCompoundObjects() {}
