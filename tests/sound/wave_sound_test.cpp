// WAVE sounds: the RIFF reader on files built from the chunk layout, the sound list, and plays on
// the eight buffers heard through the pull backend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/win/text_code.h"
#include "sound/wave_sound.h"
#include "tests/platform_audio/audio_fixtures.h"

namespace {

// Checks the sounds at three levels: ParseRiffWave on file images built in memory, LoadWaveSound
// and the list it fills, and PlayWaveSound heard through Pull. A load returns an index into
// g_waveSoundList that plays and frees take, and a play shows both in g_soundDevices and in the
// mixed samples. The list, the slots, the volume and the pan are globals, so WaveSoundTest
// initialises the sound system for each test and clears it afterwards. Within a test,
// StopAllSounds separates plays that are compared, since a sound left running would mix into the
// next Pull.
const uint8_t kPcmGuid[16] = {0x01, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
// Differs from kPcmGuid in the first byte alone, so telling the two apart takes a reader that
// looks at the sub-format and not just at the tag 0xFFFE.
const uint8_t kFloatGuid[16] = {0x03, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};

// The 40-byte extensible fmt chunk of 16-bit samples: the plain 16 bytes with tag 0xFFFE, then the
// extra size 22, the valid bits, the channel mask and the sub-format.
std::vector<uint8_t> ExtensibleBody(uint16_t channels, uint32_t rate, const uint8_t (&subFormat)[16]) {
  Bytes b;
  // 22 counts the bytes after it: 2 for the valid bits, 4 for the mask and 16 for the sub-format.
  // With the 16 plain bytes and the 2 of the size field that makes 40. The mask names front left
  // and right (1 + 2) for stereo and front centre (4) for mono.
  b.Append(FormatBody(channels, rate, 16, 0xFFFE)).U16(22).U16(16).U32(channels == 2 ? 3 : 4);
  b.data.insert(b.data.end(), subFormat, subFormat + 16);
  return b.data;
}

TEST(WaveReaderTest, ReadsTheFormatAndDataOrRefusesTheFile) {
  std::vector<uint8_t> samples16 = Pcm16({0.5f, -0.5f, 0.25f, -0.25f});
  std::vector<uint8_t> samples8 = {0x80, 0xC0, 0x40, 0x80};
  std::vector<uint8_t> odd = {'a', 'b', 'c'};
  // The loop compares these with WaveParse as ints, so the order must be that of WaveParse.
  enum Expect { Ok, NotWave, Malformed };
  // One file image and what the reader must report for it. dataSize is the usable size, not the
  // claimed one: 6 bytes of 4-byte frames give 4, and a chunk claiming 4000 bytes with 8 in the
  // file gives 8. Refused files leave the numbers at 0.
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Expect expected;
    uint16_t channels = 0, bits = 0;
    uint32_t rate = 0, dataSize = 0;
  } cases[] = {
      {"16-bit mono", RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 22050, 16)).Chunk("data", samples16).data), Ok, 1, 16,
       22050, 8},
      {"8-bit stereo", RiffWave(Bytes().Chunk("fmt ", FormatBody(2, 11025, 8)).Chunk("data", samples8).data), Ok, 2, 8,
       11025, 4},
      {"16-bit stereo, a partial frame cut off",
       RiffWave(Bytes().Chunk("fmt ", FormatBody(2, 44100, 16)).Chunk("data", {1, 2, 3, 4, 5, 6}).data), Ok, 2, 16,
       44100, 4},
      {"a list chunk first, a longer fmt chunk",
       RiffWave(Bytes()
                    .Chunk("LIST", {'I', 'N', 'F', 'O'})
                    .Chunk("fmt ", Bytes().Append(FormatBody(1, 8000, 16)).U16(0).data)
                    .Chunk("data", samples16)
                    .data),
       Ok, 1, 16, 8000, 8},
      {"an odd chunk with its pad byte",
       RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 8000, 8)).Chunk("junk", odd).Chunk("data", samples8).data), Ok, 1,
       8, 8000, 4},
      {"an odd chunk without its pad byte",
       RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 8000, 8)).Chunk("junk", odd, false).Chunk("data", samples8).data),
       Ok, 1, 8, 8000, 4},
      {"not RIFF", Bytes().Tag("RIFX").U32(4).Tag("WAVE").data, NotWave},
      {"RIFF but not WAVE", Bytes().Tag("RIFF").U32(4).Tag("AVI ").data, NotWave},
      {"shorter than a header", {'R', 'I', 'F', 'F', 0, 0}, NotWave},
      {"no data chunk", RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 8000, 8)).data), NotWave},
      {"data before fmt", RiffWave(Bytes().Chunk("data", samples8).Chunk("fmt ", FormatBody(1, 8000, 8)).data),
       Malformed},
      {"a data chunk longer than the file: the bytes that are there",
       RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 8000, 16)).Chunk("data", samples16, true, 4000).data), Ok, 1, 16,
       8000, 8},
      {"a data size near 4 GiB", RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 8000, 16)).Chunk("data", samples16, true, 0xFFFFFFF0u).data),
       Ok, 1, 16, 8000, 8},
      {"a stereo data chunk cut inside a frame: whole frames",
       RiffWave(Bytes().Chunk("fmt ", FormatBody(2, 8000, 16)).Chunk("data", {1, 2, 3, 4, 5, 6}, true, 16).data), Ok, 2,
       16, 8000, 4},
      {"extensible PCM", RiffWave(Bytes().Chunk("fmt ", ExtensibleBody(2, 44100, kPcmGuid)).Chunk("data", samples16).data),
       Ok, 2, 16, 44100, 8},
      {"extensible float", RiffWave(Bytes().Chunk("fmt ", ExtensibleBody(1, 44100, kFloatGuid)).Chunk("data", samples16).data),
       Malformed},
      {"extensible tag with an 18-byte fmt chunk",
       RiffWave(Bytes().Chunk("fmt ", Bytes().Append(FormatBody(1, 8000, 16, 0xFFFE)).U16(0).data).Chunk("data", samples16).data),
       Malformed},
      {"ADPCM (tag 2)", RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 8000, 16, 2)).Chunk("data", samples16).data), Malformed},
      {"a fmt chunk of 14 bytes", RiffWave(Bytes().Chunk("fmt ", Bytes().U16(1).U16(1).U32(8000).U32(16000).U16(2).data)
                                              .Chunk("data", samples16).data),
       Malformed},
      {"a fmt chunk of 12 bytes",
       RiffWave(Bytes().Chunk("fmt ", Bytes().U16(1).U16(1).U32(8000).U32(8000).data).Chunk("data", samples8).data),
       Malformed},
      {"a fmt chunk that lies about its size",
       RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 8000, 16), true, 1000).data), Malformed},
      {"a fmt chunk too short", RiffWave(Bytes().Chunk("fmt ", {1, 0, 1, 0, 0x40, 0x1F}).Chunk("data", samples8).data),
       Malformed},
      {"a data chunk shorter than one frame",
       RiffWave(Bytes().Chunk("fmt ", FormatBody(2, 8000, 16)).Chunk("data", {1, 2}).data), Malformed},
      {"24-bit samples", RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 8000, 24)).Chunk("data", {1, 2, 3}).data),
       Malformed},
      {"three channels", RiffWave(Bytes().Chunk("fmt ", FormatBody(3, 8000, 8)).Chunk("data", {1, 2, 3}).data),
       Malformed},
      {"float samples", RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 8000, 16, 3)).Chunk("data", samples16).data),
       Malformed},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX format{};
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    WaveParse result = ParseRiffWave(c.file.data(), c.file.size(), &format, &data, &size);
    EXPECT_EQ((int)result, (int)c.expected) << c.name;
    // Refused files have no numbers to compare. The second condition covers a file accepted
    // against expectation, which the check above has already reported.
    if (result != WaveParse::Ok || c.expected != Ok) continue;
    EXPECT_EQ(format.wFormatTag, 1) << c.name;
    EXPECT_EQ(format.nChannels, c.channels) << c.name;
    EXPECT_EQ(format.wBitsPerSample, c.bits) << c.name;
    EXPECT_EQ(format.nSamplesPerSec, c.rate) << c.name;
    EXPECT_EQ(format.nBlockAlign, c.channels * c.bits / 8) << c.name;
    EXPECT_EQ(format.cbSize, 0) << c.name;
    EXPECT_EQ(size, c.dataSize) << c.name;
    // An assertion, because the next check reads the 8 bytes before data (tag and size). It also
    // shows that data points into the caller's file image, so the image must outlive it.
    ASSERT_TRUE(data >= c.file.data() && data + size <= c.file.data() + c.file.size()) << c.name;
    EXPECT_EQ(std::memcmp(data - 8, "data", 4), 0) << c.name << ": the bytes right after the data chunk's header";
  }
}

