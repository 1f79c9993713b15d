// Level 0 of a texture locked for the span of a scope, when it holds 32-bit texels (A8R8G8B8 or
// X8R8G8B8); the editing tools and the displaced render type read and paint only such levels.
#pragma once
#include <cstdint>

#include "platform/d3d/d3d9.h"

class LockedTextureLevel {
 public:
  explicit LockedTextureLevel(IDirect3DTexture9* texture) {
    D3DSURFACE_DESC desc{};
    if (!texture || FAILED(texture->GetLevelDesc(0, &desc)) || desc.Width == 0 || desc.Height == 0) return;
    if (desc.Format != D3DFMT_A8R8G8B8 && desc.Format != D3DFMT_X8R8G8B8) return;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits) return;
    texture_ = texture;
    bits_ = static_cast<uint8_t*>(locked.pBits);
    pitch_ = locked.Pitch;
    width_ = static_cast<int32_t>(desc.Width);
    height_ = static_cast<int32_t>(desc.Height);
  }
  ~LockedTextureLevel() {
    if (texture_) texture_->UnlockRect(0);
  }
  LockedTextureLevel(const LockedTextureLevel&) = delete;
  LockedTextureLevel& operator=(const LockedTextureLevel&) = delete;

  bool locked() const { return bits_ != nullptr; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // The texel at a column and row inside the level.
  uint8_t* Texel(int32_t column, int32_t row) const { return bits_ + static_cast<intptr_t>(row) * pitch_ + column * 4; }

 private:
  IDirect3DTexture9* texture_ = nullptr;
  uint8_t* bits_ = nullptr;
  int32_t pitch_ = 0;
  int32_t width_ = 0, height_ = 0;
};
