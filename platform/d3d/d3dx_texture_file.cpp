// Image files: reading them whole, telling the format by the first bytes, and the image information.
#include <cstdio>
#include <cstring>

#include "platform/d3d/d3dx_texture_image.h"
#include "platform/win/files.h"

namespace {

// No image of a work comes near this; a larger file is refused rather than read into memory.
constexpr long kMaxImageFileBytes = 512L * 1024 * 1024;

// The length test comes first, so a file shorter than the signature is never read past its end.
bool StartsWith(const uint8_t* data, size_t size, const char* magic, size_t length) {
  return size >= length && std::memcmp(data, magic, length) == 0;
}

}  // namespace

// Both limits matter: 16384 x 16384 passes the side test but has four times the allowed pixels,
// while 8192 x 8192 just fits. The 64-bit parameters keep the product from wrapping.
bool ImageSizeAcceptable(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
  bytes->clear();
  // One byte past the most tells a file that is too large.
  if (!ReadFileBytes(path, bytes, static_cast<size_t>(kMaxImageFileBytes) + 1)) return false;
  // Exactly 512 MiB is accepted; one byte more empties `bytes` and fails.
  if (bytes->size() <= static_cast<size_t>(kMaxImageFileBytes)) return true;
  bytes->clear();
  return false;
}

void DecodedImage::BeginRows() {
  // Set even when there is no sink or it declines, so that DecodeImage does not offer the same
  // image a second time.
  sinkAsked = true;
  streamed = sink && sink->Begin(info);
  if (!streamed) pixels.assign(static_cast<size_t>(info.Width) * info.Height * 4, 0);
}

void DecodedImage::Reset() {
  // Assigning a fresh DecodedImage clears the sink pointer too, so it is saved first and put back.
  RowSink* caller = sink;
  *this = DecodedImage{};
  sink = caller;
}

namespace {

// Fixed signatures are tried before TGA, which has none at its start and can only be judged by its
// header looking plausible.
HRESULT DecodeByContent(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out) {
  static const char kPng[] = "\x89PNG\r\n\x1a\n";
  if (StartsWith(data, size, kPng, 8)) return DecodePng(data, size, depth, out);
  if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) return DecodeJpeg(data, size, depth, out);
  if (StartsWith(data, size, "BM", 2)) return DecodeBmp(data, size, depth, out);
  if (StartsWith(data, size, "DDS ", 4)) return DecodeDds(data, size, depth, out);
  if (LooksLikeTga(data, size)) return DecodeTga(data, size, depth, out);
  return D3DXERR_INVALIDDATA;
}

}  // namespace

HRESULT DecodeImage(const uint8_t* data, size_t size, DecodeDepth depth, DecodedImage* out) {
  out->Reset();
  if (!data || size == 0) return D3DXERR_INVALIDDATA;
  HRESULT hr = DecodeByContent(data, size, depth, out);
  // Readers that made the whole image first hand it to the sink now.
  if (hr != D3D_OK || !out->sink || out->sinkAsked || out->compressed() || out->pixels.empty()) return hr;
  out->sinkAsked = true;
  // A sink that declines is no error: the image stays whole in `pixels` and the call still
  // succeeds.
  if (!out->sink->Begin(out->info)) return hr;
  const size_t rowBytes = static_cast<size_t>(out->info.Width) * 4;
  for (uint32_t y = 0; y < out->info.Height; ++y) {
    std::memcpy(out->sink->Row(y), out->pixels.data() + y * rowBytes, rowBytes);
    out->sink->RowDone(y);
  }
  out->streamed = true;
  // Assigning a new vector gives the memory back, where clear() would keep its capacity.
  out->pixels = std::vector<uint8_t>();
  return hr;
}

HRESULT D3DXGetImageInfoFromFileInMemory(const void* data, UINT size, D3DXIMAGE_INFO* info) {
  if (!data || !size || !info) return D3DERR_INVALIDCALL;
  DecodedImage image;
  HRESULT hr = DecodeImage(static_cast<const uint8_t*>(data), size, DecodeDepth::InfoOnly, &image);
  // The caller's structure is written on success only.
  if (hr == D3D_OK) *info = image.info;
  return hr;
}

HRESULT D3DXGetImageInfoFromFileA(LPCSTR file, D3DXIMAGE_INFO* info) {
  if (!file || !info) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, &bytes)) return D3DERR_NOTAVAILABLE;
  // Tested here so that an empty file reports bad data; the in-memory function would call a zero
  // size an invalid call.
  if (bytes.empty()) return D3DXERR_INVALIDDATA;
  // The cast to UINT loses nothing, as ReadWholeFile caps the size at 512 MiB.
  return D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<UINT>(bytes.size()), info);
}
