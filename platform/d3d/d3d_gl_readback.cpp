// Back-buffer reads a frame late: the copy is a blit that the rasteriser runs after the frame's own
// draws; the read of the copy a frame later finds it drawn. The copy's pixels come out as they are
// stored (R, G, B, A), the cheapest read there is: the packing into B, G, R rows is left to a thread
// that has the time.
#include <epoxy/gl.h>

#include <cstring>

#include "platform/d3d/d3d_back_buffer_reads.h"
#include "platform/d3d/d3d_gl_device.h"

bool GlDevice::CopyBackBufferInto(unsigned framebuffer) {
  if (!OnMainThread() || !backBuffer_) return false;
  bool bottomUp = BottomUp(backBuffer_);
  // A multisampled image resolves only at its own orientation; a top-first one is left to a read
  // through a surface.
  if (!bottomUp && backBuffer_->samples != D3DMULTISAMPLE_NONE) return false;
  context_.MakeCurrent();
  FlushDeadObjects();
  int w = (int)backBuffer_->width(), h = (int)backBuffer_->height();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, inWindow_ ? 0 : FramebufferFor(backBuffer_, nullptr));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl_.colorMask = 0xF;
  if (bottomUp) glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  else glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  boundFbo_ = ~0u;
  targetsDirty_ = glStateDirty_ = true;  // the scissor test is the device's again at the next draw
  return true;
}

void GlDevice::ReadCopyPixels(unsigned framebuffer, int width, int height, void* pixels) {
  context_.MakeCurrent();
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  boundFbo_ = ~0u;
  targetsDirty_ = true;
}

void GlDevice::MakeContextCurrent() { context_.MakeCurrent(); }

BackBufferReads::BackBufferReads(IDirect3DDevice9* device, int width, int height)
    : device_(device), width_(width), height_(height) {}

BackBufferReads::~BackBufferReads() {
  if (!framebuffers_[0]) return;
  if (GlDevice* gl = AsGlDevice(device_)) gl->MakeContextCurrent();
  glDeleteFramebuffers(kCopies, framebuffers_);
  glDeleteRenderbuffers(kCopies, renderbuffers_);
}

size_t BackBufferReads::pixelsBytes() const {
  return static_cast<size_t>(width_) * 4 * static_cast<size_t>(height_);
}

size_t BackBufferReads::rowsBytes() const {
  return static_cast<size_t>((width_ * 3 + 3) & ~3) * static_cast<size_t>(height_);
}

bool BackBufferReads::Start() {
  GlDevice* gl = AsGlDevice(device_);
  if (!gl || pending_ == kCopies) return false;
  IDirect3DSurface9* back = nullptr;
  if (FAILED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return false;
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  back->Release();
  if (desc.Width != static_cast<UINT>(width_) || desc.Height != static_cast<UINT>(height_) ||
      (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_A8R8G8B8))
    return false;
  gl->MakeContextCurrent();
  if (!framebuffers_[0]) {
    glGenFramebuffers(kCopies, framebuffers_);
    glGenRenderbuffers(kCopies, renderbuffers_);
    for (int i = 0; i < kCopies; ++i) {
      glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers_[i]);
      glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
      glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers_[i]);
      // Written once now, so a recording's memory does not grow when a copy is first used.
      glDisable(GL_SCISSOR_TEST);
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
    }
  }
  int next = (oldest_ + pending_) % kCopies;
  if (!gl->CopyBackBufferInto(framebuffers_[next])) return false;
  ++pending_;
  return true;
}

bool BackBufferReads::Take(uint8_t* pixels) {
  GlDevice* gl = AsGlDevice(device_);
  if (!gl || pending_ == 0) return false;
  gl->ReadCopyPixels(framebuffers_[oldest_], width_, height_, pixels);
  oldest_ = (oldest_ + 1) % kCopies;
  --pending_;
  return true;
}

void BackBufferReads::PackDibRows(const uint8_t* pixels, int width, int height, uint8_t* rows) {
  const size_t stride = static_cast<size_t>((width * 3 + 3) & ~3);
  auto bgr = [](uint32_t rgba) { return (rgba >> 16 & 0xFFu) | (rgba & 0xFF00u) | (rgba & 0xFFu) << 16; };
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = pixels + static_cast<size_t>(y) * width * 4;
    uint8_t* out = rows + static_cast<size_t>(y) * stride;
    int x = 0;
    // Four pixels make three whole words.
    for (; x + 4 <= width; x += 4, in += 16, out += 12) {
      uint32_t p[4];
      std::memcpy(p, in, 16);
      uint32_t a = bgr(p[0]), b = bgr(p[1]), c = bgr(p[2]), d = bgr(p[3]);
      uint32_t words[3] = {a | b << 24, b >> 8 | c << 16, c >> 16 | d << 8};
      std::memcpy(out, words, 12);
    }
    for (; x < width; ++x, in += 4, out += 3) {
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
    }
    std::memset(out, 0, rows + static_cast<size_t>(y + 1) * stride - out);  // the row's padding
  }
}
