// DirectSound buffers mixed through the pull backend: levels, pan, resampling, loops and ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/audio/dsound.h"
#include "platform/win/clock.h"
#include "tests/platform_audio/audio_fixtures.h"

namespace {

// Plays small PCM buffers through the DirectSound interface and compares the mixed output with
// values worked out by hand. The fixture selects the pull backend before it creates the device;
// Pull then mixes exactly the number of frames asked for, so play positions are exact and no clock
// is involved. Make fills a buffer and hands it to the fixture, which releases it after the test,
// before the device. The last test does the reverse: in a process of its own it leaves the pull
// backend off and lets a sound run against the clock with no audio device.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioUsePullBackend(true);
    ASSERT_EQ(DirectSoundCreate(nullptr, &sound, nullptr), DS_OK);
    ASSERT_EQ(sound->SetCooperativeLevel(nullptr, DSSCL_NORMAL), DS_OK);
  }
  void TearDown() override {
    // Buffers from Make are released here, so a test must not release them itself. Those a test
    // creates directly are its own to release.
    for (IDirectSoundBuffer* b : buffers) b->Release();
    sound->Release();
  }

  // A secondary buffer holding `bytes` in `format`, with the controls the engine asks for.
  IDirectSoundBuffer* Make(const std::vector<uint8_t>& bytes, uint16_t channels, uint32_t rate, uint16_t bits) {
    // The byte rate and block size follow from the other fields: 16-bit mono gives 2 bytes a
    // frame, and so does 8-bit stereo.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, channels, rate, rate * channels * bits / 8u,
                        (uint16_t)(channels * bits / 8), bits, 0};
    DSBUFFERDESC d{};
    d.dwSize = 36;
    // Volume, pan and frequency can be changed only on a buffer created with the matching control
    // flag; DescriptionsAreChecked shows SetPan refused without it.
    d.dwFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    d.dwBufferBytes = (DWORD)bytes.size();
    d.lpwfxFormat = &format;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(sound->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    // A function that returns a value cannot use the ASSERT macros, so a failed creation is
    // recorded above and null is returned.
    if (!b) return nullptr;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // With DSBLOCK_ENTIREBUFFER the size argument of 0 is ignored. Locking from offset 0 never
    // wraps, so the first block covers the whole buffer and the second stays unused.
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    EXPECT_EQ(n1, bytes.size());
    std::memcpy(p1, bytes.data(), n1);
    b->Unlock(p1, n1, p2, n2);
    buffers.push_back(b);
    return b;
  }
  IDirectSoundBuffer* MakeMono16(const std::vector<float>& samples, uint32_t rate = kMixRate) {
    return Make(Pcm16(samples), 1, rate, 16);
  }

  IDirectSound* sound = nullptr;
  std::vector<IDirectSoundBuffer*> buffers;
};

TEST_F(MixerTest, VolumeIsHundredthsOfADecibel) {
  std::vector<float> sine = Sine(4410, 100, 0.5f);
  struct Case {
    // The gain is 10 to the power of volume / 2000: -600 gives 10^-0.3, about 0.501, and -2000
    // gives 0.1.
    LONG volume;
    double gain;
  } cases[] = {{0, 1.0}, {-600, std::pow(10.0, -0.3)}, {-2000, 0.1}, {DSBVOLUME_MIN, 0.0}};
  double reference = 0;
  for (const Case& c : cases) {
    IDirectSoundBuffer* b = MakeMono16(sine);
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
    b->Play(0, 0, 0);
    // 4000 frames are 40 whole periods of the sine, so the RMS is the amplitude over the square
    // root of 2. The buffer holds 4410 frames and does not run out.
    std::vector<float> out = Pull(4000);
    // Without the stop, this buffer's remaining frames would be mixed into the next case.
    b->Stop();
    double rms = Rms(out, 0);
    // The case with volume 0 must stay first in the table, since the later ones are measured
    // against it.
    if (c.volume == 0) reference = rms;
    EXPECT_NEAR(rms, reference * c.gain, 1e-4) << "volume " << c.volume;
    EXPECT_NEAR(Rms(out, 1), rms, 1e-6) << "a mono sound reaches both sides equally";
  }
  EXPECT_NEAR(reference, 0.5 / std::sqrt(2.0), 1e-3);
  // Volumes above 0 would amplify and are refused.
  EXPECT_EQ(buffers[0]->SetVolume(1), DSERR_INVALIDPARAM);
}

