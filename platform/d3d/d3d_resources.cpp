/*
 * Implements Direct3D 9 buffers, textures, surfaces and vertex declarations with their contents
 * held in main memory. The Make functions check the arguments and then construct the object.
 * Locking hands out a pointer straight into that memory and, unless it is read-only, marks the
 * range or level as dirty. Destructors don't delete OpenGL objects but queue their names in
 * DeviceShared, whose one recursive lock also guards locking, unlocking and the creation of level
 * surfaces. A texture owns the surfaces of its levels, and they pass their reference counting on
 * to it.
 */
#include "platform/d3d/d3d_resources.h"
#include <cstring>
#include "platform/d3d/d3d_format.h"

// Numbers start at 1 and are atomic, so two threads can't get the same one. Surfaces that belong
// to a texture use 0 instead.
uint64_t NextResourceSerial() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

namespace {

// Counts the UnsetTextureContents objects alive on this thread; InitStore passes Allocate true
// when there are none. A count rather than a flag lets such scopes nest: leaving the inner one
// doesn't end the outer one.
thread_local int t_unsetContents = 0;

}  // namespace

// Must be destroyed on the thread that created it, or the counts of both threads would be off from
// then on.
UnsetTextureContents::UnsetTextureContents() { ++t_unsetContents; }
UnsetTextureContents::~UnsetTextureContents() { --t_unsetContents; }

