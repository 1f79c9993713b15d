// The Direct3D 9 shaped device on OpenGL 3.3 core. Device state calls only record state; draws
// turn it into GL state, a generated fixed-function program and uniforms, on the main thread.
#pragma once
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
#include "platform/d3d/d3d_bindings.h"
#include "platform/d3d/d3d_ff_key.h"
#include "platform/d3d/d3d_gl_context.h"
#include "platform/d3d/d3d_resources.h"
#include "platform/d3d/d3d_state.h"

// Groups of uniforms; a program uploads a group when the device's version of it moved on.
enum UniformGroup { kUTransform, kUPalette, kUViewport, kUMaterial, kULights, kUMisc, kUTexMatrix, kUGroups };

struct FfProgram {
  unsigned program = 0;
  uint64_t uploaded[kUGroups] = {};
  int uWorldView, uProjection, uNormalMatrix, uPalette, uViewport, uMatDiffuse, uMatAmbient, uMatSpecular,
      uMatEmissive, uMatPower, uAmbient, uPointSize, uLightDiffuse, uLightSpecular, uLightAmbient,
      uLightPosition, uLightDirection, uLightAttenuation, uLightSpot, uTextureMatrix, uFog, uFogColor,
      uTextureFactor, uAlphaReference;
  int paletteSize = 0;
};

// The OpenGL state last set, so draws only call GL for what changed.
struct GlStateCache {
  bool valid = false;
  bool depthTest, depthWrite, blend, cull, stencil, polygonOffset;
  unsigned depthFunc, blendSrc, blendDst, blendSrcAlpha, blendDstAlpha, blendOp, blendOpAlpha, cullFace,
      polygonMode;
  unsigned colorMask;
  DWORD blendFactor;
  DWORD stencilState[12];
  float offsetFactor, offsetUnits;
  int viewport[4];
  float depthRange[2];
};

// A buffer that draws from user memory stream through (d3d_gl_stream.cpp).
constexpr size_t kStreamSegments = 4;
struct StreamRing {
  unsigned target = 0;  // GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER
  unsigned name = 0;
  size_t size = 0, head = 0;
  bool persistent = false;    // mapped once; else orphaned when full
  uint8_t* mapped = nullptr;
  size_t segment = 0;         // where the last write ended
  void* fences[kStreamSegments] = {};

  void Open(unsigned bufferTarget, size_t bytes, bool persistentMapping);
  void Close();
  std::vector<uint8_t> staging;  // what Reserve hands out where the buffer is not mapped
  size_t reserved = 0;
  size_t frameBytes = 0;          // streamed since the last EndFrame
  uint64_t generation = 0;        // counts the buffers made: a new one may reuse the old one's name

  // Copies the bytes in at a multiple of align (so draws can start at a vertex index and keep their
  // attribute pointers) and returns their offset; leaves the buffer bound to its target.
  size_t Write(const void* data, size_t bytes, size_t align);
  // The same in two steps: room for up to `bytes` to be written in place, then the bytes used (at
  // most those reserved, with nothing else streamed between); Commit returns their offset.
  uint8_t* Reserve(size_t bytes, size_t align, size_t* offset);
  size_t Commit(size_t used, size_t align);
  void EndFrame();  // at Present
  size_t SegmentOf(size_t offset) const;
  void Regrow(size_t atLeast);
};

// The fences of the frames last presented (d3d_gl_stream.cpp). The driver is handed a frame at each
// Present and draws it while the next is prepared; a rasteriser that falls behind (a software one
// on a busy machine) would otherwise hold the draws of every frame issued meanwhile, their binned
// commands and state in memory, as many as the stream rings' laps allow. Present waits until at
// most kFramesInFlight frames are still being drawn.
constexpr size_t kFramesInFlight = 2;
struct FrameFences {
  void* fences[kFramesInFlight] = {};
  size_t next = 0;  // the slot of the oldest frame's fence

  void EndFrame();  // waits for the oldest frame, then fences the frame just presented
  void Close();
};

