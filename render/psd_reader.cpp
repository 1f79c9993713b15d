#include "render/psd_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/file_helper.h"
#include "render/texture_loader.h"

namespace {

constexpr int32_t kMaxChannels = 16;
constexpr int32_t kPlanes = 4;  // red, green, blue, alpha
constexpr int32_t kAlphaPlane = 3;
constexpr uint32_t kMissingAlpha = 0xFF000000u;  // what a plane without a channel is combined with
constexpr uint16_t kResolutionBlock = 1005;
constexpr float kFixedResolutionScale = 0.0006011963f;

// Big-endian reads over the whole file. A read past the end yields 0 and marks the cursor short,
// so nothing taken from the file can reach outside it.
class BigEndianCursor {
 public:
  BigEndianCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t remaining() const { return size_ - pos_; }
  bool shortRead() const { return short_; }

  uint8_t U8() {
    if (remaining() < 1) return Short(), 0;
    return data_[pos_++];
  }
  uint16_t U16() {
    if (remaining() < 2) return Short(), 0;
    uint16_t v = static_cast<uint16_t>((data_[pos_] << 8) | data_[pos_ + 1]);
    pos_ += 2;
    return v;
  }
  uint32_t U32() {
    if (remaining() < 4) return Short(), 0;
    uint32_t v = (static_cast<uint32_t>(data_[pos_]) << 24) | (static_cast<uint32_t>(data_[pos_ + 1]) << 16) |
                 (static_cast<uint32_t>(data_[pos_ + 2]) << 8) | static_cast<uint32_t>(data_[pos_ + 3]);
    pos_ += 4;
    return v;
  }
  bool Skip(uint64_t count) {
    if (count > remaining()) return Short(), false;
    pos_ += static_cast<size_t>(count);
    return true;
  }
  // Up to `count` bytes, fewer at the end of the file; `*got` says how many.
  const uint8_t* Take(size_t count, size_t* got) {
    *got = std::min(count, remaining());
    const uint8_t* p = data_ + pos_;
    pos_ += *got;
    return p;
  }

 private:
  void Short() {
    short_ = true;
    pos_ = size_;
  }
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool short_ = false;
};

// One channel as one PackBits stream until the plane is full or the file ends. A header h below 128
// is followed by h + 1 literal bytes, one above 128 by a byte repeated 257 - h times; 128 is
// skipped. The bytes of a run that reaches past the plane are consumed and the surplus dropped, so
// the next channel starts after it.
void DecodePackBits(BigEndianCursor& in, int32_t* plane, size_t count) {
  size_t n = 0;
  while (n < count && in.remaining() > 0) {
    const uint8_t header = in.U8();
    if (header < 128) {
      size_t got = 0;
      const uint8_t* literal = in.Take(size_t{header} + 1, &got);
      const size_t kept = std::min(got, count - n);
      for (size_t k = 0; k < kept; ++k) plane[n + k] = literal[k];
      n += kept;
    } else if (header > 128) {
      if (in.remaining() == 0) return;
      const int32_t value = in.U8();
      const size_t kept = std::min(size_t{257u - header}, count - n);
      std::fill(plane + n, plane + n + kept, value);
      n += kept;
    }
  }
}

// One channel of width x height bytes; a file cut short leaves the rest 0.
void ReadRawPlane(BigEndianCursor& in, int32_t* plane, size_t count) {
  size_t got = 0;
  const uint8_t* bytes = in.Take(count, &got);
  for (size_t k = 0; k < got; ++k) plane[k] = bytes[k];
}

PsdImage* DecodePsd(const std::vector<uint8_t>& file) {
  BigEndianCursor in(file.data(), file.size());
  const bool signature = in.U32() == 0x38425053u;  // "8BPS"
  const uint16_t version = in.U16();
  in.Skip(6);
  const uint16_t channels = in.U16();
  const uint32_t height = in.U32();
  const uint32_t width = in.U32();
  const uint16_t depth = in.U16();
  const uint16_t mode = in.U16();
  if (in.shortRead() || !signature || version != 1 || channels > kMaxChannels || depth != 8 || mode != 3)
    return nullptr;
  // The planes take 16 bytes a pixel: only sizes the texture path takes are read, computed in 64 bits.
  if (!AcceptableImageSize(width, height)) return nullptr;
  // Colour-mode data, image resources, layer and mask information: each a length and its bytes.
  for (int section = 0; section < 3; ++section)
    if (!in.Skip(in.U32())) return nullptr;
  const uint16_t compression = in.U16();
  if (in.shortRead() || compression > 1) return nullptr;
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

uint32_t BigEndianAt(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) | (static_cast<uint32_t>(p[2]) << 8) |
         static_cast<uint32_t>(p[3]);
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
      *horizontal = static_cast<float>(static_cast<int32_t>(BigEndianAt(fields))) * kFixedResolutionScale;
      *vertical = static_cast<float>(static_cast<int32_t>(BigEndianAt(fields + 8))) * kFixedResolutionScale;
    } else if (std::fseek(file, static_cast<long>(blockSize), SEEK_CUR) != 0) {
      return;
    }
    byteCount -= static_cast<int64_t>(nameBytes + blockSize + 11);
  }
}
