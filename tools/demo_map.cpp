#include "tools/demo_map.h"

namespace demo {

// The Map3 writer is not in this build yet: the demo movie names no map.
bool WriteDemoMap(const std::string&) { return true; }
bool DemoMapWritten() { return false; }

}  // namespace demo
