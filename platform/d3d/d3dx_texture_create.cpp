// Textures from images: the size, mip count and format rules of D3DX, the colour key, the filters and
// the upload of every level through LockRect (which any thread may call on a multithreaded device).
#include <cstring>

#include "platform/d3d/d3d_format.h"
#include "platform/d3d/d3d_resources.h"
#include "platform/d3d/d3dx_texture_image.h"

namespace {

bool IsDefault(UINT v) { return v == 0 || v == D3DX_DEFAULT; }
bool IsFileFormat(D3DFORMAT f) {
  return f == D3DFMT_UNKNOWN || f == D3DFMT_FROM_FILE || f == static_cast<D3DFORMAT>(D3DX_DEFAULT);
}
bool IsKeptDxt(D3DFORMAT f) { return f == D3DFMT_DXT1 || f == D3DFMT_DXT3 || f == D3DFMT_DXT5; }

bool AnyTranslucent(const std::vector<uint8_t>& bgra) {
  for (size_t i = 3; i < bgra.size(); i += 4)
    if (bgra[i] != 255) return true;
  return false;
}

UINT NextPowerOfTwo(UINT v) {
  UINT p = 1;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

UINT FullChain(UINT w, UINT h) {
  UINT levels = 1;
  while (w > 1 || h > 1) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    ++levels;
  }
  return levels;
}

// The device's limits on texture sides: powers of two when it asks for them, square when it asks,
// and its largest side.
void FitToDevice(IDirect3DDevice9* device, UINT* w, UINT* h) {
  D3DCAPS9 caps{};
  UINT maxW = 8192, maxH = 8192;
  if (device->GetDeviceCaps(&caps) == D3D_OK) {
    if (caps.MaxTextureWidth) maxW = caps.MaxTextureWidth;
    if (caps.MaxTextureHeight) maxH = caps.MaxTextureHeight;
    const DWORD kNonPow2Conditional = 0x00000100L;
    if ((caps.TextureCaps & D3DPTEXTURECAPS_POW2) && !(caps.TextureCaps & kNonPow2Conditional)) {
      *w = NextPowerOfTwo(*w);
      *h = NextPowerOfTwo(*h);
    }
    if (caps.TextureCaps & D3DPTEXTURECAPS_SQUAREONLY) *w = *h = (*w > *h ? *w : *h);
  }
  if (*w > maxW) *w = maxW;
  if (*h > maxH) *h = maxH;
}

// The nearest format the device holds: the format itself when it can, else 32-bit with or without alpha.
D3DFORMAT DeviceFormat(D3DFORMAT f) {
  if (CanWriteFormat(f) || IsKeptDxt(f)) return f;
  if (f == D3DFMT_DXT2) return D3DFMT_DXT3;
  if (f == D3DFMT_DXT4) return D3DFMT_DXT5;
  return FormatHasAlpha(f) ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
}

UINT TargetSide(UINT requested, UINT fileSide) {
  if (IsDefault(requested)) return NextPowerOfTwo(fileSide);
  if (requested == D3DX_DEFAULT_NONPOW2 || requested == D3DX_FROM_FILE) return fileSide;
  return requested;
}

HRESULT UploadBlocks(IDirect3DTexture9* texture, const DecodedImage& image) {
  for (DWORD level = 0; level < texture->GetLevelCount() && level < image.blockLevels.size(); ++level) {
    D3DSURFACE_DESC desc{};
    D3DLOCKED_RECT locked{};
    if (texture->GetLevelDesc(level, &desc) != D3D_OK || texture->LockRect(level, &locked, nullptr, 0) != D3D_OK)
      return D3DERR_INVALIDCALL;
    const std::vector<uint8_t>& blocks = image.blockLevels[level];
    size_t rowBytes = blocks.size() / ((desc.Height + 3) / 4);
    for (UINT row = 0; row < (desc.Height + 3) / 4; ++row)
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + static_cast<size_t>(row) * locked.Pitch,
                  blocks.data() + row * rowBytes, rowBytes);
    texture->UnlockRect(level);
  }
  return D3D_OK;
}