TEST_F(MixerTest, PanAttenuatesTheFarSide) {
  std::vector<float> sine = Sine(4410, 100, 0.5f);
  struct Case {
    // A negative pan lowers the right side and a positive one the left, on the same scale as
    // volume, while the near side stays at full level. A pan of 2000 leaves 0.1 on the left.
    LONG pan;
    double left, right;
  } cases[] = {{DSBPAN_LEFT, 1, 0}, {DSBPAN_RIGHT, 0, 1}, {-600, 1, std::pow(10.0, -0.3)}, {2000, 0.1, 1}, {0, 1, 1}};
  for (const Case& c : cases) {
    IDirectSoundBuffer* b = MakeMono16(sine);
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    b->Play(0, 0, 0);
    std::vector<float> out = Pull(4000);
    b->Stop();
    double full = 0.5 / std::sqrt(2.0);
    EXPECT_NEAR(Rms(out, 0), full * c.left, 2e-3) << "pan " << c.pan;
    EXPECT_NEAR(Rms(out, 1), full * c.right, 2e-3) << "pan " << c.pan;
  }
}

TEST_F(MixerTest, StereoAndEightBitSamplesKeepTheirSides) {
  // 8-bit samples are unsigned around 128; stereo frames are left then right.
  std::vector<uint8_t> eight = {0xC0, 0x40, 0xC0, 0x40, 0xC0, 0x40, 0xC0, 0x40};
  // 0xC0 is 192, and (192 - 128) / 128 is 0.5; 0x40 is 64 and gives -0.5. The eight bytes are four
  // stereo frames, so 16 frames of output go round the loop four times.
  IDirectSoundBuffer* b = Make(eight, 2, kMixRate, 8);
  b->Play(0, 0, DSBPLAY_LOOPING);
  std::vector<float> out = Pull(16);
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(out[2 * i], 0.5f);
    EXPECT_FLOAT_EQ(out[2 * i + 1], -0.5f);
  }
}

TEST_F(MixerTest, FrequencyChangesTheLengthOfAOneShot) {
  const int frames = 1000;
  std::vector<float> flat(frames, 0.25f);
  struct Case {
    DWORD frequency;
    // The length is the 1000 source frames times the mix rate over the frequency, so half the rate
    // gives 2000 output frames. The longest case, 4000, still ends within the 5000 pulled.
    int length;  // output frames
  } cases[] = {{kMixRate, frames}, {kMixRate / 2, 2 * frames}, {kMixRate * 2, frames / 2}, {kMixRate / 4, 4 * frames}};
  for (const Case& c : cases) {
    IDirectSoundBuffer* b = MakeMono16(flat);
    ASSERT_EQ(b->SetFrequency(c.frequency), DS_OK);
    b->Play(0, 0, 0);
    std::vector<float> out = Pull(5000);
    // The level is checked three frames before the end and the silence two frames after it, which
    // leaves a little room for interpolation at the edge.
    EXPECT_NEAR(out[2 * (c.length - 3)], 0.25f, 1e-3) << c.frequency;
    EXPECT_EQ(out[2 * (c.length + 2)], 0.0f) << c.frequency;
    // The starting value of 99 makes sure that the 0 checked below was written by GetStatus.
    DWORD status = 99;
    b->GetStatus(&status);
    EXPECT_EQ(status, 0u) << "a one-shot stops at its end";
  }
  // A sound at half the mix rate is resampled smoothly: a sine keeps its shape at twice the period.
  IDirectSoundBuffer* slow = MakeMono16(Sine(2000, 50, 0.5f), kMixRate / 2);
  slow->Play(0, 0, 0);
  std::vector<float> out = Pull(3000);
  for (int i = 0; i < 3000; i += 7)
    EXPECT_NEAR(out[2 * i], 0.5 * std::sin(2 * M_PI * i / 100.0), 2e-3) << i;
}

