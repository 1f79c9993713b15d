// Reads of the back buffer that do not hold the caller up while the frame is still being drawn.
// Start copies the back buffer on the device, queued behind the frame's draws, and returns; Take
// reads the oldest copy later (a frame later, when its drawing is done) as R, G, B, A pixels, bottom
// row first, which the device hands over as they are; PackDibRows turns them into the rows of a
// bottom-up 24-bit DIB (B, G, R, each row padded to 4 bytes), the rows an AVI frame stores, on any
// thread. Start and Take on the main thread only, while the device lives.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/d3d/d3d9.h"

class BackBufferReads {
 public:
  static constexpr int kCopies = 2;  // copies waiting to be read, at most

  // Copies of width x height; nothing is made yet.
  BackBufferReads(IDirect3DDevice9* device, int width, int height);
  ~BackBufferReads();
  BackBufferReads(const BackBufferReads&) = delete;
  BackBufferReads& operator=(const BackBufferReads&) = delete;

  IDirect3DDevice9* device() const { return device_; }
  size_t pixelsBytes() const;  // of one read
  size_t rowsBytes() const;    // of its DIB rows
  int pending() const { return pending_; }

  // The back buffer as it is now; false (nothing started) when this device cannot copy it: another
  // kind of device, a back buffer not of the copies' size or not of 32-bit B, G, R pixels, or every
  // copy waiting.
  bool Start();
  // The oldest started copy into pixels (pixelsBytes()); false when none waits.
  bool Take(uint8_t* pixels);
  // Pixels of a read of width x height into DIB rows (rowsBytes()).
  static void PackDibRows(const uint8_t* pixels, int width, int height, uint8_t* rows);

 private:
  IDirect3DDevice9* device_;
  int width_, height_;
  unsigned framebuffers_[kCopies] = {};
  unsigned renderbuffers_[kCopies] = {};
  int oldest_ = 0, pending_ = 0;
};

// The 54 bytes of headers before the rows of a 24-bit bottom-up BMP file of width x height, as the
// surface saver writes them.
void PutBmp24Headers(uint8_t* at, uint32_t width, uint32_t height);
