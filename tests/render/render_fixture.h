// The engine started as the player starts it (headless), with read-back of the back buffer.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/d3d9.h"

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c);
bool Near(const Rgb& a, const Rgb& b, int tolerance);

struct InkBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  int count = 0;
};

// The first pixel whose centre lies at or past a quad edge (D3D9 centres sit on whole coordinates).
int FirstPixelAt(float edge);

class EngineFrame : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void ReadBack();                 // the whole back buffer
  Rgb Pixel(int x, int y) const;   // from the last read-back
  InkBox Ink(Rgb colour, int tolerance) const;  // bounds of the pixels near a colour
  void ResizeClient(int width, int height);     // the window, then the device reset and sizes
  // One frame with the given background and the fade off.
  void SetBackground(int r, int g, int b);

  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  int pitch = 0;
};