namespace {

// GL names die on the main thread: queue them for the device that owns the context.
void QueueTexture(DeviceShared& shared, unsigned name) {
  // OpenGL uses 0 for no object, so a resource that got no name has nothing to queue.
  if (!name) return;
  std::lock_guard<std::recursive_mutex> guard(shared.lock);
  // Once glAlive is false the name is dropped, as no device is left to delete it.
  if (shared.glAlive) shared.deadTextures.push_back(name);
}
void QueueBuffer(DeviceShared& shared, unsigned name) {
  if (!name) return;
  std::lock_guard<std::recursive_mutex> guard(shared.lock);
  if (shared.glAlive) shared.deadBuffers.push_back(name);
}
void QueueRenderbuffer(DeviceShared& shared, unsigned name) {
  if (!name) return;
  std::lock_guard<std::recursive_mutex> guard(shared.lock);
  if (shared.glAlive) shared.deadRenderbuffers.push_back(name);
}

// Several locks may be open at once; each needs its own unlock. They all see the same memory,
// since no copy is made.
HRESULT LockBuffer(DeviceShared& shared, BufferData& data, UINT offset, UINT size, void** out, DWORD flags) {
  if (!out) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(shared.lock);
  UINT total = (UINT)data.bytes.size();
  // Must come before the subtractions below, which would wrap around for an offset past the end.
  if (offset > total) return D3DERR_INVALIDCALL;
  // Size 0 means the rest of the buffer. At offset == total that is still 0: the lock succeeds but
  // marks nothing dirty.
  if (size == 0) size = total - offset;
  // Written as a subtraction because offset + size could overflow. With 100 bytes, offset 60 and
  // size 50 fail, as 50 is more than the 40 left.
  if (size > total - offset) return D3DERR_INVALIDCALL;
  *out = data.bytes.data() + offset;
  ++data.locks;
  if (!(flags & D3DLOCK_READONLY) && size > 0) {
    // The previous contents stay in place (DISCARD included): callers may rely on them.
    data.dirty = true;
    // Equal ends stand for an empty range, so the first write sets both. Later ones widen it to a
    // single span: [0, 16) followed by [64, 80) becomes [0, 80), gap included.
    if (data.dirtyBegin == data.dirtyEnd) {
      data.dirtyBegin = offset;
      data.dirtyEnd = offset + size;
    } else {
      if (offset < data.dirtyBegin) data.dirtyBegin = offset;
      if (offset + size > data.dirtyEnd) data.dirtyEnd = offset + size;
    }
  }
  return D3D_OK;
}

HRESULT UnlockBuffer(DeviceShared& shared, BufferData& data) {
  std::lock_guard<std::recursive_mutex> guard(shared.lock);
  // An unlock without a matching lock fails and keeps the count from going negative.
  if (data.locks <= 0) return D3DERR_INVALIDCALL;
  --data.locks;
  return D3D_OK;
}

void InitStore(TextureStore* store, UINT width, UINT height, UINT levels, UINT faces, D3DFORMAT format,
               DWORD usage) {
  store->format = format;
  store->faceCount = faces;
  store->levelCount = levels;
  store->renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
  store->autoGenMips = (usage & D3DUSAGE_AUTOGENMIPMAP) != 0;
  store->serial = NextResourceSerial();
  // Levels lie face after face. In a cube with 4 levels, level 1 of face 2 is entry 2 * 4 + 1 = 9.
  // SurfaceOf indexes surfaces in the same way, so the two orders must stay alike.
  store->levels.resize(faces * levels);
  // Null means that no one has asked for this level's surface yet; SurfaceOf fills it in.
  store->surfaces.assign(faces * levels, nullptr);
  for (UINT f = 0; f < faces; ++f) {
    UINT w = width, h = height;
    for (UINT l = 0; l < levels; ++l) {
      TextureLevel& level = store->levels[f * levels + l];
      level.width = w;
      level.height = h;
      // Render targets live on the GL side only; their CPU copy is filled by read-backs.
      if (!store->renderTarget) {
        level.bytes.Allocate(FormatLevelBytes(format, w, h), t_unsetContents == 0);
        // A constructor can't return an error code, so the failure is noted here and the Make
        // functions turn it into E_OUTOFMEMORY.
        if (level.bytes.empty()) store->allocated = false;
      }
      // Each side halves, rounding down, and stops at 1: 8x2 is followed by 4x1, 2x1 and 1x1.
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
}

HRESULT LockLevel(DeviceShared& shared, TextureStore& store, TextureLevel* level, D3DLOCKED_RECT* locked,
                  const RECT* rect, DWORD flags) {
  // A null level is refused here, so callers can pass on the result of Level without a check.
  // Render targets have no bytes to point at.
  if (!level || !locked || store.renderTarget) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(shared.lock);
  UINT pitch = FormatPitch(store.format, level->width);
  size_t offset = 0;
  if (rect) {
    // right and bottom are exclusive, so they may equal the level's size. Empty or reversed
    // rectangles fail.
    if (rect->left < 0 || rect->top < 0 || rect->right > (LONG)level->width ||
        rect->bottom > (LONG)level->height || rect->left >= rect->right || rect->top >= rect->bottom)
      return D3DERR_INVALIDCALL;
    // Not checked for null: the Make functions have already refused formats that FindFormat
    // doesn't know.
    const FormatInfo* info = FindFormat(store.format);
    // Compressed formats are addressed in blocks of 4x4 pixels: left 8, top 4, a pitch of 128 and
    // 8 bytes a block give 1 * 128 + 2 * 8 = 144. Positions inside a block round down to its
    // start. For plain formats, left 3, top 2, a pitch of 256 and 4 bytes a pixel give 512 + 12 =
    // 524.
    if (info->blockBytes)
      offset = (size_t)(rect->top / 4) * pitch + (size_t)(rect->left / 4) * info->blockBytes;
    else
      offset = (size_t)rect->top * pitch + (size_t)rect->left * info->bytesPerPixel;
  }
  // The pitch is that of the whole level even when a rectangle is locked, so callers must step by
  // it and not by the rectangle's width.
  locked->Pitch = (int)pitch;
  locked->pBits = level->bytes.data() + offset;
  ++level->locks;
  if (!(flags & D3DLOCK_READONLY)) {
    // The whole level is marked, whatever the rectangle. The flag on the store must be set with
    // it, so that both tell the same story.
    level->dirty = true;
    store.anyDirty = true;
  }
  return D3D_OK;
}

HRESULT UnlockLevel(DeviceShared& shared, TextureLevel* level) {
  if (!level) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(shared.lock);
  if (level->locks <= 0) return D3DERR_INVALIDCALL;
  --level->locks;
  return D3D_OK;
}

void FillLevelDesc(const TextureStore& store, UINT level, D3DPOOL pool, DWORD usage, D3DSURFACE_DESC* desc) {
  // Not range-checked here; both callers test the level first.
  const TextureLevel& l = store.levels[level];
  desc->Format = store.format;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage;
  desc->Pool = pool;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->MultiSampleQuality = 0;
  desc->Width = l.width;
  desc->Height = l.height;
}

// Each face and level has one surface, made on first request and kept in the store, so repeated
// calls give the same pointer.
template <class Owner>
HRESULT SurfaceOf(Owner* owner, TextureStore& store, std::shared_ptr<DeviceShared>& shared, UINT face,
                  UINT level, IDirect3DSurface9** out) {
  if (!out || face >= store.faceCount || level >= store.levelCount) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> guard(shared->lock);
  // A reference to the table entry, so the assignment below also stores the new surface for next
  // time.
  Surface*& surface = store.surfaces[face * store.levelCount + level];
  if (!surface)
    surface = new Surface(shared, owner, &store, face, level, owner->pool(), owner->usage());
  *out = surface;
  // This raises the count of the owning texture, as Surface::AddRef passes it on. A caller that
  // holds just the surface therefore keeps the texture alive.
  surface->AddRef();
  return D3D_OK;
}

void DestroyStore(DeviceShared& shared, TextureStore& store) {
  // Deleted directly because these surfaces have no count of their own. Entries that were never
  // requested are null, which delete accepts.
  for (Surface* s : store.surfaces) delete s;
  store.surfaces.clear();
  QueueTexture(shared, store.glName);
}

}  // namespace

VertexBuffer::VertexBuffer(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, DWORD fvfCode,
                           D3DPOOL pool)
    : ResourceImpl(std::move(shared), pool, usage, true), fvf(fvfCode) {
  // Zero-filled, so a draw from a buffer that was never written reads zeros.
  data.bytes.assign(length, 0);
}
// The last Release may happen on any thread, so the OpenGL buffer is queued rather than deleted
// here.
VertexBuffer::~VertexBuffer() { QueueBuffer(*shared_, data.glName); }
HRESULT VertexBuffer::Lock(UINT offset, UINT size, void** out, DWORD flags) {
  return LockBuffer(*shared_, data, offset, size, out, flags);
}
HRESULT VertexBuffer::Unlock() { return UnlockBuffer(*shared_, data); }
HRESULT VertexBuffer::GetDesc(D3DVERTEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage_, pool_, (UINT)data.bytes.size(), fvf};
  return D3D_OK;
}

IndexBuffer::IndexBuffer(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, D3DFORMAT fmt,
                         D3DPOOL pool)
    : ResourceImpl(std::move(shared), pool, usage, true), format(fmt) {
  data.bytes.assign(length, 0);
}
IndexBuffer::~IndexBuffer() { QueueBuffer(*shared_, data.glName); }
HRESULT IndexBuffer::Lock(UINT offset, UINT size, void** out, DWORD flags) {
  return LockBuffer(*shared_, data, offset, size, out, flags);
}
HRESULT IndexBuffer::Unlock() { return UnlockBuffer(*shared_, data); }
HRESULT IndexBuffer::GetDesc(D3DINDEXBUFFER_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  *desc = {format, D3DRTYPE_INDEXBUFFER, usage_, pool_, (UINT)data.bytes.size()};
  return D3D_OK;
}

Texture::Texture(std::shared_ptr<DeviceShared> shared, UINT width, UINT height, UINT levels, DWORD usage,
                 D3DFORMAT format, D3DPOOL pool)
    : ResourceImpl(std::move(shared), pool, usage, true) {
  // A plain texture is a store with one face; the cube below uses the same code with six.
  InitStore(&store, width, height, levels, 1, format, usage);
}
Texture::~Texture() { DestroyStore(*shared_, store); }
HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= store.levelCount) return D3DERR_INVALIDCALL;
  FillLevelDesc(store, level, pool_, usage_, desc);
  return D3D_OK;
}
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  return SurfaceOf(this, store, shared_, 0, level, surface);
}
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  return LockLevel(*shared_, store, store.Level(0, level), locked, rect, flags);
}
HRESULT Texture::UnlockRect(UINT level) { return UnlockLevel(*shared_, store.Level(0, level)); }
// rect is ignored and the whole of level 0 is marked. For a render target the call does nothing
// but still succeeds.
HRESULT Texture::AddDirtyRect(const RECT* rect) {
  std::lock_guard<std::recursive_mutex> guard(shared_->lock);
  if (!store.renderTarget) {
    store.levels[0].dirty = true;
    store.anyDirty = true;
  }
  return D3D_OK;
}

