// Builds .QZP file images byte by byte from the format's tables, independently of the engine's
// writer: a small fixed model in each version's own layout.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"

// Where a fixture's counted fields start, so that tests can corrupt one of them.
struct QzpOffsets {
  // Offsets count from the start of the image. A field that the chosen version's layout lacks
  // stays 0, so poking it would overwrite the magic; subVertexCount, for example, is set only from
  // 2009000 on.
  size_t positionCount = 0, faceCount = 0, firstCorner = 0, firstFaceMaterial = 0, textureCount = 0,
         materialCount = 0, firstMaterialName = 0, firstMaterialTexture = 0, motionCount = 0, firstUvKeyCount = 0,
         boneCount = 0, firstBoneName = 0, secondBoneParent = 0, firstBoneKeyCount = 0, subVertexCount = 0;
  // Record starts, for cutting the image partway through a record. firstTrackKey is the first UV
  // key, which only motion 0's track for material 1 has.
  size_t secondMaterial = 0, secondMotion = 0, thirdBone = 0, secondFace = 0, firstTrackKey = 0;
};

// The fixture: 4 positions, 2 normals, 1 colour, 4 UVs; a triangle (material 0) and a quad
// (material 1); textures: entry 0 unused, entry 1 "skin.png"; 2 materials; 2 motions; 3 bones
// (parents 0, 0, 1) with one key list per motion.
inline float PositionValue(int i, int axis) { return static_cast<float>(i * 3 + axis) - 4.0f; }