HRESULT UploadLevels(IDirect3DTexture9* texture, std::vector<uint8_t> pixels, UINT w, UINT h, D3DFORMAT format,
                     DWORD mipFilter) {
  for (DWORD level = 0; level < texture->GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc{};
    if (texture->GetLevelDesc(level, &desc) != D3D_OK) return D3DERR_INVALIDCALL;
    if (desc.Width != w || desc.Height != h) {
      pixels = ResizeImage(pixels.data(), w, h, desc.Width, desc.Height, mipFilter);
      w = desc.Width;
      h = desc.Height;
    }
    D3DLOCKED_RECT locked{};
    if (texture->LockRect(level, &locked, nullptr, 0) != D3D_OK) return D3DERR_INVALIDCALL;
    bool written = WritePixels(pixels.data(), w, h, format, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    texture->UnlockRect(level);
    if (!written) return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

// What a load makes of a file: the texture's sides, format and level count.
struct TexturePlan {
  UINT w = 0, h = 0, levels = 1;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  bool formatFromPixels = false;  // the file's own format unless a pixel is translucent
  bool keepBlocks = false;        // DXT blocks go to the device as they are
};

TexturePlan MakePlan(IDirect3DDevice9* device, const D3DXIMAGE_INFO& file, bool compressed, UINT width, UINT height,
                     UINT mipLevels, D3DFORMAT format, D3DCOLOR colorKey) {
  TexturePlan plan;
  plan.w = TargetSide(width, file.Width);
  plan.h = TargetSide(height, file.Height);
  FitToDevice(device, &plan.w, &plan.h);
  if (IsFileFormat(format)) {
    // Palette images report P8 whether or not some entries are transparent: the pixels tell.
    if (compressed) format = file.Format;
    else if (FormatHasAlpha(file.Format) || colorKey != 0) format = D3DFMT_A8R8G8B8;
    else plan.formatFromPixels = true, format = file.Format;
  }
  plan.format = DeviceFormat(format);
  UINT levels = mipLevels == D3DX_FROM_FILE ? file.MipLevels : IsDefault(mipLevels) ? 0 : mipLevels;
  UINT full = FullChain(plan.w, plan.h);
  plan.levels = levels == 0 || levels > full ? full : levels;
  plan.keepBlocks = compressed && plan.format == file.Format && plan.w == file.Width && plan.h == file.Height &&
                    colorKey == 0;
  // No block encoder: uncompressed images stay uncompressed.
  if (!plan.keepBlocks && IsKeptDxt(plan.format)) plan.format = D3DFMT_A8R8G8B8;
  return plan;
}

// Scratch of the row path, kept by each thread from one load to the next.
struct RowScratch {
  std::vector<uint8_t> row, converted;
  std::vector<uint32_t> columns, rows, firstRow;
  std::vector<uint8_t> seen;
};
thread_local RowScratch t_scratch;

// The texture path for images whose top level is a point-filtered stretch (or a copy) of the file
// and whose smaller levels are point-filtered from the level above: each decoded row goes straight
// into level 0, keyed, stretched and converted on the way (or decoded in place when nothing of that
// is needed); then each level is taken from the one above in its own format.
class LevelWriter final : public RowSink {
 public:
  LevelWriter(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
              D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey)
      : device_(device), width_(width), height_(height), mipLevels_(mipLevels), usage_(usage), format_(format),
        pool_(pool), filter_(filter), mipFilter_(mipFilter), key_(colorKey) {}
  ~LevelWriter() override {
    if (texture_) {
      if (locked_) texture_->UnlockRect(0);
      texture_->Release();
    }
  }

  bool Begin(const D3DXIMAGE_INFO& file) override {
    plan_ = MakePlan(device_, file, false, width_, height_, mipLevels_, format_, key_);
    sw_ = file.Width;
    sh_ = file.Height;
    bool sameSize = plan_.w == sw_ && plan_.h == sh_;
    write_ = RowWriterFor(plan_.format);
    if (plan_.formatFromPixels || !write_ || (!sameSize && FilterKind(filter_) != D3DX_FILTER_POINT) ||
        (plan_.levels > 1 && FilterKind(mipFilter_) != D3DX_FILTER_POINT))
      return false;
    {
      UnsetTextureContents unset;  // every texel is written below
      created_ = device_->CreateTexture(plan_.w, plan_.h, plan_.levels, usage_, plan_.format, pool_, &texture_, nullptr);
    }
    if (created_ != D3D_OK) return false;
    D3DLOCKED_RECT locked{};
    if (texture_->LockRect(0, &locked, nullptr, 0) != D3D_OK) {
      created_ = D3DERR_INVALIDCALL;
      texture_->Release();
      texture_ = nullptr;
      return false;
    }
    locked_ = true;
    bits_ = static_cast<uint8_t*>(locked.pBits);
    pitch_ = static_cast<size_t>(locked.Pitch);
    rowBytes_ = static_cast<size_t>(FormatPitch(plan_.format, plan_.w));
    inPlace_ = sameSize && plan_.format == D3DFMT_A8R8G8B8;
    RowScratch& s = scratch_;
    s.seen.assign(sh_, 0);
    if (!inPlace_) {
      s.row.resize(static_cast<size_t>(sw_) * 4 + 80);  // room for ScratchRow's offset
      s.converted.resize(static_cast<size_t>(plan_.w) * 4);
      PointTaps(sw_, plan_.w, &s.columns);
      PointTaps(sh_, plan_.h, &s.rows);
      // The destination rows of source row y are firstRow[y] .. firstRow[y + 1] - 1.
      s.firstRow.assign(static_cast<size_t>(sh_) + 1, plan_.h);
      for (UINT d = plan_.h; d-- > 0;) s.firstRow[s.rows[d]] = d;
      for (UINT y = sh_; y-- > 0;)
        if (s.firstRow[y] > s.firstRow[y + 1]) s.firstRow[y] = s.firstRow[y + 1];
    }
    return true;
  }

  uint8_t* Row(uint32_t y) override { return inPlace_ ? bits_ + y * pitch_ : ScratchRow(); }

  void RowDone(uint32_t y) override {
    RowScratch& s = scratch_;
    s.seen[y] = 1;
    if (inPlace_) {
      KeyRow(bits_ + y * pitch_, plan_.w, key_);
      return;
    }
    UINT first = s.firstRow[y], end = s.firstRow[y + 1];
    if (first >= end) return;  // no destination row takes this one
    uint8_t* row = ScratchRow();
    uint8_t* target = bits_ + first * pitch_;
    const uint8_t* stretched = row;
    if (plan_.w != sw_) {
      uint8_t* into = plan_.format == D3DFMT_A8R8G8B8 ? target : s.converted.data();
      GatherKeyRow4(row, s.columns.data(), plan_.w, key_, into);  // keyed as it is stretched
      stretched = into;
    } else {
      KeyRow(row, sw_, key_);
    }
    if (stretched != target) write_(stretched, target, plan_.w);
    for (UINT d = first + 1; d < end; ++d) std::memcpy(bits_ + d * pitch_, target, rowBytes_);
  }

  // After the reader: rows it never gave are transparent black, then the smaller levels.
  HRESULT Finish(IDirect3DTexture9** texture) {
    RowScratch& s = scratch_;
    for (UINT y = 0; y < sh_; ++y) {
      if (s.seen[y]) continue;
      UINT first = inPlace_ ? y : s.firstRow[y], end = inPlace_ ? y + 1 : s.firstRow[y + 1];
      for (UINT d = first; d < end; ++d) std::memset(bits_ + d * pitch_, 0, rowBytes_);
    }
    texture_->UnlockRect(0);
    locked_ = false;
    const UINT bytes = FindFormat(plan_.format)->bytesPerPixel;
    for (UINT level = 1; level < plan_.levels; ++level) {
      D3DSURFACE_DESC above{}, desc{};
      D3DLOCKED_RECT from{}, to{};
      texture_->GetLevelDesc(level - 1, &above);
      texture_->GetLevelDesc(level, &desc);
      if (texture_->LockRect(level - 1, &from, nullptr, D3DLOCK_READONLY) != D3D_OK) return D3DERR_INVALIDCALL;
      if (texture_->LockRect(level, &to, nullptr, 0) != D3D_OK) {
        texture_->UnlockRect(level - 1);
        return D3DERR_INVALIDCALL;
      }
      PointTaps(above.Width, desc.Width, &s.columns);
      PointTaps(above.Height, desc.Height, &s.rows);
      for (UINT y = 0; y < desc.Height; ++y)
        GatherRow(static_cast<const uint8_t*>(from.pBits) + static_cast<size_t>(s.rows[y]) * from.Pitch,
                  s.columns.data(), desc.Width, bytes, static_cast<uint8_t*>(to.pBits) + static_cast<size_t>(y) * to.Pitch);
      texture_->UnlockRect(level);
      texture_->UnlockRect(level - 1);
    }
    *texture = texture_;
    texture_ = nullptr;
    return D3D_OK;
  }

  HRESULT created() const { return created_; }

 private:
  // The scratch row of a stretched or converted image starts 16 bytes past a 64-byte boundary: the
  // JPEG library writes a row that starts on a 32-byte boundary with stores that bypass the cache, and
  // this row is read back at once (from memory, then, and the decode itself is slower).
  uint8_t* ScratchRow() {
    uint8_t* base = scratch_.row.data();
    return base + (64 - reinterpret_cast<uintptr_t>(base) % 64) % 64 + 16;
  }

  RowScratch& scratch_ = t_scratch;  // looked up once: a thread-local costs a call each time
  IDirect3DDevice9* device_;
  UINT width_, height_, mipLevels_;
  DWORD usage_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  DWORD filter_, mipFilter_;
  D3DCOLOR key_;
  TexturePlan plan_;
  UINT sw_ = 0, sh_ = 0;
  RowWriter write_ = nullptr;
  HRESULT created_ = D3D_OK;
  IDirect3DTexture9* texture_ = nullptr;
  bool locked_ = false, inPlace_ = false;
  uint8_t* bits_ = nullptr;
  size_t pitch_ = 0, rowBytes_ = 0;
};

HRESULT CreateFromImage(IDirect3DDevice9* device, DecodedImage& image, UINT width, UINT height, UINT mipLevels,
                        DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter, DWORD mipFilter,
                        D3DCOLOR colorKey, IDirect3DTexture9** texture) {
  const D3DXIMAGE_INFO& file = image.info;
  TexturePlan plan = MakePlan(device, file, image.compressed(), width, height, mipLevels, format, colorKey);
  if (plan.formatFromPixels) plan.format = DeviceFormat(AnyTranslucent(image.pixels) ? D3DFMT_A8R8G8B8 : file.Format);
  UnsetTextureContents unset;  // every texel is written below

  // DXT blocks go to the device as they are when nothing has to change; the file's levels bound the chain.
  if (plan.keepBlocks) {
    UINT levels = plan.levels < image.blockLevels.size() ? plan.levels : static_cast<UINT>(image.blockLevels.size());
    HRESULT hr = device->CreateTexture(plan.w, plan.h, levels, usage, plan.format, pool, texture, nullptr);
    if (hr != D3D_OK) return hr;
    hr = UploadBlocks(*texture, image);
    if (hr != D3D_OK) {
      (*texture)->Release();
      *texture = nullptr;
    }
    return hr;
  }
  if (image.compressed()) {
    const std::vector<uint8_t>& top = image.blockLevels[0];
    if (!DecodeDxtLevel(file.Format, top.data(), top.size(), file.Width, file.Height, &image.pixels))
      return D3DXERR_INVALIDDATA;
  }

  ApplyColourKey(&image.pixels, colorKey);
  std::vector<uint8_t> top = plan.w == file.Width && plan.h == file.Height
                                 ? std::move(image.pixels)
                                 : ResizeImage(image.pixels.data(), file.Width, file.Height, plan.w, plan.h, filter);
  HRESULT hr = device->CreateTexture(plan.w, plan.h, plan.levels, usage, plan.format, pool, texture, nullptr);
  if (hr != D3D_OK) return hr;
  hr = UploadLevels(*texture, std::move(top), plan.w, plan.h, plan.format, mipFilter);
  if (hr != D3D_OK) {
    (*texture)->Release();
    *texture = nullptr;
  }
  return hr;
}

}  // namespace

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels, DWORD usage,
                          D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device) return D3DERR_INVALIDCALL;
  if (IsDefault(width) && IsDefault(height)) width = height = 256;
  else if (IsDefault(width)) width = height;
  else if (IsDefault(height)) height = width;
  FitToDevice(device, &width, &height);
  if (IsFileFormat(format)) format = D3DFMT_A8R8G8B8;
  format = DeviceFormat(format);
  if (mipLevels == D3DX_DEFAULT) mipLevels = 0;
  return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                            D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY* palette,
                                            IDirect3DTexture9** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !data || size == 0) return D3DERR_INVALIDCALL;
  LevelWriter writer(device, width, height, mipLevels, usage, format, pool, filter, mipFilter, colorKey);
  DecodedImage image;
  image.sink = &writer;
  HRESULT hr = DecodeImage(static_cast<const uint8_t*>(data), size, DecodeDepth::Pixels, &image);
  if (hr != D3D_OK) return hr;
  if (info) *info = image.info;
  if (image.streamed) return writer.Finish(texture);
  if (writer.created() != D3D_OK) return writer.created();
  return CreateFromImage(device, image, width, height, mipLevels, usage, format, pool, filter, mipFilter, colorKey,
                         texture);
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, LPCSTR file, UINT width, UINT height,
                                     UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* info,
                                     PALETTEENTRY* palette, IDirect3DTexture9** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (!device || !file) return D3DERR_INVALIDCALL;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(file, &bytes)) return D3DERR_NOTAVAILABLE;
  if (bytes.empty()) return D3DXERR_INVALIDDATA;
  return D3DXCreateTextureFromFileInMemoryEx(device, bytes.data(), static_cast<UINT>(bytes.size()), width, height,
                                             mipLevels, usage, format, pool, filter, mipFilter, colorKey, info,
                                             palette, texture);
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, LPCSTR file, IDirect3DTexture9** texture) {
  return D3DXCreateTextureFromFileExA(device, file, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0, D3DFMT_UNKNOWN,
                                      D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, texture);
}
