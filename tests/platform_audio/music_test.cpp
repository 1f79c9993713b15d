// Music segments on the synthesizer, pulled through the mixer: MIDI makes sound, stops at the beat
// and repeats; WAVE segments play their samples.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/media_stream.h"
#include "platform/audio/midi_synth.h"
#include "platform/audio/music.h"
#include "tests/platform_audio/audio_fixtures.h"

namespace {

constexpr int kBeat = kMixRate / 2;  // 120 beats a minute

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioUsePullBackend(true);
    ASSERT_EQ(manager.Initialize(nullptr, 128, DMUS_APATH_DYNAMIC_STEREO), S_OK);
  }
  CMusicSegment* Load(const std::string& name, const std::vector<uint8_t>& bytes, HRESULT expected = S_OK) {
    folder.Write(name, bytes);
    CMusicSegment* s = nullptr;
    EXPECT_EQ(manager.CreateSegmentFromFile(&s, name.c_str(), TRUE, TRUE), expected);
    return s;
  }
  bool HaveSoundFont() { return !FindGmSoundFont().empty(); }

  AudioTempFolder folder;
  CMusicManager manager;
};

TEST_F(MusicTest, AMidiFileRendersSound) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  CMusicSegment* s = Load("song.mid", SmallMidiFile());
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->SetRepeats(0), S_OK);
  ASSERT_EQ(s->Play(0), S_OK);
  std::vector<float> out = Pull(4 * kMixRate);
  EXPECT_GT(Rms(out, 0, 1000, kBeat - 1000), 0.01) << "the chord sounds for its beat";
  EXPECT_GT(Rms(out, 1, 1000, kBeat - 1000), 0.01);
  EXPECT_LT(Rms(out, 0, 3 * kMixRate, 4 * kMixRate), 1e-6) << "after the end nothing more plays";
  EXPECT_FALSE(s->IsPlaying());
  delete s;
}

// A file played once ends at its last tick, and its notes then ring out until no voice sounds.
TEST_F(MusicTest, APlayOnceRingsOutUntilItsVoicesAreSilent) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  CMusicSegment* s = Load("end.mid", SmallMidiFile({48, 55, 60, 64}, 480, 0));  // notes off at the last tick
  ASSERT_NE(s, nullptr);
  s->SetRepeats(0);
  s->Play(0);
  std::vector<float> out = Pull(kBeat + kMixRate / 10);
  EXPECT_TRUE(s->IsPlaying()) << "the release still sounds a tenth of a second after the last tick";
  EXPECT_GT(Rms(out, 0, kBeat + kMixRate / 20, kBeat + kMixRate / 10), 1e-3);
  std::vector<float> rest = Pull(5 * kMixRate);
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_FALSE(s->IsPlaying()) << "over once the voices are silent";
  size_t last = 0;  // the last frame that sounds at all
  for (size_t i = 0; i < out.size() / 2; ++i)
    if (out[2 * i] != 0.0f || out[2 * i + 1] != 0.0f) last = i;
  EXPECT_GT(Rms(out, 0, kBeat, kBeat + kMixRate / 2), 1e-4) << "the half second after the last tick is heard";
  EXPECT_GT(last, (size_t)(kBeat + kMixRate / 2)) << "the release lasts past the last tick";
  EXPECT_LT(last, out.size() / 2 - kMixRate) << "and ends in silence";
  delete s;
}

TEST_F(MusicTest, StopAtTheNextBeatLetsTheBeatFinish) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  CMusicSegment* s = Load("long.mid", SmallMidiFile({48, 55, 60}, 480 * 4, 0));  // a chord held four beats
  ASSERT_NE(s, nullptr);
  s->Play(0);
  std::vector<float> before = Pull(kBeat + kBeat / 4);  // a beat and a quarter
  ASSERT_EQ(s->Stop(DMUS_SEGF_BEAT), S_OK);
  EXPECT_TRUE(s->IsPlaying()) << "it plays on until the beat";
  std::vector<float> after = Pull(kBeat);
  int toBeat = kBeat - kBeat / 4;
  EXPECT_GT(Rms(after, 0, 0, toBeat - 100), 0.01) << "still sounding before the second beat";
  EXPECT_LT(Rms(after, 0, toBeat + 64, kBeat), 1e-4) << "silent from the second beat";
  EXPECT_FALSE(s->IsPlaying());
  // Stopping at once cuts the sound in the same block.
  s->Play(0);
  Pull(kBeat / 4);
  s->Stop(0);
  EXPECT_LT(Rms(Pull(kBeat / 4), 0, 64), 1e-4);
  delete s;
}

