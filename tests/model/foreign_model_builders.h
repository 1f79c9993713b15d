// Byte builders for the foreign model formats, written from their layouts (not from the engine's
// writers): LWOB chunks (big-endian IFF), .mx headers and face records (little-endian), .rok text.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"

class LwoBuilder {
 public:
  // A chunk of the form: id, 32-bit size (the given one, or the data's), data, pad byte when odd.
  LwoBuilder& Chunk(const char* id, const std::vector<uint8_t>& data, int64_t statedSize = -1) {
    body_.Raw(id, 4).BigU32(static_cast<uint32_t>(statedSize >= 0 ? statedSize : static_cast<int64_t>(data.size())));
    body_.Raw(data.data(), data.size());
    if (data.size() & 1) body_.U8(0);
    return *this;
  }
  std::vector<uint8_t> Bytes(const char* form = "FORM", const char* type = "LWOB") const {
    ByteBuilder out;
    out.Raw(form, 4).BigU32(static_cast<uint32_t>(body_.size() + 4)).Raw(type, 4).Raw(body_.bytes.data(), body_.size());
    return out.bytes;
  }

  static std::vector<uint8_t> Points(std::initializer_list<float> xyz) {
    ByteBuilder out;
    for (float f : xyz) out.BigF32(f);
    return out.bytes;
  }
  static std::vector<uint8_t> Names(std::initializer_list<const char*> names) {
    ByteBuilder out;
    for (const char* n : names) Name(out, n);
    return out.bytes;
  }
  // 16-bit values: corner counts, point indices, surface numbers.
  static std::vector<uint8_t> Values(std::initializer_list<int32_t> values) {
    ByteBuilder out;
    for (int32_t v : values) out.BigU16(static_cast<uint32_t>(v));
    return out.bytes;
  }
  // A SURF chunk's data: the name, then sub-chunks of id, 16-bit size and data.
  static std::vector<uint8_t> Surface(const char* name, std::initializer_list<std::pair<const char*, std::vector<uint8_t>>> subs) {
    ByteBuilder out;
    Name(out, name);
    for (const auto& [id, data] : subs) {
      out.Raw(id, 4).BigU16(static_cast<uint32_t>(data.size())).Raw(data.data(), data.size());
      if (data.size() & 1) out.U8(0);
    }
    return out.bytes;
  }

 private:
  static void Name(ByteBuilder& out, const char* n) {
    out.Raw(n, std::strlen(n) + 1);
    if ((std::strlen(n) + 1) & 1) out.U8(0);
  }
  ByteBuilder body_;
};

// One .mx face record: corner k's position at 48 - 16k, normal at 112 - 16k, UV at 128 + 8k.
struct MxFace {
  float positions[4][3] = {};
  float normals[4][3] = {};
  float uvs[4][2] = {};
  uint32_t colour = 0;
  int16_t texture = -1;
  int16_t material = 0;
};

class MxBuilder {
 public:
  std::vector<MxFace> faces;
  std::vector<std::string> names;  // each written into 16 bytes (longer ones without terminator)
  // Sizes written in the header in place of the true ones, when set.
  int64_t objectSize = 60, faceSize = -1, nameSize = -1;

  std::vector<uint8_t> Bytes() const {
    const int32_t faceBytes = faceSize >= 0 ? static_cast<int32_t>(faceSize) : static_cast<int32_t>(faces.size() * 168);
    const int32_t nameBytes = nameSize >= 0 ? static_cast<int32_t>(nameSize) : static_cast<int32_t>(names.size() * 16);
    ByteBuilder header;
    header.Raw("MXF", 4);  // and its terminator
    for (int32_t v : {256, static_cast<int32_t>(objectSize), 32, faceBytes, 92, nameBytes, 92 + faceBytes}) header.I32(v);
    std::vector<uint8_t> out = header.bytes;
    std::vector<uint8_t> object(60, 0);
    const float one = 1.0f;
    for (int i = 0; i < 3; ++i) std::memcpy(&object[32 + 4 * i], &one, 4);
    object[48] = 1;
    object[50] = static_cast<uint8_t>(faces.size());
    object[51] = static_cast<uint8_t>(faces.size() >> 8);
    out.insert(out.end(), object.begin(), object.end());
    for (const MxFace& f : faces) {
      uint8_t r[168] = {};
      for (int k = 0; k < 4; ++k) {
        const float w1 = 1.0f;
        std::memcpy(r + 48 - 16 * k, f.positions[k], 12);
        std::memcpy(r + 48 - 16 * k + 12, &w1, 4);
        std::memcpy(r + 112 - 16 * k, f.normals[k], 12);
        std::memcpy(r + 128 + 8 * k, f.uvs[k], 8);
      }
      std::memcpy(r + 160, &f.colour, 4);
      std::memcpy(r + 164, &f.texture, 2);
      std::memcpy(r + 166, &f.material, 2);
      out.insert(out.end(), r, r + 168);
    }
    for (const std::string& n : names) {
      char field[16] = {};
      std::memcpy(field, n.data(), n.size() < 16 ? n.size() : 16);
      out.insert(out.end(), field, field + 16);
    }
    return out;
  }

};

// A .rok model: points, edges (1-based point pairs), faces (corner count, colour, 1-based edges),
// palette.
struct RokShape {
  std::vector<std::array<float, 3>> points = {{1, 2, 3}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  std::vector<std::array<int, 2>> edges = {{1, 2}, {2, 3}, {3, 1}, {2, 1}, {3, 4}, {4, 2}};
  struct Face {
    int corners, colour;
    std::vector<int> edges;
  };
  std::vector<Face> faces = {{3, 0, {1, 2, 3}}, {3, 13, {4, 2, 3}}, {4, 1, {4, 2, 5, 6}}};
  int paletteEntries = 13;
  std::vector<int> pointNumbers;  // in place of 1, 2, 3 ... when set
  std::vector<std::array<int, 6>> palette;  // s0..s5 of the first entries, in place of the default ones
};

// One value per line, in the sections of the format.
inline std::string RokText(const RokShape& s) {
  std::ostringstream out;
  out << "ROK MODEL\nPOINT\n";
  for (size_t i = 0; i < s.points.size(); ++i) {
    out << (s.pointNumbers.empty() ? static_cast<int>(i) + 1 : s.pointNumbers[i]) << "\n0\n0\n0\n0\n";
    out << s.points[i][0] << "\n" << s.points[i][1] << "\n" << s.points[i][2] << "\n";
  }
  out << "LINE0\n";
  for (const auto& e : s.edges) out << e[0] << "\n" << e[1] << "\n0\n0\n";
  out << "FACE0\n";
  for (size_t j = 0; j < s.faces.size(); ++j) {
    out << s.faces[j].corners << "\n" << s.faces[j].colour << "\n" << j + 1 << "\n";
    for (int e : s.faces[j].edges) out << e << "\n";
  }
  out << "END00\nPALC0\n13\n0\n";
  for (int i = 0; i < s.paletteEntries; ++i) {
    if (static_cast<size_t>(i) < s.palette.size()) {
      for (int v : s.palette[static_cast<size_t>(i)]) out << v << "\n";
      out << "0\n";
      continue;
    }
    const int r = i == 0 ? 255 : 0, g = i == 1 ? 255 : 20;
    out << r << "\n" << g << "\n0\n" << r << "\n" << g << "\n0\n0\n";
  }
  out << "ENDP0\n";
  return out.str();
}

inline std::vector<uint8_t> TextBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// The text with every "\n" as "\r\n".
inline std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}
