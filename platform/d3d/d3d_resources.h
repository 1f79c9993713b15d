// Resources of both devices: every one keeps a CPU copy of its contents, is created and locked from any
// thread under the device lock, and gets its OpenGL object only on the main thread, at first use after
// a change (d3d_gl_upload.cpp).
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_vertex_layout.h"

// What a device shares with its resources; outlives the device so resources can be released after it.
struct DeviceShared {
  std::recursive_mutex lock;          // the device lock of multithreaded devices
  IDirect3DDevice9* device = nullptr; // cleared when the device goes away
  bool glAlive = false;               // an OpenGL context owns the resources' GL objects
  std::vector<unsigned> deadTextures, deadBuffers, deadRenderbuffers;  // freed on the main thread
  int defaultPoolCount = 0;           // D3DPOOL_DEFAULT resources the application still holds
  // Textures, surfaces, buffers and vertex declarations made on the device and not yet released
  // (a texture's level surfaces live and die with it and are not counted apart).
  std::atomic<int> liveResources{0};
};

uint64_t NextResourceSerial();

template <class Interface>
class ResourceImpl : public Interface {
 public:
  ResourceImpl(std::shared_ptr<DeviceShared> shared, D3DPOOL pool, DWORD usage, bool counted, bool live = true)
      : shared_(std::move(shared)), pool_(pool), usage_(usage), counted_(counted && pool == D3DPOOL_DEFAULT), live_(live) {
    if (live_) ++shared_->liveResources;
    if (counted_) {
      std::lock_guard<std::recursive_mutex> guard(shared_->lock);
      ++shared_->defaultPoolCount;
    }
  }
  ~ResourceImpl() override {
    if (live_) --shared_->liveResources;
    if (counted_) {
      std::lock_guard<std::recursive_mutex> guard(shared_->lock);
      --shared_->defaultPoolCount;
    }
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT GetDevice(IDirect3DDevice9** device) override {
    std::lock_guard<std::recursive_mutex> guard(shared_->lock);
    if (!device || !shared_->device) return D3DERR_INVALIDCALL;
    *device = shared_->device;
    shared_->device->AddRef();
    return D3D_OK;
  }
  DWORD SetPriority(DWORD priority) override { DWORD old = priority_; priority_ = priority; return old; }
  DWORD GetPriority() override { return priority_; }
  void PreLoad() override {}

  D3DPOOL pool() const { return pool_; }
  DWORD usage() const { return usage_; }
  DeviceShared& shared() { return *shared_; }

 protected:
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<DeviceShared> shared_;
  D3DPOOL pool_;
  DWORD usage_;
  DWORD priority_ = 0;
  bool counted_;
  bool live_;
};

// Vertex and index buffers share one body.
struct BufferData {
  std::vector<uint8_t> bytes;
  UINT dirtyBegin = 0, dirtyEnd = 0;  // byte range to upload; empty when clean (under the device lock)
  std::atomic<bool> dirty{false};     // the range is not empty; read first without the lock
  int locks = 0;
  unsigned glName = 0;
  bool glAllocated = false;
};

class VertexBuffer final : public ResourceImpl<IDirect3DVertexBuffer9> {
 public:
  VertexBuffer(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, DWORD fvf, D3DPOOL pool);
  ~VertexBuffer() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_VERTEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) override;
  BufferData data;
  DWORD fvf;
};

class IndexBuffer final : public ResourceImpl<IDirect3DIndexBuffer9> {
 public:
  IndexBuffer(std::shared_ptr<DeviceShared> shared, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~IndexBuffer() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_INDEXBUFFER; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) override;
  BufferData data;
  D3DFORMAT format;
};

class Surface;

// A level's CPU copy. Zeroed bytes come from calloc, whose fresh pages cost nothing until they are
// touched (a large texture that its file leaves mostly empty stays cheap); bytes about to be written
// are not zeroed at all.
class LevelBytes {
 public:
  LevelBytes() = default;
  LevelBytes(const LevelBytes&) = delete;
  LevelBytes& operator=(const LevelBytes&) = delete;
  LevelBytes(LevelBytes&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  LevelBytes& operator=(LevelBytes&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~LevelBytes() { std::free(data_); }
  void Allocate(size_t size, bool zeroed) {
    std::free(data_);
    data_ = static_cast<uint8_t*>(size == 0 ? nullptr : zeroed ? std::calloc(size, 1) : std::malloc(size));
    size_ = data_ ? size : 0;
  }
  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t& operator[](size_t i) { return data_[i]; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// While one lives on a thread, textures that thread creates leave their levels' bytes unset (not
// zeroed): the D3DX functions write every texel of every level they create.
struct UnsetTextureContents {
  UnsetTextureContents();
  ~UnsetTextureContents();
};

// The levels (and faces) of a texture with their CPU copies.
struct TextureLevel {
  UINT width = 0, height = 0;
  LevelBytes bytes;
  bool dirty = false;
  int locks = 0;
};

struct TextureStore {
  D3DFORMAT format = D3DFMT_UNKNOWN;
  UINT levelCount = 0, faceCount = 1;
  std::vector<TextureLevel> levels;  // face-major: levels[face * levelCount + level]
  std::vector<Surface*> surfaces;    // made on request, owned here
  bool renderTarget = false, autoGenMips = false;
  bool allocated = true;  // every level got its bytes (false when memory ran out)
  std::atomic<bool> anyDirty{false};  // set under the device lock by writers, read first without it
  unsigned glName = 0;
  uint64_t serial = 0;
  TextureLevel* Level(UINT face, UINT level) {
    return (face < faceCount && level < levelCount) ? &levels[face * levelCount + level] : nullptr;
  }
};

class Texture final : public ResourceImpl<IDirect3DTexture9> {
 public:
  Texture(std::shared_ptr<DeviceShared> shared, UINT width, UINT height, UINT levels, DWORD usage,
          D3DFORMAT format, D3DPOOL pool);
  ~Texture() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return store.levelCount; }
  DWORD SetLOD(DWORD lod) override { return 0; }
  DWORD GetLOD() override { return 0; }
  void GenerateMipSubLevels() override {}
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT* rect) override;
  TextureStore store;
};

class CubeTexture final : public ResourceImpl<IDirect3DCubeTexture9> {
 public:
  CubeTexture(std::shared_ptr<DeviceShared> shared, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
              D3DPOOL pool);
  ~CubeTexture() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_CUBETEXTURE; }
  DWORD GetLevelCount() override { return store.levelCount; }
  DWORD SetLOD(DWORD lod) override { return 0; }
  DWORD GetLOD() override { return 0; }
  void GenerateMipSubLevels() override {}
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                   DWORD flags) override;
  HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
  TextureStore store;
};

