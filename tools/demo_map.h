// The demo movie's map: the one place the demo calls into the Map3 store.
#pragma once
#include <string>

namespace demo {

bool WriteDemoMap(const std::string& path);  // false when it could not be written
bool DemoMapWritten();                       // whether the movie names a map

}  // namespace demo
