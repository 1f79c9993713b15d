// Device creation, state calls, resource creation, targets, Clear, Reset and Present.
#include "platform/d3d/d3d_gl_device.h"
#include <epoxy/gl.h>
#include <cstring>
#include "platform/d3d/d3d_format.h"

// The cast gives null for a null pointer and for a device of another class, so callers must test
// the result.
GlDevice* AsGlDevice(IDirect3DDevice9* device) { return dynamic_cast<GlDevice*>(device); }

namespace {

// What this device answers for an empty target (and a device without its Direct3D object).
constexpr HRESULT kNoObject = D3DERR_NOTFOUND;

// A state call's value into its slot; false when the slot held it already (nothing to redo).
bool StoreChanged(DWORD* slot, DWORD value) {
  // Setters use the result to skip work: writing a value the slot already holds marks nothing
  // dirty.
  if (*slot == value) return false;
  *slot = value;
  return true;
}

// A null surface and a format missing from the table both count as having no stencil, so callers
// need no check of their own.
bool HasStencil(Surface* s) { return s && FindFormat(s->format) && FindFormat(s->format)->stencil; }

}  // namespace

// Hands out a device only when Init has fully succeeded. On every failure after the argument check
// *out stays null.
HRESULT GlDevice::Create(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                         D3DPRESENT_PARAMETERS* parameters, const D3DCAPS9& caps, IDirect3DDevice9** out) {
  if (!out || !parameters) return D3DERR_INVALIDCALL;
  *out = nullptr;
  GlDevice* device = new GlDevice();
  if (!device->Init(d3d, adapter, type, focusWindow, flags, parameters, caps)) {
    // Dropping the creation reference runs the destructor on a half-built device, which is why the
    // destructor tests its pointers before using them.
    device->Release();
    return D3DERR_NOTAVAILABLE;
  }
  *out = device;
  return D3D_OK;
}

// Builds the device in a fixed order: shared block, window and context, GL objects, swap chain,
// default state. Each step uses what the earlier ones made, and a false return leaves the cleanup
// to Create.
bool GlDevice::Init(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                    D3DPRESENT_PARAMETERS* parameters, const D3DCAPS9& caps) {
  // Resources are made with this shared block rather than with the device itself. The destructor
  // clears its device pointer, so a resource that outlives the device can find out that it is
  // gone.
  shared_ = std::make_shared<DeviceShared>();
  shared_->device = this;
  // The creating thread is recorded as the main one. Clear, Present, Reset and the read-backs
  // return D3DERR_INVALIDCALL when OnMainThread() says no.
  mainThread_ = std::this_thread::get_id();
  d3d_ = d3d;
  // The device holds its own reference to the Direct3D object until the end of the destructor; a
  // null object is accepted.
  if (d3d_) d3d_->AddRef();
  caps_ = caps;
  creation_ = {adapter, type, focusWindow, flags};
  // The device window of the present parameters wins over the focus window for drawing, while
  // creation_ still reports the focus window.
  HWND window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
  if (!context_.Open(window)) return false;
  shared_->glAlive = true;
  InitGl();
  if (!MakeSwapChain(parameters)) return false;
  // Must follow MakeSwapChain, because the defaults depend on whether there is an automatic depth
  // surface and on the final back buffer size.
  ResetState();
  return true;
}

// References go first, while the context still exists, so that GL objects given up by the released
// surfaces can be flushed before ShutdownGl. The context is closed only after that.
GlDevice::~GlDevice() {
  ReleaseBindings();
  ReleaseTargets(&bindings_);
  if (backBuffer_) backBuffer_->Release();
  if (autoDepth_) autoDepth_->Release();
  if (shared_) {
    if (context_.context) {
      // Another context may be current at this point, and GL deletions act on whichever one is
      // current.
      context_.MakeCurrent();
      FlushDeadObjects();
      ShutdownGl();
    }
    // From here on, resources still held by the program see no live GL and no device. The lists
    // are emptied because the names in them mean nothing once the context has gone.
    std::lock_guard<std::recursive_mutex> guard(shared_->lock);
    shared_->glAlive = false;
    shared_->device = nullptr;
    shared_->deadTextures.clear();
    shared_->deadBuffers.clear();
    shared_->deadRenderbuffers.clear();
  }
  context_.Close();
  if (d3d_) d3d_->Release();
}

ULONG GlDevice::Release() {
  ULONG left = --refs_;
  // The count was copied before the delete, so the return below does not touch the freed object.
  if (left == 0) delete this;
  return left;
}

