// Background music: one segment at a time, the same file is not restarted, and the MIDI flag follows
// the name as written.
#include <gtest/gtest.h>

#include "platform/audio/midi_synth.h"
#include "platform/audio/music.h"
#include "sound/bgm.h"
#include "tests/platform_audio/audio_fixtures.h"

namespace {

// Plays small files through the music functions and checks the segment held in g_bgm, with sound
// pulled by the test itself, so time moves only as samples are asked for. SetUp must choose the
// pull backend before BgmInit.
class BgmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip leaves SetUp early but TearDown still runs, so BgmShutdown is then called without
    // BgmInit.
    if (FindGmSoundFont().empty()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    AudioUsePullBackend(true);
    ASSERT_TRUE(BgmInit());
    folder.Write("song.mid", SmallMidiFile());
    folder.Write("LOUD.MID", SmallMidiFile({40, 47}));
  }
  void TearDown() override { BgmShutdown(); }
  AudioTempFolder folder;
};

TEST_F(BgmTest, PlaysLoopsAndKeepsTheSameFileRunning) {
  ASSERT_TRUE(BgmPlay("song.mid", -1));
  CMusicSegment* first = g_bgm.segment;
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->IsMidi());
  std::vector<float> out = Pull(3 * kMixRate);
  // The window lies within the first half of the third second, trimmed by 2000 at both ends.
  EXPECT_GT(Rms(out, 0, 2 * kMixRate + 2000, 2 * kMixRate + kMixRate / 2 - 2000), 0.01) << "the third play sounds";
  EXPECT_TRUE(BgmPlay("song.mid", -1));
  EXPECT_TRUE(BgmPlay(".\\SONG.mid", -1)) << "the same file by another name";
  EXPECT_EQ(g_bgm.segment, first) << "asking again keeps the playback";
  BgmStop();
  EXPECT_EQ(g_bgm.fileName[0], '\0');
  // The stop waits for a beat, so time has to pass before the segment reports it.
  Pull(kMixRate);
  EXPECT_FALSE(first->IsPlaying()) << "stopped at the beat";
  ASSERT_TRUE(BgmPlay("song.mid", -1)) << "after a stop the same file starts again";
  EXPECT_TRUE(g_bgm.segment->IsPlaying());
}

TEST_F(BgmTest, UpperCaseMidIsLoadedWithoutTheMidiFlag) {
  ASSERT_TRUE(BgmPlay("LOUD.MID", -1));
  ASSERT_NE(g_bgm.segment, nullptr);
  // The content is MIDI as in song.mid; only the extension's case differs.
  EXPECT_FALSE(g_bgm.segment->IsMidi());
  EXPECT_GT(Rms(Pull(kMixRate / 2), 0, 1000), 0.01) << "the content still plays as MIDI";
}

TEST_F(BgmTest, AFileThatIsNotMusicPlaysNothingAndIsNotRetried) {
  folder.Write("bad.mid", {'n', 'o', 'p', 'e'});
  EXPECT_FALSE(BgmPlay("bad.mid", -1));
  EXPECT_EQ(g_bgm.segment, nullptr);
  EXPECT_FALSE(BgmPlay("bad.mid", -1));
  ASSERT_TRUE(BgmPlay("song.mid", -1));
  EXPECT_NE(g_bgm.segment, nullptr);
}

}  // namespace