TEST_F(MusicTest, RepeatForEverRestartsTheSegment) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  // One beat of sound and one of rest: the third play sounds from the fourth beat on.
  for (DWORD repeats : {DMUS_SEG_REPEAT_INFINITE, 0u}) {
    CMusicSegment* s = Load("loop.mid", SmallMidiFile());
    ASSERT_NE(s, nullptr);
    s->SetRepeats(repeats);
    s->Play(0);
    std::vector<float> out = Pull(3 * kMixRate);
    double third = Rms(out, 0, 4 * kBeat + 2000, 5 * kBeat - 2000);
    if (repeats == DMUS_SEG_REPEAT_INFINITE) {
      EXPECT_GT(third, 0.01) << "the third play sounds";
      EXPECT_TRUE(s->IsPlaying());
    } else {
      EXPECT_LT(third, 1e-4) << "a single play is over";
    }
    delete s;
  }
}

// A repeat count of n plays the file n + 1 times; after the last play's last tick the notes ring out,
// and then the segment is over. Each play is a beat of chord and a beat of rest, so play k sounds in
// the beat 2k and is silent in the beat 2k + 1.
TEST_F(MusicTest, AFiniteRepeatCountPlaysOnceMoreAndThenEnds) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  for (DWORD repeats : {1u, 2u, 3u}) {
    SCOPED_TRACE(repeats);
    const int plays = (int)repeats + 1;
    const int end = 2 * plays * kBeat;  // the last play's last tick
    CMusicSegment* s = Load("repeat.mid", SmallMidiFile());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->SetRepeats(repeats), S_OK);
    ASSERT_EQ(s->Play(0), S_OK);
    // Pulled in steps of a tenth of a second; the first frame at which the segment says it is over.
    const int step = kMixRate / 10;
    std::vector<float> out;
    int over = -1;
    while ((int)(out.size() / 2) < end + 4 * kMixRate) {
      std::vector<float> more = Pull(step);
      out.insert(out.end(), more.begin(), more.end());
      if (over < 0 && !s->IsPlaying()) over = (int)(out.size() / 2);
    }
    std::vector<int> heard;  // the plays whose chord sounds
    for (int play = 0; 2 * play * kBeat < (int)(out.size() / 2); ++play)
      if (Rms(out, 0, 2 * play * kBeat + 2000, (2 * play + 1) * kBeat - 2000) > 0.01) heard.push_back(play);
    std::vector<int> expected;
    for (int play = 0; play < plays; ++play) expected.push_back(play);
    EXPECT_EQ(heard, expected) << "the plays heard, each on its own pair of beats";
    ASSERT_GE(over, 0) << "a finished segment says it is over";
    EXPECT_GE(over, end) << "it plays until the last play's last tick";
    EXPECT_LE(over, end + 2 * kMixRate) << "and is over once its notes have rung out";
    EXPECT_LT(Rms(out, 0, (size_t)over), 1e-6) << "silent from then on";
    delete s;
  }
}

// A file shorter than one step of the mix is played through more than once within a step, so its
// plays cannot be told apart by the position in it; it still ends once the synthesizer has played
// them all.
TEST_F(MusicTest, ARepeatedFileShorterThanAMixingStepEnds) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  CMusicSegment* s = Load("blip.mid", SmallMidiFile({60}, 2, 0));  // two ticks: about two milliseconds
  ASSERT_NE(s, nullptr);
  s->SetRepeats(3);
  s->Play(0);
  Pull(6 * kMixRate);
  EXPECT_FALSE(s->IsPlaying()) << "still playing six seconds after its last note";
  delete s;
}