class WaveSoundTest : public ::testing::Test {
 protected:
  // The backend is chosen before SoundInit, and volume and pan go to neutral so that a level left
  // by an earlier test cannot change what is heard.
  void SetUp() override {
    AudioUsePullBackend(true);
    ASSERT_TRUE(SoundInit());
    SetSoundVolume(100);
    SetSoundPan(0);
  }
  void TearDown() override {
    ClearWaveSoundList();
    SoundShutdown();
  }
  int32_t LoadFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder.Write(name, bytes);
    return LoadWaveSound(name.c_str());
  }
  int32_t LoadSine(const std::string& name, int frames = 4410) {
    return LoadFile(name, WaveFile16(Sine(frames, 100, 0.5f), 1, kMixRate));
  }
  // The slot whose buffer plays: the others are stopped first.
  int PlayingSlot() {
    // -1 means that no slot plays. A second playing slot turns the result into -2, where it stays,
    // since only -1 is replaced by a slot number; neither value can pass for a slot.
    int found = -1;
    for (int slot = 0; slot < kSoundSlots; ++slot) {
      DWORD status = 0;
      if (g_soundDevices.slots[slot] && SUCCEEDED(g_soundDevices.slots[slot]->GetStatus(&status)) &&
          (status & DSBSTATUS_PLAYING))
        found = found == -1 ? slot : -2;
    }
    return found;
  }

  AudioTempFolder folder;
};

