// QZM motion lists: files built here from the format's table in both record layouts, the writer
// read back, the checks before the body, and counts and names that break their room.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../meshes/log_capture.h"
#include "../platform_d3dx_texture/image_fixtures.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "model/qzm_format.h"
#include "model_test_env.h"
#include "platform/win/message_box.h"
#include "qzm_builder.h"

namespace {

// Runs the QZM reader and writer directly on a store slot, without the loader thread. BuildQzm
// makes the file bytes, Load writes them to the temporary folder and reads them into slot_, and
// Fields turns the result into one string. Comparing that string before and after a load shows
// whether a refused file changed anything. slot_ and model_ belong together, so a test that
// switches to another slot must set both.
class QzmTest : public ModelEngineTest {
 protected:
  // The base SetUp reads this flag, so it has to be cleared in the constructor, which gtest runs
  // first.
  QzmTest() { startLoader_ = false; }
  void SetUp() override {
    ModelEngineTest::SetUp();
    FreshModel();
  }
  // The earlier model is not freed here; it stays in the store until TearDown destroys all models.
  void FreshModel() {
    slot_ = AllocModelSlot();
    model_ = GetModel(slot_);
  }
  int32_t Load(const std::vector<uint8_t>& bytes, const char* name = "m.qzm") {
    return LoadQzmModel(slot_, WriteFile(name, bytes).c_str());
  }
  // The fields a QZM file fills, as one comparable text.
  std::string Fields() const {
    // Goes by the counts and not by the array sizes, so a motion beyond motionCount does not show.
    // The default file gives 3:walk/30 run/20 jump/45 7,8,9,|2:なし dance.qzm with a blank at the
    // end.
    std::string s = std::to_string(model_->motionCount) + ":";
    for (int32_t i = 0; i < model_->motionCount; ++i)
      s += std::string(model_->motions[i].name) + "/" + std::to_string(model_->motions[i].length) + " ";
    for (int32_t v : model_->motionListValues) s += std::to_string(v) + ",";
    s += "|" + std::to_string(model_->extraMotionCount) + ":";
    for (int32_t i = 0; i < model_->extraMotionCount; ++i) s += std::string(model_->extraMotionNames[i]) + " ";
    return s;
  }
  int32_t slot_ = -1;
  Model3* model_ = nullptr;
};

TEST_F(QzmTest, BothRecordLayoutsRead) {
  for (bool extraInt : {false, true}) {
    SCOPED_TRACE(extraInt);
    QzmSpec shape;
    // The header is the same in both layouts, so the reader has to tell them apart by the records.
    // Taking the extra number for the length would show up as walk/-5.
    shape.extraInt = extraInt;
    ResetNewModel(model_);
    ASSERT_EQ(Load(BuildQzm(shape)), 1);
    EXPECT_EQ(Fields(), "3:walk/30 run/20 jump/45 7,8,9,|2:なし dance.qzm ");
  }
  // One motion record and no names: the layouts differ by four bytes at the end.
  for (bool extraInt : {false, true}) {
    QzmSpec shape;
    shape.extraInt = extraInt;
    shape.motions = {{"idle", 12}};
    shape.extra = {};
    ResetNewModel(model_);
    ASSERT_EQ(Load(BuildQzm(shape)), 1);
    EXPECT_EQ(Fields(), "1:idle/12 7,8,9,|0:") << extraInt;
  }
}

TEST_F(QzmTest, WhatTheWriterWritesReadsBack) {
  SizeMotions(model_, 4);
  CopyModelText(model_->motions[0].name, kModelNameSize, "待機");
  model_->motions[0].length = 61;
  CopyModelText(model_->motions[1].name, kModelNameSize, "歩き");
  model_->motions[1].length = 33;
  CopyModelText(model_->motions[3].name, kModelNameSize, "beyond the count");
  model_->motionCount = 2;  // the array holds more than the count
  model_->motionListValues[0] = -4;
  model_->extraMotionCount = 2;
  CopyModelText(model_->extraMotionNames[1], kModelNameSize, "extra.qzm");
  const std::string path = windowsFolder_ + "\\w.qzm";
  ASSERT_EQ(WriteQzmModel(slot_, path.c_str()), 1);
  QzmSpec shape;
  // The header repeats the length of motion 0, here 61.
  shape.motion0Length = 61;
  shape.values[0] = -4;
  // The test sets only the first value; the other two keep the 1 of a new model.
  shape.values[1] = shape.values[2] = 1;
  shape.motions = {{"待機", 61}, {"歩き", 33}};
  shape.extra = {"なし", "extra.qzm"};
  // Compared byte for byte, with extraInt left false: the writer uses the layout without the
  // further number.
  EXPECT_EQ(ReadFileBytes(folder_ + "/w.qzm"), BuildQzm(shape));  // the motion count, not the array's length
  // Taken before slot_ and model_ move to the second model, because Fields reads through model_.
  const std::string written = Fields();
  const int32_t other = AllocModelSlot();
  ASSERT_EQ(LoadQzmModel(other, path.c_str()), 1);
  slot_ = other;
  model_ = GetModel(other);
  EXPECT_EQ(Fields(), written);
  // The folder does not exist, so the file cannot be created; in the next call slot 77 holds no
  // model. Both give 0.
  EXPECT_EQ(WriteQzmModel(slot_, (windowsFolder_ + "\\missing\\w.qzm").c_str()), 0);
  EXPECT_EQ(WriteQzmModel(77, path.c_str()), 0);
}

TEST_F(QzmTest, TheChecksBeforeTheBody) {
  // Has to exist before the loads, so that their message boxes are recorded.
  ScriptedMessageBoxes boxes;
  const std::string before = Fields();
  EXPECT_EQ(LoadQzmModel(slot_, ""), 0);
  EXPECT_EQ(LoadQzmModel(slot_, (windowsFolder_ + "\\missing.qzm").c_str()), 0);  // only logged
  QzmSpec lower;
  std::vector<uint8_t> file = BuildQzm(lower);
  file[0] = 'q', file[1] = 'z', file[2] = 'm';
  EXPECT_EQ(Load(file, "lower.qzm"), 0);
  // Three letters and three of the four version bytes make 6; the version 2002040 is 0x1E8C78,
  // stored low byte first.
  EXPECT_EQ(Load({'Q', 'Z', 'M', 0x78, 0x8C, 0x1E}, "short.qzm"), 0);  // under 7 bytes
  QzmSpec old, newer;
  // One below and one above the accepted 2002040, so a check that allowed a range would be
  // noticed.
  old.version = 2002039;
  newer.version = 2002041;
  EXPECT_EQ(Load(BuildQzm(old), "old.qzm"), 0);
  EXPECT_EQ(Load(BuildQzm(newer), "new.qzm"), 0);
  EXPECT_EQ(LoadQzmModel(500, WriteFile("fine.qzm", BuildQzm(QzmSpec{})).c_str()), 0);  // no model there
  const std::vector<MessageBoxRecord> shown = boxes.Shown();
  // Seven loads fail but five show a box: the missing file and the slot without a model do not.
  // Stops here on a mismatch, because the lines below index the list.
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[0].text, "ファイル名が指定されていません。");
  EXPECT_EQ(shown[1].text, windowsFolder_ + "\\lower.qzm は、QZM形式ではありません。");
  EXPECT_EQ(shown[2].text, windowsFolder_ + "\\short.qzm は、QZM形式ではありません。");
  EXPECT_EQ(shown[3].text, "QZM形式のバージョンが古いので\n読み込むことができません。\n\n" + windowsFolder_ + "\\old.qzm");
  EXPECT_EQ(shown[4].text,
            "QZM形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n" +
                windowsFolder_ + "\\new.qzm");
  EXPECT_EQ(Fields(), before);
}

