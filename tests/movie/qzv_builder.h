// .QZV files byte by byte, from the layout tables: the tests build their fixtures with this
// rather than with the engine's writer, so that reader and writer cannot share a mistake.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/byte_builder.h"

struct QzvBytes : ByteBuilderOf<QzvBytes> {
  QzvBytes& Header(int32_t version, int32_t frames, int32_t tracks) {
    Raw("QZV", 3);
    return I32(version).I32(frames).I32(tracks);
  }
  // name, key count, kind and the three reserved words.
  QzvBytes& Track(const std::string& name, int32_t keys, int32_t kind, int32_t reserved = 0) {
    return Text(name).I32(keys).I32(kind).I32(reserved).I32(reserved + 1).I32(reserved + 2);
  }
  // frame, the flag byte when the version stores it, value.
  QzvBytes& KeyHead(bool withFlag, int32_t frame, uint8_t flag, int32_t value) {
    I32(frame);
    if (withFlag) U8(flag);
    return I32(value);
  }
  // The 17 floats: position, rotation, extra, scale, colour, each from base upwards.
  QzvBytes& Full17(float base) {
    for (int i = 0; i < 17; ++i) F32(base + static_cast<float>(i));
    return *this;
  }
  // 2004050's 13 floats: position, rotation, scale, colour.
  QzvBytes& Old13(float base) {
    for (int i = 0; i < 13; ++i) F32(base + static_cast<float>(i));
    return *this;
  }
};
