// The demo movie of the demo work.
#pragma once
#include <string>

namespace demo {

// Writes "Movie.QZV" and every file it names into the data folder (a Windows path); false when
// something could not be written.
bool WriteDemoMovie(const std::string& data);

}  // namespace demo
