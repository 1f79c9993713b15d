// The GL side of resources, on the main thread only: objects are made at first use and the CPU copies
// uploaded when a change was unlocked; framebuffers for target pairs; read-back of render targets.
#include <epoxy/gl.h>
#include <cstring>
#include "platform/d3d/d3d_format.h"
#include "platform/d3d/d3d_gl_device.h"

namespace {




GLenum FaceTarget(const TextureStore& store, UINT face) {
  return store.faceCount == 6 ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
}

// allocate: define the level (with its contents, or empty when empty is set); else replace the contents.
void UploadLevel(const TextureStore& store, const FormatInfo& info, UINT face, UINT level, bool allocate,
                 bool empty = false) {
  const TextureLevel& l = store.levels[face * store.levelCount + level];
  GLenum target = FaceTarget(store, face);
  const void* pixels = (empty || l.bytes.empty()) ? nullptr : l.bytes.data();
  if (info.blockBytes) {
    GLsizei size = (GLsizei)FormatLevelBytes(store.format, l.width, l.height);
    if (allocate)
      glCompressedTexImage2D(target, (GLint)level, info.internalFormat, (GLsizei)l.width, (GLsizei)l.height, 0,
                             size, pixels);
    else
      glCompressedTexSubImage2D(target, (GLint)level, 0, 0, (GLsizei)l.width, (GLsizei)l.height,
                                info.internalFormat, size, pixels);
  } else if (allocate) {
    glTexImage2D(target, (GLint)level, (GLint)info.internalFormat, (GLsizei)l.width, (GLsizei)l.height, 0,
                 info.glFormat, info.glType, pixels);
  } else {
    glTexSubImage2D(target, (GLint)level, 0, 0, (GLsizei)l.width, (GLsizei)l.height, info.glFormat, info.glType,
                    pixels);
  }
}

}  // namespace

void GlDevice::InitGl() {
  glGenVertexArrays(1, &vao_);
  glBindVertexArray(vao_);
  bool persistent = epoxy_gl_version() >= 44 || epoxy_has_gl_extension("GL_ARB_buffer_storage");
  // Small to begin with: a ring is written all round its length as frames go, so every byte of
  // it ends up resident; EndFrame grows it to two frames of the draws it really streams, and a
  // draw larger than the ring makes one for itself. A work that draws little (a menu strip and a
  // fade) streams a few kilobytes a frame.
  vertexStream_.Open(GL_ARRAY_BUFFER, 128u << 10, persistent);
  indexStream_.Open(GL_ELEMENT_ARRAY_BUFFER, 32u << 10, persistent);
  boundElementBuffer_ = indexStream_.name;
  glGenSamplers(kFfStages, samplers_);
  for (int s = 0; s < kFfStages; ++s) glBindSampler((GLuint)s, samplers_[s]);
  glGenFramebuffers(1, &resolveFbo_);
  glGenRenderbuffers(1, &resolveRb_);
  glBindFramebuffer(GL_FRAMEBUFFER, resolveFbo_);
  glBindRenderbuffer(GL_RENDERBUFFER, resolveRb_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveRb_);
  resolveSize_[0] = resolveSize_[1] = 1;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  boundFbo_ = ~0u;
  if (context_.clipControl) glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);  // flat shading takes the first vertex, as Direct3D
  glFrontFace(GL_CCW);  // rows are stored top first, so Direct3D's clockwise is GL's counter-clockwise
  glEnable(GL_PROGRAM_POINT_SIZE);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
}

void GlDevice::ShutdownGl() {
  ShutdownEffects();
  for (auto& entry : programs_) glDeleteProgram(entry.second.program);
  programs_.clear();
  for (auto& fb : framebuffers_) glDeleteFramebuffers(1, &fb.second);
  framebuffers_.clear();
  glDeleteSamplers(kFfStages, samplers_);
  vertexStream_.Close();
  indexStream_.Close();
  frameFences_.Close();
  glDeleteFramebuffers(1, &resolveFbo_);
  glDeleteRenderbuffers(1, &resolveRb_);
  glDeleteVertexArrays(1, &vao_);
}