class GlDevice final : public IDirect3DDevice9 {
 public:
  static HRESULT Create(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
                        D3DPRESENT_PARAMETERS* parameters, const D3DCAPS9& caps, IDirect3DDevice9** out);
  ~GlDevice() override;

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override { return 512u << 20; }
  HRESULT GetDirect3D(IDirect3D9** d3d) override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
  HRESULT SetCursorProperties(UINT hotX, UINT hotY, IDirect3DSurface9* cursor) override;
  void SetCursorPosition(int x, int y, DWORD flags) override {}
  BOOL ShowCursor(BOOL show) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND override, const void* dirty) override;
  HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;
  // Back-buffer reads a frame late (d3d_gl_readback.cpp): the back buffer copied into `framebuffer`
  // (one sample, the back buffer's size), resolved and with its rows bottom first, as device work
  // queued behind the frame's draws; such a copy read as R, G, B, A pixels; the device's context made
  // current for the copies' own GL objects.
  bool CopyBackBufferInto(unsigned framebuffer);
  void ReadCopyPixels(unsigned framebuffer, int width, int height, void* pixels);
  void MakeContextCurrent();

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DCubeTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             HANDLE* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer9** buffer, HANDLE* shared) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples, DWORD quality,
                             BOOL lockable, IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE samples,
                                    DWORD quality, BOOL discard, IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DSurface9** surface, HANDLE* shared) override;
  HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destination) override;
  HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destination) override;
  HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;

  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT SetSoftwareVertexProcessing(BOOL software) override;
  BOOL GetSoftwareVertexProcessing() override { return state_.softwareVertexProcessing; }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                               UINT startIndex, UINT primitiveCount) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices, UINT primitiveCount,
                                 const void* indices, D3DFORMAT indexFormat, const void* vertices,
                                 UINT stride) override;

  HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                  IDirect3DVertexDeclaration9** declaration) override;
  HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
  HRESULT GetVertexDeclaration(IDirect3DVertexDeclaration9** declaration) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
  HRESULT GetVertexShader(IDirect3DVertexShader9** shader) override;
  HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
  HRESULT GetPixelShader(IDirect3DPixelShader9** shader) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
  HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override;
  HRESULT EvictManagedResources() override { return D3D_OK; }

  HRESULT injectedState = D3D_OK;
  size_t ProgramCount() const { return programs_.size(); }
  DeviceShared* Shared() { return shared_.get(); }
  bool BackBufferInWindow() const { return inWindow_; }
  void SetPresentOverlay(void (*overlay)(void* user, int width, int height), void* user);

 private:
  GlDevice() = default;
  bool Init(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD flags,
            D3DPRESENT_PARAMETERS* parameters, const D3DCAPS9& caps);
  bool MakeSwapChain(D3DPRESENT_PARAMETERS* parameters);
  void ReleaseBindings();
  void ResetState();
  void Touch(UniformGroup group) { versions_[group] = ++versionCounter_; }

  // GL side (d3d_gl_upload.cpp).
  void InitGl();
  void ShutdownGl();
  void FlushDeadObjects();
  void PrepareTexture(TextureStore& store);
  unsigned PrepareBuffer(BufferData& data, unsigned target);
  void PrepareSurface(Surface* surface);
  unsigned FramebufferFor(Surface* color, Surface* depth);
  bool BindTargets();
  // The swap chain's back buffer holds its rows bottom first, as the window does, so Present copies it
  // without mirroring; it is filled so by flipping the clip-space origin (where the driver can).
  bool BottomUp(const Surface* target) const { return target == backBuffer_ && context_.clipControl; }
  // The back buffer is drawn straight into the window's client area (no copy at Present) when the
  // window's own framebuffer can hold it: no multisampling, the client's size, a 24-bit depth format
  // and the depth surface its own. inWindow_ says where the back buffer's pixels are this frame.
  bool CanDrawIntoWindow();
  void PresentChrome(int width, int height);
  bool inWindow_ = false;
  // Standalone X8 targets are stored with alpha and keep it at 1.
  static bool KeepsAlphaOne(const Surface* target) { return target->format == D3DFMT_X8R8G8B8 && !target->store; }
  bool ReadSurface(Surface* source, Surface* destination);
  // The framebuffer holding the source's pixels single-sampled: fbo itself, or the resolve buffer after
  // a blit of a multisampled source into it at its own size.
  unsigned Resolved(Surface* source, unsigned fbo);

  // Draw path (d3d_gl_draw.cpp).
  bool PrepareDraw();
  const VertexLayout* CurrentLayout();
  void BuildKey(const VertexLayout& layout, FfKey* key);
  FfProgram* ProgramFor(const FfKey& key);
  void UploadUniforms(FfProgram& program, const FfKey& key);
  void ApplyGlState();
  void ApplySamplers(const FfKey& key);
  void BindVertexStreams(const VertexLayout& layout, const unsigned* buffers, const size_t* offsets,
                         const UINT* strides);
  bool BindBoundStreams(const VertexLayout& layout);  // the buffers of SetStreamSource; false without stream 0
  void ComputeActiveLights();
  static bool SharesFanCorners(const uint8_t* vertices, UINT triangles, UINT stride);
  HRESULT DrawFanList(const uint8_t* vertices, UINT count, UINT stride);
  // After a stream ring made a new buffer, the vertex array's pointers into it are specified anew.
  void NoteStreamBuffers();
  void BindStreamedVertices(UINT stride);
  void DrawStreamedElements(unsigned glMode, UINT count, size_t indexSize, size_t indexOffset, size_t vertexOffset,
                            UINT stride, UINT primitives);
  void FlushNowAndThen(UINT primitives);
  UINT primitivesSinceFlush_ = 0;
  uint64_t streamGenerations_ = 0;
  std::vector<uint32_t> recentVertices_;  // DrawFanList's vertices by hash

  void LocateFfUniforms(FfProgram* program, const FfKey& key);

  // Effect shaders in place of the fixed stages (d3d_gl_effect.cpp).
  struct EffectState;
  bool PrepareEffectDraw(const VertexLayout& layout);
  // Makes the program of the shaders (from the cache, or linked now) the current effect program.
  bool SelectEffectProgram(IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps, bool pretransformed,
                           std::string* log);
  friend bool LinkEffectProgram(IDirect3DDevice9*, IDirect3DVertexShader9*, IDirect3DPixelShader9*, std::string*);
  void BindEffectSamplers(const struct EffectShaderCode& code);
  unsigned FeedbackCopy(TextureStore& store);
  void ShutdownEffects();
  EffectState* effects_ = nullptr;
  uint64_t targetBindings_ = 0;  // SetRenderTarget calls: a feedback copy is taken once per binding

  std::atomic<ULONG> refs_{1};
  std::shared_ptr<DeviceShared> shared_;
  IDirect3D9* d3d_ = nullptr;
  D3DCAPS9 caps_{};
  D3DDEVICE_CREATION_PARAMETERS creation_{};
  D3DPRESENT_PARAMETERS present_{};
  GlContext context_;
  D3DDeviceState state_;
  Surface* backBuffer_ = nullptr;
  Surface* autoDepth_ = nullptr;
  DeviceBindings bindings_;
  Surface* attachedDepth_ = nullptr;  // bindings_.depthStencil when BindTargets could attach it, else null
  bool inScene_ = false;
  std::thread::id mainThread_;  // the only thread that calls OpenGL
  bool OnMainThread() const { return std::this_thread::get_id() == mainThread_; }
  BOOL cursorVisible_ = FALSE;
  void (*overlay_)(void*, int, int) = nullptr;
  void* overlayUser_ = nullptr;

  // Change tracking.
  uint64_t versions_[kUGroups] = {};
  uint64_t versionCounter_ = 1;
  bool keyDirty_ = true, glStateDirty_ = true, targetsDirty_ = true, layoutDirty_ = true;
  bool samplerDirty_[kFfStages] = {true, true, true, true};
  FfKey key_;
  FfProgram* program_ = nullptr;
  VertexLayout fvfLayout_;
  std::vector<int> activeLights_;
  bool lightsDirty_ = true;

  // GL objects.
  std::unordered_map<FfKey, FfProgram, FfKeyHash> programs_;
  std::vector<std::pair<std::pair<uint64_t, uint64_t>, unsigned>> framebuffers_;
  GlStateCache gl_;
  unsigned vao_ = 0, resolveFbo_ = 0, resolveRb_ = 0;
  StreamRing vertexStream_, indexStream_;
  FrameFences frameFences_;
  int resolveSize_[2] = {0, 0};
  uint64_t layoutSerial_ = 1;
  unsigned enabledAttributes_ = 0;
  D3DMATRIX worldView_{};
  float normalMatrix_[9] = {};
  uint64_t worldViewVersion_ = 0;
  unsigned samplers_[kFfStages] = {};
  unsigned boundFbo_ = 0;
  bool clipUpperLeft_ = false;  // the clip origin last set
  uint64_t streamSignature_[kMaxStreams * 3 + 1] = {};
  unsigned boundProgram_ = 0;
  unsigned boundTextures_[kFfStages] = {};
  unsigned boundElementBuffer_ = 0;
};

GlDevice* AsGlDevice(IDirect3DDevice9* device);
unsigned LinkGlProgram(const std::string& vertexSource, const std::string& fragmentSource);
unsigned LinkGlProgramWithLog(const std::string& vertexSource, const std::string& fragmentSource, std::string* log);
void SetGlSamplerStates(unsigned sampler, const DWORD* samplerState);  // D3DSAMP_* values onto a GL sampler