TEST_F(MusicTest, PlayAtTheBeatFollowsTheMusicThatPlays) {
  if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  CMusicSegment* first = Load("a.mid", SmallMidiFile({60}, 480 * 8, 0));
  folder.Write("b.wav", WaveFile16(std::vector<float>(kMixRate, 0.25f), 1, kMixRate));
  CMusicSegment* second = nullptr;
  ASSERT_EQ(manager.CreateSegmentFromFile(&second, "b.wav", TRUE, FALSE), S_OK);
  ASSERT_NE(first, nullptr);
  first->Play(0);
  Pull(kBeat / 3);
  second->Play(DMUS_SEGF_BEAT);
  std::vector<float> out = Pull(kBeat);
  int beat = kBeat - kBeat / 3;
  EXPECT_NEAR(out[2 * (beat + 10)], 0.25f, 1e-3) << "the WAVE starts on the beat and the MIDI gives way";
  EXPECT_NE(out[2 * (beat - 200)], 0.25f);
  EXPECT_FALSE(first->IsPlaying());
  EXPECT_TRUE(second->IsPlaying());
  delete first;
  delete second;
}

TEST_F(MusicTest, WaveSegmentsPlayTheirSamples) {
  folder.Write("tone.wav", WaveFile16(Sine(22050, 50, 0.5f), 1, 22050));
  CMusicSegment* s = nullptr;
  ASSERT_EQ(manager.CreateSegmentFromFile(&s, "tone.wav", TRUE, FALSE), S_OK);
  EXPECT_FALSE(s->IsMidi());
  s->Play(DMUS_SEGF_BEAT);  // nothing plays: the next beat is now
  std::vector<float> out = Pull(kMixRate + 1000);
  EXPECT_NEAR(Rms(out, 0, 100, kMixRate - 100), 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_LT(Rms(out, 0, kMixRate + 200), 1e-4);
  delete s;
}

TEST_F(MusicTest, FilesThatAreNotMusicMakeNoSegment) {
  CMusicSegment* s = Load("noise.mid", {'M', 'T', 'h', 'x', 1, 2, 3}, DMUS_E_UNSUPPORTED_STREAM);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(manager.CreateSegmentFromFile(&s, "missing.mid", TRUE, TRUE), DMUS_E_LOADER_FAILEDOPEN);
  // An RMID file carries its MIDI in a "data" chunk.
  if (!HaveSoundFont()) return;
  std::vector<uint8_t> smf = SmallMidiFile();
  Bytes rmid;
  rmid.Tag("RIFF").U32((uint32_t)(4 + 8 + smf.size() + (smf.size() & 1))).Tag("RMID").Chunk("data", smf);
  s = Load("song.rmi", rmid.data);
  ASSERT_NE(s, nullptr);
  s->Play(0);
  EXPECT_GT(Rms(Pull(kBeat), 0, 1000, kBeat - 1000), 0.01);
  delete s;
}

}  // namespace

namespace {

// A whole file converted to the mix rate keeps every frame: what the resampler holds at the end too.
TEST(DecodeWholeAudioFileTest, EveryResampledFrameIsKept) {
  AudioTempFolder folder;
  struct Case {
    uint32_t rate;
    uint16_t channels;
    int frames;
  } cases[] = {{22050, 1, 22050}, {48000, 2, 4800}, {11025, 1, 1000}, {kMixRate, 2, 4410}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    std::string path = folder.Write("tone.wav", WaveFile16(std::vector<float>((size_t)c.frames * c.channels, 0.5f),
                                                           c.channels, c.rate));
    std::vector<float> stereo;
    ASSERT_TRUE(DecodeWholeAudioFile(path, &stereo));
    const double expected = (double)c.frames * kMixRate / c.rate;
    EXPECT_NEAR((double)(stereo.size() / 2), expected, 2.0);
    EXPECT_NEAR(stereo[stereo.size() / 2], 0.5f, 2e-3) << "the middle";
  }
}

}  // namespace