TEST_F(WaveSoundTest, TheListReusesFreedEntries) {
  EXPECT_EQ(LoadSine("a.wav"), 0);
  EXPECT_EQ(LoadSine("b.wav"), 1);
  EXPECT_EQ(LoadSine("c.wav"), 2);
  FreeWaveSound(1);
  EXPECT_EQ(g_waveSoundList[1], nullptr);
  EXPECT_EQ(LoadSine("d.wav"), 1);
  // Indexes outside the list are ignored: its size stays 3.
  FreeWaveSound(-1);
  FreeWaveSound(99);
  EXPECT_EQ(g_waveSoundList.size(), 3u);
  EXPECT_EQ(LoadWaveSound("missing.wav"), -1);
  // The chunk claims 1 MiB but holds 1 byte; cut to what is there, it is shorter than one 2-byte
  // frame.
  EXPECT_EQ(LoadFile("liar.wav", RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 8000, 16))
                                               .Chunk("data", {1}, false, 1 << 20)
                                               .data)),
            -1) << "not one whole sample";
  EXPECT_EQ(LoadFile("text.wav", {'h', 'e', 'l', 'l', 'o'}), -1);
  EXPECT_EQ(g_waveSoundList.size(), 3u) << "failed loads take no entry";
  EXPECT_EQ(g_waveSoundList[0]->dataSize, 4410u * 2);
}

