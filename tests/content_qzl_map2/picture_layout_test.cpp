// Picture layouts: the QZL reader against the byte table, its version and file checks, the store's
// slots, the writer, refused and truncated files, and the draw through the recording device.
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "content/picture_layout.h"
#include "qzl_map2_builders.h"
#include "render/picture_store.h"
#include "tile_test_env.h"

namespace {

// The tests load 2012000, get this message for 2011000 and the next one for 2013000.
constexpr const char* kTooOld = "QZL 2012 以上に対応しています。\n\n%s";
constexpr const char* kTooNew =
    "QZL形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s";

class LayoutTest : public TileTest {
 protected:
  void SetUp() override {
    TileTest::SetUp();
    // The fixture layout names this picture, a 32 x 32 image. It must be in place before a load,
    // or the layout's entry would have no picture record.
    CopyTestData("pngsuite/basn2c08.png", "basn2c08.png");
  }
  // A slot of -1 asks for a new one. The result is the slot loaded into, or -1 when the file is
  // refused.
  int32_t Load(int32_t slot, const std::vector<uint8_t>& bytes, const std::string& name = "x.QZL") {
    Write(name, bytes);
    return LoadQzlLayout(slot, name.c_str());
  }
};

void ExpectCells(const PictureLayout* layout, const std::vector<QzlCell>& cells, const std::string& where) {
  // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves this helper
  // only, not the calling test.
  ASSERT_EQ(layout->cells.size(), cells.size()) << where;
  for (size_t i = 0; i < cells.size(); ++i) {
    const LayoutCell& c = layout->cells[i];
    EXPECT_EQ(c.picture, cells[i].picture) << where << " cell " << i;
    EXPECT_EQ(c.x, cells[i].x) << where << " cell " << i;
    EXPECT_EQ(c.y, cells[i].y) << where << " cell " << i;
    EXPECT_EQ(c.spare, cells[i].spare) << where << " cell " << i;
  }
}

std::vector<std::string> Names(const PictureLayout* layout) {
  std::vector<std::string> names;
  for (const LayoutPicture& p : layout->pictures) names.push_back(p.name);
  return names;
}

TEST_F(LayoutTest, FixtureReadsFieldByFieldUnderTheQzlExtensionOnly) {
  const QzlSpec shape = FixtureQzl();
  const std::vector<uint8_t> file = BuildQzl(shape);
  ASSERT_EQ(Load(-1, file, "x.QZL"), 0);
  const PictureLayout* layout = GetPictureLayout(0);
  ASSERT_NE(layout, nullptr);
  EXPECT_EQ(layout->slot, 0);
  EXPECT_EQ(layout->inUse, 1);
  EXPECT_EQ(layout->version, 2012000);
  ExpectCells(layout, shape.cells, "x.QZL");
  ASSERT_EQ(layout->pictures.size(), 1u);
  EXPECT_STREQ(layout->pictures[0].name, "basn2c08.png");
  const PictureRecord* record = GetPictureRecord(layout->pictures[0].record);
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->texture, nullptr);
  EXPECT_EQ(record->info.Width, 32u);
  EXPECT_EQ(record->info.Height, 32u);
  EXPECT_STREQ(record->name, "basn2c08.png");
  // The path is kept inside the text buffer at kLayoutPathOffset, while the text at its start
  // stays empty.
  EXPECT_STREQ(layout->text + kLayoutPathOffset, "x.QZL");
  EXPECT_EQ(layout->text[0], '\0');
  EXPECT_EQ(layout->offsetX, 0);
  EXPECT_EQ(layout->offsetY, 0);

  // Any letter case of the extension reads; the magic is not compared.
  QzlSpec otherMagic = shape;
  otherMagic.magic = "ABCD";
  ASSERT_EQ(Load(-1, BuildQzl(otherMagic), "y.qzl"), 1);
  ExpectCells(GetPictureLayout(1), shape.cells, "y.qzl");

