// Test helpers for sound: byte builders for RIFF WAVE and Standard MIDI files, a temporary folder,
// and mixing through the pull backend.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/audio_output.h"
#include "platform/win/path_resolve.h"

// Little-endian bytes appended field by field.
struct Bytes {
  std::vector<uint8_t> data;
  Bytes& Tag(const char* four) {
    data.insert(data.end(), four, four + 4);
    return *this;
  }
  Bytes& U8(uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& U16(uint16_t v) { return U8((uint8_t)v).U8((uint8_t)(v >> 8)); }
  Bytes& U32(uint32_t v) { return U16((uint16_t)v).U16((uint16_t)(v >> 16)); }
  Bytes& BigU16(uint16_t v) { return U8((uint8_t)(v >> 8)).U8((uint8_t)v); }
  Bytes& BigU32(uint32_t v) { return BigU16((uint16_t)(v >> 16)).BigU16((uint16_t)v); }
  Bytes& Append(const std::vector<uint8_t>& more) {
    data.insert(data.end(), more.begin(), more.end());
    return *this;
  }
  // A RIFF chunk: id, size (as given, or the body's), body and, when pad is set, a zero pad byte.
  Bytes& Chunk(const char* id, const std::vector<uint8_t>& body, bool pad = true, int64_t claimedSize = -1) {
    Tag(id).U32(claimedSize < 0 ? (uint32_t)body.size() : (uint32_t)claimedSize).Append(body);
    if (pad && (body.size() & 1)) U8(0);
    return *this;
  }
};

inline std::vector<uint8_t> FormatBody(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1) {
  uint16_t block = (uint16_t)(channels * bits / 8);
  return Bytes().U16(tag).U16(channels).U32(rate).U32(rate * block).U16(block).U16(bits).data;
}

// "RIFF" size "WAVE" and the chunks.
inline std::vector<uint8_t> RiffWave(const std::vector<uint8_t>& chunks) {
  return Bytes().Tag("RIFF").U32((uint32_t)(4 + chunks.size())).Tag("WAVE").Append(chunks).data;
}

inline std::vector<uint8_t> Pcm16(const std::vector<float>& samples) {
  Bytes b;
  for (float s : samples) b.U16((uint16_t)(int16_t)std::lround(s * 32767.0f));
  return b.data;
}

inline std::vector<float> Sine(int frames, double periodFrames, float amplitude, int channels = 1) {
  std::vector<float> out;
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) out.push_back(amplitude * (float)std::sin(2 * M_PI * i / periodFrames));
  return out;
}

inline std::vector<uint8_t> WaveFile16(const std::vector<float>& samples, uint16_t channels, uint32_t rate) {
  return RiffWave(Bytes().Chunk("fmt ", FormatBody(channels, rate, 16)).Chunk("data", Pcm16(samples)).data);
}

// A Standard MIDI File of one track at 120 beats a minute, 480 ticks a beat: a chord of the given
// notes held for `holdTicks`, then `restTicks` before the end of the track.
inline std::vector<uint8_t> SmallMidiFile(std::vector<uint8_t> notes = {60, 64, 67}, uint32_t holdTicks = 480,
                                          uint32_t restTicks = 480) {
  auto delta = [](Bytes& b, uint32_t ticks) {
    uint8_t groups[5];
    int n = 0;
    do {
      groups[n++] = ticks & 0x7F;
      ticks >>= 7;
    } while (ticks);
    for (int i = n - 1; i >= 0; --i) b.U8((uint8_t)(groups[i] | (i ? 0x80 : 0)));
  };
  Bytes track;
  delta(track, 0);
  track.U8(0xFF).U8(0x51).U8(3).U8(0x07).U8(0xA1).U8(0x20);  // 500000 microseconds a beat
  delta(track, 0);
  track.U8(0xC0).U8(0);  // piano
  for (uint8_t n : notes) {
    delta(track, 0);
    track.U8(0x90).U8(n).U8(110);
  }
  for (size_t i = 0; i < notes.size(); ++i) {
    delta(track, i == 0 ? holdTicks : 0);
    track.U8(0x80).U8(notes[i]).U8(0);
  }
  delta(track, restTicks);
  track.U8(0xFF).U8(0x2F).U8(0);
  Bytes file;
  file.Tag("MThd").BigU32(6).BigU16(0).BigU16(1).BigU16(480);
  file.Tag("MTrk").BigU32((uint32_t)track.data.size()).Append(track.data);
  return file.data;
}

struct AudioTempFolder {
  AudioTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qz-audio-XXXXXX").string();
    char* made = mkdtemp(pattern.data());
    path = made ? made : "";
    previous = CurrentHostFolder();
    SetCurrentHostFolder(path);
  }
  ~AudioTempFolder() {
    SetCurrentHostFolder(previous);
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string file = path + "/" + name;
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    return file;
  }
  std::string path, previous;
};

// Frames mixed by the pull backend, stereo interleaved.
inline std::vector<float> Pull(int frames) {
  std::vector<float> out(2 * (size_t)frames);
  AudioPullRender(out.data(), frames);
  return out;
}

// Root mean square of one channel (0 left, 1 right) over [from, to) frames.
inline double Rms(const std::vector<float>& stereo, int channel, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, stereo.size() / 2);
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += (double)stereo[2 * i + channel] * stereo[2 * i + channel];
  return to > from ? std::sqrt(sum / (double)(to - from)) : 0;
}