// The implicit back buffer and depth-stencil surface of the present parameters.
bool GlDevice::MakeSwapChain(D3DPRESENT_PARAMETERS* pp) {
  // Zero sizes are filled in and written back to the parameters. With width 800, height 0 and a
  // 1024 x 768 client area the back buffer becomes 800 x 768.
  if (pp->BackBufferWidth == 0 || pp->BackBufferHeight == 0) {
    int w = 640, h = 480;  // a headless device without a size
    if (!context_.ClientSize(&w, &h)) {
      // ClientSize can write a zero size before it returns false, as for a minimised window, so
      // the defaults are put back.
      w = 640;
      h = 480;
    }
    if (pp->BackBufferWidth == 0) pp->BackBufferWidth = (UINT)w;
    if (pp->BackBufferHeight == 0) pp->BackBufferHeight = (UINT)h;
  }
  if (pp->BackBufferFormat == D3DFMT_UNKNOWN) pp->BackBufferFormat = D3DFMT_X8R8G8B8;
  if (pp->BackBufferCount == 0) pp->BackBufferCount = 1;
  // Only the two 32-bit colour formats are taken for the back buffer. This check and the sample
  // check come before the old surfaces are released.
  if (pp->BackBufferFormat != D3DFMT_X8R8G8B8 && pp->BackBufferFormat != D3DFMT_A8R8G8B8) return false;
  // Four samples or none: a request for any other count maps to none here and is refused by the
  // next test, not silently lowered.
  D3DMULTISAMPLE_TYPE samples = pp->MultiSampleType == D3DMULTISAMPLE_4_SAMPLES ? D3DMULTISAMPLE_4_SAMPLES
                                                                                 : D3DMULTISAMPLE_NONE;
  if (pp->MultiSampleType != D3DMULTISAMPLE_NONE && samples == D3DMULTISAMPLE_NONE) return false;
  present_ = *pp;
  // The back buffer and the automatic depth surface are each held twice, once by the device's own
  // pointer and once by the binding, so both references have to be dropped.
  ReleaseTargets(&bindings_);
  if (backBuffer_) backBuffer_->Release();
  if (autoDepth_) autoDepth_->Release();
  // Cleared because the new parameters may ask for no automatic depth surface; old pointers would
  // then refer to released surfaces.
  autoDepth_ = attachedDepth_ = nullptr;
  backBuffer_ = new Surface(shared_, pp->BackBufferWidth, pp->BackBufferHeight, pp->BackBufferFormat,
                            D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, samples, false);
  Assign(&bindings_.renderTarget, backBuffer_);
  if (pp->EnableAutoDepthStencil) {
    if (!IsDepthFormat(pp->AutoDepthStencilFormat)) return false;
    // Made with the size and sample count of the back buffer, since the two are attached together.
    autoDepth_ = new Surface(shared_, pp->BackBufferWidth, pp->BackBufferHeight, pp->AutoDepthStencilFormat,
                             D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, samples, false);
    Assign(&bindings_.depthStencil, autoDepth_);
  }
  targetsDirty_ = true;
  return true;
}

void GlDevice::ReleaseBindings() {
  ReleaseResources(&bindings_);
  // Offsets and strides are plain numbers that releasing the buffers does not reset.
  for (StreamBinding& s : bindings_.streams) s.offset = s.stride = 0;
}

// Puts the Direct3D state back to its defaults and marks every uniform group and cached piece of
// GL state as stale, so that nothing set up before is taken as still valid.
void GlDevice::ResetState() {
  SetDefaultState(&state_, autoDepth_ != nullptr, present_.BackBufferWidth, present_.BackBufferHeight);
  for (int g = 0; g < kUGroups; ++g) Touch((UniformGroup)g);
  keyDirty_ = glStateDirty_ = targetsDirty_ = layoutDirty_ = lightsDirty_ = true;
  for (bool& d : samplerDirty_) d = true;
}

// Reports the injected state as it stands. Present turns any state but D3D_OK into
// D3DERR_DEVICELOST, and only a successful Reset here sets it back.
HRESULT GlDevice::TestCooperativeLevel() { return injectedState; }

HRESULT GlDevice::GetDirect3D(IDirect3D9** d3d) { return Hand(d3d_, d3d, kNoObject); }

HRESULT GlDevice::GetDeviceCaps(D3DCAPS9* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  *caps = caps_;
  return D3D_OK;
}