CubeTexture::CubeTexture(std::shared_ptr<DeviceShared> shared, UINT edge, UINT levels, DWORD usage,
                         D3DFORMAT format, D3DPOOL pool)
    : ResourceImpl(std::move(shared), pool, usage, true) {
  InitStore(&store, edge, edge, levels, 6, format, usage);
}
CubeTexture::~CubeTexture() { DestroyStore(*shared_, store); }
HRESULT CubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (!desc || level >= store.levelCount) return D3DERR_INVALIDCALL;
  FillLevelDesc(store, level, pool_, usage_, desc);
  return D3D_OK;
}
HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) {
  // The cast turns a negative face into a very large number, which SurfaceOf refuses as out of
  // range.
  return SurfaceOf(this, store, shared_, (UINT)face, level, surface);
}
HRESULT CubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                              DWORD flags) {
  return LockLevel(*shared_, store, store.Level((UINT)face, level), locked, rect, flags);
}
HRESULT CubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
  return UnlockLevel(*shared_, store.Level((UINT)face, level));
}

// A surface that stands alone and keeps its size and bytes in own. Render targets and depth
// surfaces get no bytes, and LockRect uses that to refuse them.
Surface::Surface(std::shared_ptr<DeviceShared> shared, UINT width, UINT height, D3DFORMAT fmt, D3DPOOL pool,
                 DWORD usage, D3DMULTISAMPLE_TYPE sampleType, bool counted)
    : ResourceImpl(std::move(shared), pool, usage, counted), format(fmt), samples(sampleType),
      serial(NextResourceSerial()) {
  own.width = width;
  own.height = height;
  if (!(usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)))
    own.bytes.Allocate(FormatLevelBytes(fmt, width, height), true);
}

