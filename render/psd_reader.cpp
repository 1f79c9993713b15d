#include "render/psd_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/file_helper.h"
#include "platform/win/byte_cursor.h"
#include "render/texture_loader.h"

namespace {

constexpr int32_t kMaxChannels = 16;
constexpr int32_t kPlanes = 4;  // red, green, blue, alpha
constexpr int32_t kAlphaPlane = 3;
constexpr uint32_t kMissingAlpha = 0xFF000000u;  // what a plane without a channel is combined with
constexpr uint16_t kResolutionBlock = 1005;
constexpr float kFixedResolutionScale = 0.0006011963f;

// One channel as one PackBits stream until the plane is full or the file ends. A header h below 128
// is followed by h + 1 literal bytes, one above 128 by a byte repeated 257 - h times; 128 is
// skipped. The bytes of a run that reaches past the plane are consumed and the surplus dropped, so
// the next channel starts after it.
void DecodePackBits(ByteCursor& in, int32_t* plane, size_t count) {
  size_t n = 0;
  while (n < count && in.left() > 0) {
    const uint8_t header = in.U8();
    if (header < 128) {
      size_t got = 0;
      const uint8_t* literal = in.TakeUpTo(size_t{header} + 1, &got);
      const size_t kept = std::min(got, count - n);
      for (size_t k = 0; k < kept; ++k) plane[n + k] = literal[k];
      n += kept;
    } else if (header > 128) {
      if (in.left() == 0) return;
      const int32_t value = in.U8();
      const size_t kept = std::min(size_t{257u - header}, count - n);
      std::fill(plane + n, plane + n + kept, value);
      n += kept;
    }
  }
}

// One channel of width x height bytes; a file cut short leaves the rest 0.
void ReadRawPlane(ByteCursor& in, int32_t* plane, size_t count) {
  size_t got = 0;
  const uint8_t* bytes = in.TakeUpTo(count, &got);
  for (size_t k = 0; k < got; ++k) plane[k] = bytes[k];
}

PsdImage* DecodePsd(const std::vector<uint8_t>& file) {
  ByteCursor in(file.data(), file.size());
  const bool signature = in.BigU32() == 0x38425053u;  // "8BPS"
  const uint16_t version = in.BigU16();
  in.Skip(6);
  const uint16_t channels = in.BigU16();
  const uint32_t height = in.BigU32();
  const uint32_t width = in.BigU32();
  const uint16_t depth = in.BigU16();
  const uint16_t mode = in.BigU16();
  if (in.ended() || !signature || version != 1 || channels > kMaxChannels || depth != 8 || mode != 3)
    return nullptr;
  // The planes take 16 bytes a pixel: only sizes the texture path takes are read, computed in 64 bits.
  if (!AcceptableImageSize(width, height)) return nullptr;
  // Colour-mode data, image resources, layer and mask information: each a length and its bytes.
  for (int section = 0; section < 3; ++section)
    if (!in.Skip(in.BigU32())) return nullptr;
  const uint16_t compression = in.BigU16();
  if (in.ended() || compression > 1) return nullptr;
  // PackBits: the table of row byte counts, one 16-bit value per row of each channel.
  if (compression == 1 && !in.Skip(uint64_t{height} * channels * 2)) return nullptr;

  const size_t count = size_t{width} * size_t{height};
  auto* planes = static_cast<int32_t*>(std::calloc(count * kPlanes, sizeof(int32_t)));
  if (!planes) return nullptr;
  auto* image = new PsdImage;
  image->planes = planes;
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->channels = channels;
  // Channels after the fourth are not read.
  for (int32_t i = 0; i < kPlanes; ++i) {
    int32_t* plane = planes + static_cast<size_t>(i) * count;
    if (i < channels) {
      if (compression == 1) DecodePackBits(in, plane, count);
      else ReadRawPlane(in, plane, count);
    } else if (i == kAlphaPlane) {
      // No alpha channel: the plane is marked in its high byte; its low bytes stay 0.
      std::fill(plane, plane + count, static_cast<int32_t>(kMissingAlpha));
    }
  }
  return image;
}

// Big-endian values from an open file; false at its end.
bool ReadBigEndian(FILE* file, int bytes, uint32_t* value) {
  uint8_t b[4] = {};
  if (std::fread(b, 1, static_cast<size_t>(bytes), file) != static_cast<size_t>(bytes)) return false;
  *value = 0;
  for (int k = 0; k < bytes; ++k) *value = (*value << 8) | b[k];
  return true;
}

}  // namespace

PsdImage* ReadPsdImage(const char* path) {
  std::vector<uint8_t> file;
  if (!path || !FileHelper::ReadWholeFile(path, &file)) return nullptr;
  return DecodePsd(file);
}

void FreePsdImage(PsdImage* image) {
  if (!image) return;
  std::free(image->planes);
  delete image;
}

void ReadPsdResolution(FILE* file, float* horizontal, float* vertical, int64_t byteCount) {
  if (!file) return;
  // The count must reach 0 from above; a block that steps past it ends the walk, as does the end of
  // the file.
  while (byteCount > 0 && !std::feof(file)) {
    uint32_t signature = 0, id = 0, nameLength = 0, size = 0;
    if (!ReadBigEndian(file, 4, &signature) || !ReadBigEndian(file, 2, &id) || !ReadBigEndian(file, 1, &nameLength))
      return;
    const uint32_t nameBytes = nameLength | 1;  // the name and the pad byte that make it even
    if (std::fseek(file, nameBytes, SEEK_CUR) != 0 || !ReadBigEndian(file, 4, &size)) return;
    const uint64_t blockSize = (uint64_t{size} + 1) & ~uint64_t{1};
    if (id == kResolutionBlock) {
      // 32-bit horizontal resolution, two 16-bit values, 32-bit vertical resolution, two 16-bit
      // values; a shorter block reads only its own bytes.
      uint8_t fields[16] = {};
      const size_t own = static_cast<size_t>(std::min<uint64_t>(blockSize, sizeof fields));
      if (std::fread(fields, 1, own, file) != own) return;
      if (blockSize > sizeof fields && std::fseek(file, static_cast<long>(blockSize - sizeof fields), SEEK_CUR) != 0)
        return;
      ByteCursor values(fields, sizeof fields);
      *horizontal = static_cast<float>(values.GetBig<int32_t>()) * kFixedResolutionScale;
      values.Skip(4);
      *vertical = static_cast<float>(values.GetBig<int32_t>()) * kFixedResolutionScale;
    } else if (std::fseek(file, static_cast<long>(blockSize), SEEK_CUR) != 0) {
      return;
    }
    byteCount -= static_cast<int64_t>(nameBytes + blockSize + 11);
  }
}
