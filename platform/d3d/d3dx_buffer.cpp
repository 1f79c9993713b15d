/*
 * Backs ID3DXBuffer with a byte vector sized once at construction and a count that starts at one,
 * so each creation function hands its caller a reference to give back with Release.
 */
#include "platform/d3d/d3dx_buffer.h"
#include <atomic>
#include <cstring>
#include <vector>

namespace {

class Buffer final : public ID3DXBuffer {
 public:
  explicit Buffer(DWORD size) : bytes_(size, 0) {}
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  void* GetBufferPointer() override { return bytes_.empty() ? nullptr : bytes_.data(); }
  DWORD GetBufferSize() override { return (DWORD)bytes_.size(); }

 private:
  std::atomic<ULONG> refs_{1};
  std::vector<unsigned char> bytes_;
};

}  // namespace

HRESULT D3DXCreateBuffer(DWORD size, LPD3DXBUFFER* buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = new Buffer(size);
  return D3D_OK;
}

LPD3DXBUFFER D3DXMakeTextBuffer(const char* text) {
  size_t length = std::strlen(text);
  // The vector starts zero-filled and the copy leaves its last byte alone: "abc" makes 4 bytes,
  // the fourth being the zero.
  Buffer* buffer = new Buffer((DWORD)(length + 1));
  std::memcpy(buffer->GetBufferPointer(), text, length);
  return buffer;
}