HRESULT GlDevice::GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) {
  if (!mode || !d3d_) return D3DERR_INVALIDCALL;
  return d3d_->GetAdapterDisplayMode(creation_.AdapterOrdinal, mode);
}

HRESULT GlDevice::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  if (!parameters) return D3DERR_INVALIDCALL;
  *parameters = creation_;
  return D3D_OK;
}

// The window layer draws the system cursor; the device only remembers what it was told.
HRESULT GlDevice::SetCursorProperties(UINT hotX, UINT hotY, IDirect3DSurface9* cursor) {
  return cursor ? D3D_OK : D3DERR_INVALIDCALL;
}

BOOL GlDevice::ShowCursor(BOOL show) {
  BOOL previous = cursorVisible_;
  cursorVisible_ = show;
  return previous;
}

HRESULT InjectedResetFailure();

// Replaces the swap chain and returns all state to defaults. The checks that leave the device
// untouched come first, and bindings are dropped only after they have passed.
HRESULT GlDevice::Reset(D3DPRESENT_PARAMETERS* parameters) {
  if (!parameters) return D3DERR_INVALIDCALL;
  if (HRESULT injected = InjectedResetFailure(); injected != D3D_OK) return injected;
  {
    // The lock covers just the read of the count, which belongs to the block shared with the
    // resources.
    std::lock_guard<std::recursive_mutex> guard(shared_->lock);
    if (shared_->defaultPoolCount > 0) return D3DERR_INVALIDCALL;  // default-pool resources must go first
  }
  if (!OnMainThread()) return D3DERR_INVALIDCALL;
  context_.MakeCurrent();
  ReleaseBindings();
  // MakeSwapChain fills in defaults as it goes. Working on a copy keeps the caller's parameters
  // unchanged when it fails.
  D3DPRESENT_PARAMETERS copy = *parameters;
  if (!MakeSwapChain(&copy)) return D3DERR_INVALIDCALL;
  *parameters = copy;
  ResetState();
  injectedState = D3D_OK;
  // A scene left open before the Reset is forgotten; otherwise the next BeginScene and Present
  // would be refused.
  inScene_ = false;
  return D3D_OK;
}

HRESULT GlDevice::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
  // There is one swap chain with one reachable back buffer, whatever BackBufferCount says.
  if (swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
  return Hand<IDirect3DSurface9>(backBuffer_, surface, kNoObject);
}

HRESULT GlDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                IDirect3DTexture9** texture, HANDLE* shared) {
  return MakeTexture(shared_, width, height, levels, usage, format, pool, texture);
}

HRESULT GlDevice::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DCubeTexture9** texture, HANDLE* shared) {
  return MakeCubeTexture(shared_, edge, levels, usage, format, pool, texture);
}

HRESULT GlDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
  return MakeVertexBuffer(shared_, length, usage, fvf, pool, buffer);
}

HRESULT GlDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer9** buffer, HANDLE* shared) {
  return MakeIndexBuffer(shared_, length, usage, format, pool, buffer);
}

HRESULT GlDevice::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                     DWORD quality, BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) {
  // SetRenderTarget and GetRenderTargetData test for the usage flag given here, so it decides
  // where the surface can be used.
  return MakeSurface(shared_, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, samples, surface);
}

HRESULT GlDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                            DWORD quality, BOOL discard, IDirect3DSurface9** surface,
                                            HANDLE* shared) {
  // This usage flag is what SetDepthStencilSurface requires.
  return MakeSurface(shared_, width, height, format, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, samples, surface);
}