  // Another extension loads nothing and still gives the slot, taken.
  ASSERT_EQ(Load(-1, file, "x.dat"), 2);
  const PictureLayout* other = GetPictureLayout(2);
  EXPECT_TRUE(other->cells.empty());
  EXPECT_TRUE(other->pictures.empty());
  // The path is not recorded either, since nothing was read under this extension.
  EXPECT_STREQ(other->text + kLayoutPathOffset, "");
  EXPECT_EQ(other->inUse, 1);
  EXPECT_TRUE(TakeBoxes().empty());
}

TEST_F(LayoutTest, VersionsNamesAndMissingFiles) {
  // The row with 2013000 in a .txt file succeeds although that version is refused elsewhere: the
  // extension is looked at before the content, so the version is not reached.
  struct Case {
    const char* name;
    std::string file;
    std::vector<uint8_t> bytes;  // not written when empty
    int32_t result;              // -1, or the slot
    const char* box;             // the box's format (the file name after it), or null
    std::string log;             // a log line, or empty
  } cases[] = {
      {"2011000", "old.QZL", BuildQzl({"QZL ", 2011000, {}, {}}), -1, kTooOld, ""},
      {"2013000", "new.QZL", BuildQzl({"QZL ", 2013000, {}, {}}), -1, kTooNew, ""},
      {"5 bytes: too old", "short.QZL", {'Q', 'Z', 'L', ' ', 0xE0}, -1, kTooOld, ""},
      {"empty file: too old", "empty.QZL", {}, -1, kTooOld, ""},
      {"2013000 under another extension: not read", "new.txt", BuildQzl({"QZL ", 2013000, {}, {}}), 0, nullptr, ""},
      {"no file name", "", {}, -1, "ファイル名が指定されていません。", ""},
      {"missing file", "none.QZL", {}, -1, nullptr, "none.QZL を開くことができませんでした。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty byte list normally means that no file is made. empty.QZL is the exception: it must
    // exist with 0 bytes, or the row would test a missing file, which is logged, instead of a
    // short one, which shows a box.
    if (!c.bytes.empty() || c.file == "empty.QZL") Write(c.file, c.bytes);
    EXPECT_EQ(LoadQzlLayout(-1, c.file.c_str()), c.result);
    ExpectBox(c.box, c.file);
    std::vector<std::string> log = TakeLog();
    if (!c.log.empty()) {
      ASSERT_EQ(log.size(), 1u);
      EXPECT_EQ(log[0], c.log);
    }
    // A failed load gives back the slot it took; each case takes slot 0 again.
    ASSERT_EQ(PictureLayoutCount(), 1);
    EXPECT_EQ(GetPictureLayout(0)->inUse, c.result >= 0 ? 1 : 0);
    EXPECT_TRUE(GetPictureLayout(0)->cells.empty());
    // Freeing the slot lets the next row take slot 0 again, so the count stays at 1 through the
    // whole table.
    ClearPictureLayout(0);
  }
  // A slot outside the store: nothing to apply to.
  Write("x.QZL", BuildQzl(FixtureQzl()));
  // The store holds one slot here, so 7 is past its end. In ApplyQzlFile a negative slot is not a
  // request for a new one as -1 is in LoadQzlLayout.
  EXPECT_EQ(LoadQzlLayout(7, "x.QZL"), -1);
  EXPECT_FALSE(ApplyQzlFile(-3, 2012000, "x.QZL"));
}

TEST_F(LayoutTest, LoadingIntoATakenSlotReplacesItsCellsAndPictures) {
  const int32_t slot = NewPictureLayoutSlot();
  PictureLayout* layout = GetPictureLayout(slot);
  // AddLayoutCell returns the index of the new cell, counted from 0.
  EXPECT_EQ(AddLayoutCell(layout, 0, 1, 2, 3), 0);
  EXPECT_EQ(AddLayoutCell(layout, 1, 4, 5, 6), 1);
  EXPECT_EQ(AddLayoutCell(layout, 2, 7, 8, 9), 2);
  layout->pictures.push_back({"old_a.png", 5});
  layout->pictures.push_back({"old_b.png", 6});
  SetLayoutOffset(layout, 9, -8);
  ASSERT_EQ(Load(slot, BuildQzl(FixtureQzl())), slot);
  // The record is refilled in place, so pointers that callers hold to the layout stay good across
  // a reload.
  EXPECT_EQ(GetPictureLayout(slot), layout);
  ExpectCells(layout, FixtureQzl().cells, "replaced");
  EXPECT_EQ(Names(layout), std::vector<std::string>{"basn2c08.png"});
  EXPECT_GE(layout->pictures[0].record, 0);
  EXPECT_EQ(layout->offsetX, 9);  // the file carries no offset
  EXPECT_EQ(layout->offsetY, -8);
}

TEST_F(LayoutTest, NewLayoutsTakeFreeSlotsFirstAndKeepTheirAddresses) {
  EXPECT_EQ(NewPictureLayoutSlot(), 0);
  EXPECT_EQ(NewPictureLayoutSlot(), 1);
  PictureLayout* first = GetPictureLayout(0);
  EXPECT_EQ(first->inUse, 1);
  EXPECT_EQ(GetPictureLayout(1)->slot, 1);
  // Clearing frees the slot for reuse but does not shrink the store, and the next request takes it
  // before a new one is added.
  ClearPictureLayout(0);
  EXPECT_EQ(first->inUse, 0);
  EXPECT_EQ(NewPictureLayoutSlot(), 0);
  PictureLayout* second = GetPictureLayout(1);
  AddLayoutCell(second, 0, 0, 0, 0);
  SetLayoutOffset(second, 3, 4);
  second->version = 1;
  // A reset also wipes the slot number, yet the record stays in the store at index 1. With inUse
  // at 0 it counts as free, so the next request finds it and writes its number back.
  ResetPictureLayout(second);
  EXPECT_EQ(second->slot, -1);
  EXPECT_EQ(second->inUse, 0);
  EXPECT_TRUE(second->cells.empty());
  EXPECT_EQ(second->version, 2012000);
  EXPECT_EQ(second->offsetX, 0);
  EXPECT_EQ(NewPictureLayoutSlot(), 1);
  EXPECT_EQ(second->slot, 1);
  for (int i = 0; i < 100; ++i) NewPictureLayoutSlot();
  EXPECT_EQ(GetPictureLayout(0), first);  // records do not move as the store grows
  // Two slots from above and 100 new ones make 102, so 101 is the last valid index and 102 gives
  // null.
  EXPECT_EQ(PictureLayoutCount(), 102);
  EXPECT_EQ(GetPictureLayout(-1), nullptr);
  EXPECT_EQ(GetPictureLayout(102), nullptr);
  ClearAllPictureLayouts();
  // Unlike clearing a single layout, this empties the store, so its count falls to 0.
  EXPECT_EQ(PictureLayoutCount(), 0);

  PictureLayout fresh;
  // The buffer is filled with x first so that the terminators checked below can only come from
  // InitPictureLayout.
  std::memset(fresh.text, 'x', sizeof fresh.text);
  fresh.slot = 4;
  fresh.inUse = 1;
  InitPictureLayout(&fresh);
  EXPECT_EQ(fresh.text[kLayoutPathOffset], '\0');
  EXPECT_EQ(fresh.text[1023], '\0');
  EXPECT_EQ(fresh.slot, -1);
  EXPECT_EQ(fresh.inUse, 0);
}

TEST_F(LayoutTest, WrittenLayoutMatchesTheByteTableAndReadsBack) {
  const QzlSpec shape = FixtureQzl();
  PictureLayout* layout = GetPictureLayout(NewPictureLayoutSlot());
  for (const QzlCell& c : shape.cells) AddLayoutCell(layout, c.picture, c.x, c.y, c.spare);
  for (const std::string& name : shape.pictures) {
    LayoutPicture p{};
    std::snprintf(p.name, sizeof p.name, "%s", name.c_str());
    // The writer needs only the name; a picture that has not been loaded is written all the same.
    p.record = -1;
    layout->pictures.push_back(p);
  }
  // An old version is set to show that the writer puts 2012000 into both the file and the layout,
  // rather than passing on what it finds.
  layout->version = 2011000;
  ASSERT_TRUE(WriteQzlFile(layout, "w.QZL"));
  EXPECT_EQ(layout->version, 2012000);
  EXPECT_EQ(ReadFileBytes(folder.Host("w.QZL")), BuildQzl(shape));
  // Slot 0 is still held by the layout being written, so the copy lands in slot 1.
  ASSERT_EQ(LoadQzlLayoutNew("w.QZL"), 1);
  ExpectCells(GetPictureLayout(1), shape.cells, "read back");
  EXPECT_EQ(Names(GetPictureLayout(1)), shape.pictures);

  // A name that fills its field without a terminator is written as its first 255 bytes.
  std::memset(layout->pictures[0].name, 'n', sizeof layout->pictures[0].name);
  ASSERT_TRUE(WriteQzlFile(layout, "long.QZL"));
  ASSERT_EQ(LoadQzlLayoutNew("long.QZL"), 2);
  // The reader refuses a name of 256 bytes, so stopping at 255 is what keeps the written file
  // loadable.
  EXPECT_EQ(Names(GetPictureLayout(2)), std::vector<std::string>{std::string(255, 'n')});

  EXPECT_FALSE(WriteQzlFile(nullptr, "w.QZL"));
  ExpectWritesFail([&](const char* path) { return WriteQzlFile(layout, path); });
}

TEST_F(LayoutTest, BrokenFilesAreRefusedAndLeaveTheLayoutAsItWas) {
  // As each offset marks the end of a part, at.header is the place of the cell count,
  // at.cells.back() that of the picture count and at.pictureCount that of the first name length,
  // which here has no flag byte before it.
  QzlEnds at;
  const std::vector<uint8_t> good = BuildQzl(FixtureQzl(), &at);
  ASSERT_EQ(Load(-1, good), 0);
  const PictureLayout* layout = GetPictureLayout(0);
  // The cells are copied because layout points at the live record, which a faulty load would
  // change under the comparison.
  const std::vector<LayoutCell> cells = layout->cells;
  const int32_t record = layout->pictures[0].record;
  auto with = [&](size_t offset, int32_t value) {
    std::vector<uint8_t> bytes = good;
    std::memcpy(bytes.data() + offset, &value, 4);
    return bytes;
  };
  QzlSpec longName = FixtureQzl();
  longName.pictures = {"basn2c08.png", std::string(300, 'n')};
  QzlSpec name256 = FixtureQzl();
  name256.pictures = {std::string(256, 'n')};
  // This is the smallest cell count that cannot fit, at 16 bytes a cell. With 52 bytes after the
  // count, for example, 52 / 16 + 1 = 4 cells would need 64.
  const int32_t cellsBeyond = static_cast<int32_t>((good.size() - at.cellCount) / 16 + 1);
  // The huge counts have to be refused before anything is reserved for them. INT32_MAX cells of 16
  // bytes come to nearly 2^35 bytes, which does not fit in 32 bits, so the check against the
  // file's size must not rest on a 32-bit product.
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"negative cell count", with(at.header, -1), "セルの数が負の値です。"},
      {"2^31 cells", with(at.header, INT32_MIN), "セルの数が負の値です。"},
      {"2^31 - 1 cells", with(at.header, INT32_MAX), "セルの途中でファイルが終わっています。"},
      {"more cells than the file holds", with(at.header, cellsBeyond), "セルの途中でファイルが終わっています。"},
      {"negative picture count", with(at.cells.back(), -5), "画像の数が負の値です。"},
      {"2^31 - 1 pictures", with(at.cells.back(), INT32_MAX), "画像の途中でファイルが終わっています。"},
      {"negative name length", with(at.pictureCount, -1), "画像の名前の長さが負の値です。"},
      {"a 300-byte name", BuildQzl(longName), "画像の名前が255バイトを超えています。"},
      {"a 256-byte name", BuildQzl(name256), "画像の名前が255バイトを超えています。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Load(0, c.bytes), -1);
    ASSERT_EQ(layout->cells.size(), cells.size());
    EXPECT_EQ(std::memcmp(layout->cells.data(), cells.data(), cells.size() * sizeof(LayoutCell)), 0);
    ASSERT_EQ(layout->pictures.size(), 1u);
    // An unchanged record number shows that the picture list was not rebuilt on the way to the
    // refusal.
    EXPECT_EQ(layout->pictures[0].record, record);
    EXPECT_STREQ(layout->pictures[0].name, "basn2c08.png");
    EXPECT_EQ(layout->inUse, 1);  // a slot given by the caller stays taken
    EXPECT_EQ(TakeLog(), std::vector<std::string>{std::string("*** Load Error *** ") + c.reason + " (x.QZL)"});
  }
  EXPECT_TRUE(TakeBoxes().empty());  // body faults are logged, not shown
}