void GlDevice::FlushDeadObjects() {
  std::vector<unsigned> textures, buffers, renderbuffers;
  {
    std::lock_guard<std::recursive_mutex> guard(shared_->lock);
    if (shared_->deadTextures.empty() && shared_->deadBuffers.empty() && shared_->deadRenderbuffers.empty())
      return;
    textures.swap(shared_->deadTextures);
    buffers.swap(shared_->deadBuffers);
    renderbuffers.swap(shared_->deadRenderbuffers);
  }
  // Framebuffers may name the dead objects; they are cheap to make again.
  for (auto& fb : framebuffers_) glDeleteFramebuffers(1, &fb.second);
  framebuffers_.clear();
  boundFbo_ = ~0u;
  targetsDirty_ = true;
  if (!textures.empty()) glDeleteTextures((GLsizei)textures.size(), textures.data());
  if (!buffers.empty()) glDeleteBuffers((GLsizei)buffers.size(), buffers.data());
  if (!renderbuffers.empty()) glDeleteRenderbuffers((GLsizei)renderbuffers.size(), renderbuffers.data());
  for (unsigned& t : boundTextures_) t = 0;
  for (uint64_t& s : streamSignature_) s = 0;
  boundElementBuffer_ = 0;
}

void GlDevice::PrepareTexture(TextureStore& store) {
  const FormatInfo* info = FindFormat(store.format);
  GLenum target = store.faceCount == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
  if (store.glName && !store.anyDirty) return;
  // Uploads bind on a unit of their own so the stages' bindings stay as the draw path left them.
  glActiveTexture(GL_TEXTURE0 + kFfStages);
  if (!store.glName) {
    std::lock_guard<std::recursive_mutex> guard(shared_->lock);
    glGenTextures(1, &store.glName);
    glBindTexture(target, store.glName);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, (GLint)store.levelCount - 1);
    if (info->swizzle == FormatSwizzle::AlphaOne) {
      glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    } else if (info->swizzle == FormatSwizzle::RedOnly) {
      glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GL_ONE);
      glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GL_ONE);
      glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    // Levels that are being written by another thread are allocated empty and filled later.
    for (UINT f = 0; f < store.faceCount; ++f)
      for (UINT l = 0; l < store.levelCount; ++l) {
        TextureLevel& level = store.levels[f * store.levelCount + l];
        if (level.locks > 0) {
          UploadLevel(store, *info, f, l, true, true);
          level.dirty = true;
        } else {
          UploadLevel(store, *info, f, l, true);
          level.dirty = false;
        }
      }
    bool still = false;
    for (const TextureLevel& level : store.levels) still |= level.dirty;
    store.anyDirty = still;
    if (store.autoGenMips && !store.renderTarget) glGenerateMipmap(target);
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(shared_->lock);
  glBindTexture(target, store.glName);
  bool still = false;
  for (UINT f = 0; f < store.faceCount; ++f)
    for (UINT l = 0; l < store.levelCount; ++l) {
      TextureLevel& level = store.levels[f * store.levelCount + l];
      if (!level.dirty) continue;
      if (level.locks > 0) {
        still = true;  // being written: upload after the unlock
        continue;
      }
      UploadLevel(store, *info, f, l, false);
      level.dirty = false;
    }
  store.anyDirty = still;
  if (store.autoGenMips) glGenerateMipmap(target);
}

