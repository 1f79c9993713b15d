// Builds .QZO file images byte by byte from the format's layout, independently of the engine's
// writer: two motions (the first used, with key frames 0 and 30 of 60; the second unused, so it
// carries one key per part) and three parts (part 1 at (0, 5, 0) with parent 0, part 2 with
// parent 1), each naming a .QZP file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/model/qzp_builder.h"

// Where the fixture's counted fields start, so that tests can corrupt one of them.
struct QzoOffsets {
  size_t version = 0, motionCount = 0, firstMotionName = 0, firstMotionKeyCount = 0, partCount = 0,
         firstPartName = 0, secondPartParent = 0, secondPartName = 0;
};

struct QzoFixtureNames {
  std::string arm = "arm.QZP";
  std::string hand = "hand.QZP";
  int32_t handParent = 1;
};

// Key k of part p in motion m: values that differ in every field.
inline float QzoKeyValue(int p, int m, int k, int field) { return static_cast<float>(p * 100 + m * 10 + k) + field * 0.125f; }

inline std::vector<uint8_t> BuildQzoFixture(int32_t version = 2010000, QzoOffsets* at = nullptr,
                                            const QzoFixtureNames& names = {}) {
  QzoOffsets o;
  ByteBuilder b;
  b.Raw("QZO", 3);
  o.version = b.size();
  b.I32(version);
  o.motionCount = b.size();
  b.I32(2);
  b.I32(1);
  o.firstMotionName = b.size();
  b.Text("walk").I32(60);
  o.firstMotionKeyCount = b.size();
  b.I32(2).I32(0).I32(30);
  b.I32(0);  // motion 1 unused: no name, length or key frames
  o.partCount = b.size();
  b.I32(3);
  const int keysPerMotion[2] = {2, 1};
  for (int p = 1; p <= 2; ++p) {
    b.I32(1);
    if (p == 1) b.F32(0).F32(5).F32(0);
    else b.F32(1).F32(0).F32(0);
    if (p == 1) o.firstPartName = b.size();
    else o.secondPartName = b.size();
    b.Text(p == 1 ? names.arm : names.hand);
    if (p == 2) o.secondPartParent = b.size();
    b.I32(p == 1 ? 0 : names.handParent);
    b.I32(p == 1 ? 77 : 88);  // the stored word
    for (int m = 0; m < 2; ++m)
      for (int k = 0; k < keysPerMotion[m]; ++k)
        for (int field = 0; field < 9; ++field) b.F32(QzoKeyValue(p, m, k, field));
  }
  if (at) *at = o;
  return b.bytes;
}
