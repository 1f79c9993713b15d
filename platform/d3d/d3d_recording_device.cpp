/*
 * Implements a Direct3D 9 device that renders nothing and logs what it is told instead. A setter
 * first checks its arguments, then updates state_ or bindings_, then appends a record; the getters
 * read the same two members back. Draw calls copy the vertex and index bytes into their record at
 * once, so later changes to a buffer don't alter the log. Resources come from the Make functions
 * of the resource layer and share one DeviceShared with the device, which lets them outlive it.
 * Pointers and references into the log hold only until the next recorded call or ClearRecords.
 */
#include "platform/d3d/d3d_recording_device.h"
#include <atomic>
#include <memory>
#include "platform/d3d/d3d_bindings.h"
#include "platform/d3d/d3d_format.h"
#include "platform/d3d/d3d_resources.h"
#include "platform/d3d/d3d_state.h"

// Relies on the four draw kinds standing last in RecordKind: a new kind that isn't a draw must go
// before DrawPrimitive, or it would be returned here. The pointers lead into the device's own log,
// so read them before the next recorded call.
std::vector<const D3DRecord*> IRecordingDevice9::Draws() {
  std::vector<const D3DRecord*> draws;
  for (const D3DRecord& r : Records())
    if (r.kind >= RecordKind::DrawPrimitive) draws.push_back(&r);
  return draws;
}

size_t IRecordingDevice9::Count(RecordKind kind) {
  size_t n = 0;
  for (const D3DRecord& r : Records()) n += r.kind == kind;
  return n;
}

namespace {

// Bytes [begin, begin + count) of a buffer, cut to what it holds.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t begin, size_t count) {
  // A range that starts at or past the end gives no bytes rather than an error, so a draw beyond
  // its buffer is still logged.
  if (begin >= bytes.size()) return {};
  // With 100 bytes held, begin 80 and count 40, end is cut from 120 to 100 and 20 bytes come back.
  size_t end = begin + count < bytes.size() ? begin + count : bytes.size();
  return std::vector<uint8_t>(bytes.begin() + (long)begin, bytes.begin() + (long)end);
}

class RecordingDevice final : public IRecordingDevice9 {
 public:
  RecordingDevice(UINT width, UINT height) : shared_(std::make_shared<DeviceShared>()) {
    // Resources reach the device through this pointer, for instance in
    // VertexDeclaration::GetDevice.
    shared_->device = this;
    backBuffer_ = new Surface(shared_, width, height, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET,
                              D3DMULTISAMPLE_NONE, false);
    depth_ = new Surface(shared_, width, height, D3DFMT_D24S8, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL,
                         D3DMULTISAMPLE_NONE, false);
    // Both surfaces are bound from the start, so drawing code can ask for the current targets
    // before it has set one.
    Assign(&bindings_.renderTarget, backBuffer_);
    Assign(&bindings_.depthStencil, depth_);
    SetDefaultState(&state_, true, width, height);
  }
  ~RecordingDevice() override {
    // The bindings let go of their objects first; the two Release calls after them give up the
    // device's own hold on its surfaces.
    ReleaseResources(&bindings_);
    ReleaseTargets(&bindings_);
    backBuffer_->Release();
    depth_->Release();
    // GetDevice reads the pointer under this same lock. Resources still alive after this find null
    // there and report failure instead of handing out a dead device.
    std::lock_guard<std::recursive_mutex> guard(shared_->lock);
    shared_->device = nullptr;
  }

