// Builds .QZB file images byte by byte from the format's layout, independently of the engine's
// writer, with the offsets of the fields the broken-file cases change.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qza_builder.h"

struct QzbBytes : ByteBuilderOf<QzbBytes> {
  // One 24-byte key: frame, x, y, angle, scale x, scale y.
  QzbBytes& Key(int32_t frame, float x, float y, float angle, float sx, float sy) {
    return I32(frame).F32(x).F32(y).F32(angle).F32(sx).F32(sy);
  }
  // A face: visible, corner count, each corner's 6 bytes and 14 bytes the reader skips, group.
  QzbBytes& Face(int32_t visible, const std::vector<std::array<int16_t, 3>>& corners, int32_t group,
                 uint8_t filler = 0xEE) {
    I32(visible).U8(static_cast<uint8_t>(corners.size()));
    for (const auto& c : corners) {
      Put(c[0]);
      Put(c[1]);
      Put(c[2]);
      for (int i = 0; i < 14; ++i) U8(filler);
    }
    return I32(group);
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
  b.Raw("QZB").I32(version);
  o.counts = b.size();
  b.U16(4).U16(2).U16(4);
  b.F32(0).F32(0).F32(100).F32(0).F32(100).F32(50).F32(0).F32(50);
  b.F32(255).F32(0).F32(0).F32(255).F32(0).F32(255).F32(0).F32(128);
  b.F32(0).F32(0).F32(1).F32(0).F32(1).F32(1).F32(0).F32(1);
  o.firstSkin = b.size();
  b.U16(1).U16(0).F32(1.0f).I32(1);
  b.U16(1).U16(2).F32(0.25f).I32(1);
  b.U16(2).U16(2).F32(0.5f).I32(0);
  b.U16(0).U16(0).F32(0.0f).I32(1);
  o.faceCount = b.size();
  b.U16(2);
  o.faces[0] = b.size();
  b.Face(1, {{0, 0, 0}, {1, 1, 1}, {2, 0, 2}, {3, 1, 3}}, 0, filler);
  o.faces[1] = b.size();
  b.Face(0, {{0, 0, 3}, {2, 1, 2}, {3, 0, 1}}, 1, filler);
  o.textureCount = b.size();
  b.U16(3).I32(1).Text("red.bmp").I32(0).I32(1).Text("..\\pics\\blue.bmp");
  o.groupCount = b.size();
  b.I32(2);
  o.firstGroupName = b.size();
  b.Text("body").I32(0).F32(200).F32(200).F32(200).F32(255).I32(4).U8(0).F32(0.1f).F32(0.2f).F32(1.5f).F32(2.0f).I32(7);
  b.Text("arm").I32(2).F32(10).F32(20).F32(30).F32(40).I32(0).U8(5).F32(0).F32(0).F32(1).F32(1).I32(0);
  o.settings = b.size();
  b.I32(3).I32(1).I32(5).F32(2.5f);
  o.motionCount = b.size();
  b.I32(2).I32(1).Text("walk").I32(60).I32(0);
  o.boneCount = b.size();
  b.I32(3);
  o.bones[0] = b.size();
  b.Text("root").I32(0).F32(0).F32(0).F32(0).F32(1).F32(1).I32(0).I32(0);
  o.bones[1] = b.size();
  b.Text("upper").I32(0).F32(10).F32(5).F32(30).F32(1).F32(2);
  o.firstKeyCount = b.size();
  b.I32(2).Key(0, 0, 0, 0, 1, 1).Key(30, 4, -2, 90, 1.5f, 0.5f).I32(0);
  o.bones[2] = b.size();
  b.Text("lower").I32(1).F32(50).F32(0).F32(-15).F32(1).F32(1);
  b.I32(1).Key(0, 1, 2, 30, 1, 1).I32(1).Key(5, 0, 0, 45, 2, 2);
  o.end = b.size();
  if (at) *at = o;
  return b.bytes;
}
