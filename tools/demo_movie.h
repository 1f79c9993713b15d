// The demo movie of the demo work.
#pragma once
#include <string>

namespace demo {

// Writes "Movie.QZV" and every file it names into the data folder (a Windows path); false when
// something could not be written. In shader mode the movie asks for the shader path, and the
// folder gets its effects (System\HLSL).
bool WriteDemoMovie(const std::string& data, bool shaderMode = false);

}  // namespace demo
