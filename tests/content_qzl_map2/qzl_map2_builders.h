// QZL and MAP2 file images built byte by byte from the formats' layouts, independently of the
// engine's writers, with the offsets where each part of the file ends (for the truncation cases).
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"

// QZL 2012000: "QZL ", version, cell count, cells of (picture, x, y, spare), picture count, names.
struct QzlCell {
  int32_t picture, x, y, spare;
};
struct QzlSpec {
  std::string magic = "QZL ";
  int32_t version = 2012000;
  std::vector<QzlCell> cells;
  std::vector<std::string> pictures;
};
// Where the file's parts end: the header, the cell count, each cell, the picture count, each
// picture's length field and each picture.
struct QzlEnds {
  size_t header = 0, cellCount = 0, pictureCount = 0;
  std::vector<size_t> cells, pictureLengths, pictures;
};

inline std::vector<uint8_t> BuildQzl(const QzlSpec& shape, QzlEnds* ends = nullptr) {
  QzlEnds e;
  ByteBuilder b;
  b.Raw(shape.magic).I32(shape.version);
  e.header = b.size();
  b.I32(static_cast<int32_t>(shape.cells.size()));
  e.cellCount = b.size();
  for (const QzlCell& c : shape.cells) {
    b.I32(c.picture).I32(c.x).I32(c.y).I32(c.spare);
    e.cells.push_back(b.size());
  }
  b.I32(static_cast<int32_t>(shape.pictures.size()));
  e.pictureCount = b.size();
  for (const std::string& name : shape.pictures) {
    b.I32(static_cast<int32_t>(name.size()));
    e.pictureLengths.push_back(b.size());
    b.Raw(name);
    e.pictures.push_back(b.size());
  }
  if (ends) *ends = e;
  return b.bytes;
}

// The layout fixture: two cells on the one picture "basn2c08.png" (32 x 32, from the PNG suite).
inline QzlSpec FixtureQzl() {
  QzlSpec s;
  s.cells = {{0, 100, 50, 7}, {0, -20, 300, -3}};
  s.pictures = {"basn2c08.png"};
  return s;
}

// MAP2: "MAP2", version, picture count, per picture a flag byte and a name, width, height, then
// height rows of width int32 cells.
struct Map2Spec {
  std::string magic = "MAP2";
  int32_t version = 2008000;
  std::vector<std::pair<uint8_t, std::string>> pictures;
  int32_t width = 0, height = 0;
  std::vector<int32_t> cells;  // row by row, width x height of them
};
struct Map2Ends {
  size_t header = 0, pictureCount = 0, width = 0, height = 0;
  std::vector<size_t> pictures, cells;
};

inline std::vector<uint8_t> BuildMap2(const Map2Spec& shape, Map2Ends* ends = nullptr) {
  Map2Ends e;
  ByteBuilder b;
  b.Raw(shape.magic).I32(shape.version);
  e.header = b.size();
  b.I32(static_cast<int32_t>(shape.pictures.size()));
  e.pictureCount = b.size();
  for (const auto& [flag, name] : shape.pictures) {
    b.U8(flag).Text(name);
    e.pictures.push_back(b.size());
  }
  b.I32(shape.width);
  e.width = b.size();
  b.I32(shape.height);
  e.height = b.size();
  for (int32_t v : shape.cells) {
    b.I32(v);
    e.cells.push_back(b.size());
  }
  if (ends) *ends = e;
  return b.bytes;
}

// The map fixture: three tile pictures (flags 1, 0, 2), 3 x 2 cells naming each of them.
inline Map2Spec FixtureMap2(int32_t version = 2008000) {
  Map2Spec s;
  s.version = version;
  s.pictures = {{1, "red.bmp"}, {0, "green.bmp"}, {2, "blue.bmp"}};
  s.width = 3;
  s.height = 2;
  s.cells = {0, 1, 2, 2, 1, 0};
  return s;
}