  // Gives the live log, not a copy: it grows as calls are made.
  const std::vector<D3DRecord>& Records() override { return records_; }
  DeviceShared* Shared() { return shared_.get(); }
  void ClearRecords() override { records_.clear(); }
  // call is copied into a string and must not be null. name and values may be null, which leaves
  // those fields of the record empty; otherwise values must hold count floats.
  void RecordEffectCall(const char* call, const char* name, const float* values, UINT count, DWORD value) override {
    D3DRecord& r = Add(RecordKind::EffectCall);
    r.call = call;
    if (name) r.name = name;
    if (values) r.values.assign(values, values + count);
    r.value = value;
  }

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The count is kept in a local because the member is gone after the delete.
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // The device is never reported lost, so code that polls for this carries on at once.
  HRESULT TestCooperativeLevel() override { return D3D_OK; }
  // 512 shifted left by 20 is 536,870,912 bytes, or 512 MB, whatever has been created.
  UINT GetAvailableTextureMem() override { return 512u << 20; }
  // Fails without writing to d3d, so a caller must check the result before using the pointer.
  HRESULT GetDirect3D(IDirect3D9** d3d) override { return D3DERR_INVALIDCALL; }
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override { return D3DERR_INVALIDCALL; }
  // The mode follows the back buffer's size, not that of a real screen.
  HRESULT GetDisplayMode(UINT, D3DDISPLAYMODE* mode) override {
    if (!mode) return D3DERR_INVALIDCALL;
    *mode = {backBuffer_->width(), backBuffer_->height(), 60, D3DFMT_X8R8G8B8};
    return D3D_OK;
  }
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* p) override {
    if (!p) return D3DERR_INVALIDCALL;
    *p = {0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED};
    return D3D_OK;
  }
  HRESULT SetCursorProperties(UINT, UINT, IDirect3DSurface9*) override { return D3D_OK; }
  void SetCursorPosition(int, int, DWORD) override {}
  // Returns the previous setting, as Direct3D does, so a caller can put it back later.
  BOOL ShowCursor(BOOL show) override {
    BOOL old = cursor_;
    cursor_ = show;
    return old;
  }
  HRESULT Reset(D3DPRESENT_PARAMETERS* p) override {
    // Past this check nothing in p is read: the back buffer keeps its size, and the default state
    // is built from that size again. Earlier records also stay in the log.
    if (!p) return D3DERR_INVALIDCALL;
    ReleaseResources(&bindings_);
    SetDefaultState(&state_, true, backBuffer_->width(), backBuffer_->height());
    Add(RecordKind::Reset);
    return D3D_OK;
  }
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override {
    Add(RecordKind::Present);
    return D3D_OK;
  }
  HRESULT GetBackBuffer(UINT, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** s) override {
    // There is a single back buffer, so any index but 0 fails.
    return index == 0 ? Hand<IDirect3DSurface9>(backBuffer_, s) : D3DERR_INVALIDCALL;
  }

  // Creating a resource leaves no record; this holds for all the Create methods here. The shared
  // Make functions do the checks and build the object.
  HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** t, HANDLE*) override {
    return MakeTexture(shared_, w, h, levels, usage, format, pool, t);
  }
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** t, HANDLE*) override {
    return MakeCubeTexture(shared_, edge, levels, usage, format, pool, t);
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** b,
                             HANDLE*) override {
    return MakeVertexBuffer(shared_, length, usage, fvf, pool, b);
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** b,
                            HANDLE*) override {
    return MakeIndexBuffer(shared_, length, usage, format, pool, b);
  }
  HRESULT CreateRenderTarget(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD, BOOL,
                             IDirect3DSurface9** s, HANDLE*) override {
    return MakeSurface(shared_, w, h, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, samples, s);
  }
  HRESULT CreateDepthStencilSurface(UINT w, UINT h, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD, BOOL,
                                    IDirect3DSurface9** s, HANDLE*) override {
    return MakeSurface(shared_, w, h, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, samples, s);
  }
  // Usage 0 gives the surface bytes in main memory, which is what makes it lockable; the two
  // methods above create surfaces without them.
  HRESULT CreateOffscreenPlainSurface(UINT w, UINT h, D3DFORMAT format, D3DPOOL pool, IDirect3DSurface9** s,
                                      HANDLE*) override {
    return MakeSurface(shared_, w, h, format, pool, 0, D3DMULTISAMPLE_NONE, s);
  }
  // Nothing is rendered: a read-back gives what the destination held (zeros for a new surface).
  HRESULT GetRenderTargetData(IDirect3DSurface9* rt, IDirect3DSurface9* dest) override {
    return rt && dest ? D3D_OK : D3DERR_INVALIDCALL;
  }
  HRESULT GetFrontBufferData(UINT, IDirect3DSurface9* dest) override { return dest ? D3D_OK : D3DERR_INVALIDCALL; }
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override {
    Surface* s = AsSurface(surface);
    // One render target is supported, and it can't be unbound: index 1 or a null surface fails and
    // changes nothing.
    if (index != 0 || !s) return D3DERR_INVALIDCALL;
    Assign(&bindings_.renderTarget, s);
    // Direct3D resets the viewport to the whole of a new target. This adds no Viewport record, so
    // a test that counts those sees explicit SetViewport calls alone.
    state_.viewport = {0, 0, s->width(), s->height(), 0.0f, 1.0f};
    Add(RecordKind::RenderTarget).object = surface;
    return D3D_OK;
  }
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** s) override {
    return index == 0 ? Hand<IDirect3DSurface9>(bindings_.renderTarget, s) : D3DERR_NOTFOUND;
  }
  // Has no null check, unlike SetRenderTarget, since Direct3D uses null to turn the depth-stencil
  // surface off.
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* s) override {
    Assign(&bindings_.depthStencil, AsSurface(s));
    Add(RecordKind::DepthStencil).object = s;
    return D3D_OK;
  }
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** s) override {
    return Hand<IDirect3DSurface9>(bindings_.depthStencil, s);
  }

  HRESULT BeginScene() override {
    Add(RecordKind::BeginScene);
    return D3D_OK;
  }
  HRESULT EndScene() override {
    Add(RecordKind::EndScene);
    return D3D_OK;
  }
  HRESULT Clear(DWORD count, const D3DRECT*, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
    // Clear has no fields of its own and borrows others: flags in state, colour in value, stencil
    // in stage, depth in matrix._11 and the number of rectangles in primitiveCount. The rectangles
    // themselves are not kept.
    D3DRecord& r = Add(RecordKind::Clear);
    r.state = flags;
    r.value = color;
    r.stage = stencil;
    r.matrix._11 = z;
    r.primitiveCount = count;
    return D3D_OK;
  }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* m) override {
    D3DMATRIX* slot = TransformSlot(&state_, type);
    // Both checks come before the write, so a failed call leaves neither a changed matrix nor a
    // record.
    if (!slot || !m) return D3DERR_INVALIDCALL;
    *slot = *m;
    D3DRecord& r = Add(RecordKind::Transform);
    r.state = (DWORD)type;
    r.matrix = *m;
    return D3D_OK;
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* m) override {
    return CopyOut(TransformSlot(&state_, type), m);
  }
  HRESULT SetViewport(const D3DVIEWPORT9* vp) override {
    if (!vp) return D3DERR_INVALIDCALL;
    state_.viewport = *vp;
    Add(RecordKind::Viewport).viewport = *vp;
    return D3D_OK;
  }
  HRESULT GetViewport(D3DVIEWPORT9* vp) override { return CopyOut(&state_.viewport, vp); }
  HRESULT SetMaterial(const D3DMATERIAL9* m) override {
    if (!m) return D3DERR_INVALIDCALL;
    state_.material = *m;
    Add(RecordKind::Material).material = *m;
    return D3D_OK;
  }
  HRESULT GetMaterial(D3DMATERIAL9* m) override { return CopyOut(&state_.material, m); }
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override {
    if (!light) return D3DERR_INVALIDCALL;
    StoreLight(&state_, index, *light);
    D3DRecord& r = Add(RecordKind::Light);
    // The light's index travels in stage, here and in LightEnable.
    r.stage = index;
    r.light = *light;
    return D3D_OK;
  }
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override { return ReadLight(state_, index, light); }
  HRESULT LightEnable(DWORD index, BOOL enable) override {
    EnableLight(&state_, index, enable);
    AddValue(RecordKind::LightEnable, index, 0, (DWORD)enable);
    return D3D_OK;
  }
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override { return ReadLightEnable(state_, index, enable); }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
    // The slot is null for a state that isn't kept, and Store turns that into a failure.
    return Store(RenderStateSlot(&state_, s), RecordKind::RenderState, 0, (DWORD)s, v);
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override { return CopyOut(RenderStateSlot(&state_, s), v); }
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** t) override { return HandTexture(bindings_, stage, t); }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* t) override {
    // Checked before the index reaches the textures array. A rejected stage is not recorded.
    if (stage >= (DWORD)kMaxSamplers) return D3DERR_INVALIDCALL;
    Assign(&bindings_.textures[stage], t);
    D3DRecord& r = Add(RecordKind::Texture);
    r.stage = stage;
    r.object = t;
    return D3D_OK;
  }
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* v) override {
    return CopyOut(StageStateSlot(&state_, stage, type), v);
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD v) override {
    // In the record, stage holds the texture stage and state holds the type. SetSamplerState does
    // the same with the sampler number.
    return Store(StageStateSlot(&state_, stage, type), RecordKind::TextureStageState, stage, (DWORD)type, v);
  }
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* v) override {
    return CopyOut(SamplerStateSlot(&state_, sampler, type), v);
  }
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD v) override {
    return Store(SamplerStateSlot(&state_, sampler, type), RecordKind::SamplerState, sampler, (DWORD)type, v);
  }
  HRESULT SetSoftwareVertexProcessing(BOOL software) override {
    state_.softwareVertexProcessing = software;
    Add(RecordKind::SoftwareVertexProcessing).value = (DWORD)software;
    return D3D_OK;
  }
  BOOL GetSoftwareVertexProcessing() override { return state_.softwareVertexProcessing; }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
    const StreamBinding& stream = bindings_.streams[0];
    VertexBuffer* vb = AsVertexBuffer(stream.buffer);
    // Without a vertex buffer on stream 0 there is nothing to copy, so the draw fails and leaves
    // no record.
    if (!vb) return D3DERR_INVALIDCALL;
    D3DRecord& r = AddDraw(RecordKind::DrawPrimitive, type, count, stream.stride);
    r.startVertex = start;
    // The first byte is the stream offset plus start strides. With offset 64, start 10 and stride
    // 32 that is 64 + 320 = 384, and two triangles of a list take 6 * 32 = 192 bytes from there.
    // The size_t casts widen the products before they are multiplied.
    r.vertices = Slice(vb->data.bytes, stream.offset + (size_t)start * r.stride,
                       (size_t)VertexCount(type, count) * r.stride);
    r.object = vb;
    return D3D_OK;
  }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT base, UINT minIndex, UINT numVertices, UINT startIndex,
                               UINT count) override {
    const StreamBinding& stream = bindings_.streams[0];
    VertexBuffer* vb = AsVertexBuffer(stream.buffer);
    IndexBuffer* ib = AsIndexBuffer(bindings_.indices);
    if (!vb || !ib) return D3DERR_INVALIDCALL;
    D3DRecord& r = AddDraw(RecordKind::DrawIndexedPrimitive, type, count, stream.stride);
    r.baseVertex = base;
    r.minIndex = minIndex;
    r.numVertices = numVertices;
    r.startIndex = startIndex;
    r.indexFormat = ib->format;
    size_t indexSize = ib->format == D3DFMT_INDEX16 ? 2 : 4;
    // With 16-bit indices, startIndex 6 and two triangles of a list, this copies 12 bytes from
    // byte 12 on.
    r.indices = Slice(ib->data.bytes, startIndex * indexSize, VertexCount(type, count) * indexSize);
    // base may be negative, so the sum is made in signed arithmetic: base -4 with minIndex 10
    // starts at vertex 6. Mixed with an unsigned minIndex, a negative sum would wrap to a huge
    // number.
    long first = (long)base + (long)minIndex;
    // The copy starts at base + minIndex, so the vertex for index value i lies at (i - minIndex) *
    // stride in the record. If the sum is negative, vertices stays empty but the draw is still
    // logged.
    if (first >= 0)
      r.vertices = Slice(vb->data.bytes, stream.offset + (size_t)first * r.stride, (size_t)numVertices * r.stride);
    r.object = vb;
    return D3D_OK;
  }
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* data, UINT stride) override {
    if (!data || !stride) return D3DERR_INVALIDCALL;
    D3DRecord& r = AddDraw(RecordKind::DrawPrimitiveUP, type, count, stride);
    const uint8_t* bytes = (const uint8_t*)data;
    // The caller's memory may be gone after the call, so the bytes are copied now. Its size isn't
    // passed in: data must hold VertexCount * stride bytes.
    r.vertices.assign(bytes, bytes + (size_t)VertexCount(type, count) * stride);
    // Direct3D leaves stream 0 unset after a draw from user memory, so a DrawPrimitive that
    // follows needs its own SetStreamSource.
    UnsetStreamZero(&bindings_);
    return D3D_OK;
  }
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT count,
                                 const void* indexData, D3DFORMAT indexFormat, const void* data, UINT stride) override {
    if (!data || !indexData || !stride) return D3DERR_INVALIDCALL;
    D3DRecord& r = AddDraw(RecordKind::DrawIndexedPrimitiveUP, type, count, stride);
    r.minIndex = minIndex;
    r.numVertices = numVertices;
    r.indexFormat = indexFormat;
    size_t indexSize = indexFormat == D3DFMT_INDEX16 ? 2 : 4;
    const uint8_t* i = (const uint8_t*)indexData;
    r.indices.assign(i, i + VertexCount(type, count) * indexSize);
    const uint8_t* v = (const uint8_t*)data;
    // Copied from vertex 0 of data, not from minIndex as in DrawIndexedPrimitive: minIndex 4,
    // numVertices 8 and stride 20 give 12 * 20 = 240 bytes. Index value i therefore finds its
    // vertex at i * stride.
    r.vertices.assign(v, v + (size_t)(minIndex + numVertices) * stride);
    Assign<IDirect3DVertexBuffer9>(&bindings_.streams[0].buffer, nullptr);  // its offset and stride stay
    // The index buffer goes too, so DrawIndexedPrimitive fails until both buffers are set again.
    Assign<IDirect3DIndexBuffer9>(&bindings_.indices, nullptr);
    return D3D_OK;
  }

  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* e, IDirect3DVertexDeclaration9** d) override {
    return MakeVertexDeclaration(shared_, e, d);
  }
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* d) override {
    Assign(&bindings_.declaration, d);
    // A declaration and an FVF code replace each other. A null declaration leaves the code as it
    // is.
    if (d) state_.fvf = 0;
    Add(RecordKind::VertexDeclaration).object = d;
    return D3D_OK;
  }
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** d) override { return Hand(bindings_.declaration, d); }
  HRESULT SetFVF(DWORD fvf) override {
    state_.fvf = fvf;
    // The other half of that rule: setting a code drops the declaration, even when the code is 0.
    Assign<IDirect3DVertexDeclaration9>(&bindings_.declaration, nullptr);
    Add(RecordKind::Fvf).value = fvf;
    return D3D_OK;
  }
  HRESULT GetFVF(DWORD* fvf) override { return CopyOut(&state_.fvf, fvf); }
  HRESULT SetVertexShader(IDirect3DVertexShader9* s) override {
    Assign(&bindings_.vertexShader, s);
    Add(RecordKind::VertexShader).object = s;
    return D3D_OK;
  }
  HRESULT GetVertexShader(IDirect3DVertexShader9** s) override { return Hand(bindings_.vertexShader, s); }
  HRESULT SetPixelShader(IDirect3DPixelShader9* s) override {
    Assign(&bindings_.pixelShader, s);
    Add(RecordKind::PixelShader).object = s;
    return D3D_OK;
  }
  HRESULT GetPixelShader(IDirect3DPixelShader9** s) override { return Hand(bindings_.pixelShader, s); }
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* b, UINT offset, UINT stride) override {
    // BindStream decides whether the arguments are valid; a refused binding isn't logged.
    if (BindStream(&bindings_, stream, b, offset, stride) != D3D_OK) return D3DERR_INVALIDCALL;
    D3DRecord& r = Add(RecordKind::StreamSource);
    r.stage = stream;
    r.object = b;
    // Here startVertex holds the stream's offset in bytes, not a vertex number.
    r.startVertex = offset;
    r.stride = stride;
    return D3D_OK;
  }
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** b, UINT* offset, UINT* stride) override {
    return HandStream(bindings_, stream, b, offset, stride);
  }
  HRESULT SetIndices(IDirect3DIndexBuffer9* i) override {
    Assign(&bindings_.indices, i);
    Add(RecordKind::Indices).object = i;
    return D3D_OK;
  }
  HRESULT GetIndices(IDirect3DIndexBuffer9** i) override { return Hand(bindings_.indices, i); }
  HRESULT EvictManagedResources() override { return D3D_OK; }

 private:
  // The reference points into records_, and the next Add may move the whole vector. Fill in one
  // record completely before starting another.
  D3DRecord& Add(RecordKind kind) {
    records_.push_back(D3DRecord{});
    records_.back().kind = kind;
    return records_.back();
  }
  D3DRecord& AddDraw(RecordKind kind, D3DPRIMITIVETYPE type, UINT count, UINT stride) {
    D3DRecord& r = Add(kind);
    r.primitive = type;
    r.primitiveCount = count;
    r.stride = stride;
    // Taken from the state at the time of the draw, so a test needn't search back for the last
    // SetFVF.
    r.fvf = state_.fvf;
    return r;
  }
  void AddValue(RecordKind kind, DWORD stage, DWORD state, DWORD value) {
    D3DRecord& r = Add(kind);
    r.stage = stage;
    r.state = state;
    r.value = value;
  }
  // A render, stage or sampler state call: kept in its slot and recorded; fails out of range.
  HRESULT Store(DWORD* slot, RecordKind kind, DWORD stage, DWORD state, DWORD value) {
    // The getters of these states look up the same slots, so a value stored here is the one they
    // read.
    if (!slot) return D3DERR_INVALIDCALL;
    *slot = value;
    AddValue(kind, stage, state, value);
    return D3D_OK;
  }

  // Starts at 1: whoever creates the device owns that reference.
  std::atomic<ULONG> refs_{1};
  // Shared with every resource made by this device, so the lock and the device pointer stay valid
  // for those that live longer.
  std::shared_ptr<DeviceShared> shared_;
  D3DDeviceState state_;
  std::vector<D3DRecord> records_;
  Surface* backBuffer_ = nullptr;
  Surface* depth_ = nullptr;
  DeviceBindings bindings_;
  BOOL cursor_ = FALSE;
};

}  // namespace

// The caller gets the first reference and ends the device with Release.
IRecordingDevice9* CreateRecordingDevice(UINT width, UINT height) { return new RecordingDevice(width, height); }

DeviceShared* RecordingDeviceShared(IDirect3DDevice9* device) {
  // Gives null for a null pointer and for other kinds of device, so callers can use it to test
  // which kind they have.
  RecordingDevice* recording = dynamic_cast<RecordingDevice*>(device);
  return recording ? recording->Shared() : nullptr;
}