// A view of one level of a texture. It takes no reference on its owner: the texture deletes it,
// and a reference back would keep both alive for good.
Surface::Surface(std::shared_ptr<DeviceShared> shared, IUnknown* owner, TextureStore* owningStore, UINT faceIndex,
                 UINT level, D3DPOOL pool, DWORD usage)
    : ResourceImpl(std::move(shared), pool, usage, false, false), container(owner), store(owningStore),
      face(faceIndex), mip(level), format(owningStore->format), serial(0) {}

Surface::~Surface() { QueueRenderbuffer(*shared_, renderbuffer); }

// With a container, the count that matters is the texture's; a surface that stands alone uses its
// own.
ULONG Surface::AddRef() { return container ? container->AddRef() : ResourceImpl::AddRef(); }
ULONG Surface::Release() { return container ? container->Release() : ResourceImpl::Release(); }

// Lets the other methods treat both kinds alike: the texture's level if there is a store, own
// otherwise.
TextureLevel* Surface::level() { return store ? store->Level(face, mip) : &own; }

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  TextureLevel* l = level();
  *desc = {format, D3DRTYPE_SURFACE, usage_, pool_, samples, 0, l->width, l->height};
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (store) return LockLevel(*shared_, *store, level(), locked, rect, flags);
  if (!locked || own.bytes.empty()) return D3DERR_INVALIDCALL;  // render targets are not lockable
  // LockLevel needs a store, so a temporary one carries the format. Its anyDirty flag is lost on
  // return, but the dirty mark and the lock count stay in own, where UnlockRect finds them.
  TextureStore plain;
  plain.format = format;
  return LockLevel(*shared_, plain, &own, locked, rect, flags);  // plain copies have no GL side
}

