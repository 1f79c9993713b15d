// The buffers that draws from user memory stream through. Where the driver has persistent mapping
// the buffer is mapped once and written in order like a ring; each of its segments is fenced when
// the writes move past it, and a lap waits on that fence before writing there again. At the end of
// a frame the ring grows when it holds less than two frames of data, so that the waits find their
// draws done. Elsewhere the buffer is orphaned whenever it is full. The frame fences that bound how
// many presented frames the driver is still drawing are here too.
#include <epoxy/gl.h>
#include <cstring>
#include "platform/d3d/d3d_gl_device.h"

namespace {

constexpr size_t kLargestRing = 256u << 20;

// Waits until the draws before the fence are done (or the fence failed), then deletes it.
void WaitAndDelete(void*& fence) {
  if (!fence) return;
  while (glClientWaitSync((GLsync)fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000) == GL_TIMEOUT_EXPIRED) {
  }
  glDeleteSync((GLsync)fence);
  fence = nullptr;
}

}  // namespace

void FrameFences::EndFrame() {
  void*& oldest = fences[next];
  WaitAndDelete(oldest);
  oldest = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  next = (next + 1) % kFramesInFlight;
}

void FrameFences::Close() {
  for (void*& fence : fences) {
    if (fence) glDeleteSync((GLsync)fence);
    fence = nullptr;
  }
  next = 0;
}

void StreamRing::Open(unsigned bufferTarget, size_t bytes, bool persistentMapping) {
  target = bufferTarget;
  persistent = persistentMapping;
  size = bytes;
  head = 0;
  segment = 0;
  ++generation;
  glGenBuffers(1, &name);
  glBindBuffer(target, name);
  if (persistent) {
    const GLbitfield flags = GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glBufferStorage(target, (GLsizeiptr)size, nullptr, flags);
    mapped = static_cast<uint8_t*>(glMapBufferRange(target, 0, (GLsizeiptr)size, flags));
    if (!mapped) {  // no mapping after all: a plain buffer, orphaned when full
      glDeleteBuffers(1, &name);
      persistent = false;
      glGenBuffers(1, &name);
      glBindBuffer(target, name);
    }
  }
  if (!persistent) glBufferData(target, (GLsizeiptr)size, nullptr, GL_STREAM_DRAW);
}

void StreamRing::Close() {
  for (void*& fence : fences) {
    if (fence) glDeleteSync((GLsync)fence);
    fence = nullptr;
  }
  if (name) glDeleteBuffers(1, &name);  // unmaps a persistent mapping
  name = 0;
  mapped = nullptr;
}

size_t StreamRing::SegmentOf(size_t offset) const {
  size_t s = offset / (size / kStreamSegments);
  return s < kStreamSegments ? s : kStreamSegments - 1;
}

uint8_t* StreamRing::Reserve(size_t bytes, size_t align, size_t* offset) {
  glBindBuffer(target, name);
  size_t at = (head + align - 1) / align * align;
  reserved = at;
  frameBytes += bytes;
  if (!persistent) {
    staging.resize(bytes);
    *offset = 0;  // known at the commit
    return staging.data();
  }
  if (bytes > size) {  // one draw larger than the ring: a ring for it, now
    Regrow(bytes);
    if (!persistent) return Reserve(bytes, align, offset);
    at = 0;
  }
  bool wrapped = at + bytes > size;
  if (wrapped) at = 0;
  size_t first = SegmentOf(at), last = SegmentOf(at + (bytes ? bytes - 1 : 0));
  // The segments the writes have moved past are fenced behind the draws that read them.
  size_t leftEnd = wrapped ? kStreamSegments : first;
  for (size_t s = segment; s < leftEnd; ++s)
    if (!fences[s]) fences[s] = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // A lap that reaches draws still pending waits for them (a ring sized for the frames, see EndFrame,
  // makes that rare).
  for (size_t s = first; s <= last; ++s) WaitAndDelete(fences[s]);
  reserved = at;
  *offset = at;
  return mapped + at;
}

void StreamRing::Regrow(size_t atLeast) {
  size_t grown = size;
  while (grown < atLeast * 2 && grown < kLargestRing) grown *= 2;
  if (grown < atLeast) grown = atLeast;
  // The old buffer lives on in GL for the draws that still read it.
  Close();
  Open(target, grown, true);
}

void StreamRing::EndFrame() {
  // Two frames of data in one lap: a lap then only reaches draws of frames already presented.
  if (persistent && frameBytes * 2 > size && size < kLargestRing) Regrow(frameBytes);
  frameBytes = 0;
}

size_t StreamRing::Commit(size_t used, size_t align) {
  if (persistent) {
    head = reserved + used;
    if (used) segment = SegmentOf(head - 1);
    return reserved;
  }
  size_t offset = reserved;
  if (offset + used > size) {
    if (used > size) size = used * 2;
    glBufferData(target, (GLsizeiptr)size, nullptr, GL_STREAM_DRAW);
    offset = 0;
  }
  if (used) {
    void* p = glMapBufferRange(target, (GLintptr)offset, (GLsizeiptr)used, GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (p) {
      std::memcpy(p, staging.data(), used);
      glUnmapBuffer(target);
    }
  }
  head = offset + used;
  return offset;
}

size_t StreamRing::Write(const void* data, size_t bytes, size_t align) {
  size_t offset = 0;
  std::memcpy(Reserve(bytes, align, &offset), data, bytes);
  return Commit(bytes, align);
}