HRESULT GlDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                              IDirect3DSurface9** surface, HANDLE* shared) {
  // Direct3D 9 does not allow plain surfaces in the managed pool.
  if (pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  return MakeSurface(shared_, width, height, format, pool, 0, D3DMULTISAMPLE_NONE, surface);
}

// Reads a render target back into a system memory surface. The copy neither scales nor converts,
// so size and format must match exactly.
HRESULT GlDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) {
  Surface* source = AsSurface(renderTarget);
  Surface* target = AsSurface(destination);
  if (!source || !target || target->pool() != D3DPOOL_SYSTEMMEM || target->store) return D3DERR_INVALIDCALL;
  if (!(source->usage() & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  if (source->width() != target->width() || source->height() != target->height() ||
      source->format != target->format || !OnMainThread())
    return D3DERR_INVALIDCALL;
  context_.MakeCurrent();
  return ReadSurface(source, target) ? D3D_OK : D3DERR_INVALIDCALL;
}

// The screen shows what the back buffer held at the last Present; our window shows nothing else.
HRESULT GlDevice::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) {
  Surface* target = AsSurface(destination);
  if (!target || target->format != D3DFMT_A8R8G8B8 || target->store) return D3DERR_INVALIDCALL;
  // The destination must have the size of the back buffer, since that is the surface read here.
  if (target->width() != backBuffer_->width() || target->height() != backBuffer_->height() || !OnMainThread())
    return D3DERR_INVALIDCALL;
  context_.MakeCurrent();
  return ReadSurface(backBuffer_, target) ? D3D_OK : D3DERR_INVALIDCALL;
}

// Binds the colour target and resets the viewport, so a caller who wants a smaller viewport must
// set it after this call, not before. Null is refused: there is always a target once one has been
// bound.
HRESULT GlDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
  Surface* s = AsSurface(surface);
  if (index != 0 || !s || !(s->usage() & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
  Assign(&bindings_.renderTarget, s);
  ++targetBindings_;
  // Direct3D 9 sets the viewport to the whole new target.
  state_.viewport = {0, 0, s->width(), s->height(), 0.0f, 1.0f};
  Touch(kUViewport);
  targetsDirty_ = glStateDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (index != 0) return D3DERR_NOTFOUND;
  return Hand<IDirect3DSurface9>(bindings_.renderTarget, surface, kNoObject);
}

HRESULT GlDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
  Surface* s = AsSurface(surface);
  // A null surface is valid and unbinds depth. A surface that is not null but is unknown to this
  // device or lacks the depth usage is an error.
  if (surface && (!s || !(s->usage() & D3DUSAGE_DEPTHSTENCIL))) return D3DERR_INVALIDCALL;
  Assign(&bindings_.depthStencil, s);
  targetsDirty_ = glStateDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  return Hand<IDirect3DSurface9>(bindings_.depthStencil, surface, kNoObject);
}

HRESULT GlDevice::BeginScene() {
  // Scenes do not nest, and Present refuses to run while one is open.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT GlDevice::EndScene() {
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

// Clears the parts of the targets named by the flags. It turns the write masks on first because
// glClear obeys them, then marks the cached GL state invalid so that the next draw sets its own
// masks again.
HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  // Asking for a buffer that is not bound fails the whole call before any GL work, so the colour
  // is not cleared either.
  if ((flags & D3DCLEAR_ZBUFFER) && !bindings_.depthStencil) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_STENCIL) && !HasStencil(bindings_.depthStencil)) return D3DERR_INVALIDCALL;
  if ((count && !rects) || !OnMainThread()) return D3DERR_INVALIDCALL;
  context_.MakeCurrent();
  FlushDeadObjects();
  if (!BindTargets()) return D3DERR_INVALIDCALL;
  GLbitfield mask = 0;
  if (flags & D3DCLEAR_TARGET) {
    mask |= GL_COLOR_BUFFER_BIT;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The colour is laid out as 0xAARRGGBB: 0x80FF0000 gives red 1.0, green and blue 0, and alpha
    // 128 / 255, about 0.5. A target that keeps its alpha at one gets 1.0 instead.
    glClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                 KeepsAlphaOne(bindings_.renderTarget) ? 1.0f : ((color >> 24) & 0xFF) / 255.0f);
  }
  if (flags & D3DCLEAR_ZBUFFER) {
    mask |= GL_DEPTH_BUFFER_BIT;
    glDepthMask(GL_TRUE);
    glClearDepth(z < 0.0f ? 0.0f : (z > 1.0f ? 1.0f : z));
  }
  Surface* depth = attachedDepth_;
  const bool window = bindings_.renderTarget == backBuffer_ && inWindow_;
  // The window's depth buffer always has stencil: with a format without it, it is cleared along.
  if (window && depth && (flags & D3DCLEAR_ZBUFFER) && !HasStencil(depth)) {
    mask |= GL_STENCIL_BUFFER_BIT;
    glStencilMask(0xFF);
    glClearStencil(0);
  }
  // Only a depth format with stencil counts as packed here; the window case above has dealt with
  // formats that lack it.
  bool packed = (flags & D3DCLEAR_ZBUFFER) && HasStencil(depth);
  // Clearing only the depth of a packed depth-stencil buffer keeps the stencil pixel by pixel; when
  // all of the stencil still holds one value, clearing it to that value gives the same result.
  bool stencilToo = packed && !(flags & D3DCLEAR_STENCIL) && depth->knownStencil >= 0;
  if ((flags & D3DCLEAR_STENCIL) || stencilToo) {
    mask |= GL_STENCIL_BUFFER_BIT;
    // The stencil write mask limits glClear too, so it is opened to all eight bits.
    glStencilMask(0xFF);
    // With knownStencil at 5, a depth-only clear also clears stencil to 5, which changes no pixel.
    glClearStencil(stencilToo ? depth->knownStencil : (GLint)(stencil & 0xFF));
  }
  // Flags that name no buffer are a successful call that does nothing.
  if (!mask) return D3D_OK;
  // Clears are limited to the viewport, and to the rectangles when there are any.
  const D3DVIEWPORT9& vp = state_.viewport;
  if ((flags & D3DCLEAR_STENCIL) && depth) {
    // Only a clear without rectangles whose viewport covers the whole depth surface makes the
    // stencil uniform.
    bool whole = count == 0 && vp.X == 0 && vp.Y == 0 && vp.Width >= depth->width() && vp.Height >= depth->height();
    if (whole) depth->knownStencil = (int)(stencil & 0xFF);
    else if (depth->knownStencil != (int)(stencil & 0xFF)) depth->knownStencil = -1;
  }
  LONG vx1 = (LONG)vp.X, vy1 = (LONG)vp.Y, vx2 = (LONG)(vp.X + vp.Width), vy2 = (LONG)(vp.Y + vp.Height);
  // All of a back buffer in the window is cleared with the whole window, menu strip and all (the
  // strip is drawn again at Present): a clear of a whole framebuffer costs a software rasteriser
  // next to nothing.
  if (window && count == 0 && vp.X == 0 && vp.Y == 0 && vp.Width == bindings_.renderTarget->width() &&
      vp.Height == bindings_.renderTarget->height()) {
    // A scissor box left enabled would cut this clear down to part of the window.
    glDisable(GL_SCISSOR_TEST);
    glClear(mask);
    gl_.valid = false;
    glStateDirty_ = true;
    return D3D_OK;
  }
  glEnable(GL_SCISSOR_TEST);
  // Without rectangles the loop runs once, with the viewport alone as the box.
  DWORD n = count ? count : 1;
  for (DWORD i = 0; i < n; ++i) {
    LONG x1 = vx1, y1 = vy1, x2 = vx2, y2 = vy2;
    if (count) {
      // Each rectangle is cut to the viewport. A viewport of x 100 to 500 and y 50 to 350 with a
      // rectangle from (0, 0) to (200, 100) leaves x 100 to 200 and y 50 to 100.
      if (rects[i].x1 > x1) x1 = rects[i].x1;
      if (rects[i].y1 > y1) y1 = rects[i].y1;
      if (rects[i].x2 < x2) x2 = rects[i].x2;
      if (rects[i].y2 < y2) y2 = rects[i].y2;
    }
    // An empty overlap is skipped: glScissor rejects a negative size and would leave the previous
    // box in force for the clear.
    if (x2 <= x1 || y2 <= y1) continue;
    // GL counts scissor rows from the bottom. When the image is stored bottom first the box is
    // mirrored: y 50 to 100 in a target 600 high starts at 600 - 100 = 500.
    glScissor(x1, clipUpperLeft_ ? (LONG)bindings_.renderTarget->height() - y2 : y1, x2 - x1, y2 - y1);
    glClear(mask);
  }
  glDisable(GL_SCISSOR_TEST);
  gl_.valid = false;  // masks changed behind the cache
  glStateDirty_ = true;
  return D3D_OK;
}

