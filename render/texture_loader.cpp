#include "render/texture_loader.h"

#include "render/picture_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/file_helper.h"
#include "core/log.h"
#include "platform/win/files.h"
#include "render/psd_reader.h"
#include "render/scene_light.h"

namespace {

constexpr size_t kTextSize = 256;  // the routine's own extension and path buffers
bool SameTextIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y) return false;
  }
  return *a == *b;
}

int32_t LittleInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

// Creates the single-level texture of the rounded sides and fills it by a nearest-neighbour stretch of
// the w x h image (4 bytes a pixel) over the texture's real size. The image comes a row at a time:
// `readRow` (row, out) fills w x 4 bytes of the given row, asked in rising order and only for rows the
// stretch takes; it returns false once the image has no more data (that row and all later ones stay
// transparent black, as the texture starts). `write` turns a source pixel into the texel's B, G, R, A.
template <class ReadRow, class Write>
void StretchIntoTexture(IDirect3DTexture9** slot, int32_t w, int32_t h, ReadRow readRow, Write write) {
  IDirect3DTexture9* texture = nullptr;
  UINT W = static_cast<UINT>(RoundTextureSide(w)), H = static_cast<UINT>(RoundTextureSide(h));
  if (D3DXCreateTexture(g_framework.device, W, H, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture) != D3D_OK)
    return;
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT locked{};
  if (texture->GetLevelDesc(0, &desc) != D3D_OK || texture->LockRect(0, &locked, nullptr, 0) != D3D_OK) {
    texture->Release();
    return;
  }
  // The ratios in single precision and the products truncated toward zero, as the works expect; the
  // source indices are clamped, since the texture may differ from the rounded size asked for.
  const float ratioX = static_cast<float>(w) / static_cast<float>(desc.Width);
  const float ratioY = static_cast<float>(h) / static_cast<float>(desc.Height);
  std::vector<size_t> columns(desc.Width);
  for (UINT j = 0; j < desc.Width; ++j) {
    int32_t column = static_cast<int32_t>(ratioX * static_cast<float>(j));
    columns[j] = static_cast<size_t>(column > w - 1 ? w - 1 : column) * 4;
  }
  std::vector<uint8_t> source(static_cast<size_t>(w) * 4);
  int32_t current = -1;
  for (UINT i = 0; i < desc.Height; ++i) {
    int32_t row = static_cast<int32_t>(ratioY * static_cast<float>(i));
    if (row > h - 1) row = h - 1;
    if (row != current) {
      current = row;
      if (!readRow(row, source.data())) break;
    }
    uint8_t* target = static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(i) * locked.Pitch;
    for (UINT j = 0; j < desc.Width; ++j) write(source.data() + columns[j], target + static_cast<size_t>(j) * 4);
  }
  texture->UnlockRect(0);
  *slot = texture;
}

// qzi: two skipped int32 words, width, height, then w x h pixels of B, G, R, A from the top row.
// A file that does not open is silent; a short file leaves the missing pixels transparent black.
// Rows are read as the stretch reaches them, so a file that declares more than it holds costs no more
// than its texture.
void LoadQzi(IDirect3DTexture9** slot, const char* path, ImageInfo* info) {
  FILE* file = FileOpen(path, "rb");
  if (!file) return;
  uint8_t header[16] = {};
  size_t got = std::fread(header, 1, sizeof header, file);
  int32_t w = LittleInt32(header + 8), h = LittleInt32(header + 12);
  if (got < sizeof header || !AcceptableImageSize(w, h)) {  // sizes checked in 64 bits before any allocation
    std::fclose(file);
    return;
  }
  info->Width = static_cast<UINT>(w);
  info->Height = static_cast<UINT>(h);
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  int32_t next = 0;  // the row the file position is at
  bool ended = false;
  auto readRow = [&](int32_t row, uint8_t* out) {
    if (ended) return false;
    if (row > next && std::fseek(file, static_cast<long>(static_cast<size_t>(row - next) * rowBytes), SEEK_CUR) != 0)
      return ended = true, false;
    size_t read = std::fread(out, 1, rowBytes, file);
    next = row + 1;
    if (read == rowBytes) return true;
    if (read == 0) return ended = true, false;
    std::memset(out + read, 0, rowBytes - read);  // the row the file ends in
    ended = true;
    return true;
  };
  StretchIntoTexture(slot, w, h, readRow, [](const uint8_t* s, uint8_t* t) { std::memcpy(t, s, 4); });
  std::fclose(file);
}

void LoadWithD3dx(IDirect3DTexture9** slot, const char* path, ImageInfo* info) {
  // The key packed as A, R, G, B: for components 0..255 the Direct3D ARGB colour.
  const int32_t* key = g_engineScene.colorKey;
  D3DCOLOR packed = ((static_cast<D3DCOLOR>(key[3]) * 256 + static_cast<D3DCOLOR>(key[0])) * 256 +
                     static_cast<D3DCOLOR>(key[1])) * 256 + static_cast<D3DCOLOR>(key[2]);
  D3DXCreateTextureFromFileExA(g_framework.device, path, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
                               D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, packed, info, nullptr, slot);
}

}  // namespace

