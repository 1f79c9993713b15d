// The compressed X-file body (MSZIP): blocks of raw deflate data, each inflated on its own with the
// output of the block before it as the dictionary.
#include <zlib.h>

#include <cstring>

#include "platform/d3d/d3dx_xfile_tokens.h"

namespace {

// One raw-inflate stream, reset for every block; ended on every path out.
class RawInflater {
 public:
  RawInflater() { ok_ = inflateInit2(&stream_, -15) == Z_OK; }
  ~RawInflater() {
    if (ok_) inflateEnd(&stream_);
  }
  RawInflater(const RawInflater&) = delete;
  RawInflater& operator=(const RawInflater&) = delete;

  // Inflates in (inSize bytes) into out, which must come out exactly outSize bytes long.
  bool Block(const uint8_t* in, size_t inSize, const uint8_t* dictionary, size_t dictionarySize, uint8_t* out,
             size_t outSize) {
    if (!ok_ || inflateReset(&stream_) != Z_OK) return false;
    if (dictionarySize > 0 &&
        inflateSetDictionary(&stream_, dictionary, static_cast<uInt>(dictionarySize)) != Z_OK)
      return false;
    stream_.next_in = const_cast<Bytef*>(in);
    stream_.avail_in = static_cast<uInt>(inSize);
    stream_.next_out = out;
    stream_.avail_out = static_cast<uInt>(outSize);
    const int result = inflate(&stream_, Z_FINISH);
    return result == Z_STREAM_END && stream_.avail_out == 0;
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool InflateXFileBody(const uint8_t* data, size_t size, std::vector<uint8_t>* body) {
  body->clear();
  if (size < 4) return false;
  const uint32_t total = static_cast<uint32_t>(data[0]) | (static_cast<uint32_t>(data[1]) << 8) |
                         (static_cast<uint32_t>(data[2]) << 16) | (static_cast<uint32_t>(data[3]) << 24);
  if (total < kXHeaderSize || total > kXMaxInflatedSize) return false;
  const size_t wanted = total - kXHeaderSize;
  RawInflater inflater;
  size_t at = 4;
  size_t previous = 0;  // where the previous block's output starts in body
  // The output grows block by block, so a total that the blocks do not back is never allocated.
  while (body->size() < wanted) {
    if (size - at < 6) return false;
    const uint16_t out = U16(data + at);
    const uint16_t in = U16(data + at + 2);
    if (out == 0 || out > kXMaxBlockOutput || in < 2 || data[at + 4] != 'C' || data[at + 5] != 'K') return false;
    if (in - 2u > size - at - 6 || out > wanted - body->size()) return false;
    const size_t start = body->size();
    body->resize(start + out);
    if (!inflater.Block(data + at + 6, in - 2u, body->data() + previous, start - previous, body->data() + start, out)) {
      body->clear();
      return false;
    }
    previous = start;
    at += 4 + static_cast<size_t>(in);
  }
  return true;
}
