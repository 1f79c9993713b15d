/*
 * Checks that .QZP images are read, written and loaded as the format's layout says. Most tests
 * build an image with BuildQzpFixture, corrupt or cut it at a recorded offset, and pass it to
 * ReadQzpBody with a freshly reset model. The reader's answer is one of three: whole, short (the
 * records read so far are kept) or refused. The later tests go through real files and
 * LoadModelFile, where the model slots, message boxes and the release flag also count. Expected
 * values come from the builder's constants, so a change to the fixture has to be carried over
 * here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "model/model3.h"
#include "model/model_file.h"
#include "model/model_runtime.h"
#include "model/qzp_format.h"
#include "platform/win/message_box.h"
#include "qzp_builder.h"
#include "model_test_env.h"

namespace {

// The tests depend on the reset values as much as on the file's: whatever an image does not
// deliver must still hold what ResetNewModel put there.
std::unique_ptr<Model3> FreshModel() {
  std::unique_ptr<Model3> m(new Model3{});
  ResetNewModel(m.get());
  return m;
}

// The parameter is the file version; both tests below run once for each entry of kQzpVersions.
class QzpVersions : public ::testing::TestWithParam<int32_t> {};

// Each branch on v mirrors a threshold in the builder. Where a version does not store a field, the
// expected value is the one a new model has.
TEST_P(QzpVersions, FixtureFromTheByteTablesReadsFieldByField) {
  const int32_t v = GetParam();
  std::vector<uint8_t> bytes = BuildQzpFixture(v);
  auto m = FreshModel();
  QzpError error;
  ASSERT_EQ(ReadQzpBody(m.get(), bytes.data(), bytes.size(), &error), QzpRead::kWhole) << error.message;
  // All the fixture's indices are in range, so a repair here would mean that the reader took a
  // field from the wrong place.
  EXPECT_EQ(error.repairCount, 0);
  EXPECT_EQ(m->version, v);
  ASSERT_EQ(m->positionCount, 4);
  for (int i = 0; i < 4; ++i) {
    // With i = 3 the x value is 3 * 3 + 0 - 4 = 5 and the z value is 7.
    EXPECT_FLOAT_EQ(m->positions[i].x, PositionValue(i, 0));
    EXPECT_FLOAT_EQ(m->positions[i].z, PositionValue(i, 2));
  }
  EXPECT_EQ(m->normalCount, 2);
  EXPECT_FLOAT_EQ(m->normals[1].z, -1);
  ASSERT_EQ(m->colourCount, 1);
  EXPECT_FLOAT_EQ(m->colours[0].a, 40);
  ASSERT_EQ(m->uvCount, 4);
  EXPECT_FLOAT_EQ(m->uvs[3].u, 0.75f);
  EXPECT_FLOAT_EQ(m->uvs[3].v, 0.25f);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(m->skin[i].bone0, i % 3) << i;  // only the low byte of the old 16-bit index
    EXPECT_EQ(m->skin[i].bone1, 0);
    EXPECT_FLOAT_EQ(m->skin[i].weight, 0.5f);
    // Versions up to 2006000 store 7 for the last vertex, later ones 1; both must come out as 1.
    EXPECT_EQ(m->skin[i].autoBind, i == 3 ? 1 : 0);
  }
  // The file holds no skinned positions; the reader has to make room for one per position itself.
  EXPECT_GE(m->skinnedPositions.size(), 4u);
  ASSERT_EQ(m->faceCount, 2);
  EXPECT_EQ(m->faces[0].cornerCount, 3);
  EXPECT_EQ(m->faces[1].cornerCount, 4);
  EXPECT_EQ(m->faces[1].corners[3].position, 3);
  EXPECT_EQ(m->faces[1].corners[3].normal, 1);
  EXPECT_EQ(m->faces[1].corners[2].uv, 2);
  EXPECT_EQ(m->faces[0].material, 0);
  EXPECT_EQ(m->faces[1].material, 1);
  ASSERT_EQ(m->textureCount, 2);
  EXPECT_EQ(m->textures[0].used, 0);
  EXPECT_STREQ(m->textures[0].file, "");
  EXPECT_EQ(m->textures[1].used, 1);
  EXPECT_STREQ(m->textures[1].file, "skin.png");
  EXPECT_STREQ(m->textures[1].folder, "");
  // 2.5 is stored from 2006000 on; before that the new model's 1.0 remains.
  EXPECT_FLOAT_EQ(m->storedFloat, v >= 2006000 ? 2.5f : 1.0f);

  ASSERT_EQ(m->materialCount, 2);
  const ModelMaterial& a = m->materials[0];
  const ModelMaterial& b = m->materials[1];
  EXPECT_STREQ(a.name, "body");
  EXPECT_STREQ(b.name, "face");
  EXPECT_EQ(b.textureIndex, 1);
  EXPECT_FLOAT_EQ(b.colour[3], 128);
  EXPECT_EQ(a.fillMode, 3);
  // The builder writes 2 for every version, but a 2006000 file must read back as 10, so the reader
  // converts that one version.
  EXPECT_EQ(a.uvMappingMode, v == 2006000 ? 10 : 2);
  EXPECT_FLOAT_EQ(a.uvOffset[1], 0.25f);
  EXPECT_FLOAT_EQ(a.uvScale[1], 3);
  EXPECT_EQ(a.storedInt, 9);
  EXPECT_EQ(a.specularColour[2], 33);
  if (v >= 2008000) {
    EXPECT_EQ(a.textureOn, 1);
    EXPECT_EQ(b.textureOn, 0);
    EXPECT_EQ(a.blendMode, 1);
    EXPECT_EQ(a.shadowMap, 0);
    EXPECT_EQ(a.storedShort, 5);
    EXPECT_EQ(a.bloom, 1);
    EXPECT_FLOAT_EQ(a.storedFloatB, 8.5f);
    EXPECT_FLOAT_EQ(a.displacementStrength, 1.5f);
    EXPECT_EQ(a.reflection, 1);
    EXPECT_EQ(a.storedShortB, 6);
    EXPECT_FLOAT_EQ(a.reflectivity, 0.75f);
  } else {  // not stored: the new-model values
    EXPECT_EQ(a.textureOn, 0);
    EXPECT_EQ(a.shadowMap, 1);
    EXPECT_FLOAT_EQ(a.reflectivity, 1.0f);
  }
  if (v == 2020000) {
    EXPECT_EQ(a.alphaTest, 1);
    EXPECT_EQ(b.alphaReference, 100);
    EXPECT_EQ(a.zWrite, 0);
  } else if (v >= 2008000) {
    // These values come from the trailer behind the bones, so the reader must have consumed every
    // earlier section exactly to find them.
    EXPECT_EQ(a.alphaTest, 1);
    EXPECT_EQ(a.alphaReference, 90);
    EXPECT_EQ(b.alphaReference, 7);
    EXPECT_EQ(a.zWrite, v == 2009000 ? 1 : 1);
    // Only the 2009000 trailer has Z-write bytes, 1 for the first material and 0 for the second. A
    // 2008000 file leaves both at the default 1.
    EXPECT_EQ(b.zWrite, v == 2009000 ? 0 : 1);
  } else {
    EXPECT_EQ(a.alphaTest, 0);
    EXPECT_EQ(a.alphaReference, 1);
  }
  if (v >= 2009000) {
    EXPECT_EQ(a.subVertexCount, 3);
    EXPECT_FLOAT_EQ(a.subPositions[2].x, 2);
    EXPECT_FLOAT_EQ(a.subColours[1].b, 3);
    EXPECT_EQ(a.subFaceCount, 1);
    EXPECT_EQ(a.subFaces[0].corners[2].position, 2);
    EXPECT_EQ(a.uvScroll, 1);
    EXPECT_FLOAT_EQ(a.uvScrollSpeed[1], -2);
    EXPECT_EQ(b.uvScroll, v == 2020000 ? 2 : 0);  // not 1: no speeds follow
    EXPECT_FLOAT_EQ(b.uvScrollSpeed[0], 0);
  } else {
    EXPECT_EQ(a.subVertexCount, 0);
    EXPECT_EQ(a.uvScroll, 0);
  }
  // A new model has 1 here, so the 0 shows that the field was really read.
  EXPECT_EQ(m->lightFlag, 0);
  EXPECT_EQ(m->vertexColourFlag, 1);
  EXPECT_EQ(m->storedInt, 42);
  EXPECT_FLOAT_EQ(m->storedFloatB, 0.125f);
  EXPECT_EQ(m->subdivisionLevel, v >= 2006000 ? 3 : 4);

  // 2004002 has no motion list at all, so the single motion of the reset model stays, default name
  // included.
  if (v == 2004002) {
    EXPECT_EQ(m->motionCount, 1);
    EXPECT_STREQ(m->motions[0].name, "モーション名");
  } else {
    ASSERT_EQ(m->motionCount, 2);
    EXPECT_STREQ(m->motions[0].name, "walk");
    EXPECT_STREQ(m->motions[1].name, "run");
    EXPECT_EQ(m->motions[1].length, 45);
    // 2008000 and 2009000 keep loop and next in the trailer, 2020000 in the motion record. Older
    // files leave the defaults, loop 1 and next -1.
    const bool storesLoop = v >= 2008000;
    EXPECT_EQ(m->motions[0].loop, storesLoop ? 0 : 1);
    EXPECT_EQ(m->motions[0].next, storesLoop ? 1 : -1);
    EXPECT_EQ(m->motions[1].next, -1);
    if (v >= 2006000) {
      EXPECT_EQ(m->motions[0].uvTracks[0].keyCount, 0);
      ASSERT_EQ(m->motions[0].uvTracks[1].keyCount, 2);
      EXPECT_EQ(m->motions[0].uvTracks[1].keys[1].frame, 10);
      EXPECT_EQ(m->motions[0].uvTracks[1].keys[1].texture, 1);
      EXPECT_FLOAT_EQ(m->motions[0].uvTracks[1].keys[1].storedValues[3], 4);
    } else {
      EXPECT_EQ(m->motions[0].uvTracks[1].keyCount, 0);
    }
  }
  ASSERT_EQ(m->boneCount, 3);
  // With only key counts in the file, names, rest pose and keys are all defaults; the reader still
  // has to create i + 1 keys for bone i.
  if (v == 2004002) {
    EXPECT_STREQ(m->bones[0].name, "親ボーン");
    EXPECT_STREQ(m->bones[2].name, "ボーン_02");
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(m->bones[i].keyLists[0].keyCount, i + 1);
      EXPECT_FLOAT_EQ(m->bones[i].keyLists[0].keys[i].rotation[3], 1);  // default keys
      EXPECT_FLOAT_EQ(m->bones[i].restPosition.y, 0);
    }
  } else {
    EXPECT_STREQ(m->bones[2].name, "hand");
    EXPECT_EQ(m->bones[2].parent, 1);
    EXPECT_FLOAT_EQ(m->bones[2].restPosition.y, 20);
    EXPECT_FLOAT_EQ(m->bones[1].restRotation[3], 1);
    // One key list per motion is required, even for bones whose file record is short.
    ASSERT_GE(m->bones[2].keyLists.size(), 2u);
    EXPECT_EQ(m->bones[2].keyLists[0].keyCount, 1);
    ASSERT_EQ(m->bones[2].keyLists[1].keyCount, 2);
    const BoneKey& key = m->bones[2].keyLists[1].keys[1];
    EXPECT_EQ(key.frame, 5);
    // The builder stores the bone index in x and the key index in y: bone 2, key 1 gives (2, 1).
    EXPECT_FLOAT_EQ(key.position.x, 2);
    EXPECT_FLOAT_EQ(key.position.y, 1);
    EXPECT_FLOAT_EQ(key.scale.y, 2);
  }
}

// Older versions are upgraded on the way: whatever was read is written in the 2020000 layout, and
// that image must read whole.
TEST_P(QzpVersions, WriteThenReadBackKeepsEveryStoredField) {
  std::vector<uint8_t> bytes = BuildQzpFixture(GetParam());
  auto first = FreshModel();
  ASSERT_EQ(ReadQzpBody(first.get(), bytes.data(), bytes.size(), nullptr), QzpRead::kWhole);
  std::vector<uint8_t> written;
  SerializeQzpModel(first.get(), &written);
  // Serializing changes the model too: its version becomes the one written.
  EXPECT_EQ(first->version, 2020000);
  auto second = FreshModel();
  QzpError error;
  ASSERT_EQ(ReadQzpBody(second.get(), written.data(), written.size(), &error), QzpRead::kWhole) << error.message;
  // Written again from the copy, the bytes are the same: every stored field came back.
  std::vector<uint8_t> again;
  SerializeQzpModel(second.get(), &again);
  // A field that the writer left out would be absent from both images and pass unnoticed, so the
  // lines below also compare some fields with the first model.
  EXPECT_EQ(written, again);
  EXPECT_EQ(second->faces[1].corners[3].position, 3);
  EXPECT_EQ(second->materials[0].uvScroll, first->materials[0].uvScroll);
  EXPECT_FLOAT_EQ(second->materials[0].uvScrollSpeed[0], first->materials[0].uvScrollSpeed[0]);
  EXPECT_STREQ(second->bones[2].name, first->bones[2].name);
  EXPECT_EQ(second->motionCount, first->motionCount);
  EXPECT_EQ(second->materials[1].alphaReference, first->materials[1].alphaReference);
}

INSTANTIATE_TEST_SUITE_P(AllVersions, QzpVersions, ::testing::ValuesIn(kQzpVersions));

// Pins down byte positions of the writer's output for a nearly empty model, where the offsets can
// be worked out by hand.
TEST(QzpWriter, LayoutOfTexturesMotionsAndScrollSpeeds) {
  auto m = FreshModel();
  m->textureCount = 2;
  SizeTextures(m.get(), 2);
  m->textures[1].used = 1;
  std::snprintf(m->textures[1].file, sizeof m->textures[1].file, "a.bmp");
  m->materials[0].uvScroll = 3;  // not 1: no speeds
  std::vector<uint8_t> bytes;
  SerializeQzpModel(m.get(), &bytes);
  // 3 + 4 + 16 (counts) + 4 (faces) = 27: texture count, entry 0 as a lone 0, entry 1 with its name.
  ASSERT_GT(bytes.size(), 60u);
  int16_t textures;
  std::memcpy(&textures, bytes.data() + 27, 2);
  EXPECT_EQ(textures, 2);
  int32_t words[3];
  // Entry 0 takes one word, so words[1] is already entry 1's flag and words[2] the length of
  // "a.bmp", 5.
  std::memcpy(words, bytes.data() + 29, 12);
  EXPECT_EQ(words[0], 0);
  EXPECT_EQ(words[1], 1);
  EXPECT_EQ(words[2], 5);
  auto back = FreshModel();
  ASSERT_EQ(ReadQzpBody(back.get(), bytes.data(), bytes.size(), nullptr), QzpRead::kWhole);
  // The value 3 survives without speeds after it. If the reader expected them, it would take 8
  // bytes of the next fields and not read the image whole.
  EXPECT_EQ(back->materials[0].uvScroll, 3);
  EXPECT_STREQ(back->textures[0].file, "");
  // The motion record's first word is 1: find the motion name and step back over the tracks.
  const std::string text = "モーション名";
  const std::vector<uint8_t> name(text.begin(), text.end());
  auto it = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
  ASSERT_NE(it, bytes.end());
  const size_t nameAt = static_cast<size_t>(it - bytes.begin());
  int32_t first;
  std::memcpy(&first, bytes.data() + nameAt - 4 - 4 * 1 - 4, 4);  // 1, one empty track, name length
  EXPECT_EQ(first, 1);
}

struct BrokenCase {
  const char* what;
  int32_t version;
  // A plain function pointer: the generic lambdas in the table convert to it only as long as they
  // capture nothing.
  void (*corrupt)(std::vector<uint8_t>& bytes, const QzpOffsets& at);
  QzpRead result;
  const char* message;
};

constexpr QzpRead kShort = QzpRead::kShort;
constexpr QzpRead kRefused = QzpRead::kRefused;

// Counts and lengths that break their fields refuse the file; counts the file cannot hold, and cuts,
// end it early.
const BrokenCase kBroken[] = {
    {"negative position count", 2020000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.positionCount, -1); }, kRefused, "頂点の数が負の値です。"},
    {"lying position count", 2020000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.positionCount, 1000000000); }, kShort, "頂点の途中でファイルが終わっています。"},
    {"largest int32 position count", 2009000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.positionCount, 0x7FFFFFFF); }, kShort, "頂点の途中でファイルが終わっています。"},
    {"negative face count", 2020000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.faceCount, -5); }, kRefused, "面の数が負の値です。"},
    {"five corners", 2020000, [](auto& b, const auto& o) { b[o.firstCorner - 1] = 5; }, kRefused, "面の角の数が3か4ではありません。"},
    {"negative texture count", 2020000, [](auto& b, const auto& o) { Poke<int16_t>(b, o.textureCount, -1); }, kRefused, "テクスチャの数が負の値です。"},
    {"texture count past the limit", 2020000, [](auto& b, const auto& o) { Poke<int16_t>(b, o.textureCount, 1025); }, kRefused, "テクスチャの数が上限 1024 を超えています。"},
    {"material count 257", 2020000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.materialCount, 257); }, kRefused, "マテリアルの数が上限 256 を超えています。"},
    {"name of 256 bytes", 2020000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.firstMaterialName, 256); }, kRefused, "マテリアルの名前が255バイトを超えています。"},
    {"negative name length", 2006000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.firstMaterialName, -3); }, kRefused, "マテリアルの名前の長さが負の値です。"},
    {"sub-mesh count past the file", 2009000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.subVertexCount, 50000000); }, kShort, "サブメッシュの途中でファイルが終わっています。"},
    {"17 UV keys", 2020000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.firstUvKeyCount, 17); }, kRefused, "UVキーの数が上限 16 を超えています。"},
    {"motion count past the limit", 2006000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.motionCount, 257); }, kRefused, "モーションの数が上限 256 を超えています。"},
    {"bone count 129", 2020000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.boneCount, 129); }, kRefused, "ボーンの数が上限 128 を超えています。"},
    {"negative bone count", 2004002, [](auto& b, const auto& o) { Poke<int32_t>(b, o.boneCount, -1); }, kRefused, "ボーンの数が負の値です。"},
    {"bone keys past the file", 2020000, [](auto& b, const auto& o) { Poke<int32_t>(b, o.firstBoneKeyCount, 100000); }, kShort, "ボーンキーの途中でファイルが終わっています。"},
    {"2004002 key count past its limit", 2004002, [](auto& b, const auto& o) { Poke<int32_t>(b, o.firstBoneKeyCount, 0x7FFFFFFF); }, kRefused, "ボーンキーの数が上限 4096 を超えています。"},
    {"cut in the header", 2020000, [](auto& b, const auto&) { b.resize(5); }, kShort, "ヘッダーの途中でファイルが終わっています。"},
    {"cut in the positions", 2020000, [](auto& b, const auto& o) { b.resize(o.positionCount + 20); }, kShort, "頂点の途中でファイルが終わっています。"},
    {"cut in the materials", 2008000, [](auto& b, const auto& o) { b.resize(o.firstMaterialName + 30); }, kShort, "マテリアルの途中でファイルが終わっています。"},
    {"cut before the trailer ends", 2009000, [](auto& b, const auto&) { b.resize(b.size() - 1); }, kShort, "追加情報の途中でファイルが終わっています。"},
    {"cut in the last bone key", 2020000, [](auto& b, const auto&) { b.resize(b.size() - 3); }, kShort, "ボーンキーの途中でファイルが終わっています。"},
};

// One run per row of kBroken, each with its own image and a fresh model.
class QzpBroken : public ::testing::TestWithParam<BrokenCase> {};

// Short files carry a message as well as refused ones, so the text is compared for both results.
TEST_P(QzpBroken, EndsOrIsRefusedWithItsMessage) {
  const BrokenCase& c = GetParam();
  QzpOffsets at;
  std::vector<uint8_t> bytes = BuildQzpFixture(c.version, &at);
  // The offsets must come from an image of the same version, since the same field lies elsewhere
  // in another layout.
  c.corrupt(bytes, at);
  auto m = FreshModel();
  QzpError error;
  EXPECT_EQ(ReadQzpBody(m.get(), bytes.data(), bytes.size(), &error), c.result) << c.what;
  EXPECT_STREQ(error.message, c.message) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Table, QzpBroken, ::testing::ValuesIn(kBroken),
                         [](const ::testing::TestParamInfo<BrokenCase>& info) {
                           // Test names may hold only letters, digits and underscores, so "17 UV
                           // keys" becomes "17_UV_keys". Rows must still differ after this,
                           // because names have to be unique.
                           std::string name = info.param.what;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A file cut inside each of its lists keeps the records read whole; what it did not reach keeps the
// new model's values (no positions or faces; one texture entry, material and motion; two bones).
TEST(QzpShortFiles, KeepTheRecordsReadWhole) {
  QzpOffsets at;
  const std::vector<uint8_t> good = BuildQzpFixture(2020000, &at);
  // Record sizes are 12 bytes for a position or normal, 16 for a colour, 8 for a UV and 7 for a
  // skin record. The counts start at byte 7, so positions start at 23, normals at 71, the colour
  // at 95, UVs at 111 and skin at 143.
  const size_t positions = at.positionCount + 16, normals = positions + 4 * 12, colours = normals + 2 * 12,
               uvs = colours + 16, skin = uvs + 4 * 8;
  struct Case {
    const char* what;
    // The number of bytes the reader is given; the counts after it are what the model must hold
    // then, defaults included.
    size_t size;
    int32_t positions, normals, colours, uvs, faces, textures, materials, motions, bones;
  } cases[] = {
      {"inside position 3", positions + 2 * 12 + 5, 2, 0, 0, 0, 0, 1, 1, 1, 2},
      {"inside normal 2", normals + 12 + 3, 4, 1, 0, 0, 0, 1, 1, 1, 2},
      {"inside the colour", colours + 8, 4, 2, 0, 0, 0, 1, 1, 1, 2},
      {"inside UV 4", uvs + 3 * 8 + 4, 4, 2, 1, 3, 0, 1, 1, 1, 2},
      {"inside skin record 2", skin + 7 + 3, 4, 2, 1, 4, 0, 1, 1, 1, 2},
      {"inside face 2", at.secondFace + 10, 4, 2, 1, 4, 1, 1, 1, 1, 2},
      {"inside texture 2's name", at.textureCount + 2 + 4 + 4 + 4 + 3, 4, 2, 1, 4, 2, 1, 1, 1, 2},
      {"inside material 2", at.secondMaterial + 10, 4, 2, 1, 4, 2, 2, 1, 1, 2},
      {"inside motion 2", at.secondMotion + 6, 4, 2, 1, 4, 2, 2, 2, 1, 2},
      {"inside bone 1", at.firstBoneName + 3, 4, 2, 1, 4, 2, 2, 2, 2, 2},
      {"inside bone 3", at.thirdBone + 10, 4, 2, 1, 4, 2, 2, 2, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = FreshModel();
    QzpError error;
    // The buffer stays whole and only the length passed in is cut.
    ASSERT_EQ(ReadQzpBody(m.get(), good.data(), c.size, &error), QzpRead::kShort);
    EXPECT_EQ(m->positionCount, c.positions);
    for (int i = 0; i < c.positions; ++i) EXPECT_FLOAT_EQ(m->positions[i].y, PositionValue(i, 1));
    EXPECT_EQ(m->normalCount, c.normals);
    EXPECT_EQ(m->colourCount, c.colours);
    EXPECT_EQ(m->uvCount, c.uvs);
    // Once all positions are in, the skin array must cover them even if the file ends before the
    // skin section.
    if (c.positions == 4) {
      ASSERT_GE(m->skin.size(), 4u) << "one skin record per position";
      // Four UVs mean the cut lies in the skin section or later, and the earliest such cut, skin +
      // 10, still holds the whole 7-byte record 0.
      EXPECT_FLOAT_EQ(m->skin[0].weight, c.uvs == 4 ? 0.5f : 0.0f);
      // At skin + 10 only 3 bytes of record 1 are there, so its weight stays 0; it needs skin +
      // 14.
      EXPECT_FLOAT_EQ(m->skin[1].weight, c.faces > 0 || c.size > skin + 14 ? 0.5f : 0.0f);
    }
    ASSERT_EQ(m->faceCount, c.faces);
    if (c.faces > 0) {
      EXPECT_EQ(m->faces[0].cornerCount, 3);
    }
    // A face whose material the file did not deliver draws with material 0.
    if (c.faces == 2) {
      EXPECT_EQ(m->faces[1].material, c.materials == 2 ? 1 : 0);
    }
    EXPECT_EQ(m->textureCount, c.textures);
    if (c.textures == 2) {
      EXPECT_STREQ(m->textures[1].file, "skin.png");
    }
    ASSERT_EQ(m->materialCount, c.materials);
    // The count cannot tell the file's first material from the default one, since both give 1, so
    // the name decides.
    EXPECT_STREQ(m->materials[0].name, c.materials == 2 || c.size > at.secondMaterial ? "body" : "グループ");
    EXPECT_EQ(m->motionCount, c.motions);
    // The same holds for motions: a cut inside motion 2 leaves a count of 1, but the name is the
    // file's.
    EXPECT_STREQ(m->motions[0].name, c.size > at.secondMotion ? "walk" : "モーション名");
    EXPECT_EQ(m->boneCount, c.bones);
    // A new model already has two bones, so a count of 2 fits both none read and two read; bone
    // 0's name tells them apart.
    EXPECT_STREQ(m->bones[0].name, c.size > at.thirdBone ? "root" : "親ボーン");
    EXPECT_STREQ(m->bones[2].name, "ボーン_02") << "bone 3 is not whole";
    // The light flag lies between the materials and the motion count, so a cut past that count has
    // delivered the fixture's 0.
    EXPECT_EQ(m->lightFlag, c.size > at.motionCount ? 0 : 1) << "the model values keep their defaults";
  }
}

// Every cut of every version's fixture reads as far as the file goes (and under ASan, nothing is
// touched outside the record).
TEST(QzpShortFiles, EveryTruncationReadsShort) {
  for (int32_t v : kQzpVersions) {
    std::vector<uint8_t> bytes = BuildQzpFixture(v);
    // Starts with an empty image and stops one byte before the whole, so even a single missing
    // byte must give kShort.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      auto m = FreshModel();
      EXPECT_EQ(ReadQzpBody(m.get(), bytes.data(), cut, nullptr), QzpRead::kShort) << v << " cut at " << cut;
      // The fixture has two faces and two materials; a cut must never make more of them.
      EXPECT_LE(m->faceCount, 2);
      EXPECT_LE(m->materialCount, 2);
    }
  }
}

// An index outside its array inside a record is mended in that record, with a note, and the rest
// of the file reads on.
TEST(QzpRepairs, OutOfRangeIndicesAreMendedInTheirRecord) {
  struct Case {
    const char* what;
    void (*corrupt)(std::vector<uint8_t>& bytes, const QzpOffsets& at);
    // Runs on the model after a whole read and looks at both the mended record and its neighbours.
    void (*check)(const Model3& m);
  } cases[] = {
      {"corner past the positions: the face is dropped",
       [](auto& b, const auto& o) { Poke<int32_t>(b, o.firstCorner, 4); },
       [](const Model3& m) {
         // Position index 4 is the first one outside 0..3. The triangle goes and the quad moves up
         // to index 0, keeping its own material.
         ASSERT_EQ(m.faceCount, 1);
         EXPECT_EQ(m.faces[0].cornerCount, 4);
         EXPECT_EQ(m.faces[0].material, 1);
       }},
      {"face material past the materials: material 0",
       [](auto& b, const auto& o) { Poke<int32_t>(b, o.firstFaceMaterial, 2); },
       [](const Model3& m) {
         // The face itself stays, unlike with a bad corner; only its material index is replaced.
         ASSERT_EQ(m.faceCount, 2);
         EXPECT_EQ(m.faces[0].material, 0);
         EXPECT_EQ(m.faces[1].material, 1);
       }},
      {"negative face material", [](auto& b, const auto& o) { Poke<int32_t>(b, o.firstFaceMaterial, -1); },
       [](const Model3& m) { EXPECT_EQ(m.faces[0].material, 0); }},
      {"material texture past the textures: texture 0",
       [](auto& b, const auto& o) { Poke<int32_t>(b, o.firstMaterialTexture, 2); },
       [](const Model3& m) {
         EXPECT_EQ(m.materials[0].textureIndex, 0);
         EXPECT_EQ(m.materials[1].textureIndex, 1);
       }},
      {"UV key texture past the textures: texture 0",
       [](auto& b, const auto& o) { Poke<int16_t>(b, o.firstTrackKey + 24 + 6, 9); },
       [](const Model3& m) {
         // The poked place is key 1's texture: 24 bytes skip key 0, and 6 skip the frame and the
         // 16-bit field before the texture.
         EXPECT_EQ(m.motions[0].uvTracks[1].keys[1].texture, 0);
         EXPECT_EQ(m.motions[0].uvTracks[1].keys[1].frame, 10);
       }},
      {"parent past the bones: bone 0", [](auto& b, const auto& o) { Poke<int32_t>(b, o.secondBoneParent, 3); },
       [](const Model3& m) {
         ASSERT_EQ(m.boneCount, 3);
         // secondBoneParent points at the last bone's parent, hence bones[2]. With three bones, 3
         // is the first index outside.
         EXPECT_EQ(m.bones[2].parent, 0);
         EXPECT_STREQ(m.bones[2].name, "hand");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QzpOffsets at;
    std::vector<uint8_t> bytes = BuildQzpFixture(2020000, &at);
    c.corrupt(bytes, at);
    auto m = FreshModel();
    QzpError error;
    // A repair does not lower the result: the file still counts as read whole.
    ASSERT_EQ(ReadQzpBody(m.get(), bytes.data(), bytes.size(), &error), QzpRead::kWhole) << error.message;
    // Exactly one, so the mended value must not set off further repairs in later records.
    EXPECT_EQ(error.repairCount, 1);
    ASSERT_EQ(error.repairs.size(), 1u);
    c.check(*m);
    EXPECT_EQ(m->boneCount, 3) << "the records after the mended one are read";
    EXPECT_STREQ(m->bones[1].name, "arm");
  }
}

// These tests need the engine's model slots and real files, since they go through LoadModelFile
// instead of calling the reader directly.
class QzpLoading : public ModelEngineTest {};

TEST_F(QzpLoading, BrokenFileFailsAndLeavesTheLoadedModelAlone) {
  std::string good = WriteFile("good.qzp", BuildQzpFixture(2020000));
  int32_t slot = LoadModelFile(-1, good.c_str());
  ASSERT_EQ(slot, 0);
  ASSERT_TRUE(IsModelLoaded(0));
  QzpOffsets at;
  std::vector<uint8_t> bytes = BuildQzpFixture(2020000, &at);
  // The limit is 128. The bone count comes after all the other lists, so the load is refused only
  // when most of the file has been read, and none of that may show in the loaded slot.
  Poke<int32_t>(bytes, at.boneCount, 129);
  std::string bad = WriteFile("bad.QZP", bytes);
  // Into the loaded slot: refused, and the slot keeps its model.
  EXPECT_EQ(LoadModelFile(0, bad.c_str()), -1);
  Model3* m = GetModel(0);
  ASSERT_NE(m, nullptr);
  // The refused load must not mark the old model for release either, or the next sweep would take
  // it away.
  EXPECT_EQ(m->release.Load(), 0);
  EXPECT_EQ(m->boneCount, 3);
  EXPECT_STREQ(m->bones[2].name, "hand");
  // Into a new slot: refused, and the slot is released so the sweep empties it.
  EXPECT_EQ(LoadModelFile(-1, bad.c_str()), -1);
  // A refused new slot is not emptied at once: its model stays reachable with the release flag set
  // until SweepModels runs.
  ASSERT_NE(GetModel(1), nullptr);
  EXPECT_EQ(GetModel(1)->release.Load(), 1);
  SweepModels();
  EXPECT_EQ(GetModel(1), nullptr);
  EXPECT_TRUE(IsModelLoaded(0));
}

TEST_F(QzpLoading, AFileCutShortLoadsWhatItHoldsWhole) {
  QzpOffsets at;
  std::vector<uint8_t> bytes = BuildQzpFixture(2020000, &at);
  // The cut leaves material 1 incomplete, and the motions and bones are not reached at all.
  bytes.resize(at.secondMaterial + 10);
  const int32_t slot = LoadModelFile(-1, WriteFile("cut.qzp", bytes).c_str());
  ASSERT_GE(slot, 0);
  ASSERT_TRUE(IsModelLoaded(slot));
  const Model3* m = GetModel(slot);
  EXPECT_EQ(m->release.Load(), 0) << "kept: a short file is a model";
  EXPECT_EQ(m->positionCount, 4);
  EXPECT_EQ(m->faceCount, 2);
  EXPECT_EQ(m->materialCount, 1);
  EXPECT_STREQ(m->materials[0].name, "body");
  // The file says material 1 for this face, but only material 0 arrived.
  EXPECT_EQ(m->faces[1].material, 0);
  // Two is the new model's bone count; the file's three were never reached.
  EXPECT_EQ(m->boneCount, 2);
}

TEST_F(QzpLoading, VersionsOutsideTheRangeShowTheirMessagesAndLoadTheEmptyModel) {
  struct Case {
    int32_t version;
    const char* prefix;
  } cases[] = {
      {2004001, "QZP 2004 以上に対応しています。\n\n"},
      {2020001, "QZP形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n"},
  };
  for (const Case& c : cases) {
    // Created anew for each case, so exactly one box is expected each time.
    ScriptedMessageBoxes boxes;
    std::vector<uint8_t> bytes = BuildQzpFixture(2020000);
    // The version is the 32-bit word right after the 3-byte magic.
    Poke<int32_t>(bytes, 3, c.version);
    std::string path = WriteFile("v" + std::to_string(c.version) + ".qzp", bytes);
    int32_t slot = LoadModelFile(-1, path.c_str());
    // An unsupported version is not a failed load: the caller gets a valid slot holding an empty
    // model, and the message is what tells the user.
    ASSERT_GE(slot, 0);
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, std::string(c.prefix) + path);
    EXPECT_TRUE(IsModelLoaded(slot));
    EXPECT_EQ(GetModel(slot)->boneCount, 2);  // the new-model state
    EXPECT_EQ(GetModel(slot)->faceCount, 0);
  }
}

TEST_F(QzpLoading, UnlistedVersionInsideTheRangeReadsNoBody) {
  std::vector<uint8_t> bytes = BuildQzpFixture(2009000);
  // 2007000 lies between supported versions but has no layout of its own, so the image stays a
  // 2009000 one with only its version word changed.
  Poke<int32_t>(bytes, 3, 2007000);
  int32_t slot = LoadModelFile(-1, WriteFile("odd.qzp", bytes).c_str());
  ASSERT_GE(slot, 0);
  EXPECT_EQ(GetModel(slot)->positionCount, 0);
  // ReadQzpBody leaves this at 0 for versions before 2008000, as the field test shows; after
  // LoadModelFile it is 1, so the loading path switches it on.
  EXPECT_EQ(GetModel(slot)->materials[0].textureOn, 1);  // below 2008000
}

// Only the version word decides how a file is read; the three bytes before it can be anything.
TEST_F(QzpLoading, MagicIsNotCompared) {
  std::vector<uint8_t> bytes = BuildQzpFixture(2020000);
  std::memcpy(bytes.data(), "ABC", 3);
  int32_t slot = LoadModelFile(-1, WriteFile("magic.qzp", bytes).c_str());
  ASSERT_GE(slot, 0);
  EXPECT_EQ(GetModel(slot)->positionCount, 4);
}

TEST_F(QzpLoading, TextFileNamedQzpIsRefusedOrRejected) {
  const std::string text = "this is not a model at all, just some words in a file";
  int32_t slot = LoadModelFile(-1, WriteFile("words.qzp", std::vector<uint8_t>(text.begin(), text.end())).c_str());
  // "s is" read as the version: 1936269427, far above the newest version.
  ASSERT_GE(slot, 0);
  // Handled like any version that is too new: the slot is valid and its model empty.
  EXPECT_EQ(GetModel(slot)->positionCount, 0);
}

TEST_F(QzpLoading, WriteModelFileAndReportShortWrites) {
  int32_t slot = LoadModelFile(-1, WriteFile("m.qzp", BuildQzpFixture(2008000)).c_str());
  ASSERT_GE(slot, 0);
  Model3* m = GetModel(slot);
  // The writer and FileOpen are given Windows paths with backslashes, as the engine's own callers
  // would use.
  const std::string out = windowsFolder_ + "\\out.qzp";
  ASSERT_TRUE(WriteQzpModel(m, out.c_str()));
  int32_t again = LoadModelFile(-1, out.c_str());
  ASSERT_GE(again, 0);
  EXPECT_EQ(GetModel(again)->version, 2020000);
  // 90 came from the 2008000 trailer and now sits in the material record of the 2020000 layout.
  EXPECT_EQ(GetModel(again)->materials[0].alphaReference, 90);
  // Opening it here first shows that the failure expected below comes from writing, not from the
  // open. Buffered bytes may fail only at flush or close, so the writer has to check those as
  // well.
  FILE* full = FileOpen("\\dev\\full", "wb");  // opens, but every write there fails: no space
  ASSERT_NE(full, nullptr);
  std::fclose(full);
  EXPECT_FALSE(WriteQzpModel(m, "\\dev\\full"));
  // Here the open itself fails, because the folder does not exist.
  EXPECT_FALSE(WriteQzpModel(m, (windowsFolder_ + "\\no_such_folder\\x.qzp").c_str()));
}

}  // namespace