// Sections are appended in file order, each layout chosen by comparing the version with
// thresholds. Each offset is taken just before its field is written, so the two lines must stay
// together.
inline std::vector<uint8_t> BuildQzpFixture(int32_t version, QzpOffsets* at = nullptr) {
  QzpOffsets o;
  ByteBuilder b;
  const bool shortCounts = version <= 2005000;
  const bool wideSkin = version <= 2006000;
  const bool oldFaces = version <= 2005000;
  b.Raw("QZP", 3).I32(version);
  o.positionCount = b.size();
  // Counts of positions, normals, colours and UVs: 8 bytes in all up to 2005000, 16 bytes after.
  const int counts[4] = {4, 2, 1, 4};
  for (int c : counts) shortCounts ? b.U16(static_cast<uint16_t>(c)) : b.I32(c);
  for (int i = 0; i < 4; ++i)
    for (int a = 0; a < 3; ++a) b.F32(PositionValue(i, a));
  b.F32(0).F32(1).F32(0).F32(0).F32(0).F32(-1);
  b.F32(10).F32(20).F32(30).F32(40);
  for (int i = 0; i < 4; ++i) b.F32(0.25f * i).F32(1.0f - 0.25f * i);
  for (int i = 0; i < 4; ++i) {
    // The wide record takes 12 bytes, the narrow one 7. The high bytes 0x100 and 0x200 and the
    // flag value 7 are there to show that the reader keeps the low index byte and turns the flag
    // into 1.
    if (wideSkin) b.I16(static_cast<int16_t>(0x100 + i % 3)).I16(static_cast<int16_t>(0x200)).F32(0.5f).I32(i == 3 ? 7 : 0);
    else b.U8(static_cast<uint8_t>(i % 3)).U8(0).F32(0.5f).U8(i == 3 ? 1 : 0);
  }
  o.faceCount = b.size();
  // The face count widens later than the four counts above: 2006000 and 2008000 have 32-bit counts
  // there but still 16 bits here.
  version <= 2008000 ? b.U16(2) : b.I32(2);
  // Corner c uses position c, normal c % 2, colour 0 and UV c. The corner count is the byte just
  // before firstCorner, which is how a test reaches it.
  auto face = [&](int corners, int material, bool first) {
    if (oldFaces) b.I32(-1);
    b.U8(static_cast<uint8_t>(corners));
    for (int c = 0; c < corners; ++c) {
      if (first && c == 0) o.firstCorner = b.size();
      if (oldFaces) b.U16(static_cast<uint16_t>(c)).U16(static_cast<uint16_t>(c % 2)).U16(0).U16(static_cast<uint16_t>(c));
      else b.I32(c).I32(c % 2).I32(0).I32(c);
    }
    if (first) o.firstFaceMaterial = b.size();
    b.I32(material);
  };
  face(3, 0, true);
  o.secondFace = b.size();
  face(4, 1, false);
  o.textureCount = b.size();
  // An unused entry is a lone 0 with no name after it; a used one is 1 and then its name.
  b.I16(2).I32(0).I32(1).Text("skin.png");
  if (version >= 2006000) b.I16(0).F32(2.5f);
  o.materialCount = b.size();
  b.I32(2);
  for (int m = 0; m < 2; ++m) {
    if (m == 1) o.secondMaterial = b.size();
    if (m == 0) o.firstMaterialName = b.size();
    b.Text(m == 0 ? "body" : "face");
    if (m == 0) o.firstMaterialTexture = b.size();
    b.I32(m);  // texture index 0, then 1
    b.F32(200).F32(150).F32(100).F32(m == 0 ? 255.0f : 128.0f);
    b.I32(3).U8(2);
    b.F32(0.5f).F32(0.25f).F32(2).F32(3).I32(1).I32(9).I32(0).I32(1).I32(11).I32(22).I32(33);
    if (version >= 2008000) {
      b.U8(m == 0 ? 1 : 0).I16(1).U8(0).I16(5).U8(1).F32(7.5f).U8(3).F32(8.5f).U8(0).I16(0).U8(0).I16(0).F32(1.5f);
      b.U8(1).I16(6).U8(4).F32(0.75f);
    }
    // Only 2020000 keeps alpha test, reference and Z-write inside the material; 2008000 and
    // 2009000 use the trailer after the bones.
    if (version == 2020000) b.U8(1).I16(100).U8(0);
    if (version >= 2009000) {
      if (m == 0) o.subVertexCount = b.size();
      // Only material 0 gets a sub-mesh; material 1 writes two zero counts and nothing between
      // them.
      const int v = m == 0 ? 3 : 0;
      b.I32(v);
      for (int i = 0; i < v; ++i) b.F32(i).F32(0).F32(0);
      for (int i = 0; i < v; ++i) b.F32(0).F32(0).F32(1);
      for (int i = 0; i < v; ++i) b.F32(1).F32(2).F32(3).F32(4);
      for (int i = 0; i < v; ++i) b.F32(0.5f).F32(0.5f);
      for (int i = 0; i < v; ++i) b.U8(1).U8(0).F32(1).U8(0);
      b.I32(v == 3 ? 1 : 0);
      if (v == 3) b.U8(3).I32(0).I32(0).I32(0).I32(0).I32(1).I32(0).I32(0).I32(0).I32(2).I32(0).I32(0).I32(0).I32(0);
    }
    if (version == 2020000) {
      // Speeds follow only the value 1, so material 1's 2 ends the record.
      b.U8(m == 0 ? 1 : 2);
      if (m == 0) b.F32(4).F32(-2);
    }
  }
  b.I32(0).I32(1).I32(42).F32(0.125f);
  if (version >= 2006000) b.I16(3);
  int motions = 1;
  if (version >= 2005000) {
    motions = 2;
    o.motionCount = b.size();
    b.I32(2);
    for (int k = 0; k < 2; ++k) {
      if (k == 1) o.secondMotion = b.size();
      b.I32(1);
      if (version >= 2006000)
        for (int m = 0; m < 2; ++m) {
          if (k == 0 && m == 0) o.firstUvKeyCount = b.size();
          // One track per material in every motion, and just one of the four has keys: two of 24
          // bytes each.
          const int keys = (k == 0 && m == 1) ? 2 : 0;
          b.I32(keys);
          if (keys) o.firstTrackKey = b.size();
          for (int j = 0; j < keys; ++j) b.I32(j * 10).I16(3).I16(static_cast<int16_t>(j)).F32(1).F32(2).F32(3).F32(4);
        }
      b.Text(k == 0 ? "walk" : "run");
      b.I32(k == 0 ? 30 : 45);
      if (version == 2020000) b.U8(k == 0 ? 0 : 1).I16(k == 0 ? 1 : -1);
    }
  }
  o.boneCount = b.size();
  b.I32(3);
  const int parents[3] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    if (i == 2) o.thirdBone = b.size();
    // A 2004002 bone is nothing but a key count: 1, 2, 3.
    if (version == 2004002) {
      if (i == 0) o.firstBoneKeyCount = b.size();
      b.I32(i + 1);
      continue;
    }
    if (i == 0) o.firstBoneName = b.size();
    b.Text(i == 0 ? "root" : (i == 1 ? "arm" : "hand"));
    if (i == 2) o.secondBoneParent = b.size();  // the last bone's parent, for corruption
    b.I32(parents[i]);
    b.F32(0).F32(static_cast<float>(i * 10)).F32(0);
    b.F32(0).F32(0).F32(0).F32(1);
    b.F32(1).F32(1).F32(1);
    // Each bone needs one key list per motion, with k + 1 keys in motion k.
    for (int k = 0; k < motions; ++k) {
      if (i == 0 && k == 0) o.firstBoneKeyCount = b.size();
      const int keys = k + 1;
      b.I32(keys);
      for (int j = 0; j < keys; ++j)
        b.I32(j * 5).F32(static_cast<float>(i)).F32(static_cast<float>(j)).F32(0).F32(0).F32(0).F32(0).F32(1).F32(1).F32(2).F32(1);
    }
  }
  if (version == 2008000 || version == 2009000) {
    b.U8(1).I16(90).U8(0).I16(7);       // materials: alpha test, reference
    b.U8(0).I16(1).U8(1).I16(-1);       // motions: loop, next
    if (version == 2009000) {
      b.U8(1).F32(4).F32(-2).U8(0);      // UV scroll per material
      b.U8(1).U8(0);                     // Z-write per material
    }
  }
  if (at) *at = o;
  return b.bytes;
}

// T sets how many bytes are overwritten, so it must match the field's width. The offset is not
// checked against the size.
template <typename T>
inline void Poke(std::vector<uint8_t>& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}