// Stores the matrix and marks only the uniform groups that depend on it.
HRESULT GlDevice::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
  D3DMATRIX* slot = TransformSlot(&state_, type);
  if (!slot || !matrix) return D3DERR_INVALIDCALL;
  *slot = *matrix;
  DWORD t = (DWORD)type;
  if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) {
    Touch(kUTexMatrix);
  } else {
    // World matrices are numbered from 256. The first one feeds the ordinary transform, and all of
    // them feed the palette: type 258 touches the palette group alone.
    if (t == D3DTS_VIEW || t == 256) Touch(kUTransform);
    if (t == D3DTS_PROJECTION) Touch(kUTransform);
    if (t == D3DTS_VIEW || t >= 256) Touch(kUPalette);
    // The lights group is marked for a change of view matrix but not for world matrices.
    if (t == D3DTS_VIEW) Touch(kULights);
  }
  return D3D_OK;
}

HRESULT GlDevice::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
  return CopyOut(TransformSlot(&state_, type), matrix);
}

HRESULT GlDevice::SetViewport(const D3DVIEWPORT9* viewport) {
  Surface* target = bindings_.renderTarget;
  if (!viewport || !target) return D3DERR_INVALIDCALL;
  // The viewport may reach the edge of the target but not pass it: X 600 with Width 200 fits a
  // target 800 wide, Width 201 does not. An empty viewport is refused.
  if (viewport->X + viewport->Width > target->width() || viewport->Y + viewport->Height > target->height() ||
      viewport->Width == 0 || viewport->Height == 0)
    return D3DERR_INVALIDCALL;
  state_.viewport = *viewport;
  Touch(kUViewport);
  glStateDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetViewport(D3DVIEWPORT9* viewport) { return CopyOut(&state_.viewport, viewport); }

HRESULT GlDevice::SetMaterial(const D3DMATERIAL9* material) {
  if (!material) return D3DERR_INVALIDCALL;
  state_.material = *material;
  Touch(kUMaterial);
  return D3D_OK;
}

HRESULT GlDevice::GetMaterial(D3DMATERIAL9* material) { return CopyOut(&state_.material, material); }

HRESULT GlDevice::SetLight(DWORD index, const D3DLIGHT9* light) {
  // The accepted types are the contiguous range from point to directional, so two comparisons are
  // enough.
  if (!light || light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
  StoreLight(&state_, index, *light);
  Touch(kULights);
  // Lights affect both uniform values and the choice of program, so the key is marked as well.
  lightsDirty_ = keyDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetLight(DWORD index, D3DLIGHT9* light) { return ReadLight(state_, index, light); }

HRESULT GlDevice::LightEnable(DWORD index, BOOL enable) {
  EnableLight(&state_, index, enable);
  Touch(kULights);
  lightsDirty_ = keyDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetLightEnable(DWORD index, BOOL* enable) { return ReadLightEnable(state_, index, enable); }

// Sorts a changed state by what has to be redone: uniform values, program choice or fixed GL
// state. A new state that the generated programs read must be added to one of the first two
// groups, or it falls to the default and the programs never see the change.
HRESULT GlDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  DWORD* slot = RenderStateSlot(&state_, state);
  if (!slot) return D3DERR_INVALIDCALL;
  // Repeated values end here, so redundant calls cost no GL work later.
  if (!StoreChanged(slot, value)) return D3D_OK;
  switch ((DWORD)state) {
    // Uniform values of the generated programs.
    case D3DRS_AMBIENT: case D3DRS_TEXTUREFACTOR: case D3DRS_FOGCOLOR: case D3DRS_FOGSTART:
    case D3DRS_FOGEND: case D3DRS_FOGDENSITY: case D3DRS_ALPHAREF: case D3DRS_POINTSIZE:
      Touch(kUMisc);
      break;
    // States that select the program.
    case D3DRS_SHADEMODE: case D3DRS_ALPHATESTENABLE: case D3DRS_ALPHAFUNC: case D3DRS_FOGENABLE:
    case D3DRS_SPECULARENABLE: case D3DRS_FOGTABLEMODE: case D3DRS_RANGEFOGENABLE: case D3DRS_LIGHTING:
    case D3DRS_FOGVERTEXMODE: case D3DRS_COLORVERTEX: case D3DRS_LOCALVIEWER: case D3DRS_NORMALIZENORMALS:
    case D3DRS_DIFFUSEMATERIALSOURCE: case D3DRS_SPECULARMATERIALSOURCE: case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE: case D3DRS_VERTEXBLEND: case D3DRS_INDEXEDVERTEXBLENDENABLE:
      keyDirty_ = true;
      break;
    // Everything else is fixed GL state (or not drawn at all).
    default:
      glStateDirty_ = true;
      break;
  }
  return D3D_OK;
}

HRESULT GlDevice::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  return CopyOut(RenderStateSlot(&state_, state), value);
}

HRESULT GlDevice::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  return HandTexture(bindings_, stage, texture);
}

HRESULT GlDevice::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  if (stage >= (DWORD)kMaxSamplers) return D3DERR_INVALIDCALL;
  IDirect3DBaseTexture9*& slot = bindings_.textures[stage];
  if (slot == texture) return D3D_OK;
  // Worked out before Assign, which may release the old texture. Replacing one 2D texture with
  // another keeps the program; going to or from none, or from 2D to cube, selects a new one.
  bool kindChanged = !slot || !texture || slot->GetType() != texture->GetType();
  Assign(&slot, texture);
  if (kindChanged) keyDirty_ = true;
  // More samplers are accepted than the fixed-function stages use; the higher ones only keep their
  // binding.
  if (stage < (DWORD)kFfStages) samplerDirty_[stage] = true;
  return D3D_OK;
}

