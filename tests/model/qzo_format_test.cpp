// The .QZO reader, writer and loader: the fixture field by field, the round trip, the version gates,
// refused counts, every truncation, part names from other machines, the part texture table, and
// what a second load into a slot keeps.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "model/chara_object.h"
#include "model/lib_data_loader.h"
#include "tests/model/compound_test_env.h"

namespace {

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ExpectKey(const CompoundKey& key, int p, int m, int k) {
  const float* values = &key.position.x;
  for (int field = 0; field < 9; ++field) EXPECT_FLOAT_EQ(values[field], QzoKeyValue(p, m, k, field)) << p << m << k;
}

// The fixture's .QZP with `count` texture entries, each "skin.png", in place of its two.
std::vector<uint8_t> QzpWithTextures(int16_t count) {
  QzpOffsets at;
  const std::vector<uint8_t> base = BuildQzpFixture(2020000, &at);
  const size_t textureSection = 2 + 4 + 4 + 4 + 8;  // count, unused entry, used entry "skin.png"
  ByteBuilder b;
  b.bytes.assign(base.begin(), base.begin() + static_cast<std::ptrdiff_t>(at.textureCount));
  b.I16(count);
  for (int i = 0; i < count; ++i) b.I32(1).Text("skin.png");
  b.bytes.insert(b.bytes.end(), base.begin() + static_cast<std::ptrdiff_t>(at.textureCount + textureSection), base.end());
  return b.bytes;
}

// The state a reset leaves: no motion but the first, no part but part 0, not in use.
void ExpectReset(int32_t slot) {
  const CompoundObject* object = GetCompoundObject(slot);
  ASSERT_NE(object, nullptr);
  EXPECT_FALSE(IsCompoundObjectInUse(slot));
  EXPECT_EQ(object->motionCount, 1);
  EXPECT_EQ(object->partCount, 1);
  EXPECT_STREQ(object->parts[1].name, "新規.QZP");
  for (int32_t p = 0; p < kCompoundMaxParts; ++p) {
    EXPECT_EQ(g_compound.partFlags[slot][p], 0) << p;
    EXPECT_EQ(g_compound.partModelSlots[slot][p], -1) << p;
  }
}
}  // namespace

TEST_F(CompoundTest, ReadsTheFixtureFieldByField) {
  const std::string path = WriteFile("object.QZO", BuildQzoFixture());
  ASSERT_TRUE(LoadQzoObject(3, path.c_str()));
  const CompoundObject* o = GetCompoundObject(3);
  ASSERT_NE(o, nullptr);
  EXPECT_TRUE(IsCompoundObjectInUse(3));
  EXPECT_EQ(o->version, 2010000);
  EXPECT_EQ(o->slotIndex, 3);
  EXPECT_STREQ(o->parts[0].name, path.c_str());
  EXPECT_EQ(o->motionCount, 2);
  EXPECT_EQ(o->motionCapacity, 100);
  EXPECT_EQ(o->motions[0].used, 1);
  EXPECT_STREQ(o->motions[0].name, "walk");
  EXPECT_EQ(o->motions[0].length, 60);
  EXPECT_EQ(o->motions[0].keyCount, 2);
  EXPECT_EQ(o->motions[0].keyFrames[0], 0);
  EXPECT_EQ(o->motions[0].keyFrames[1], 30);
  EXPECT_EQ(o->motions[1].used, 0);
  EXPECT_EQ(o->motions[1].length, 60);
  EXPECT_EQ(o->motions[1].keyCount, 1);  // left by the reset: one key per part
  EXPECT_EQ(o->partCount, 3);
  ExpectVector(o->partPositions[1], 0, 5, 0);
  ExpectVector(o->partPositions[2], 1, 0, 0);
  EXPECT_EQ(o->parts[1].parent, 0);
  EXPECT_EQ(o->parts[2].parent, 1);
  EXPECT_EQ(o->parts[1].storedWord, 77);
  EXPECT_EQ(o->parts[2].storedWord, 88);
  EXPECT_STREQ(o->parts[1].name, "arm.QZP");
  EXPECT_STREQ(o->parts[2].name, "hand.QZP");
  for (int p = 1; p <= 2; ++p) {
    ExpectKey(o->parts[p].keys[0][0], p, 0, 0);
    ExpectKey(o->parts[p].keys[0][1], p, 0, 1);
    ExpectKey(o->parts[p].keys[1][0], p, 1, 0);
    // Keys past a motion's count keep their reset values.
    ExpectVector(o->parts[p].keys[1][1].scale, 1, 1, 1);
    EXPECT_EQ(g_compound.partFlags[3][p], 1);
    const int32_t modelSlot = g_compound.partModelSlots[3][p];
    const Model3* model = GetModel(modelSlot);
    ASSERT_NE(model, nullptr) << p;
    EXPECT_EQ(model->rebuildRequest, 1);
    // Texture entry 1 of the part model is "skin.png"; entry 0 is unused.
    const CompoundObjectMatrices* matrices = GetCompoundMatrices(3);
    EXPECT_EQ(matrices->partTextures[p][0], nullptr);
    EXPECT_NE(matrices->partTextures[p][1], nullptr);
    EXPECT_EQ(model->textures[1].width, 4);
  }
  EXPECT_EQ(g_compound.partFlags[3][3], 0);
  EXPECT_TRUE(boxes_.Shown().empty());
}