// Files as editors write them: the extensible header plays the same samples as tag 1, and a data
// chunk that claims more than the file holds plays the part that is there.
TEST_F(WaveSoundTest, ExtensibleAndCutFilesPlayTheirSamples) {
  for (uint16_t channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const std::vector<uint8_t> samples = Pcm16(Sine(2000, 50, 0.5f, channels));
    const int32_t plain = LoadFile("plain.wav", RiffWave(Bytes().Chunk("fmt ", FormatBody(channels, kMixRate, 16))
                                                           .Chunk("data", samples)
                                                           .data));
    const int32_t extensible = LoadFile("ext.wav", RiffWave(Bytes().Chunk("fmt ", ExtensibleBody(channels, kMixRate, kPcmGuid))
                                                              .Chunk("data", samples)
                                                              .data));
    ASSERT_GE(plain, 0);
    ASSERT_GE(extensible, 0);
    EXPECT_EQ(g_waveSoundList[(size_t)extensible]->format.wFormatTag, 1);
    PlayWaveSound(plain, false);
    const std::vector<float> heardPlain = Pull(2500);
    StopAllSounds();
    PlayWaveSound(extensible, false);
    const std::vector<float> heardExtensible = Pull(2500);
    StopAllSounds();
    // Two silent results would also be equal, so the level is checked first: a sine of amplitude
    // 0.5 has an RMS of about 0.354.
    EXPECT_GT(Rms(heardPlain, 0, 0, 2000), 0.3);
    EXPECT_EQ(heardExtensible, heardPlain);
  }
  // The data chunk claims 2000 frames; the file ends after the first 1000 and half a frame more.
  const std::vector<uint8_t> whole = WaveFile16(Sine(2000, 50, 0.5f), 1, kMixRate);
  // In mono 16-bit, 2000 frames are 4000 bytes. Taking off 1999 leaves 2001, which is 1000 frames
  // and one odd byte that the load must drop, hence the dataSize of 2000.
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 2000 + 1);
  const int32_t full = LoadFile("full.wav", whole), half = LoadFile("half.wav", cut);
  ASSERT_GE(half, 0);
  EXPECT_EQ(g_waveSoundList[(size_t)half]->dataSize, 2000u);
  PlayWaveSound(full, false);
  const std::vector<float> heardFull = Pull(2000);
  StopAllSounds();
  PlayWaveSound(half, false);
  const std::vector<float> heardHalf = Pull(2000);
  // 2000 floats are 1000 stereo frames, the part that both files hold.
  EXPECT_EQ(std::vector<float>(heardHalf.begin(), heardHalf.begin() + 2000),
            std::vector<float>(heardFull.begin(), heardFull.begin() + 2000))
      << "the first half as the whole file plays it";
  EXPECT_EQ(Rms(heardHalf, 0, 1000, 2000), 0.0) << "then silence";
}

// Samples that are not PCM would play as noise: the load fails with the log line.
TEST_F(WaveSoundTest, OtherFormatTagsAreRefusedWithTheLogLine) {
  ::testing::internal::CaptureStderr();
  const int32_t index = LoadFile("adpcm.wav", RiffWave(Bytes().Chunk("fmt ", FormatBody(1, 8000, 16, 2))
                                                           .Chunk("data", Pcm16({0.1f, 0.2f}))
                                                           .data));
  const std::string output = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(index, -1);
  std::string text;
  // The log line is read from stderr as UTF-8 and turned into code page 932, the encoding the
  // literal below must have in the build for the two to match.
  ASSERT_TRUE(Utf8ToCp932(output.c_str(), text));
  EXPECT_EQ(text, "*** ERROR *** adpcm.wav Loadできませんでした。\n");
}