HRESULT Surface::UnlockRect() { return UnlockLevel(*shared_, level()); }

VertexDeclaration::VertexDeclaration(std::shared_ptr<DeviceShared> shared, const D3DVERTEXELEMENT9* list)
    : shared_(std::move(shared)) {
  // Goes through shared_ because the parameter has just been moved from and is empty.
  ++shared_->liveResources;
  // Counts up to the end marker, whose Stream is 0xFF, and stops at MAXD3DDECLLENGTH so that a
  // list without a marker isn't read without limit.
  int count = 0;
  while (count < MAXD3DDECLLENGTH && list[count].Stream != 0xFF) ++count;
  elements.assign(list, list + count);
  // The marker wasn't copied, so it is put back; elements ends with one even if the caller's list
  // didn't.
  elements.push_back(D3DVERTEXELEMENT9 D3DDECL_END());
  // The result is kept for MakeVertexDeclaration, which drops the object when the layout can't be
  // built.
  valid = LayoutFromDeclaration(elements.data(), &layout);
}

ULONG VertexDeclaration::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT VertexDeclaration::GetDevice(IDirect3DDevice9** device) {
  std::lock_guard<std::recursive_mutex> guard(shared_->lock);
  if (!device || !shared_->device) return D3DERR_INVALIDCALL;
  *device = shared_->device;
  // Done under the lock, as the device clears the pointer under the same lock. The caller must
  // release this reference.
  shared_->device->AddRef();
  return D3D_OK;
}

HRESULT VertexDeclaration::GetDeclaration(D3DVERTEXELEMENT9* out, UINT* count) {
  if (!count) return D3DERR_INVALIDCALL;
  // Callers ask twice: once with a null out to learn the count, then with room for that many.
  // Three elements give 4, since the end marker is included.
  if (out) std::memcpy(out, elements.data(), elements.size() * sizeof(D3DVERTEXELEMENT9));
  *count = (UINT)elements.size();
  return D3D_OK;
}

HRESULT MakeTexture(const std::shared_ptr<DeviceShared>& shared, UINT width, UINT height, UINT levels,
                    DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Any result but D3D_OK becomes the outcome of the creation, before the other checks run.
  if (HRESULT injected = InjectedCreateFailure(format, usage); injected != D3D_OK) return injected;
  const FormatInfo* info = FindFormat(format);
  if (!info || info->depth || width == 0 || height == 0 || width > 8192 || height > 8192)
    return D3DERR_INVALIDCALL;
  // Direct3D allows render targets in the default pool alone. The next line refuses
  // block-compressed formats for them.
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && info->blockBytes) return D3DERR_INVALIDCALL;
  // The full chain runs down to 1x1: a 256x64 texture has 9 levels. Asking for 0 or for too many
  // gives that number, and automatic mipmaps take the full chain whatever was asked.
  UINT full = FullMipCount(width, height);
  if (levels == 0 || levels > full) levels = full;
  if (usage & D3DUSAGE_AUTOGENMIPMAP) levels = full;
  Texture* texture = new Texture(shared, width, height, levels, usage, format, pool);
  if (!texture->store.allocated) {
    // Drops the one reference there is, which destroys the texture and whatever levels it did get.
    texture->Release();
    return E_OUTOFMEMORY;
  }
  *out = texture;
  return D3D_OK;
}

