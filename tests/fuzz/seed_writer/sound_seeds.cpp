// WAVE seeds from the audio tests' chunk builders.
#include "seeds.h"
#include "tests/platform_audio/audio_fixtures.h"

void WriteSoundSeeds() {
  WriteSeed("wave", "mono16.wav", WaveFile16(Sine(64, 16, 0.5f), 1, 22050));
  WriteSeed("wave", "stereo16.wav", WaveFile16(Sine(32, 8, 0.25f, 2), 2, 44100));
  WriteSeed("wave", "stereo8.wav",
            RiffWave(Bytes().Chunk("fmt ", FormatBody(2, 11025, 8)).Chunk("data", {0x80, 0xC0, 0x40, 0x80, 0xFF, 0x00}).data));
  WriteSeed("wave", "list-odd-chunks.wav",
            RiffWave(Bytes()
                         .Chunk("LIST", {'I', 'N', 'F', 'O'})
                         .Chunk("fmt ", Bytes().Append(FormatBody(1, 8000, 16)).U16(0).data)
                         .Chunk("junk", {'a', 'b', 'c'})
                         .Chunk("data", Pcm16({0.5f, -0.5f, 0.25f}))
                         .data));
  // A data chunk that claims more than the file holds: the whole frames present play.
  WriteSeed("wave", "cut-data.wav",
            RiffWave(Bytes().Chunk("fmt ", FormatBody(2, 22050, 16)).Chunk("data", Pcm16({0.1f, -0.1f, 0.3f}), true, 64).data));
  // The extensible form of 16-bit PCM: a 40-byte fmt chunk with the PCM sub-format.
  Bytes extensible;
  extensible.Append(FormatBody(2, 8000, 16, 0xFFFE)).U16(22).U16(16).U32(3);
  extensible.U32(1).U16(0).U16(0x10).Append({0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71});
  WriteSeed("wave", "extensible16.wav",
            RiffWave(Bytes().Chunk("fmt ", extensible.data).Chunk("data", Pcm16({0.1f, 0.2f, -0.1f, -0.2f})).data));
}