TEST_F(CompoundTest, WritesWhatItReadAndReadsItBack) {
  const std::vector<uint8_t> fixture = BuildQzoFixture();
  ASSERT_TRUE(Load(0, fixture));
  GetCompoundObject(0)->version = 0;  // the writer sets the current version itself
  const std::string out = windowsFolder_ + "\\written.QZO";
  ASSERT_TRUE(WriteQzoFile(0, out.c_str()));
  EXPECT_EQ(GetCompoundObject(0)->version, 2010000);
  // The same layout from memory: the very bytes of the fixture.
  EXPECT_EQ(ReadAll(folder_ + "/written.QZO"), fixture);
  ASSERT_TRUE(LoadQzoObject(1, out.c_str()));
  const CompoundObject& a = *GetCompoundObject(0);
  const CompoundObject& b = *GetCompoundObject(1);
  EXPECT_EQ(a.motionCount, b.motionCount);
  EXPECT_EQ(a.partCount, b.partCount);
  for (int m = 0; m < a.motionCount; ++m) {
    EXPECT_EQ(a.motions[m].used, b.motions[m].used);
    EXPECT_STREQ(a.motions[m].name, b.motions[m].name);
    EXPECT_EQ(a.motions[m].length, b.motions[m].length);
    EXPECT_EQ(a.motions[m].keyCount, b.motions[m].keyCount);
    EXPECT_EQ(0, std::memcmp(a.motions[m].keyFrames, b.motions[m].keyFrames, sizeof a.motions[m].keyFrames));
  }
  for (int p = 1; p < a.partCount; ++p) {
    EXPECT_EQ(0, std::memcmp(&a.partPositions[p], &b.partPositions[p], sizeof(D3DVECTOR)));
    EXPECT_EQ(a.parts[p].parent, b.parts[p].parent);
    EXPECT_EQ(a.parts[p].storedWord, b.parts[p].storedWord);
    EXPECT_STREQ(a.parts[p].name, b.parts[p].name);
    EXPECT_EQ(0, std::memcmp(a.parts[p].keys, b.parts[p].keys, sizeof a.parts[p].keys));
    EXPECT_EQ(g_compound.partFlags[0][p], g_compound.partFlags[1][p]);
  }
  EXPECT_FALSE(WriteQzoFile(7, out.c_str()));  // no object in that slot
}