HRESULT MakeCubeTexture(const std::shared_ptr<DeviceShared>& shared, UINT edge, UINT levels, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (HRESULT injected = InjectedCreateFailure(format, usage); injected != D3D_OK) return injected;
  const FormatInfo* info = FindFormat(format);
  if (!info || info->depth || edge == 0 || edge > 8192) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  // Follows the longest side as well; with equal sides, an edge of 64 gives 7 levels.
  UINT full = FullMipCount(edge, edge);
  if (levels == 0 || levels > full) levels = full;
  CubeTexture* texture = new CubeTexture(shared, edge, levels, usage, format, pool);
  if (!texture->store.allocated) {
    texture->Release();
    return E_OUTOFMEMORY;
  }
  *out = texture;
  return D3D_OK;
}

HRESULT MakeVertexBuffer(const std::shared_ptr<DeviceShared>& shared, UINT length, DWORD usage, DWORD fvf,
                         D3DPOOL pool, IDirect3DVertexBuffer9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // A buffer with an FVF code must hold at least one vertex: position plus diffuse colour takes 16
  // bytes, so a length of 12 fails. Code 0 skips this test.
  if (length == 0 || (fvf && length < FvfVertexSize(fvf))) return D3DERR_INVALIDCALL;
  *out = new VertexBuffer(shared, length, usage, fvf, pool);
  return D3D_OK;
}

HRESULT MakeIndexBuffer(const std::shared_ptr<DeviceShared>& shared, UINT length, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Code that reads the buffer takes any format but INDEX16 as 4 bytes an index, so nothing but
  // these two may pass.
  if (length == 0 || (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)) return D3DERR_INVALIDCALL;
  *out = new IndexBuffer(shared, length, usage, format, pool);
  return D3D_OK;
}

HRESULT MakeSurface(const std::shared_ptr<DeviceShared>& shared, UINT width, UINT height, D3DFORMAT format,
                    D3DPOOL pool, DWORD usage, D3DMULTISAMPLE_TYPE samples, IDirect3DSurface9** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (HRESULT injected = InjectedCreateFailure(format, usage); injected != D3D_OK) return injected;
  const FormatInfo* info = FindFormat(format);
  if (!info || width == 0 || height == 0 || width > 8192 || height > 8192) return D3DERR_INVALIDCALL;
  // Depth formats and depth usage must come together, and the two lines check one direction each:
  // D24S8 with usage 0 fails just as a colour format with depth usage does.
  if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0 && !info->depth) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DEPTHSTENCIL) == 0 && info->depth) return D3DERR_INVALIDCALL;
  // No multisampling or 4 samples are accepted. Other counts get a different error code, so a
  // caller can tell them from bad arguments.
  if (samples != D3DMULTISAMPLE_NONE && samples != D3DMULTISAMPLE_4_SAMPLES) return D3DERR_NOTAVAILABLE;
  *out = new Surface(shared, width, height, format, pool, usage, samples, true);
  return D3D_OK;
}

HRESULT MakeVertexDeclaration(const std::shared_ptr<DeviceShared>& shared, const D3DVERTEXELEMENT9* elements,
                              IDirect3DVertexDeclaration9** out) {
  if (!out || !elements) return D3DERR_INVALIDCALL;
  VertexDeclaration* declaration = new VertexDeclaration(shared, elements);
  // The layout is worked out in the constructor, so the object has to exist before it can be
  // judged. Releasing its only reference frees it again.
  if (!declaration->valid) {
    declaration->Release();
    *out = nullptr;
    return D3DERR_INVALIDCALL;
  }
  *out = declaration;
  return D3D_OK;
}

// Gives null for a null texture or one of another type. The pointer leads into the texture itself,
// so it is valid only as long as the texture lives.
TextureStore* StoreOf(IDirect3DBaseTexture9* texture) {
  if (Texture* t = dynamic_cast<Texture*>(texture)) return &t->store;
  if (CubeTexture* c = dynamic_cast<CubeTexture*>(texture)) return &c->store;
  return nullptr;
}