// A level of a texture (reference count shared with the container) or a standalone surface: render
// target, depth-stencil surface, system-memory plain surface or the back buffer.
class Surface final : public ResourceImpl<IDirect3DSurface9> {
 public:
  // Standalone.
  Surface(std::shared_ptr<DeviceShared> shared, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
          DWORD usage, D3DMULTISAMPLE_TYPE samples, bool counted);
  // Level of a texture.
  Surface(std::shared_ptr<DeviceShared> shared, IUnknown* container, TextureStore* store, UINT face,
          UINT level, D3DPOOL pool, DWORD usage);
  ~Surface() override;
  ULONG AddRef() override;
  ULONG Release() override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  TextureLevel* level();  // the CPU copy (own or the container's level)
  UINT width() { return level()->width; }
  UINT height() { return level()->height; }

  IUnknown* container = nullptr;  // null for standalone surfaces
  TextureStore* store = nullptr;
  UINT face = 0, mip = 0;
  D3DFORMAT format;
  D3DMULTISAMPLE_TYPE samples = D3DMULTISAMPLE_NONE;
  TextureLevel own;          // standalone contents
  unsigned renderbuffer = 0; // standalone render target or depth surface on the GL side
  uint64_t serial;
  // Depth-stencil surfaces: the value every stencil sample holds since the last clear of all of it,
  // -1 once a draw with the stencil test on or a partial clear of another value may have changed it.
  int knownStencil = -1;
};

class VertexDeclaration final : public IDirect3DVertexDeclaration9 {
 public:
  VertexDeclaration(std::shared_ptr<DeviceShared> shared, const D3DVERTEXELEMENT9* elements);
  ~VertexDeclaration() override { --shared_->liveResources; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count) override;
  std::vector<D3DVERTEXELEMENT9> elements;  // with the end marker
  VertexLayout layout;
  bool valid;

 private:
  std::atomic<ULONG> refs_{1};
  std::shared_ptr<DeviceShared> shared_;
};

// Creation helpers used by both devices (validate arguments, return D3D results).
HRESULT MakeTexture(const std::shared_ptr<DeviceShared>& shared, UINT width, UINT height, UINT levels,
                    DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DTexture9** out);
HRESULT MakeCubeTexture(const std::shared_ptr<DeviceShared>& shared, UINT edge, UINT levels, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DCubeTexture9** out);
HRESULT MakeVertexBuffer(const std::shared_ptr<DeviceShared>& shared, UINT length, DWORD usage, DWORD fvf,
                         D3DPOOL pool, IDirect3DVertexBuffer9** out);
HRESULT MakeIndexBuffer(const std::shared_ptr<DeviceShared>& shared, UINT length, DWORD usage,
                        D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** out);
HRESULT MakeSurface(const std::shared_ptr<DeviceShared>& shared, UINT width, UINT height, D3DFORMAT format,
                    D3DPOOL pool, DWORD usage, D3DMULTISAMPLE_TYPE samples, IDirect3DSurface9** out);
HRESULT MakeVertexDeclaration(const std::shared_ptr<DeviceShared>& shared, const D3DVERTEXELEMENT9* elements,
                              IDirect3DVertexDeclaration9** out);

// A failure a test asked for (d3d_test_hooks.h): D3DERR_OUTOFVIDEOMEMORY, else D3D_OK.
HRESULT InjectedCreateFailure(D3DFORMAT format, DWORD usage);

// Our own objects behind the interfaces (null for foreign ones).
inline Surface* AsSurface(IDirect3DSurface9* s) { return dynamic_cast<Surface*>(s); }
inline VertexBuffer* AsVertexBuffer(IDirect3DVertexBuffer9* b) { return dynamic_cast<VertexBuffer*>(b); }
inline IndexBuffer* AsIndexBuffer(IDirect3DIndexBuffer9* b) { return dynamic_cast<IndexBuffer*>(b); }
TextureStore* StoreOf(IDirect3DBaseTexture9* texture);  // null for foreign objects
// What a device of this layer shares with its resources; null for foreign devices.
DeviceShared* SharedOfDevice(IDirect3DDevice9* device);
DeviceShared* RecordingDeviceShared(IDirect3DDevice9* device);  // null for any other device