TEST_F(MixerTest, ALoopWrapsWithoutAGap) {
  IDirectSoundBuffer* b = MakeMono16(Sine(100, 100, 0.5f));  // exactly one period
  b->Play(0, 0, DSBPLAY_LOOPING);
  // 1050 frames are ten full loops and 50 frames more, which is the position checked below: 50
  // frames of 2 bytes.
  std::vector<float> out = Pull(1050);
  for (int i = 0; i < 1050; ++i) EXPECT_NEAR(out[2 * i], 0.5 * std::sin(2 * M_PI * i / 100.0), 1e-4) << i;
  DWORD status = 0;
  b->GetStatus(&status);
  EXPECT_EQ(status, (DWORD)(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
  DWORD play = 0;
  b->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 50u * 2) << "50 frames into the buffer, in bytes";
  // Resampled loops read across the seam too: at 3/4 of the rate the sine still joins up.
  b->SetFrequency(kMixRate * 3 / 4);
  // Going back to the start puts the sine at phase 0, as the formula below assumes. The 2000
  // output frames then cover 1500 source frames, or 15 trips across the seam.
  b->SetCurrentPosition(0);
  out = Pull(2000);
  for (int i = 0; i < 2000; ++i) EXPECT_NEAR(out[2 * i], 0.5 * std::sin(2 * M_PI * i * 0.75 / 100.0), 2e-3) << i;
}

TEST_F(MixerTest, StopHoldsThePositionAndPlayGoesOn) {
  std::vector<float> ramp;
  // Each sample is its own index over 1000, so an output level tells which frame was played. One
  // frame is a step of 0.001, ten times the tolerance used below.
  for (int i = 0; i < 400; ++i) ramp.push_back(i / 1000.0f);
  IDirectSoundBuffer* b = MakeMono16(ramp);
  b->Play(0, 0, 0);
  Pull(100);
  b->Stop();
  // The 50 frames pulled while stopped are silent and must not move the position; otherwise the
  // next sample would be 0.15 and not 0.1.
  EXPECT_EQ(Rms(Pull(50), 0), 0.0);
  b->Play(0, 0, 0);
  std::vector<float> out = Pull(10);
  EXPECT_NEAR(out[0], 0.1f, 1e-4);
  // The position is changed while the buffer plays, and playback carries on from there: frame 5 of
  // the next pull is 0.005.
  b->SetCurrentPosition(0);
  out = Pull(10);
  EXPECT_NEAR(out[2 * 5], 0.005f, 1e-4);
}

TEST_F(MixerTest, EightVoicesSum) {
  float total = 0;
  for (int k = 1; k <= 8; ++k) {
    // The levels 0.01 to 0.08 add up to 0.36, well below full scale, so clipping cannot hide a
    // wrong sum. Constant samples make the loop seam at frame 500 irrelevant.
    IDirectSoundBuffer* b = MakeMono16(std::vector<float>(500, 0.01f * (float)k));
    b->Play(0, 0, DSBPLAY_LOOPING);
    total += 0.01f * (float)k;
  }
  std::vector<float> out = Pull(600);
  for (int i = 0; i < 600; i += 13) {
    EXPECT_NEAR(out[2 * i], total, 1e-3);
    EXPECT_NEAR(out[2 * i + 1], total, 1e-3);
  }
}

TEST_F(MixerTest, DescriptionsAreChecked) {
  DSBUFFERDESC primary{};
  primary.dwSize = 36;
  primary.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_STATIC | DSBCAPS_GLOBALFOCUS;
  IDirectSoundBuffer* p = nullptr;
  ASSERT_EQ(sound->CreateSoundBuffer(&primary, &p, nullptr), DS_OK);
  void* bytes = nullptr;
  DWORD n = 0;
  // The fixture set the normal cooperative level, at which the primary buffer's memory may not be
  // locked.
  EXPECT_EQ(p->Lock(0, 0, &bytes, &n, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DSERR_PRIOLEVELNEEDED);
  p->Release();

  struct Case {
    // The sizes in the three bad-format cases are whole numbers of frames, for example 120 bytes
    // at 6 a frame, so only the channels, the sample width or the rate of 50 can be the cause. The
    // last case has a good format, but its 2 bytes are less than one 4-byte frame.
    uint16_t channels, bits;
    uint32_t rate;
    DWORD size;
    HRESULT expected;
  } cases[] = {
      {1, 16, 22050, 100, DS_OK},           {2, 8, 8000, 100, DS_OK},        {3, 16, 22050, 120, DSERR_BADFORMAT},
      {1, 24, 22050, 99, DSERR_BADFORMAT},  {1, 16, 50, 100, DSERR_BADFORMAT}, {2, 16, 44100, 2, DSERR_INVALIDPARAM},
  };
  for (const Case& c : cases) {
    WAVEFORMATEX f{WAVE_FORMAT_PCM, c.channels, c.rate, c.rate * c.channels * c.bits / 8u,
                   (uint16_t)(c.channels * c.bits / 8), c.bits, 0};
    DSBUFFERDESC d{};
    d.dwSize = 36;
    // Volume is the only control asked for, which the SetPan check below relies on.
    d.dwFlags = DSBCAPS_CTRLVOLUME;
    d.dwBufferBytes = c.size;
    d.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(sound->CreateSoundBuffer(&d, &b, nullptr), c.expected) << c.channels << " " << c.bits;
    if (b) {
      EXPECT_EQ(b->SetPan(100), DSERR_CONTROLUNAVAIL) << "no pan control was asked for";
      b->Release();
    }
  }
}

}  // namespace

namespace {

// Without any audio device the mix runs on a null device in real time: a one-shot still ends.
// Returns the checks that failed, one a line; empty when all held.
std::string NullDeviceFaults() {
  std::string faults;
  auto check = [&](bool held, const std::string& what) {
    if (!held) faults += what + "\n";
  };
  // SDL reads this variable when its audio starts, so it must be set before the device is created.
  // A driver name that does not exist leaves SDL with no output to open.
  setenv("SDL_AUDIODRIVER", "qz-no-such-driver", 1);
  AudioUsePullBackend(false);
  IDirectSound* sound = nullptr;
  // Creation must succeed even without a device.
  if (DirectSoundCreate(nullptr, &sound, nullptr) != DS_OK) return "no device failed DirectSoundCreate\n";
  sound->SetCooperativeLevel(nullptr, DSSCL_NORMAL);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
  DSBUFFERDESC d{};
  d.dwSize = 36;
  d.dwBufferBytes = 4410 * 2;  // a tenth of a second
  d.lpwfxFormat = &format;
  IDirectSoundBuffer* b = nullptr;
  if (sound->CreateSoundBuffer(&d, &b, nullptr) != DS_OK) return "no buffer was made\n";
  // The counter covers the whole output and not one buffer, so only its growth from here on is
  // compared.
  uint64_t mixedBefore = AudioFramesMixed();
  DWORD start = timeGetTime();
  b->Play(0, 0, 0);
  DWORD status = DSBSTATUS_PLAYING;
  // The limit of 3 seconds turns a mix that never advances into a reported failure and not an
  // endless wait. The unsigned subtraction stays right when the millisecond clock wraps round.
  while ((status & DSBSTATUS_PLAYING) && timeGetTime() - start < 3000) {
    Sleep(5);
    b->GetStatus(&status);
  }
  DWORD took = timeGetTime() - start;
  check((status & DSBSTATUS_PLAYING) == 0, "the one-shot did not end");
  // The sound lasts 100 ms. The bound of 80 allows for coarse timing but still catches a mix that
  // runs through the frames at once.
  check(took >= 80u, "it ended in " + std::to_string(took) + " ms: real time, not faster");
  check(AudioFramesMixed() - mixedBefore >= 4410u, "fewer frames were mixed than the sound holds");
  b->Release();
  sound->Release();
  return faults;
}

// The output is the process's own, and other tests of this program leave it open on the pull
// backend (a media window's tail ends only at the next media call or at exit): the checks run in a
// process of their own, this program started afresh for this test alone.
TEST(NullDeviceTest, SoundsKeepTimeWithoutAnAudioDevice) {
  // The threadsafe style runs the program again for the child process, so the environment variable
  // and the audio state set there do not reach the other tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The empty pattern accepts any error output, so the exit code alone decides, and the faults
  // printed are there to explain a failure.
  EXPECT_EXIT(
      {
        std::string faults = NullDeviceFaults();
        std::fputs(faults.c_str(), stderr);
        std::_Exit(faults.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
