// Effect documents: a new document's values, the key pair of part 0 at the movie's frame, and
// the twelve interpolated channels.
#include <gtest/gtest.h>

#include "content/effect_document.h"

namespace {

class EffectDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { FreeEffectDocuments(); }
  void TearDown() override { FreeEffectDocuments(); }
};

TEST_F(EffectDocumentTest, ANewDocumentHasOnePartOfOneKeyIn180Frames) {
  EXPECT_FALSE(NewEffectDocument(-1));
  EXPECT_FALSE(NewEffectDocument(kEffectDocumentRows));
  ASSERT_TRUE(NewEffectDocument(2));
  const EffectDocument* d = GetEffectDocument(2);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(GetEffectDocument(0), nullptr);
  EXPECT_EQ(d->version, 2003000);
  EXPECT_STREQ(d->name, "新規.QZE");
  EXPECT_EQ(d->partCount, 1);
  EXPECT_EQ(d->frameCount, 180);
  EXPECT_EQ(d->parts[0].settingA, 0);
  EXPECT_EQ(d->parts[0].settingB, 4);
  for (const EffectDocumentPart& part : d->parts) {
    EXPECT_EQ(part.keyCount, 1);
    EXPECT_EQ(part.keys[0].frame, 0);
    for (int32_t flag : part.flags) EXPECT_EQ(flag, 1);
  }
  EXPECT_EQ(d->parts[1].settingB, 0);
}

TEST_F(EffectDocumentTest, KeysAreFoundOnlyWithDocumentZeroAtTheMovieFrame) {
  FindEffectDocumentKeys();  // no document 0: nothing happens
  ASSERT_TRUE(NewEffectDocument(0));
  EffectDocumentPart& part = GetEffectDocument(0)->parts[0];
  part.keyCount = 3;
  part.keys[1].frame = 0;  // the movie's frame is 0 until a movie plays: keys 1 and 2 enclose it
  part.keys[0].frame = -20;
  part.keys[1].frame = -10;
  part.keys[2].frame = 10;
  FindEffectDocumentKeys();
  EXPECT_EQ(part.currentKey, 1);
  EXPECT_EQ(part.nextKey, 2);
  EXPECT_FLOAT_EQ(part.factor, 0.5f);
  part.keyCount = 0;
  FindEffectDocumentKeys();
  EXPECT_EQ(part.currentKey, -1);
  EXPECT_EQ(part.factor, 0.0f);
}

TEST_F(EffectDocumentTest, TwelveChannelsAreInterpolatedInTheirOrder) {
  ASSERT_TRUE(NewEffectDocument(1));
  EffectDocumentPart& part = GetEffectDocument(1)->parts[2];
  part.keyCount = 2;
  for (int k = 0; k < 2; ++k)
    for (int v = 0; v < 16; ++v) part.keys[k].values[v] = 100.0f * k + v;
  InterpolateEffectDocumentPart(1, 2, 1, 0.0f);  // at the last key: its own values
  const int order[12] = {0, 1, 2, 13, 14, 15, 3, 4, 5, 6, 7, 8};  // key bytes 8-16, 60-68, 20-40
  for (int c = 0; c < 12; ++c) EXPECT_FLOAT_EQ(part.current[c], 100.0f + order[c]) << c;
  InterpolateEffectDocumentPart(1, 2, 0, 0.5f);
  EXPECT_FLOAT_EQ(part.current[3], 13 + 50.0f);  // the ends repeat: the midpoint
  InterpolateEffectDocumentPart(1, 3, 0, 0.5f);   // no such part: nothing
  InterpolateEffectDocumentPart(5, 0, 0, 0.5f);   // no such document
  InterpolateEffectDocumentPart(1, 2, 2, 0.5f);   // no such key
  EXPECT_FLOAT_EQ(part.current[3], 63.0f);
}

}  // namespace