HRESULT GlDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  return CopyOut(StageStateSlot(&state_, stage, type), value);
}

HRESULT GlDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  DWORD* slot = StageStateSlot(&state_, stage, type);
  if (!slot) return D3DERR_INVALIDCALL;
  // Every stage state counts as part of the program key, so any change can select another program.
  if (StoreChanged(slot, value)) keyDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  return CopyOut(SamplerStateSlot(&state_, sampler, type), value);
}

HRESULT GlDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  DWORD* slot = SamplerStateSlot(&state_, sampler, type);
  if (!slot) return D3DERR_INVALIDCALL;
  // The value is stored for each valid sampler, but only those of the fixed-function stages have
  // GL sampler state to refresh.
  if (StoreChanged(slot, value) && sampler < (DWORD)kFfStages) samplerDirty_[sampler] = true;
  return D3D_OK;
}

HRESULT GlDevice::SetSoftwareVertexProcessing(BOOL software) {
  state_.softwareVertexProcessing = software;
  return D3D_OK;
}

HRESULT GlDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                          IDirect3DVertexDeclaration9** declaration) {
  return MakeVertexDeclaration(shared_, elements, declaration);
}

HRESULT GlDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
  if (declaration == bindings_.declaration) return D3D_OK;
  Assign(&bindings_.declaration, declaration);
  // A declaration and an FVF code exclude each other: setting one clears the other, so the vertex
  // layout has a single source. A null declaration leaves the FVF code alone.
  if (declaration) state_.fvf = 0;
  layoutDirty_ = keyDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) {
  return Hand(bindings_.declaration, declaration);
}