TEST_F(WaveSoundTest, OneShotsTakeSlotsInTurnAndTheLoopSlotZero) {
  int32_t sound = LoadSine("a.wav", 44100);
  // The first play after SoundInit takes slot 2; after 7 the turn goes back to 1, because slot 0
  // is kept for the loop. StopAllSounds silences the previous slot without resetting the turn.
  const int expected[] = {2, 3, 4, 5, 6, 7, 1, 2, 3};
  for (int slot : expected) {
    StopAllSounds();
    ASSERT_TRUE(PlayWaveSound(sound, false));
    EXPECT_EQ(PlayingSlot(), slot);
  }
  StopAllSounds();
  ASSERT_TRUE(PlayWaveSound(sound, true));
  EXPECT_EQ(PlayingSlot(), 0);
  DWORD status = 0;
  g_soundDevices.slots[0]->GetStatus(&status);
  EXPECT_TRUE(status & DSBSTATUS_LOOPING);
  // nextSlot holds the slot last taken, here the 3 that ends the list above, and moves on before
  // the next one-shot.
  EXPECT_EQ(g_soundDevices.nextSlot, 3) << "a loop leaves the turn of the one-shots alone";
  EXPECT_FALSE(PlayWaveSound(-1, false));
  EXPECT_FALSE(PlayWaveSound(7, false));
}

TEST_F(WaveSoundTest, VolumeAndPanApplyToTheNextPlays) {
  // Volume 1 to 100 becomes hundredths of a decibel as (volume - 100) * 40: 75 gives -1000 and 1
  // gives -3960. At 0 that rule would give -4000, but the result is -10000, silence. Values
  // outside the range are clamped, 150 to 100 and -5 to 0.
  struct Case {
    int32_t volume;
    int32_t hundredths;
  } cases[] = {{100, 0}, {150, 0}, {50, -2000}, {75, -1000}, {0, -10000}, {-5, -10000}, {1, -3960}};
  for (const Case& c : cases) {
    SetSoundVolume(c.volume);
    EXPECT_EQ(g_soundDevices.volume, c.hundredths) << c.volume;
  }
  int32_t sound = LoadSine("a.wav");
  SetSoundVolume(100);
  PlayWaveSound(sound, false);
  double full = Rms(Pull(4000), 0);
  StopAllSounds();
  SetSoundVolume(50);
  PlayWaveSound(sound, false);
  // -2000 hundredths are -20 dB, an amplitude factor of 10^(-20/20) = 0.1.
  EXPECT_NEAR(Rms(Pull(4000), 0), full * 0.1, 1e-4) << "-20 dB";
  StopAllSounds();
  SetSoundVolume(100);
  // Pan -100 becomes -10000, the far left: the right channel falls silent while the left keeps its
  // full level. The 300 below is held to 100, giving 10000.
  SetSoundPan(-100);
  EXPECT_EQ(g_soundDevices.pan, -10000);
  PlayWaveSound(sound, false);
  std::vector<float> out = Pull(4000);
  EXPECT_NEAR(Rms(out, 0), full, 1e-4);
  EXPECT_EQ(Rms(out, 1), 0.0);
  SetSoundPan(300);
  EXPECT_EQ(g_soundDevices.pan, 10000);
}

TEST_F(WaveSoundTest, AFreedSoundPlaysOnFromItsBuffer) {
  int32_t sound = LoadSine("a.wav");
  // The loop must go on after its list entry is gone, so the buffer cannot depend on that entry,
  // while the freed index is refused for new plays. 0.5 / sqrt(2) is the RMS of a sine of
  // amplitude 0.5.
  PlayWaveSound(sound, true);
  FreeWaveSound(sound);
  EXPECT_FALSE(PlayWaveSound(sound, false));
  EXPECT_NEAR(Rms(Pull(4000), 0), 0.5 / std::sqrt(2.0), 1e-3);
}

// A plain TEST, since the fixture would call SoundInit. It also holds after the WaveSoundTest
// cases, because their TearDown shuts the sound system down.
TEST(WaveSoundNoDevice, NothingLoadsBeforeInit) {
  EXPECT_EQ(LoadWaveSound("a.wav"), -1);
  EXPECT_FALSE(PlayWaveSound(0, false));
  SoundShutdown();  // harmless without a sound system
}

}  // namespace
