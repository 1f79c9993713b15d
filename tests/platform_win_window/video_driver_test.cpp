// The line a user gets when a display was asked for but SDL could only start a driver that shows
// nothing (the player then runs without a window).
#include <gtest/gtest.h>

#include <string>

#include "platform/win/window_native.h"

namespace {

TEST(UnusedDisplayNote, IsSaidOnlyWhenADisplayWasWantedAndNothingShows) {
  struct Case {
    const char* display;
    const char* wayland;
    const char* wanted;
    const char* chosen;
    bool said;
  };
  const Case cases[] = {
      {":0", nullptr, nullptr, "offscreen", true},
      {nullptr, "wayland-0", nullptr, "dummy", true},
      {":0", nullptr, "", "offscreen", true},
      {":0", nullptr, "x11,wayland", "offscreen", true},
      {":0", nullptr, "x11,offscreen", "offscreen", false},  // asked for as the fallback
      {":0", nullptr, nullptr, "x11", false},             // the display is used
      {nullptr, "wayland-0", nullptr, "wayland", false},
      {":0", nullptr, "offscreen", "offscreen", false},   // headless was asked for
      {":0", nullptr, "dummy", "dummy", false},
      {nullptr, nullptr, nullptr, "offscreen", false},    // no display to miss
      {"", "", nullptr, "offscreen", false},
  };
  for (const Case& c : cases) {
    std::string note = UnusedDisplayNote(c.display, c.wayland, c.wanted, c.chosen, "X11 not available");
    SCOPED_TRACE(std::string(c.display ? c.display : "-") + " " + (c.wanted ? c.wanted : "-") + " " + c.chosen);
    EXPECT_EQ(!note.empty(), c.said) << note;
    if (!c.said) continue;
    EXPECT_NE(note.find(c.chosen), std::string::npos) << note;
    EXPECT_NE(note.find(c.display ? c.display : c.wayland), std::string::npos) << note;
    EXPECT_NE(note.find("X11 not available"), std::string::npos) << "SDL's error: " << note;
    EXPECT_EQ(note.find('\n'), std::string::npos) << "one line";
  }
}

}  // namespace