HRESULT GlDevice::SetFVF(DWORD fvf) {
  // The same code still has work to do when a declaration is bound, because that declaration has
  // to be removed.
  if (fvf == state_.fvf && !bindings_.declaration) return D3D_OK;
  state_.fvf = fvf;
  Assign<IDirect3DVertexDeclaration9>(&bindings_.declaration, nullptr);
  // The layout is worked out once here and kept, not rebuilt for each draw.
  LayoutFromFvf(fvf, &fvfLayout_);
  layoutDirty_ = keyDirty_ = true;
  return D3D_OK;
}

HRESULT GlDevice::GetFVF(DWORD* fvf) { return CopyOut(&state_.fvf, fvf); }

HRESULT GlDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
  Assign(&bindings_.vertexShader, shader);
  return D3D_OK;
}

HRESULT GlDevice::GetVertexShader(IDirect3DVertexShader9** shader) { return Hand(bindings_.vertexShader, shader); }

HRESULT GlDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
  Assign(&bindings_.pixelShader, shader);
  return D3D_OK;
}

HRESULT GlDevice::GetPixelShader(IDirect3DPixelShader9** shader) { return Hand(bindings_.pixelShader, shader); }

HRESULT GlDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  return BindStream(&bindings_, stream, buffer, offset, stride);
}

HRESULT GlDevice::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
  return HandStream(bindings_, stream, buffer, offset, stride);
}

HRESULT GlDevice::SetIndices(IDirect3DIndexBuffer9* indices) {
  Assign(&bindings_.indices, indices);
  return D3D_OK;
}

HRESULT GlDevice::GetIndices(IDirect3DIndexBuffer9** indices) { return Hand(bindings_.indices, indices); }

// The overlay is called from PresentChrome with the user pointer and the drawable size in pixels.
// Passing null turns it off. The caller must keep the user data alive while the overlay is set.
void GlDevice::SetPresentOverlay(void (*overlay)(void*, int, int), void* user) {
  overlay_ = overlay;
  overlayUser_ = user;
}