unsigned GlDevice::PrepareBuffer(BufferData& data, unsigned target) {
  if (!data.glName) {
    std::lock_guard<std::recursive_mutex> guard(shared_->lock);
    glGenBuffers(1, &data.glName);
    glBindBuffer(target, data.glName);
    glBufferData(target, (GLsizeiptr)data.bytes.size(), data.bytes.data(), GL_STATIC_DRAW);
    data.dirtyBegin = data.dirtyEnd = 0;
    data.dirty = data.locks > 0;  // a writer still holds it: upload again after its unlock
    if (data.dirty) data.dirtyEnd = (UINT)data.bytes.size();
    return data.glName;
  }
  if (data.dirty) {
    std::lock_guard<std::recursive_mutex> guard(shared_->lock);
    if (data.locks == 0 && data.dirtyBegin != data.dirtyEnd) {
      glBindBuffer(target, data.glName);
      glBufferSubData(target, data.dirtyBegin, data.dirtyEnd - data.dirtyBegin, data.bytes.data() + data.dirtyBegin);
      data.dirtyBegin = data.dirtyEnd = 0;
      data.dirty = false;
    }
  }
  return data.glName;
}

void GlDevice::PrepareSurface(Surface* surface) {
  if (surface->store) {
    PrepareTexture(*surface->store);
    return;
  }
  if (surface->renderbuffer) return;
  const FormatInfo* info = FindFormat(surface->format);
  glGenRenderbuffers(1, &surface->renderbuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, surface->renderbuffer);
  GLsizei samples = surface->samples == D3DMULTISAMPLE_4_SAMPLES ? 4 : 0;
  // X8 targets keep alpha at 1 (it is cleared so and never written), so destination alpha reads 1,
  // as on Direct3D, while the storage matches a window's RGBA rows for a plain copy to it.
  GLenum internal = info->internalFormat;
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internal, (GLsizei)surface->width(),
                                   (GLsizei)surface->height());
}

unsigned GlDevice::FramebufferFor(Surface* color, Surface* depth) {
  auto id = [](Surface* s) -> uint64_t {
    if (!s) return 0;
    return s->store ? (s->store->serial << 8) | (s->face << 4) | s->mip : s->serial << 8;
  };
  std::pair<uint64_t, uint64_t> key{id(color), id(depth)};
  for (auto& fb : framebuffers_)
    if (fb.first == key) return fb.second;
  if (framebuffers_.size() > 32) {
    for (auto& fb : framebuffers_) glDeleteFramebuffers(1, &fb.second);
    framebuffers_.clear();
  }
  unsigned name = 0;
  glGenFramebuffers(1, &name);
  glBindFramebuffer(GL_FRAMEBUFFER, name);
  boundFbo_ = name;
  // New renderbuffers hold undefined contents; they are cleared once when first attached.
  GLbitfield fresh = 0;
  if (color) {
    if (!color->store && !color->renderbuffer) fresh |= GL_COLOR_BUFFER_BIT;
    PrepareSurface(color);
    if (color->store)
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, FaceTarget(*color->store, color->face),
                             color->store->glName, (GLint)color->mip);
    else
      glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color->renderbuffer);
  }
  if (depth) {
    const FormatInfo* info = FindFormat(depth->format);
    // A known stencil value lets later depth-only clears clear the stencil with it instead of
    // keeping it pixel by pixel.
    if (!depth->renderbuffer && info->stencil) fresh |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
    PrepareSurface(depth);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, info->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, depth->renderbuffer);
  }
  if (fresh && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    glClearColor(0.0f, 0.0f, 0.0f, color && KeepsAlphaOne(color) ? 1.0f : 0.0f);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(fresh);
    if (fresh & GL_STENCIL_BUFFER_BIT) depth->knownStencil = 0;
    gl_.valid = false;
    glStateDirty_ = true;
  }
  framebuffers_.push_back({key, name});
  return name;
}

bool GlDevice::CanDrawIntoWindow() {
  if (context_.ownWindow || !context_.clipControl || backBuffer_->samples != D3DMULTISAMPLE_NONE) return false;
  if (bindings_.depthStencil && bindings_.depthStencil != autoDepth_) return false;
  if (autoDepth_) {
    D3DFORMAT f = autoDepth_->format;
    if ((f != D3DFMT_D24S8 && f != D3DFMT_D24X8) || context_.windowDepthBits != 24 || context_.windowStencilBits != 8)
      return false;
  }
  int cw = 0, ch = 0;
  context_.ClientArea(&cw, &ch);
  return cw == (int)backBuffer_->width() && ch == (int)backBuffer_->height();
}

