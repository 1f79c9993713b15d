#include "model/motion.h"

// Motion switching comes with the animation code; until then no motion changes.
bool SetMotion(Model3*, int32_t) { return false; }