// Sides a qzi or psd header may declare: positive and no larger than any image file the D3DX readers
// take, so that every buffer size is computed and allocated safely.
bool AcceptableImageSize(int64_t w, int64_t h) {
  constexpr int64_t kMaxSide = 16384;
  constexpr int64_t kMaxPixels = int64_t{1} << 26;
  return w > 0 && h > 0 && w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

int32_t RoundTextureSide(int32_t n) {
  for (int32_t p = 2; p <= 512; p *= 2)
    if (p / 2 < n && n < p) return p;
  return n;
}

bool LoadPsdImageTexture(IDirect3DTexture9** slot, const PsdImage& image, ImageInfo* info) {
  if (!image.planes || !AcceptableImageSize(image.width, image.height)) return false;
  const int32_t w = image.width, h = image.height;
  info->Width = static_cast<UINT>(w);
  info->Height = static_cast<UINT>(h);
  // Byte c of a pixel is the low byte of its value in plane c: red, green, blue, alpha.
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto readRow = [&](int32_t row, uint8_t* out) {
    const size_t first = static_cast<size_t>(row) * static_cast<size_t>(w);
    for (int32_t x = 0; x < w; ++x)
      for (size_t c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<uint8_t>(image.planes[c * count + first + x] & 0xFF);
    return true;
  };
  const bool threeChannels = image.channels == 3;
  StretchIntoTexture(slot, w, h, readRow, [threeChannels](const uint8_t* s, uint8_t* t) {
    t[0] = s[2];
    t[1] = s[1];
    t[2] = s[0];
    // Without an alpha channel, pure black is transparent and every other colour opaque.
    t[3] = threeChannels ? ((s[0] | s[1] | s[2]) ? 255 : 0) : s[3];
  });
  return *slot != nullptr;
}

bool LoadTextureByExtension(IDirect3DTexture9** slot, const char* folder, const char* path, ImageInfo* info) {
  if (!path || !slot) return false;
  if (*slot) (*slot)->Release();
  *slot = nullptr;
  ImageInfo unused{};
  if (!info) info = &unused;
  *info = ImageInfo{};

  char extension[kTextSize];
  char ownPath[kTextSize];
  std::snprintf(extension, sizeof extension, "%s", FileHelper::GetExtension(path));
  // A path longer than the buffer fails like a missing file rather than naming a shorter one.
  bool fits = std::snprintf(ownPath, sizeof ownPath, "%s", path) < static_cast<int>(sizeof ownPath);

  if (SameTextIgnoringCase(extension, "qzi")) {
    if (fits) LoadQzi(slot, ownPath, info);
    return *slot != nullptr;
  }
  if (SameTextIgnoringCase(extension, "psd") && fits) {
    PsdImage* image = ReadPsdImage(ownPath);
    if (image) {
      LoadPsdImageTexture(slot, *image, info);
      FreePsdImage(image);
      return *slot != nullptr;
    }
  }
  if (fits) LoadWithD3dx(slot, ownPath, info);
  if (!*slot) Log("*** ERROR *** %s Loadできませんでした。", ownPath);
  return *slot != nullptr;
}

bool LoadTexture(IDirect3DTexture9** slot, const char* path, ImageInfo* info) {
  char folder[kTextSize] = "";
  GetCurrentDirectoryA(sizeof folder, folder);
  return LoadTextureByExtension(slot, folder, path, info);
}

void SetColourKey(int32_t r, int32_t g, int32_t b, int32_t a) {
  g_engineScene.colorKey[0] = r;
  g_engineScene.colorKey[1] = g;
  g_engineScene.colorKey[2] = b;
  g_engineScene.colorKey[3] = a;
}

bool LoadDefaultTexture() {
  char path[kTextSize];
  int length = std::snprintf(path, sizeof path, "%s\\System\\tex_null.bmp", g_engineMain.dataFolder);
  ImageInfo info{};
  if (length >= 0 && length < static_cast<int>(sizeof path)) {
    LoadTexture(&g_engineScene.defaultTexture, path, &info);
  } else if (g_engineScene.defaultTexture) {  // an over-long data folder fails like a missing file
    g_engineScene.defaultTexture->Release();
    g_engineScene.defaultTexture = nullptr;
  }
  if (!g_engineScene.defaultTexture) Log("*** LoadError *** Data/System/tex_null.bmp");
  if (!g_engineScene.indexArray) g_engineScene.indexArray = std::calloc(static_cast<size_t>(g_indexCapacity), 8);
  return true;
}

bool LoadToonRamp() {
  if (!g_framework.device) return false;
  char path[kTextSize];
  int length = std::snprintf(path, sizeof path, "%s\\System\\Toon.JPG", g_engineMain.dataFolder);
  PictureRecord& ramp = g_toonRampPicture;
  if (length >= 0 && length < static_cast<int>(sizeof path)) LoadTexture(&ramp.texture, path, &ramp.info);
  else ReleaseToonRamp();  // an over-long data folder fails like a missing file
  if (ramp.texture) {
    SetToonFlag(1);
    return true;
  }
  ramp.info.Width = 32;
  ramp.info.Height = 32;
  return false;
}

IDirect3DTexture9* ToonRampTexture() { return g_toonRampPicture.texture; }
const ImageInfo& ToonRampInfo() { return g_toonRampPicture.info; }

void ReleaseToonRamp() {
  if (g_toonRampPicture.texture) g_toonRampPicture.texture->Release();
  g_toonRampPicture.texture = nullptr;
  g_toonRampPicture.info = ImageInfo{};
}