TEST_F(CompoundTest, RefusesOtherVersionsWithTheirMessage) {
  struct Case {
    int32_t version;
    const char* message;
  };
  const Case cases[] = {
      {2009999, "QZO形式のバージョンが古いので\n読み込むことができません。\n\n"},
      {2010001, "QZO形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n"},
  };
  ASSERT_TRUE(Load(0, BuildQzoFixture()));
  for (const Case& c : cases) {
    const std::string path = WriteFile("object.QZO", BuildQzoFixture(c.version));
    const size_t before = boxes_.Shown().size();
    EXPECT_FALSE(LoadQzoObject(0, path.c_str())) << c.version;
    const std::vector<MessageBoxRecord> shown = boxes_.Shown();
    ASSERT_EQ(shown.size(), before + 1) << c.version;
    EXPECT_EQ(shown.back().text, std::string(c.message) + path);
    ExpectReset(0);
  }
  // An empty path and a missing file.
  EXPECT_FALSE(LoadQzoObject(0, ""));
  EXPECT_EQ(boxes_.Shown().back().text, "ファイル名が指定されていません。");
  EXPECT_FALSE(LoadQzoObject(0, "missing.QZO"));
  EXPECT_FALSE(LoadQzoObject(16, "object.QZO"));
  EXPECT_FALSE(LoadQzoObject(-1, "object.QZO"));
}

TEST_F(CompoundTest, RefusesCountsAndNamesPastTheirBounds) {
  QzoOffsets at;
  const std::vector<uint8_t> fixture = BuildQzoFixture(2010000, &at);
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
  };
  const Case cases[] = {
      {"101 motions", at.motionCount, 101},
      {"-1 motions", at.motionCount, 0xFFFFFFFFu},
      {"17 keys", at.firstMotionKeyCount, 17},
      {"33 parts", at.partCount, 33},
      {"0 parts", at.partCount, 0},
      {"a motion name of 256 bytes", at.firstMotionName, 256},
      {"a part name of 256 bytes", at.firstPartName, 256},
      {"a part name of 2^31 bytes", at.secondPartName, 0x80000000u},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Load(0, fixture));  // in use before, so a refusal must take the object out of use
    std::vector<uint8_t> bytes = fixture;
    Poke(bytes, c.offset, c.value);
    EXPECT_FALSE(Load(0, bytes)) << c.what;
    EXPECT_FALSE(IsCompoundObjectInUse(0)) << c.what;
    EXPECT_EQ(g_compound.partModelSlots[0][1], -1) << c.what;
  }
  // Counts at their bounds are read: no keys and 16 keys, no motions.
  std::vector<uint8_t> noKeys = fixture;
  Poke(noKeys, at.firstMotionKeyCount, 0);
  noKeys.erase(noKeys.begin() + static_cast<std::ptrdiff_t>(at.firstMotionKeyCount + 4),
               noKeys.begin() + static_cast<std::ptrdiff_t>(at.firstMotionKeyCount + 12));
  EXPECT_TRUE(Load(0, noKeys));
  EXPECT_EQ(GetCompoundObject(0)->motions[0].keyCount, 0);
}

