// Builds QZM file images byte by byte from the format's table, in either motion-record layout.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qzp_builder.h"

struct QzmSpec {
  bool extraInt = false;  // the reader's layout: a further int32 between name and length
  int32_t version = 2002040;
  int32_t motion0Length = 90;
  int32_t values[3] = {7, 8, 9};
  std::optional<int32_t> count;  // the number of motions unless given
  std::vector<std::pair<std::string, int32_t>> motions{{"walk", 30}, {"run", 20}, {"jump", 45}};
  std::optional<int32_t> extraCount;
  std::vector<std::string> extra{"なし", "dance.qzm"};
};

inline std::vector<uint8_t> BuildQzm(const QzmSpec& s) {
  ByteBuilder b;
  b.Raw("QZM", 3).I32(s.version).I32(s.motion0Length).I32(s.values[0]).I32(s.values[1]).I32(s.values[2]);
  b.I32(s.count.value_or(static_cast<int32_t>(s.motions.size())));
  for (const auto& [name, length] : s.motions) {
    b.I32(1).Text(name);
    if (s.extraInt) b.I32(-5);
    b.I32(length);
  }
  b.I32(s.extraCount.value_or(static_cast<int32_t>(s.extra.size())));
  for (const std::string& name : s.extra) b.Text(name);
  return b.bytes;
}