// The window layer's menu strip and the media overlay over the presented frame, then the device's
// own view of the GL state made good again.
void GlDevice::PresentChrome(int width, int height) {
  if (clipUpperLeft_) {  // the chrome and the overlay draw with GL's own origin
    // Only the origin goes back to GL's default; depth keeps the [0, 1] range that Direct3D uses.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    clipUpperLeft_ = false;
  }
  bool drewChrome = context_.DrawChrome();
  if (overlay_) overlay_(overlayUser_, width, height);
  if (drewChrome || overlay_) {
    // The chrome and the overlay may have used any GL state and texture unit.
    gl_.valid = false;
    // Must come before the attribute arrays are disabled below, since those switches belong to the
    // vertex array bound at the time.
    glBindVertexArray(vao_);
    // Zeroed records match no object in use, so the next draw binds its textures, program and
    // buffers anew instead of skipping them as already bound.
    for (unsigned& t : boundTextures_) t = 0;
    boundProgram_ = 0;
    boundElementBuffer_ = 0;
    for (uint64_t& sig : streamSignature_) sig = 0;
    for (int i = 0; i < kSlotCount; ++i) glDisableVertexAttribArray((GLuint)i);
    enabledAttributes_ = 0;
    for (bool& d : samplerDirty_) d = true;
    for (int u = 0; u < kFfStages; ++u) glBindSampler((GLuint)u, samplers_[u]);
    // Rows are packed without padding. With GL's default of 4, a row of three 16-bit pixels would
    // be taken as 8 bytes instead of 6.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glFrontFace(GL_CCW);
    // Direct3D takes flat shading from the first vertex of a triangle, while GL defaults to the
    // last.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glEnable(GL_PROGRAM_POINT_SIZE);
  }
  // No framebuffer has this number, so the next bind cannot be skipped. It is reset even when
  // nothing was drawn here, because Present has bound framebuffer 0 directly.
  boundFbo_ = ~0u;
  targetsDirty_ = glStateDirty_ = true;
}

// Shows the finished frame in one of two ways: it is already in the window, or it is copied there
// from the back buffer's own storage. A headless device does neither and only ends the frame and
// paces.
HRESULT GlDevice::Present(const RECT* source, const RECT* dest, HWND override, const void* dirty) {
  if (injectedState != D3D_OK) return D3DERR_DEVICELOST;
  if (inScene_ || !OnMainThread()) return D3DERR_INVALIDCALL;
  context_.MakeCurrent();
  FlushDeadObjects();
  if (!context_.ownWindow && inWindow_) {
    // The frame is in the window already.
    int w = 0, h = 0;
    context_.DrawableSize(&w, &h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.colorMask = 0xF;
    glViewport(0, 0, w, h);
    // An impossible width in the cache makes the next comparison fail, so the device's viewport is
    // set again.
    gl_.viewport[2] = -1;  // the viewport below is not the device's
    PresentChrome(w, h);
  } else if (!context_.ownWindow) {
    PrepareSurface(backBuffer_);
    int w = 0, h = 0, cw = 0, ch = 0;
    context_.DrawableSize(&w, &h);
    context_.ClientArea(&cw, &ch);  // the bottom rows of the drawable; the menu strip is above them
    // A multisampled image resolves at its own size before the mirrored, scaled copy.
    unsigned src = Resolved(backBuffer_, FramebufferFor(backBuffer_, nullptr));
    int bw = (int)backBuffer_->width(), bh = (int)backBuffer_->height();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The scissor box limits glBlitFramebuffer too, so it must be off for the whole frame to
    // arrive.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.colorMask = 0xF;
    gl_.viewport[2] = -1;  // the viewport below is not the device's
    // The window's rows run bottom first: a back buffer filled the same way is copied as it is, one
    // with its rows top first is mirrored.
    GLenum filter = (bw == cw && bh == ch) ? GL_NEAREST : GL_LINEAR;
    // Swapping the destination's y ends mirrors the copy: row 0 of a top-first image lands at y =
    // ch, just below the menu strip.
    if (BottomUp(backBuffer_)) glBlitFramebuffer(0, 0, bw, bh, 0, 0, cw, ch, GL_COLOR_BUFFER_BIT, filter);
    else glBlitFramebuffer(0, 0, bw, bh, 0, ch, cw, 0, GL_COLOR_BUFFER_BIT, filter);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, w, h);
    PresentChrome(w, h);
  }
  // These run for a headless device as well, so per-frame bookkeeping does not depend on a visible
  // window.
  vertexStream_.EndFrame();
  indexStream_.EndFrame();
  NoteStreamBuffers();
  // For a hidden window this swaps nothing, but it still holds the caller to the refresh rate
  // unless the interval is immediate or pacing is off.
  context_.SwapAndPace(present_.PresentationInterval);
  frameFences_.EndFrame();
  return D3D_OK;
}