// A cut that leaves a count without the bytes it needs is refused like any count beyond the file;
// every other cut keeps exactly the cells and pictures read whole.
TEST_F(LayoutTest, EveryTruncationKeepsWhatWasReadWholeOrIsRefused) {
  const QzlSpec shape = FixtureQzl();
  QzlEnds at;
  const std::vector<uint8_t> full = BuildQzl(shape, &at);
  const int32_t slot = NewPictureLayoutSlot();
  PictureLayout* layout = GetPictureLayout(slot);
  for (size_t cut = 0; cut < full.size(); ++cut) {
    SCOPED_TRACE(cut);
    layout->cells.clear();
    // The marker cell tells the two outcomes apart: a refused cut must leave it alone, and a cut
    // that loads must replace it, even with an empty list.
    AddLayoutCell(layout, 99, 1, 1, 1);  // what a refused cut leaves
    layout->pictures.clear();
    const bool tooOld = cut < at.header;
    // Once the cell count is readable, all its cells must be there. Two cells, for instance, make
    // the 32 cuts from at.cellCount on refusals; a cut inside the count itself still loads, with
    // no cells.
    const bool cellsUnbacked = cut >= at.cellCount && cut < at.cellCount + 16 * shape.cells.size();
    // A picture needs at least the 4 bytes of its name length, and only those are demanded up
    // front. With one picture, 4 cuts are refused, while a cut later, inside the name, loads
    // without that picture.
    const bool picturesUnbacked = cut >= at.pictureCount && cut < at.pictureCount + 4 * shape.pictures.size();
    const bool loads = !tooOld && !cellsUnbacked && !picturesUnbacked;
    EXPECT_EQ(Load(slot, std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut))), loads ? slot : -1);
    // Each cut gives exactly one message: a box when the version is not whole, otherwise a log
    // line.
    EXPECT_EQ(TakeBoxes().size(), tooOld ? 1u : 0u);
    EXPECT_EQ(TakeLog().size(), tooOld ? 0u : 1u);  // the cut or the refusal
    if (!loads) {
      ExpectCells(layout, {{99, 1, 1, 1}}, "refused");
      continue;
    }
    // As cuts among the cells are refused, this list ends up holding either none of them or all.
    std::vector<QzlCell> cells;
    for (size_t i = 0; i < at.cells.size(); ++i)
      if (at.cells[i] <= cut) cells.push_back(shape.cells[i]);
    std::vector<std::string> pictures;
    for (size_t i = 0; i < at.pictures.size(); ++i)
      if (at.pictures[i] <= cut) pictures.push_back(shape.pictures[i]);
    ExpectCells(layout, cells, "cut");
    EXPECT_EQ(Names(layout), pictures);
  }
}