bool GlDevice::BindTargets() {
  if (!targetsDirty_ && boundFbo_ != ~0u) return true;
  Surface* target = bindings_.renderTarget;
  if (!target) return false;
  if (target->store) PrepareTexture(*target->store);
  Surface* depth = bindings_.depthStencil;
  // A depth surface smaller than the target or of another sample count cannot be attached with it.
  if (depth && (depth->width() < target->width() || depth->height() < target->height() ||
                depth->samples != target->samples))
    depth = nullptr;
  if (target == backBuffer_) {
    bool inWindow = CanDrawIntoWindow();
    // The auto depth surface's contents are the window's or its own, whichever holds the back buffer.
    if (inWindow != inWindow_ && autoDepth_) autoDepth_->knownStencil = -1;
    inWindow_ = inWindow;
  }
  unsigned fbo = target == backBuffer_ && inWindow_ ? 0 : FramebufferFor(target, depth);
  if (boundFbo_ != fbo) glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  boundFbo_ = fbo;
  attachedDepth_ = depth;
  targetsDirty_ = false;
  bool bottomUp = BottomUp(target);
  if (bottomUp != clipUpperLeft_) {
    // The same programs fill the rows the other way round; the viewport moves with them.
    glClipControl(bottomUp ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    clipUpperLeft_ = bottomUp;
    gl_.valid = false;
    glStateDirty_ = true;
  }
  return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

unsigned GlDevice::Resolved(Surface* source, unsigned fbo) {
  if (source->samples == D3DMULTISAMPLE_NONE) return fbo;
  int w = (int)source->width(), h = (int)source->height();
  if (resolveSize_[0] != w || resolveSize_[1] != h) {
    glBindRenderbuffer(GL_RENDERBUFFER, resolveRb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    resolveSize_[0] = w;
    resolveSize_[1] = h;
  }
  glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFbo_);
  glDisable(GL_SCISSOR_TEST);
  glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  return resolveFbo_;
}

bool GlDevice::ReadSurface(Surface* source, Surface* destination) {
  const FormatInfo* info = FindFormat(destination->format);
  if (!info || info->blockBytes || info->depth) return false;
  FlushDeadObjects();
  bool window = source == backBuffer_ && inWindow_;
  unsigned fbo = window ? 0 : FramebufferFor(source, nullptr);
  int w = (int)source->width(), h = (int)source->height();
  glBindFramebuffer(GL_FRAMEBUFFER, Resolved(source, fbo));
  std::lock_guard<std::recursive_mutex> guard(shared_->lock);
  TextureLevel* level = destination->level();
  glReadPixels(0, 0, w, h, info->glFormat, info->glType, level->bytes.data());
  if (BottomUp(source)) {
    // A locked surface holds its rows top first.
    size_t rowBytes = FormatPitch(destination->format, (UINT)w);
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < h / 2; ++y) {
      uint8_t* a = level->bytes.data() + (size_t)y * rowBytes;
      uint8_t* b = level->bytes.data() + (size_t)(h - 1 - y) * rowBytes;
      std::memcpy(row.data(), a, rowBytes);
      std::memcpy(a, b, rowBytes);
      std::memcpy(b, row.data(), rowBytes);
    }
  }
  if (destination->format == D3DFMT_X8R8G8B8) {
    // Whole little-endian words, so the loop runs over many pixels at once.
    uint8_t* bytes = level->bytes.data();
    for (size_t i = 0; i + 4 <= level->bytes.size(); i += 4) {
      uint32_t pixel;
      std::memcpy(&pixel, bytes + i, 4);
      pixel |= 0xFF000000u;
      std::memcpy(bytes + i, &pixel, 4);
    }
  }
  boundFbo_ = ~0u;
  targetsDirty_ = true;
  return true;
}
