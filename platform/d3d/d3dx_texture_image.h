// Inside the D3DX texture functions: an image file decoded into memory, and the readers that make one.
// Every reader takes the whole file as bytes and either fills a DecodedImage or fails with
// D3DXERR_INVALIDDATA; none reads outside the bytes it was given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/d3d/d3dx_texture.h"

// Largest side and pixel count a file may declare; larger images are refused before any allocation.
constexpr uint32_t kMaxImageSide = 16384;
constexpr uint64_t kMaxImagePixels = uint64_t{1} << 26;

// Takes an image's rows as a reader decodes them, so that they can go straight into a texture level
// instead of into a whole image first. Rows may come in any order, each once.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // After the header, before any pixel: true to take the rows, false to leave them to `pixels`.
  virtual bool Begin(const D3DXIMAGE_INFO& info) = 0;
  virtual uint8_t* Row(uint32_t y) = 0;  // where the reader writes row y (width x 4 bytes, B, G, R, A)
  virtual void RowDone(uint32_t y) = 0;  // row y is complete
};

struct DecodedImage {
  D3DXIMAGE_INFO info{};   // the file's own size, mip count and format
  // Uncompressed images: width x height pixels, rows from the top, 4 bytes each in the order
  // B, G, R, A (an A8R8G8B8 texel in memory); alpha 255 where the file has none.
  std::vector<uint8_t> pixels;
  // Block-compressed DDS images: the file's levels as stored (info.Format is the DXT format).
  std::vector<std::vector<uint8_t>> blockLevels;
  bool compressed() const { return !blockLevels.empty(); }

  // Set by the caller: the PNG, JPEG and BMP readers then hand their rows to it when it takes them
  // (`streamed`), and `pixels` stays empty; the other readers fill `pixels`.
  RowSink* sink = nullptr;
  bool streamed = false;
  bool sinkAsked = false;
  // For the readers, once `info` holds the size: starts the sink, or makes `pixels` (zeroed).
  void BeginRows();
  void Reset();  // after a failed read: empty, keeping only the caller's sink
  uint8_t* Row(uint32_t y) {
    return streamed ? sink->Row(y) : pixels.data() + static_cast<size_t>(y) * info.Width * 4;
  }
  void RowDone(uint32_t y) {
    if (streamed) sink->RowDone(y);
  }
};

enum class DecodeDepth { InfoOnly, Pixels };

bool ImageSizeAcceptable(uint64_t width, uint64_t height);

// Reads by content: the PNG, JPEG, BMP and DDS signatures, else a plausible TGA header.
HRESULT DecodeImage(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out);

HRESULT DecodePng(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out);
HRESULT DecodeJpeg(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out);
HRESULT DecodeBmp(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out);
HRESULT DecodeTga(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out);
HRESULT DecodeDds(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out);
bool LooksLikeTga(const uint8_t* data, size_t size);

// DXT1/3/5 blocks of one level into B, G, R, A pixels (width x height).
bool DecodeDxtLevel(D3DFORMAT format, const uint8_t* blocks, size_t size, uint32_t width, uint32_t height,
                    std::vector<uint8_t>* pixels);

// Reads a whole image file through ReadFileBytes (CP932 path, case-insensitive match); a file over
// the largest image file the readers take is refused.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes);

// A 24-bit bottom-up BMP of B, G, R, A pixels (alpha dropped), rows `pitch` bytes apart in `bgra`
// (0: width x 4), written to `file` a block of rows at a time; false when a write fails.
bool WriteBmp24(FILE* file, const uint8_t* bgra, uint32_t width, uint32_t height, size_t pitch = 0);

// Pixel work on B, G, R, A images (d3dx_texture_pixels.cpp).
void ApplyColourKey(std::vector<uint8_t>* bgra, D3DCOLOR key);  // key 0: nothing
// One row of B, G, R, A pixels in a texture format; null for a format this layer cannot write.
using RowWriter = void (*)(const uint8_t* bgra, uint8_t* out, uint32_t count);
RowWriter RowWriterFor(D3DFORMAT format);
// The point filter along one axis: the source index under the centre of each destination index.
void PointTaps(uint32_t from, uint32_t to, std::vector<uint32_t>* taps);
// dst[x] = src[taps[x]] for `count` pixels of `bytes` bytes each.
void GatherRow(const uint8_t* src, const uint32_t* taps, uint32_t count, uint32_t bytes, uint8_t* dst);
// GatherRow of 4-byte pixels that also applies KeyRow's key to the pixels it writes.
void GatherKeyRow4(const uint8_t* src, const uint32_t* taps, uint32_t count, D3DCOLOR key, uint8_t* dst);
// Pixels of exactly the key (as A8R8G8B8) become transparent black; key 0 changes nothing.
void KeyRow(uint8_t* bgra, uint32_t count, D3DCOLOR key);
// The filter a D3DX_FILTER_* value names: its low byte, D3DX_DEFAULT and unknown values counting as box.
DWORD FilterKind(DWORD filter);
// filter: the low byte of a D3DX_FILTER_* value (D3DX_DEFAULT counts as box).
std::vector<uint8_t> ResizeImage(const uint8_t* src, uint32_t srcWidth, uint32_t srcHeight, uint32_t width,
                                 uint32_t height, DWORD filter);
// Writes w x h pixels in `format` at the locked rows; false for a format this layer cannot write.
bool WritePixels(const uint8_t* bgra, uint32_t width, uint32_t height, D3DFORMAT format, uint8_t* rows,
                 int pitch);
bool CanWriteFormat(D3DFORMAT format);
bool FormatHasAlpha(D3DFORMAT format);
// Reads w x h pixels of `format` (the formats WritePixels writes, and DXT1/3/5) into B, G, R, A.
bool ReadPixels(const uint8_t* rows, int pitch, uint32_t width, uint32_t height, D3DFORMAT format,
                std::vector<uint8_t>* bgra);
