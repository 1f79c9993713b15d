/*
 * Checks how .QZB bone models are loaded, saved, cut short and refused, and how the setters move a
 * model. The fixture's Load writes an image to its folder and gives the full path to Bone2D_Load,
 * which fills a numbered slot of g_bone2D and returns 1 or 0; the tests then read the model
 * through Bone2D_Get. The slots are global, so the fixture frees them around each test. A refused
 * file leaves the slot as it was, while a short one replaces the model with the records it holds
 * whole.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "content/bone2d.h"
#include "content/bone2d_model.h"
#include "content/qzb_format.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "platform/win/list_box.h"
#include "platform/win/messages.h"
#include "platform/win/message_box.h"
#include "qzb_builder.h"

namespace {

class QzbLoad : public ::testing::Test {
 protected:
  void SetUp() override { Bone2D_FreeAll(); }
  void TearDown() override { Bone2D_FreeAll(); }
  // Returns a temporary string, so a c_str() taken from it in a call is valid until the end of
  // that full expression and must not be stored.
  std::string Path(const char* name) const { return std::string(folder_.windows()) + "\\" + name; }
  int32_t Load(int32_t slot, const std::vector<uint8_t>& bytes, const char* name = "model.QZB") {
    folder_.Write(name, bytes);
    return Bone2D_Load(slot, Path(name).c_str());
  }
  // Gives an empty vector when the file cannot be opened, which makes a comparison with an
  // expected image fail in the ordinary way.
  std::vector<uint8_t> ReadBack(const char* name) const {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen((folder_.host() + "/" + name).c_str(), "rb");
    if (!f) return bytes;
    // fgetc returns an int so that the byte 0xFF stays distinct from EOF; a char here could end
    // the read early.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
  }
  QzaFolder folder_;
  ScriptedMessageBoxes boxes_;
};

// Compares a model with the literal values that BuildQzb writes, so the two have to be changed
// together. A failing ASSERT leaves this function but not the test that called it, which runs on.
void ExpectFixture(const Bone2DModel& m, int32_t version) {
  EXPECT_EQ(m.version, version);
  ASSERT_EQ(m.vertexCount, 4);
  ASSERT_EQ(m.positions.size(), 4u);
  EXPECT_FLOAT_EQ(m.positions[2].x, 100);
  EXPECT_FLOAT_EQ(m.positions[2].y, 50);
  EXPECT_FLOAT_EQ(m.positions[3].x, 0);
  EXPECT_FLOAT_EQ(m.positions[3].y, 50);
  ASSERT_EQ(m.colourCount, 2);
  EXPECT_FLOAT_EQ(m.colours[0].r, 255);
  EXPECT_FLOAT_EQ(m.colours[1].g, 255);
  EXPECT_FLOAT_EQ(m.colours[1].a, 128);
  ASSERT_EQ(m.coordCount, 4);
  EXPECT_FLOAT_EQ(m.coords[1].u, 1);
  EXPECT_FLOAT_EQ(m.coords[3].v, 1);
  ASSERT_EQ(m.skins.size(), 4u);
  EXPECT_EQ(m.skins[1].boneA, 1);
  EXPECT_EQ(m.skins[1].boneB, 2);
  EXPECT_FLOAT_EQ(m.skins[1].weightA, 0.25f);
  EXPECT_EQ(m.skins[2].flag, 0);
  // Loading already gives the deformed vertices their size, one for each vertex, before any update
  // has run.
  EXPECT_EQ(m.deformed.size(), 4u);

  ASSERT_EQ(m.faceCount, 2);
  const Bone2DFace& quad = m.faces[0];
  EXPECT_EQ(quad.visible, 1);
  EXPECT_EQ(quad.cornerCount, 4);
  EXPECT_EQ(quad.corners[3].vertex, 3);
  EXPECT_EQ(quad.corners[3].colour, 1);
  EXPECT_EQ(quad.corners[2].coord, 2);
  EXPECT_EQ(quad.group, 0);
  const Bone2DFace& triangle = m.faces[1];
  EXPECT_EQ(triangle.visible, 0);
  EXPECT_EQ(triangle.cornerCount, 3);
  EXPECT_EQ(triangle.corners[1].vertex, 2);
  EXPECT_EQ(triangle.corners[2].coord, 1);
  EXPECT_EQ(triangle.group, 1);

  ASSERT_EQ(m.textureCount, 3);
  EXPECT_EQ(m.textures[0].used, 1);
  EXPECT_STREQ(m.textures[0].name, "red.bmp");
  EXPECT_EQ(m.textures[1].used, 0);
  EXPECT_STREQ(m.textures[1].name, "");
  EXPECT_STREQ(m.textures[2].name, "..\\pics\\blue.bmp");  // a neighbouring folder, as the file names it

  ASSERT_EQ(m.groupCount, 2);
  const Bone2DGroup& body = m.groups[0];
  EXPECT_STREQ(body.name, "body");
  EXPECT_EQ(body.texture, 0);
  EXPECT_FLOAT_EQ(body.r, 200);
  EXPECT_FLOAT_EQ(body.a, 255);
  EXPECT_EQ(body.drawFlag, 4);
  EXPECT_EQ(body.mappingKind, 0);
  EXPECT_FLOAT_EQ(body.offsetU, 0.1f);
  EXPECT_FLOAT_EQ(body.offsetV, 0.2f);
  EXPECT_FLOAT_EQ(body.scaleU, 1.5f);
  EXPECT_FLOAT_EQ(body.scaleV, 2.0f);
  EXPECT_EQ(body.spare, 7);
  EXPECT_STREQ(m.groups[1].name, "arm");
  EXPECT_EQ(m.groups[1].texture, 2);
  EXPECT_FLOAT_EQ(m.groups[1].b, 30);
  EXPECT_EQ(m.groups[1].drawFlag, 0);
  EXPECT_EQ(m.groups[1].mappingKind, 5);

  EXPECT_EQ(m.settings.first, 3);
  EXPECT_EQ(m.settings.colourSource, 1);
  EXPECT_EQ(m.settings.third, 5);
  EXPECT_FLOAT_EQ(m.settings.fourth, 2.5f);

  ASSERT_EQ(m.motionCount, 2);
  EXPECT_EQ(m.motions[0].used, 1);
  EXPECT_STREQ(m.motions[0].name, "walk");
  EXPECT_EQ(m.motions[0].length, 60);
  EXPECT_EQ(m.motions[1].used, 0);

  ASSERT_EQ(m.boneCount, 3);
  EXPECT_STREQ(m.bones[0].name, "root");
  const Bone2DBone& upper = m.bones[1];
  EXPECT_STREQ(upper.name, "upper");
  EXPECT_EQ(upper.parent, 0);
  EXPECT_FLOAT_EQ(upper.x, 10);
  EXPECT_FLOAT_EQ(upper.y, 5);
  EXPECT_FLOAT_EQ(upper.angle, 30);
  EXPECT_FLOAT_EQ(upper.scaleX, 1);
  EXPECT_FLOAT_EQ(upper.scaleY, 2);
  // A bone has one key list per motion, the unused second motion included. A list without keys
  // still takes its place, so lists can be indexed by motion number.
  ASSERT_EQ(upper.keyLists.size(), 2u);
  ASSERT_EQ(upper.keyLists[0].count, 2);
  const Bone2DKey& k = upper.keyLists[0].keys[1];
  EXPECT_EQ(k.frame, 30);
  EXPECT_FLOAT_EQ(k.x, 4);
  EXPECT_FLOAT_EQ(k.y, -2);
  EXPECT_FLOAT_EQ(k.angle, 90);
  EXPECT_FLOAT_EQ(k.scaleX, 1.5f);
  EXPECT_FLOAT_EQ(k.scaleY, 0.5f);
  EXPECT_EQ(upper.keyLists[1].count, 0);
  const Bone2DBone& lower = m.bones[2];
  EXPECT_EQ(lower.parent, 1);
  EXPECT_FLOAT_EQ(lower.angle, -15);
  ASSERT_EQ(lower.keyLists[1].count, 1);
  EXPECT_EQ(lower.keyLists[1].keys[0].frame, 5);
  EXPECT_FLOAT_EQ(lower.keyLists[1].keys[0].angle, 45);
}

TEST_F(QzbLoad, BothVersionsReadEveryField) {
  QzbOffsets at;
  BuildQzb(2004000, &at);
  // The corners take 20 bytes each in the file.
  EXPECT_EQ(at.faces[1] - at.faces[0], 89u);
  // A face takes 4 bytes for visible, 1 for the corner count, 20 per corner and 4 for the group: 4
  // + 1 + 80 + 4 = 89 for the quad and 4 + 1 + 60 + 4 = 69 for the triangle.
  EXPECT_EQ(at.textureCount - at.faces[1], 69u);
  for (int32_t version : {2004000, 2004020}) {
    SCOPED_TRACE(version);
    // Cleared in each round, so that the 1 expected below comes from the load of this round.
    g_engineScene.timing.resetRequest = 0;
    ASSERT_EQ(Load(7, BuildQzb(version)), 1);
    const Bone2DModel* m = Bone2D_Get(7);
    ASSERT_NE(m, nullptr);
    ExpectFixture(*m, version);
    EXPECT_EQ(g_bone2D.enabled[7], 1);
    EXPECT_EQ(m->slot, 7);
    EXPECT_EQ(std::string(m->path), Path("model.QZB"));
    EXPECT_EQ(m->displayMode, 2);
    EXPECT_EQ(m->frame, 0);
    EXPECT_FLOAT_EQ(m->tint[3], 255);
    EXPECT_FLOAT_EQ(m->scaleX, 1);
    EXPECT_EQ(g_engineScene.timing.resetRequest, 1);
  }
  EXPECT_TRUE(boxes_.Shown().empty());
}

// The writer against the builder: the same bytes, with version 2004000 and zeros after each corner.
TEST_F(QzbLoad, WrittenFilesMatchTheLayoutAndReadBack) {
  ASSERT_EQ(Load(0, BuildQzb(2004020)), 1);
  ASSERT_EQ(Bone2D_Save(0, Path("saved.QZB").c_str()), 1);
  EXPECT_EQ(Bone2D_Get(0)->version, kQzbCurrentVersion);
  // The loaded file has 0xEE in the 14 bytes after each corner. The reader skips them and the
  // writer puts zeros there, so the expected image is built with filler 0.
  EXPECT_EQ(ReadBack("saved.QZB"), BuildQzb(2004000, nullptr, 0));
  Bone2D_Free(0);
  // The source model is freed and another slot is used, so what is compared next can come from the
  // saved file alone.
  ASSERT_EQ(Bone2D_Load(1, Path("saved.QZB").c_str()), 1);
  ExpectFixture(*Bone2D_Get(1), 2004000);

  // An editing model keeps its defaults through a file.
  Bone2DModel* fresh = Bone2D_NewInSlot(2);
  ASSERT_NE(fresh, nullptr);
  EXPECT_STREQ(fresh->path, "新規.QZB");
  ASSERT_EQ(Bone2D_Save(2, Path("new.QZB").c_str()), 1);
  // The slot now holds another model, so fresh must not be used from here on.
  g_bone2D.models[2] = Bone2D_New(ModelPreallocRequest::kPreallocate);
  ASSERT_EQ(Bone2D_Save(2, Path("editing.QZB").c_str()), 1);
  ASSERT_EQ(Bone2D_Load(3, Path("editing.QZB").c_str()), 1);
  const Bone2DModel& m = *Bone2D_Get(3);
  // The editing model has its arrays allocated at full capacity, but its vertex count is 0 and the
  // writer goes by the counts, so no vertices reach the file.
  EXPECT_EQ(m.vertexCount, 0);
  EXPECT_EQ(m.textureCount, 1);
  EXPECT_EQ(m.textures[0].used, 0);
  ASSERT_EQ(m.groupCount, 1);
  EXPECT_STREQ(m.groups[0].name, "グループ 0");
  EXPECT_FLOAT_EQ(m.groups[0].g, 200);
  EXPECT_EQ(m.groups[0].drawFlag, 4);
  EXPECT_FLOAT_EQ(m.groups[0].scaleV, 1.0f);
  EXPECT_EQ(m.settings.first, 1);
  EXPECT_FLOAT_EQ(m.settings.fourth, 1.0f);
  ASSERT_EQ(m.motionCount, 1);
  EXPECT_STREQ(m.motions[0].name, "モーション名");
  ASSERT_EQ(m.boneCount, 2);
  EXPECT_STREQ(m.bones[0].name, "親ボーン");
  EXPECT_STREQ(m.bones[1].name, "ボーン_01");
  // In memory each bone of the editing model has 100 key lists. The file holds one per counted
  // motion, so a single list comes back, and of its 16 allocated keys the one in use.
  ASSERT_EQ(m.bones[1].keyLists.size(), 1u);
  ASSERT_EQ(m.bones[1].keyLists[0].count, 1);
  EXPECT_FLOAT_EQ(m.bones[1].keyLists[0].keys[0].angle, 1.0f);
  EXPECT_FLOAT_EQ(m.bones[1].keyLists[0].keys[0].scaleY, 1.0f);
}

TEST_F(QzbLoad, NewModelDefaults) {
  std::unique_ptr<Bone2DModel> plain = Bone2D_New();
  EXPECT_EQ(plain->boneCount, 2);
  EXPECT_EQ(plain->motionCount, 1);
  EXPECT_EQ(plain->motions[0].used, 1);
  EXPECT_EQ(plain->motions[1].used, 0);
  // Motion entries that are not in use also start with a length of 60.
  EXPECT_EQ(plain->motions[99].length, 60);
  EXPECT_EQ(plain->displayMode, 2);
  ASSERT_EQ(plain->subMotionNames.size(), 1u);
  EXPECT_STREQ(plain->subMotionNames[0].data(), "なし");
  EXPECT_EQ(plain->settings.first, 1);
  // Without preallocation the vertex arrays and key lists are empty, although two bones and one
  // motion are counted. Code that works on a plain new model must check the sizes before it
  // indexes them.
  EXPECT_TRUE(plain->positions.empty());
  EXPECT_TRUE(plain->bones[1].keyLists.empty());

  std::unique_ptr<Bone2DModel> editing = Bone2D_New(ModelPreallocRequest::kPreallocate);
  // The two capacities are easy to mix up: arrays with one element per vertex are sized by
  // g_indexCapacity and the faces by g_vertexCapacity.
  EXPECT_EQ(editing->positions.size(), static_cast<size_t>(g_indexCapacity));
  EXPECT_EQ(editing->deformed.size(), static_cast<size_t>(g_indexCapacity));
  EXPECT_EQ(editing->skins[g_indexCapacity - 1].flag, 1);
  EXPECT_EQ(editing->faces.size(), static_cast<size_t>(g_vertexCapacity));
  EXPECT_STREQ(editing->bones[127].name, "ボーン_127");
  ASSERT_EQ(editing->bones[127].keyLists.size(), 100u);
  EXPECT_EQ(editing->bones[127].keyLists[99].keys.size(), 16u);
  EXPECT_STREQ(editing->groups[255].name, "グループ 255");
  EXPECT_EQ(editing->vertexCount, 0);
}

TEST_F(QzbLoad, HeaderChecksShowTheirTextsAndKeepTheSlot) {
  ASSERT_EQ(Load(4, BuildQzb(2004000)), 1);
  // Comparing this pointer later shows that the slot still holds the very same model, so a load
  // has to accept the file before it touches the slot.
  const Bone2DModel* kept = Bone2D_Get(4);
  QzbBytes qzaHeader;
  qzaHeader.Raw("QZA").I32(2004050).I32(0);  // as a .QZA file begins
  const std::vector<uint8_t> qza = qzaHeader.bytes;
  // The accepted range runs from 2004000 to 2004020, and these two lie one step outside it on
  // either side.
  std::vector<uint8_t> old = BuildQzb(2003999), newer = BuildQzb(2004021);
  const struct Case {
    const char* name;
    // Points at the vectors above, which therefore have to outlive the table. Rows with bytes are
    // written as "broken.QZB"; rows without use path instead.
    const std::vector<uint8_t>* bytes;  // null: the path is empty or names no file
    const char* path;
    std::string box;                    // "" when no box is shown
  } cases[] = {
      {"empty path", nullptr, "", "ファイル名が指定されていません。"},
      {"missing file", nullptr, "nothing.QZB", ""},
      {"QZA magic", &qza, nullptr, Path("broken.QZB") + " は、QZB形式ではありません。"},
      {"too old", &old, nullptr, "QZB形式のバージョンが古いので\n読み込むことができません。\n\n" + Path("broken.QZB")},
      {"too new", &newer, nullptr,
       "QZB形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n" +
           Path("broken.QZB")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = boxes_.Shown().size();
    int32_t result;
    if (c.bytes) result = Load(4, *c.bytes, "broken.QZB");
    else result = Bone2D_Load(4, c.path[0] ? Path(c.path).c_str() : "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Bone2D_Get(4), kept);
    EXPECT_EQ(g_bone2D.enabled[4], 1);
    std::vector<MessageBoxRecord> shown = boxes_.Shown();
    if (c.box.empty()) {
      EXPECT_EQ(shown.size(), before);
    } else {
      ASSERT_EQ(shown.size(), before + 1);
      EXPECT_EQ(shown.back().text, c.box);
    }
  }
  // The movie's track index is the slot: outside 0..31 nothing loads.
  for (int32_t slot : {-1, 32}) EXPECT_EQ(Load(slot, BuildQzb(2004000)), 0) << slot;
  // A version inside the accepted range but not read keeps whatever the slot holds.
  EXPECT_EQ(Load(4, BuildQzb(2004010)), 1);
  EXPECT_EQ(Bone2D_Get(4), kept);
  EXPECT_EQ(Load(5, BuildQzb(2004010)), 0);
  EXPECT_EQ(Bone2D_Get(5), nullptr);
}

// Fixed limits broken: the file is refused and the slot keeps its model. Run under ASan.
TEST_F(QzbLoad, BrokenTablesAreRefused) {
  QzbOffsets at;
  const std::vector<uint8_t> good = BuildQzb(2004000, &at);
  // Each helper copies the good image and overwrites one field. The width has to match the field,
  // since the texture count is a uint16 and the other table counts are int32; writing four bytes
  // into a uint16 would spill into the data after it.
  auto with16 = [&](size_t offset, uint16_t v) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + offset, &v, 2);
    return b;
  };
  auto with32 = [&](size_t offset, int32_t v) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + offset, &v, 4);
    return b;
  };
  auto withByte = [&](size_t offset, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[offset] = v;
    return b;
  };
  // The corner count lies 4 bytes into a face, after the int32 visible field, which explains the +
  // 4 in the two corner rows.
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"texture entries over 256", with16(at.textureCount, 257)},
      {"groups over 256", with32(at.groupCount, 257)},
      {"negative group count", with32(at.groupCount, -1)},
      {"motions over 100", with32(at.motionCount, 101)},
      {"bones over 128", with32(at.boneCount, 129)},
      {"corners over 4", withByte(at.faces[1] + 4, 5)},
      {"corners 255", withByte(at.faces[0] + 4, 255)},
      {"negative key count", with32(at.firstKeyCount, -2)},
      {"name of 256 bytes", with32(at.firstGroupName, 256)},
      {"negative name length", with32(at.firstGroupName, -1)},
  };
  ASSERT_EQ(Load(9, good), 1);
  Bone2DModel* kept = Bone2D_Get(9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(9, c.bytes, "broken.QZB"), 0);
    EXPECT_EQ(Bone2D_Get(9), kept);
    EXPECT_EQ(g_bone2D.enabled[9], 1);
    EXPECT_EQ(std::string(kept->path), Path("model.QZB"));
    // The same bytes go to an empty slot as well: a refusal must neither disturb a model that is
    // there nor leave a partly built one where there was none.
    EXPECT_EQ(Load(10, c.bytes, "broken.QZB"), 0);
    EXPECT_EQ(Bone2D_Get(10), nullptr);
    EXPECT_EQ(g_bone2D.enabled[10], 0);
  }
  EXPECT_TRUE(boxes_.Shown().empty());

  // A bone index past the table is not a broken limit: the vertex follows the identity, while
  // the same vertex on bone 1 moves with bone 1's keys.
  for (uint16_t bone : {uint16_t{200}, uint16_t{1}}) {
    SCOPED_TRACE(bone);
    // Vertex 0 gives its full weight of 1.0 to bone A, so changing that one index decides what
    // moves it. The index 200 is past the limit of 128 bones and is still stored as read.
    ASSERT_EQ(Load(9, with16(at.firstSkin, bone)), 1);
    Bone2DModel* m = Bone2D_Get(9);
    EXPECT_EQ(m->skins[0].boneA, bone);
    // Both keys get the same x, so the result does not depend on how the update blends between
    // them: the vertex at x 0 ends at 40.
    for (Bone2DKey& key : m->bones[1].keyLists[0].keys) key.x = 40;
    Bone2D_Update();
    EXPECT_FLOAT_EQ(m->deformed[0].x, bone == 1 ? 40 : 0);
    EXPECT_FLOAT_EQ(m->deformed[0].y, 0);
  }
}

// A file cut anywhere loads what it holds whole: every count lowered to the records read whole,
// every record read equal to the full file's, the rest at the new model's defaults.
TEST_F(QzbLoad, EveryTruncationKeepsTheRecordsReadWhole) {
  QzbOffsets at;
  const std::vector<uint8_t> full = BuildQzb(2004000, &at);
  ASSERT_EQ(Load(0, full), 1);
  // A reference into slot 0. The loop loads into slot 1 so that this model stays alive for the
  // comparisons.
  const Bone2DModel& whole = *Bone2D_Get(0);
  std::unique_ptr<Bone2DModel> fresh = Bone2D_New();
  int previousTotal = -1;
  // Seven bytes hold the magic and the version. A shorter file would fail the header checks
  // instead of loading in part.
  for (size_t cut = 7; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    std::vector<uint8_t> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    ASSERT_EQ(Load(1, bytes, "cut.QZB"), 1);
    const Bone2DModel& m = *Bone2D_Get(1);
    EXPECT_LE(m.vertexCount, whole.vertexCount);
    ASSERT_EQ(m.positions.size(), m.vertexCount);
    // The skins are as many as the vertices even when the cut falls among them, so code that walks
    // the vertices can index both arrays.
    ASSERT_EQ(m.skins.size(), m.vertexCount);
    for (size_t i = 0; i < m.positions.size(); ++i) EXPECT_FLOAT_EQ(m.positions[i].y, whole.positions[i].y);
    ASSERT_EQ(m.colours.size(), m.colourCount);
    ASSERT_EQ(m.coords.size(), m.coordCount);
    ASSERT_EQ(m.faces.size(), static_cast<size_t>(m.faceCount));
    for (int32_t f = 0; f < m.faceCount; ++f)
      EXPECT_EQ(std::memcmp(&m.faces[f], &whole.faces[f], sizeof(Bone2DFace)), 0);
    for (int32_t t = 0; t < m.textureCount; ++t) EXPECT_STREQ(m.textures[t].name, whole.textures[t].name);
    for (int32_t g = 0; g < m.groupCount; ++g) EXPECT_STREQ(m.groups[g].name, whole.groups[g].name);
    for (int32_t g = m.groupCount; g < 2; ++g) EXPECT_STREQ(m.groups[g].name, "");
    // The four settings take 16 bytes and count as one record: a cut among them leaves the fresh
    // values in place.
    const bool settingsRead = cut >= at.settings + 16;
    EXPECT_EQ(m.settings.first, settingsRead ? 3 : fresh->settings.first);
    // Bones are counted once their own fields are whole; their key lists keep whole keys.
    const int32_t bones = cut < at.boneCount + 4 ? fresh->boneCount : m.boneCount;
    EXPECT_EQ(m.boneCount, bones);
    int32_t keys = 0;
    for (int32_t b = 0; b < 3; ++b)
      for (const Bone2DKeyList& list : m.bones[b].keyLists) {
        ASSERT_EQ(static_cast<size_t>(list.count), list.keys.size());
        keys += list.count;
      }
    // Nothing read is ever lost by reading further.
    const int total = m.vertexCount + m.colourCount + m.coordCount + m.faceCount + m.textureCount + m.groupCount +
                      (settingsRead ? 1 : 0) + (cut >= at.boneCount ? m.motionCount : 0) +
                      (cut >= at.boneCount + 4 ? m.boneCount : 0) + keys;
    EXPECT_GE(total, previousTotal);
    previousTotal = total;
  }
  // Cuts at chosen places.
  const struct Case {
    const char* name;
    size_t cut;
    int32_t vertices, faces, textures, bones, upperKeys;
  } cases[] = {
      {"inside the third position", at.counts + 6 + 2 * 8 + 3, 2, 0, 0, 2, 0},
      {"inside the last skin", at.faceCount - 1, 4, 0, 0, 2, 0},
      {"inside the second face", at.faces[1] + 30, 4, 1, 0, 2, 0},
      {"inside the blue texture's name", at.groupCount - 3, 4, 2, 2, 2, 0},
      {"inside bone 1's name", at.bones[1] + 6, 4, 2, 3, 1, 0},
      {"inside bone 1's second key", at.firstKeyCount + 4 + 24 + 10, 4, 2, 3, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Load(2, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.cut)), "cut.QZB"),
              1);
    const Bone2DModel& m = *Bone2D_Get(2);
    EXPECT_EQ(m.vertexCount, c.vertices);
    EXPECT_EQ(m.faceCount, c.faces);
    EXPECT_EQ(m.textureCount, c.textures);
    EXPECT_EQ(m.boneCount, c.bones);
    // A bone that the file did not reach may have no key lists, so this is tested before list 0 is
    // indexed.
    const int32_t upperKeys = m.bones[1].keyLists.empty() ? 0 : m.bones[1].keyLists[0].count;
    EXPECT_EQ(upperKeys, c.upperKeys);
    if (c.bones == 1) {
      EXPECT_STREQ(m.bones[1].name, "");
    }
  }
  // A cut among the skins keeps the vertices; those whose skin is missing follow bone 0.
  ASSERT_EQ(Load(3, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(at.firstSkin + 14)),
                 "cut.QZB"),
            1);
  const Bone2DModel& skins = *Bone2D_Get(3);
  EXPECT_EQ(skins.skins[0].boneA, 1);
  EXPECT_EQ(skins.skins[1].boneA, 0);
  EXPECT_FLOAT_EQ(skins.skins[1].weightA, 0);
}

// One log line for a file cut short or refused, none for a whole one.
TEST_F(QzbLoad, CutAndRefusedFilesLogOneLine) {
  g_engineScene.logReady = 0;
  OpenLogWindow();
  // Collects the load errors from the whole list box, so the result grows over the test: one line
  // after the cut file, two after the refused one.
  auto errorLines = [] {
    std::vector<std::string> lines;
    const LRESULT count = SendMessageA(LogListBox(), LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      // LB_GETTEXT is given no buffer size, so a log line has to fit in these 256 bytes with its
      // terminator.
      char line[256] = "";
      SendMessageA(LogListBox(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
      // rfind with position 0 can match at the start alone, which makes this a prefix test.
      if (std::string(line).rfind("*** Load Error ***", 0) == 0) lines.push_back(line);
    }
    return lines;
  };
  QzbOffsets at;
  std::vector<uint8_t> full = BuildQzb(2004000, &at);
  ASSERT_EQ(Load(0, full), 1);
  EXPECT_TRUE(errorLines().empty());
  // Seven bytes into the second face are its visible field, its corner count and 2 bytes of the
  // first corner, so the message is the one about faces.
  ASSERT_EQ(Load(0, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(at.faces[1] + 7))), 1);
  std::vector<std::string> lines = errorLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("面の途中でファイルが終わっています。"), std::string::npos) << lines[0];
  std::vector<uint8_t> tooMany = full;
  // The file is little-endian, so changing the lowest byte turns the bone count from 3 into 200,
  // above the limit of 128.
  tooMany[at.boneCount] = 200;
  EXPECT_EQ(Load(0, tooMany), 0);
  lines = errorLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find("ボーンの数が上限 128 を超えています。"), std::string::npos) << lines[1];
  CloseLogWindow();
}

TEST_F(QzbLoad, NoMotionsLeaveOneMotionOfNoFrames) {
  QzbBytes b;
  b.Raw("QZB").I32(2004000).U16(0).U16(0).U16(0);  // no vertices
  b.U16(0).U16(0).I32(0);                          // no faces, textures or groups
  b.I32(1).I32(0).I32(0).F32(1);                     // settings
  b.I32(0);                                                      // no motions
  b.I32(2).Text("root").I32(0).F32(0).F32(0).F32(0).F32(1).F32(1);          // no key counts follow
  b.Text("arm").I32(0).F32(5).F32(6).F32(0).F32(1).F32(1);
  ASSERT_EQ(Load(0, b.bytes), 1);
  const Bone2DModel& m = *Bone2D_Get(0);
  // The count stays 0 here, yet motion entry 0 exists and gets length 0 instead of the usual 60.
  // Advancing therefore has no frames to run through, and the frame stays at 0.
  EXPECT_EQ(m.motionCount, 0);
  EXPECT_EQ(m.motions[0].length, 0);
  ASSERT_EQ(m.boneCount, 2);
  EXPECT_FLOAT_EQ(m.bones[1].y, 6);
  EXPECT_TRUE(m.bones[1].keyLists.empty());
  for (int i = 0; i < 5; ++i) Bone2D_AdvanceAll();
  EXPECT_EQ(m.frame, 0);
}

TEST_F(QzbLoad, LoadingAgainReplacesTheModel) {
  ASSERT_EQ(Load(6, BuildQzb(2004000)), 1);
  // The frame and the enabled byte are changed so that the second load has something to reset;
  // both must be back at their starting values after it.
  Bone2D_Get(6)->frame = 17;
  g_bone2D.enabled[6] = 0;
  ASSERT_EQ(Load(6, BuildQzb(2004020)), 1);
  EXPECT_EQ(Bone2D_Get(6)->frame, 0);
  EXPECT_EQ(Bone2D_Get(6)->version, 2004020);
  EXPECT_EQ(g_bone2D.enabled[6], 1);
  Bone2D_Free(6);
  EXPECT_EQ(Bone2D_Get(6), nullptr);
  EXPECT_EQ(g_bone2D.enabled[6], 0);
  EXPECT_EQ(Bone2D_NewInSlot(32), nullptr);
  // Slot 6 was freed above, so there is nothing to save and the call returns 0.
  EXPECT_EQ(Bone2D_Save(6, Path("none.QZB").c_str()), 0);
}

TEST(Bone2DSetters, NullModelsAreRefused) {
  EXPECT_FALSE(Bone2D_SetPos(nullptr, 1, 2));
  EXPECT_FALSE(Bone2D_SetAngle(nullptr, 1));
  EXPECT_FALSE(Bone2D_AddAngle(nullptr, 1));
  EXPECT_FALSE(Bone2D_SetScale(nullptr, 1, 2));
  std::unique_ptr<Bone2DModel> m = Bone2D_New();
  EXPECT_TRUE(Bone2D_SetPos(m.get(), 320, 240));
  EXPECT_TRUE(Bone2D_SetAngle(m.get(), 30));
  // Adds to the angle set on the line before, while Bone2D_SetAngle replaces it: 30 + 15 gives the
  // 45 expected in rootAngle.
  EXPECT_TRUE(Bone2D_AddAngle(m.get(), 15));
  EXPECT_TRUE(Bone2D_SetScale(m.get(), 2, 3));
  EXPECT_FLOAT_EQ(m->x, 320);
  EXPECT_FLOAT_EQ(m->y, 240);
  EXPECT_FLOAT_EQ(m->rootAngle, 45);
  EXPECT_FLOAT_EQ(m->scaleX, 2);
  EXPECT_FLOAT_EQ(m->scaleY, 3);
}

}  // namespace