TEST_F(QzmTest, CountsAndNamesBeyondTheirRoomLeaveTheModelAsItWas) {
  struct Case {
    const char* what;
    // Each case changes one thing in an otherwise good file, so the refusal can be traced to it.
    QzmSpec shape;
  } cases[] = {
      {"motion count below 0", [] { QzmSpec s; s.count = -1 - 0x7FFFFFFF; return s; }()},
      {"motion count over 256", [] { QzmSpec s; s.count = 257; return s; }()},
      {"extra names over 100", [] { QzmSpec s; s.extraCount = 101; return s; }()},
      {"a motion name over 255 bytes", [] { QzmSpec s; s.motions[1].first = std::string(256, 'm'); return s; }()},
      {"an extra name over 255 bytes", [] { QzmSpec s; s.extra[1] = std::string(300, 'e'); return s; }()},
  };
  for (const Case& c : cases) {
    FreshModel();
    const std::string before = Fields();
    LogCapture log;
    EXPECT_EQ(Load(BuildQzm(c.shape)), 0) << c.what;
    // The overlong names come second in their lists, after a good one, so unchanged fields show
    // that nothing read up to then was kept.
    EXPECT_EQ(Fields(), before) << c.what;
    EXPECT_EQ(log.Lines().size(), 1u) << c.what;
  }
}

TEST_F(QzmTest, AFileCutShortKeepsTheRecordsReadWhole) {
  struct Case {
    const char* what;
    QzmSpec shape;
    // In the second case 4 + 4 + 4 + 9 + 4 = 25 bytes are the extra count and both names with
    // their lengths; 2 more split the length of jump, so two motions remain.
    size_t cut;  // bytes taken off the end
    std::string fields;
  } cases[] = {
      {"motion count beyond the records", [] { QzmSpec s; s.count = 256; s.extra = {}; s.extraCount = 0; return s; }(), 4,
       "3:walk/30 run/20 jump/45 7,8,9,|1:なし "},
      {"inside a motion record", QzmSpec{}, 4 + 4 + 4 + 9 + 4 + 2, "2:walk/30 run/20 7,8,9,|1:なし "},
      {"inside the extra names", QzmSpec{}, 3, "3:walk/30 run/20 jump/45 7,8,9,|1:なし "},
      {"inside the stored values", QzmSpec{}, 0, "1:モーション名/90 7,1,1,|1:なし "},
  };
  for (Case& c : cases) {
    FreshModel();
    std::vector<uint8_t> file = BuildQzm(c.shape);
    // A cut of 0 marks the last case, which keeps 17 bytes: letters and version (7), the length of
    // motion 0 (4), the first value (4) and half of the second. Hence 90 and 7 are taken over and
    // the other values stay 1.
    file.resize(c.cut ? file.size() - c.cut : 7 + 4 + 4 + 2);
    LogCapture log;
    // Unlike a count or name that is too large, an early end still counts as a successful load.
    EXPECT_EQ(Load(file), 1) << c.what;
    EXPECT_EQ(Fields(), c.fields) << c.what;
    EXPECT_EQ(log.Count("ファイルが途中で終わっています"), 1) << c.what;
  }
}

}  // namespace
