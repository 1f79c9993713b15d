// SkinPoints over whole arrays: every point ends exactly where SkinPoint puts it alone (the same
// bits, not only nearly), whatever the weight, and the skin records are corrected as each pass says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/engine_math.h"
#include "model/cpu_skinning.h"
#include "model/quaternion_math.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Seven bones with different turns, scales, rest positions and moves, so that every matrix entry and
// every rest coordinate enters the result.
SkinBones SevenBones() {
  SkinBones bones{};
  bones.count = 7;
  for (int32_t b = 0; b < bones.count; ++b) {
    float q[4];
    QuatFromAxisAngleDeg(q, 0.3f + b, 1, 0.2f * b, 17.0f * b + 5);
    QuatNormalize(q);
    bones.rest[b] = {0.5f * b - 1, 1.25f * b, -0.75f * b};
    bones.animated[b] = MatrixFromTrs({0.1f * b + 0.3f, 2.5f - b, 0.7f * b}, q, {1 + 0.1f * b, 1, 0.9f});
  }
  return bones;
}

// The same bits in every coordinate; a coordinate that is not a number only has to be one in both
// (which operand's sign a NaN takes depends on the order the compiler gives the operands).
bool SameBits(D3DVECTOR a, D3DVECTOR b) {
  const float fa[3] = {a.x, a.y, a.z}, fb[3] = {b.x, b.y, b.z};
  for (int k = 0; k < 3; ++k)
    if (std::isnan(fa[k]) ? !std::isnan(fb[k]) : std::memcmp(&fa[k], &fb[k], sizeof(float)) != 0) return false;
  return true;
}

// Points of every kind: ordinary, negative zero, huge, tiny and not finite.
std::vector<D3DVECTOR> Points(size_t n) {
  std::vector<D3DVECTOR> points(n);
  const D3DVECTOR special[] = {{-0.0f, 0, -0.0f}, {1e30f, -1e30f, 3}, {1e-40f, -1e-39f, 0}, {kInf, 1, 2}, {kNaN, 0, 1}};
  for (size_t i = 0; i < n; ++i)
    points[i] = i % 9 < 5 ? special[i % 9] : D3DVECTOR{std::sin(i * 0.37f) * 40, std::cos(i * 0.11f) * 7 - 3, i * 0.013f};
  return points;
}

// Every weight class (inside (0, 1), the ends, outside, negative zero, not a number) with bones
// inside and outside the count.
std::vector<SkinWeight> Records(size_t n) {
  const float weights[] = {0.5f, 0.25f, 0.0f, 1.0f, -0.0f, -0.25f, 1.5f, kNaN, 1e-30f, 0.99999994f, kInf, -kInf, 0.75f};
  const uint8_t bones[] = {0, 1, 6, 3, 7, 200, 2, 5};
  std::vector<SkinWeight> records(n);
  for (size_t i = 0; i < n; ++i)
    records[i] = {bones[i % 8], bones[(i / 8 + i) % 8], weights[i % 13], static_cast<uint8_t>(i & 1)};
  return records;
}

TEST(SkinPoints, EveryPointHasTheBitsOfSkinPointOnItsCorrectedRecord) {
  const SkinBones bones = SevenBones();
  for (SkinFix fix : {SkinFix::kBothBones, SkinFix::kFirstBoneOutside, SkinFix::kLogBoth}) {
    // Lengths around the last point, which is written apart from the others.
    for (size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{313}}) {
      SCOPED_TRACE(testing::Message() << "fix " << static_cast<int>(fix) << ", " << n << " points");
      const std::vector<D3DVECTOR> in = Points(n);
      std::vector<SkinWeight> skin = Records(n);
      // One point past the end, which must stay as it was.
      std::vector<D3DVECTOR> out(n + 1, D3DVECTOR{-7, -7, -7});
      SkinPoints(bones, in.data(), skin.data(), out.data(), static_cast<int32_t>(n), fix);
      for (size_t i = 0; i < n; ++i) {
        const D3DVECTOR expected = SkinPoint(bones, in[i], skin[i]);
        EXPECT_TRUE(SameBits(out[i], expected)) << "point " << i << ": " << out[i].x << " " << out[i].y << " "
                                                << out[i].z << ", expected " << expected.x << " " << expected.y
                                                << " " << expected.z;
      }
      EXPECT_TRUE(SameBits(out[n], D3DVECTOR{-7, -7, -7}));
    }
  }
}

// What each pass makes of one record of a 7-bone model.
struct Correction {
  SkinWeight record;
  SkinFix fix;
  SkinWeight corrected;
};

TEST(SkinPoints, RecordsAreCorrectedAsEachPassSays) {
  const Correction cases[] = {
      // Both bones and the weight clamped to 0..1 outside (0, 1).
      {{9, 200, 0.5f, 1}, SkinFix::kBothBones, {0, 0, 0.5f, 1}},
      {{2, 200, 1.5f, 0}, SkinFix::kBothBones, {2, 0, 1.0f, 0}},
      {{2, 200, 0.5f, 0}, SkinFix::kBothBones, {2, 0, 0.5f, 0}},
      {{2, 3, -0.25f, 0}, SkinFix::kBothBones, {2, 3, 0.0f, 0}},
      {{2, 3, kNaN, 0}, SkinFix::kBothBones, {2, 3, 0.0f, 0}},
      {{2, 3, -0.0f, 0}, SkinFix::kBothBones, {2, 3, -0.0f, 0}},
      {{6, 6, 1.0f, 0}, SkinFix::kBothBones, {6, 6, 1.0f, 0}},
      // The second bone only with a weight inside (0, 1); the weight kept.
      {{9, 200, 1.5f, 0}, SkinFix::kFirstBoneOutside, {0, 200, 1.5f, 0}},
      {{9, 200, 0.5f, 0}, SkinFix::kFirstBoneOutside, {0, 0, 0.5f, 0}},
      {{1, 8, -3.0f, 0}, SkinFix::kFirstBoneOutside, {1, 8, -3.0f, 0}},
      // Both bones, the weight kept.
      {{7, 255, 2.0f, 0}, SkinFix::kLogBoth, {0, 0, 2.0f, 0}},
      {{1, 2, 0.25f, 0}, SkinFix::kLogBoth, {1, 2, 0.25f, 0}},
      {{1, 9, 0.25f, 0}, SkinFix::kLogBoth, {1, 0, 0.25f, 0}},
  };
  const SkinBones bones = SevenBones();
  for (const Correction& c : cases) {
    SCOPED_TRACE(testing::Message() << "record " << int{c.record.bone0} << " " << int{c.record.bone1} << " "
                                    << c.record.weight << ", fix " << static_cast<int>(c.fix));
    SkinWeight skin[2] = {c.record, c.record};  // the last point and one before it take different paths
    const D3DVECTOR in[2] = {{1, 2, 3}, {1, 2, 3}};
    D3DVECTOR out[2];
    SkinPoints(bones, in, skin, out, 2, c.fix);
    for (const SkinWeight& s : skin) {
      EXPECT_EQ(s.bone0, c.corrected.bone0);
      EXPECT_EQ(s.bone1, c.corrected.bone1);
      EXPECT_EQ(std::memcmp(&s.weight, &c.corrected.weight, sizeof s.weight), 0) << s.weight;
      EXPECT_EQ(s.autoBind, c.corrected.autoBind);
    }
  }
}

}  // namespace