TEST_F(LayoutTest, DrawsOneQuadPerCellOfALoadedPictureAtTheOffset) {
  Write("small.bmp", SolidBmp(20, 10, 255, 0, 0));
  const int32_t slot = NewPictureLayoutSlot();
  PictureLayout* layout = GetPictureLayout(slot);
  for (const char* name : {"basn2c08.png", "missing.png", "small.bmp"}) {
    LayoutPicture p{};
    std::snprintf(p.name, sizeof p.name, "%s", name);
    // missing.png gives -1 but still takes its place in the list, so cell indexes keep pointing at
    // the right entries.
    p.record = LoadPictureByPath(name);
    layout->pictures.push_back(p);
  }
  const int32_t png = layout->pictures[0].record, bmp = layout->pictures[2].record;
  ASSERT_GE(png, 0);
  EXPECT_EQ(layout->pictures[1].record, -1);
  ASSERT_GE(bmp, 0);
  AddLayoutCell(layout, 0, 100, 50, 0);
  AddLayoutCell(layout, -1, 1, 1, 0);  // no picture
  AddLayoutCell(layout, 1, 2, 2, 0);   // a picture that did not load
  AddLayoutCell(layout, 3, 3, 3, 0);   // past the picture list
  AddLayoutCell(layout, 2, -20, 300, 0);
  // With the offset of 5 its left edge is INT32_MAX - 5 and its right edge 27 past the limit. Only
  // this cell is dropped; the others are still drawn.
  AddLayoutCell(layout, 0, INT32_MAX - 10, 0, 0);  // corners past the int32 range
  // The offset is added to every cell. Cell 0 goes from 100, 50 to 105, 43 and ends at 137, 75
  // with its 32 x 32 picture; cell 4 goes from -20, 300 to -15, 293 and ends at 5, 303, as
  // small.bmp is 20 x 10.
  SetLayoutOffset(layout, 5, -7);
  TakeQuads();
  const void* pngTexture = GetPictureRecord(png)->texture;
  // The same frame is checked twice, before and after a handle changes, so the expected quads are
  // kept in one place.
  auto expectFrame = [&](const std::string& where) {
    DrawPictureLayout(layout);
    std::vector<DrawnQuad> quads = TakeQuads();
    ASSERT_EQ(quads.size(), 2u) << where;
    ExpectQuad(quads[0], 105, 43, 137, 75, where + " cell 0");
    EXPECT_EQ(quads[0].texture, pngTexture) << where;
    ExpectQuad(quads[1], -15, 293, 5, 303, where + " cell 4");
    EXPECT_EQ(quads[1].texture, GetPictureRecord(bmp)->texture) << where;
  };
  expectFrame("first");
  // The program or a movie loads another picture into handle entry png: the layout keeps its own.
  ASSERT_EQ(g_pictureHandles[png].index, png);
  ASSERT_GE(LoadPicture(&g_pictureHandles[png], "small.bmp"), 0);
  ASSERT_NE(g_pictureHandles[png].index, png);
  expectFrame("after the handle entry changed");
  DrawPictureLayout(nullptr);
  EXPECT_TRUE(TakeQuads().empty());

  // A layout read from a file draws its cells at their places, 32 x 32 each.
  ASSERT_EQ(Load(-1, BuildQzl(FixtureQzl())), 1);
  DrawPictureLayout(GetPictureLayout(1));
  std::vector<DrawnQuad> quads = TakeQuads();
  ASSERT_EQ(quads.size(), 2u);
  ExpectQuad(quads[0], 100, 50, 132, 82, "file cell 0");
  ExpectQuad(quads[1], -20, 300, 12, 332, "file cell 1");
}

}  // namespace
