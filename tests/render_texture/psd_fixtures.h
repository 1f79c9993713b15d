// PSD files built from the format's byte layout, for the reader's tests, the texture tests and the
// fuzz seeds: signature, version, 6 reserved bytes, channels, height, width, depth, mode, three
// sections of a 32-bit length and their bytes, compression, then the image data. All big-endian.
#pragma once
#include <cstdint>
#include <vector>

struct BigEndianBytes {
  std::vector<uint8_t> b;
  BigEndianBytes& u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
  BigEndianBytes& u16(uint32_t v) { return u8(v >> 8 & 0xFF).u8(v & 0xFF); }
  BigEndianBytes& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xFFFF); }
  BigEndianBytes& raw(const std::vector<uint8_t>& v) { b.insert(b.end(), v.begin(), v.end()); return *this; }
};

struct PsdSpec {
  uint32_t signature = 0x38425053;  // "8BPS"
  uint16_t version = 1;
  uint16_t channels = 3;
  uint32_t width = 1, height = 1;
  uint16_t depth = 8, mode = 3;
  std::vector<uint8_t> colourMode, resources, layers;
  uint16_t compression = 0;
  std::vector<uint8_t> data;  // everything after the compression word (row counts included)
};

inline std::vector<uint8_t> MakePsd(const PsdSpec& s) {
  BigEndianBytes f;
  f.u32(s.signature).u16(s.version).u16(0).u32(0).u16(s.channels).u32(s.height).u32(s.width).u16(s.depth).u16(s.mode);
  for (const std::vector<uint8_t>* section : {&s.colourMode, &s.resources, &s.layers})
    f.u32(static_cast<uint32_t>(section->size())).raw(*section);
  f.u16(s.compression).raw(s.data);
  return f.b;
}

// One channel's bytes in PackBits: each row as runs of a repeated byte (header 257 - n) and literal
// stretches (header n - 1), at most 128 bytes each. Appends the row's byte count to `counts`.
inline void PackBitsChannel(const std::vector<uint8_t>& bytes, uint32_t width, std::vector<uint16_t>* counts,
                            std::vector<uint8_t>* out) {
  for (size_t row = 0; row * width < bytes.size(); ++row) {
    const size_t start = out->size();
    const uint8_t* p = bytes.data() + row * width;
    size_t x = 0;
    while (x < width) {
      size_t run = 1;
      while (x + run < width && run < 128 && p[x + run] == p[x]) ++run;
      if (run >= 3) {
        out->push_back(static_cast<uint8_t>(257 - run));
        out->push_back(p[x]);
        x += run;
        continue;
      }
      size_t literal = 0;
      while (x + literal < width && literal < 128 &&
             !(x + literal + 2 < width && p[x + literal] == p[x + literal + 1] && p[x + literal] == p[x + literal + 2]))
        ++literal;
      out->push_back(static_cast<uint8_t>(literal - 1));
      out->insert(out->end(), p + x, p + x + literal);
      x += literal;
    }
    counts->push_back(static_cast<uint16_t>(out->size() - start));
  }
}

// A PSD of the channels given (each width x height bytes, rows from the top), raw or PackBits.
inline std::vector<uint8_t> MakePsdImage(uint32_t width, uint32_t height, const std::vector<std::vector<uint8_t>>& channels,
                                         bool packBits) {
  PsdSpec s;
  s.width = width;
  s.height = height;
  s.channels = static_cast<uint16_t>(channels.size());
  s.compression = packBits ? 1 : 0;
  if (!packBits) {
    for (const std::vector<uint8_t>& c : channels) s.data.insert(s.data.end(), c.begin(), c.end());
    return MakePsd(s);
  }
  std::vector<uint16_t> counts;
  std::vector<uint8_t> packed;
  for (const std::vector<uint8_t>& c : channels) PackBitsChannel(c, width, &counts, &packed);
  BigEndianBytes data;
  for (uint16_t n : counts) data.u16(n);
  data.raw(packed);
  s.data = data.b;
  return MakePsd(s);
}

// w x h bytes of one channel: a pattern with runs and literal stretches, different per channel.
inline std::vector<uint8_t> PsdChannelPattern(uint32_t w, uint32_t h, uint32_t channel) {
  std::vector<uint8_t> c(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      c[size_t{y} * w + x] = static_cast<uint8_t>(x < w / 2 ? channel * 60 + y : (x * 37 + y * 11 + channel * 5) & 0xFF);
  return c;
}

inline std::vector<std::vector<uint8_t>> PsdChannelPatterns(uint32_t w, uint32_t h, uint32_t count) {
  std::vector<std::vector<uint8_t>> channels;
  for (uint32_t i = 0; i < count; ++i) channels.push_back(PsdChannelPattern(w, h, i));
  return channels;
}