// Every cut of the fixture: records read whole are kept as the whole file has them, the rest stays
// at the reset values; nothing faults.
TEST_F(CompoundTest, KeepsTheRecordsReadWholeAtEveryTruncation) {
  const std::vector<uint8_t> fixture = BuildQzoFixture();
  ASSERT_TRUE(Load(1, fixture));
  const CompoundObject& whole = *GetCompoundObject(1);
  for (size_t n = 0; n < fixture.size(); ++n) {
    const bool loaded = Load(0, std::vector<uint8_t>(fixture.begin(), fixture.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_EQ(loaded, n >= 7) << n;
    const CompoundObject& cut = *GetCompoundObject(0);
    for (int m = 0; m < 2; ++m) {
      const CompoundMotion& got = cut.motions[m];
      const bool asWhole = got.used == whole.motions[m].used && got.keyCount == whole.motions[m].keyCount &&
                           std::strcmp(got.name, whole.motions[m].name) == 0;
      const bool asReset = got.keyCount == 1 && got.length == 60 && (m == 0 ? got.used == 1 : got.used == 0);
      EXPECT_TRUE(asWhole || asReset) << n << " motion " << m;
    }
    for (int p = 1; p <= 2; ++p) {
      if (g_compound.partFlags[0][p] != 1) {
        EXPECT_EQ(g_compound.partModelSlots[0][p], -1) << n;
        continue;
      }
      EXPECT_EQ(0, std::memcmp(cut.parts[p].keys, whole.parts[p].keys, sizeof cut.parts[p].keys)) << n << " part " << p;
      EXPECT_EQ(cut.parts[p].parent, whole.parts[p].parent) << n;
      EXPECT_NE(g_compound.partModelSlots[0][p], -1) << n;
    }
  }
}

TEST_F(CompoundTest, TakesPartNamesAsTheWorksGiveThem) {
  const std::string table = reinterpret_cast<const char*>(u8"表.QZP");
  WriteFile(table, BuildQzpFixture(2020000));
  QzoFixtureNames names;
  names.arm = "C:\\models\\arm.QZP";
  names.hand = "表.QZP";  // CP932 95 5C ...: the trail byte is not a separator
  ASSERT_TRUE(Load(0, BuildQzoFixture(2010000, nullptr, names)));
  EXPECT_STREQ(GetCompoundObject(0)->parts[1].name, "arm.QZP");
  EXPECT_NE(GetModel(g_compound.partModelSlots[0][1]), nullptr);
  EXPECT_NE(GetModel(g_compound.partModelSlots[0][2]), nullptr);
  // A missing part file: the object loads, the part keeps its flag and has no model.
  names.hand = "gone.QZP";
  ASSERT_TRUE(Load(0, BuildQzoFixture(2010000, nullptr, names)));
  EXPECT_EQ(g_compound.partFlags[0][2], 1);
  EXPECT_EQ(g_compound.partModelSlots[0][2], -1);
  EXPECT_STREQ(GetCompoundObject(0)->parts[2].name, "gone.QZP");
}

TEST_F(CompoundTest, LoadsTheFirst256TexturesOfAPart) {
  WriteFile("many.QZP", QzpWithTextures(300));
  QzoFixtureNames names;
  names.arm = "many.QZP";
  ASSERT_TRUE(Load(0, BuildQzoFixture(2010000, nullptr, names)));
  const CompoundObjectMatrices* matrices = GetCompoundMatrices(0);
  for (int i = 0; i < kCompoundPartTextures; ++i) EXPECT_NE(matrices->partTextures[1][i], nullptr) << i;
  // The texture loader takes parts 0..31 and numbers 0..255 only.
  LoadCompoundPartTexture(0, 32, 0, "skin.png");
  LoadCompoundPartTexture(0, -1, 0, "skin.png");
  LoadCompoundPartTexture(0, 1, 256, "skin.png");
  LoadCompoundPartTexture(0, 1, -1, "skin.png");
  LoadCompoundPartTexture(16, 1, 0, "skin.png");
}

// A second load into a slot reuses the first load's scene object, matrix set and model slots,
// and releases the first load's textures.
TEST_F(CompoundTest, SecondLoadKeepsSceneObjectsMatricesAndModelSlots) {
  const std::vector<uint8_t> fixture = BuildQzoFixture();
  ASSERT_TRUE(Load(0, fixture));
  const int32_t charas = Chara_Count();
  const CompoundObjectMatrices* matrices = GetCompoundMatrices(0);
  const int32_t models = GetModelCount();
  const int32_t sceneObject = GetCompoundObject(0)->sceneObject;
  EXPECT_EQ(Chara_Get(sceneObject)->modelSlot, -1);
  IDirect3DTexture9* texture = GetCompoundMatrices(0)->partTextures[1][1];
  ASSERT_NE(texture, nullptr);
  texture->AddRef();
  ASSERT_TRUE(Load(0, fixture));
  EXPECT_EQ(Chara_Count(), charas);
  EXPECT_EQ(GetCompoundMatrices(0), matrices);
  EXPECT_EQ(GetModelCount(), models);
  EXPECT_EQ(GetCompoundObject(0)->sceneObject, sceneObject);
  EXPECT_EQ(texture->Release(), 0u);  // the table had let its reference go
  int32_t live = 0;
  for (int32_t slot = 0; slot < GetModelCount(); ++slot) live += GetModel(slot) != nullptr;
  EXPECT_EQ(live, 2);
}

// Textures anywhere in the tables (the first and last number of a row, rows of parts the file
// never named) are let go by a reload of one part, by a reset of the slot and by the free of all.
TEST_F(CompoundTest, ReloadsResetsAndTheFreeReleaseTexturesAnywhereInTheTables) {
  enum class Release { OnePart, WholeSlot, FreeAll };
  for (Release how : {Release::OnePart, Release::WholeSlot, Release::FreeAll}) {
    ASSERT_TRUE(Load(0, BuildQzoFixture()));
    CompoundObjectMatrices* m = GetCompoundMatrices(0);
    IDirect3DTexture9* texture = m->partTextures[1][1];
    ASSERT_NE(texture, nullptr);
    texture->AddRef();  // the test's own reference
    std::vector<IDirect3DTexture9**> places = {&m->partTextures[7][255], &m->objectTextures[7][0]};
    if (how != Release::OnePart)
      places.insert(places.end(), {&m->objectTextures[31][255], &m->partTextures[30][128], &m->objectTextures[0][1]});
    for (IDirect3DTexture9** place : places) {
      texture->AddRef();
      *place = texture;
    }
    if (how == Release::OnePart) LoadQzoPart(0, 7, "arm.QZP");
    else if (how == Release::WholeSlot) ASSERT_TRUE(Load(0, BuildQzoFixture()));
    else FreeAllCompoundObjects();
    if (how == Release::OnePart) {
      EXPECT_EQ(m->objectTextures[7][0], nullptr);
      EXPECT_EQ(m->partTextures[7][255], nullptr);
      EXPECT_EQ(m->partTextures[1][1], texture);  // another part's row is left as it was
      EXPECT_EQ(texture->Release(), 1u);
    } else {
      EXPECT_EQ(texture->Release(), 0u) << static_cast<int>(how);  // every table reference was let go
    }
    FreeAllCompoundObjects();
  }
}

// Copies go into the object's own slot and let the target's earlier model go; a removal moves the
// later parts down and keeps every parent naming the same part.
TEST_F(CompoundTest, CopiesAndRemovesPartsOfItsOwnSlot) {
  ASSERT_TRUE(Load(2, BuildQzoFixture()));
  CompoundObject* object = GetCompoundObject(2);
  ASSERT_TRUE(CopyQzoPart(object, 1, 3));
  EXPECT_EQ(GetCompoundObject(0), nullptr);  // slot 0 was never touched
  EXPECT_EQ(object->partCount, 4);
  const int32_t firstCopy = g_compound.partModelSlots[2][3];
  ASSERT_NE(GetModel(firstCopy), nullptr);
  EXPECT_NE(firstCopy, g_compound.partModelSlots[2][1]);
  EXPECT_NE(GetCompoundMatrices(2)->partTextures[3][1], nullptr);
  ExpectVector(object->partPositions[3], 0, 5, 0);
  EXPECT_EQ(0, std::memcmp(object->parts[3].keys, object->parts[1].keys, sizeof object->parts[3].keys));
  ASSERT_TRUE(CopyQzoPart(object, 2, 3));
  EXPECT_EQ(GetModel(firstCopy)->release.Load(), 1);  // the first copy's model is let go
  EXPECT_STREQ(object->parts[3].name, "hand.QZP");
  object->parts[3].parent = 2;
  EXPECT_FALSE(CopyQzoPart(nullptr, 1, 2));
  EXPECT_FALSE(CopyQzoPart(object, 1, 32));

  ASSERT_TRUE(RemoveQzoPart(object, 1));
  EXPECT_EQ(object->partCount, 3);
  EXPECT_STREQ(object->parts[1].name, "hand.QZP");
  EXPECT_EQ(object->parts[1].parent, 0);  // its parent was the removed part
  EXPECT_EQ(object->parts[2].parent, 1);  // its parent moved down with it
  ExpectKey(object->parts[1].keys[0][1], 2, 0, 1);
  EXPECT_EQ(g_compound.partFlags[2][3], 0);
  EXPECT_EQ(g_compound.partModelSlots[2][3], -1);
  for (int p = 1; p <= 2; ++p) EXPECT_NE(GetModel(g_compound.partModelSlots[2][p]), nullptr) << p;
  EXPECT_FALSE(RemoveQzoPart(nullptr, 1));
  DisableQzoPart(2, 2);
  EXPECT_EQ(g_compound.partFlags[2][2], 0);
}
