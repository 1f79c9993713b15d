// Builds .QZB file images byte by byte from the format's layout, independently of the engine's
// writer, with the offsets of the fields the broken-file cases change.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qza_builder.h"

struct QzbBytes : QzaBytes {
  QzbBytes& Raw(const std::string& s) {
    QzaBytes::Raw(s);
    return *this;
  }
  QzbBytes& U16(uint16_t v) {
    Put(v);
    return *this;
  }
  QzbBytes& U8(uint8_t v) {
    Put(v);
    return *this;
  }
  QzbBytes& F(float v) {
    F32(v);
    return *this;
  }
  QzbBytes& Int(int32_t v) {
    I32(v);
    return *this;
  }
  QzbBytes& Str(const std::string& s) {
    Text(s);
    return *this;
  }
  // One 24-byte key: frame, x, y, angle, scale x, scale y.
  QzbBytes& Key(int32_t frame, float x, float y, float angle, float sx, float sy) {
    return Int(frame).F(x).F(y).F(angle).F(sx).F(sy);
  }
  // A face: visible, corner count, each corner's 6 bytes and 14 bytes the reader skips, group.
  QzbBytes& Face(int32_t visible, const std::vector<std::array<int16_t, 3>>& corners, int32_t group,
                 uint8_t filler = 0xEE) {
    Int(visible).U8(static_cast<uint8_t>(corners.size()));
    for (const auto& c : corners) {
      Put(c[0]);
      Put(c[1]);
      Put(c[2]);
      for (int i = 0; i < 14; ++i) U8(filler);
    }
    return Int(group);
  }
};

struct QzbOffsets {
  size_t counts = 0;         // uint16 vertex, colour, coordinate counts
  size_t firstSkin = 0;      // uint16 bone A of vertex 0
  size_t faceCount = 0;
  size_t faces[2] = {};      // where faces 0 and 1 start
  size_t textureCount = 0;
  size_t groupCount = 0;
  size_t firstGroupName = 0;
  size_t settings = 0;
  size_t motionCount = 0;
  size_t boneCount = 0;
  size_t bones[3] = {};      // where bones 0, 1 and 2 start
  size_t firstKeyCount = 0;  // bone 1, motion 0
  size_t end = 0;
};

// The fixture: 4 vertices at the corners of a 100 x 50 box with 2 vertex colours and 4
// coordinates; skins (1, 0, 1.0), (1, 2, 0.25), (2, 2, 0.5), (0, 0, 0); a visible quad in group 0
// and a hidden triangle in group 1; textures "red.bmp", an unused entry, "..\pics\blue.bmp";
// groups "body" and "arm"; settings (3, 1, 5, 2.5); motions "walk" (60 frames) and an unused one;
// bones "root", "upper" (parent 0, keys at 0 and 30 in motion 0, none in motion 1) and "lower"
// (parent 1, one key in each motion).
inline std::vector<uint8_t> BuildQzb(int32_t version, QzbOffsets* at = nullptr, uint8_t filler = 0xEE) {
  QzbOffsets o;
  QzbBytes b;
  b.Raw("QZB").Int(version);
  o.counts = b.size();
  b.U16(4).U16(2).U16(4);
  b.F(0).F(0).F(100).F(0).F(100).F(50).F(0).F(50);
  b.F(255).F(0).F(0).F(255).F(0).F(255).F(0).F(128);
  b.F(0).F(0).F(1).F(0).F(1).F(1).F(0).F(1);
  o.firstSkin = b.size();
  b.U16(1).U16(0).F(1.0f).Int(1);
  b.U16(1).U16(2).F(0.25f).Int(1);
  b.U16(2).U16(2).F(0.5f).Int(0);
  b.U16(0).U16(0).F(0.0f).Int(1);
  o.faceCount = b.size();
  b.U16(2);
  o.faces[0] = b.size();
  b.Face(1, {{0, 0, 0}, {1, 1, 1}, {2, 0, 2}, {3, 1, 3}}, 0, filler);
  o.faces[1] = b.size();
  b.Face(0, {{0, 0, 3}, {2, 1, 2}, {3, 0, 1}}, 1, filler);
  o.textureCount = b.size();
  b.U16(3).Int(1).Str("red.bmp").Int(0).Int(1).Str("..\\pics\\blue.bmp");
  o.groupCount = b.size();
  b.Int(2);
  o.firstGroupName = b.size();
  b.Str("body").Int(0).F(200).F(200).F(200).F(255).Int(4).U8(0).F(0.1f).F(0.2f).F(1.5f).F(2.0f).Int(7);
  b.Str("arm").Int(2).F(10).F(20).F(30).F(40).Int(0).U8(5).F(0).F(0).F(1).F(1).Int(0);
  o.settings = b.size();
  b.Int(3).Int(1).Int(5).F(2.5f);
  o.motionCount = b.size();
  b.Int(2).Int(1).Str("walk").Int(60).Int(0);
  o.boneCount = b.size();
  b.Int(3);
  o.bones[0] = b.size();
  b.Str("root").Int(0).F(0).F(0).F(0).F(1).F(1).Int(0).Int(0);
  o.bones[1] = b.size();
  b.Str("upper").Int(0).F(10).F(5).F(30).F(1).F(2);
  o.firstKeyCount = b.size();
  b.Int(2).Key(0, 0, 0, 0, 1, 1).Key(30, 4, -2, 90, 1.5f, 0.5f).Int(0);
  o.bones[2] = b.size();
  b.Str("lower").Int(1).F(50).F(0).F(-15).F(1).F(1);
  b.Int(1).Key(0, 1, 2, 30, 1, 1).Int(1).Key(5, 0, 0, 45, 2, 2);
  o.end = b.size();
  if (at) *at = o;
  return b.bytes;
}
