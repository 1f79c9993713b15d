#include "platform/d3d/d3d_gl_context.h"
#include "platform/d3d/d3d_renderer.h"
#include <SDL.h>
#include <epoxy/gl.h>
#include <dlfcn.h>
#include <link.h>
#include <atomic>
#include <cstring>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/win/window.h"
#include "platform/win/window_chrome.h"
#include "platform/win/window_native.h"

// The window layer may not be linked into every program (tests of the device alone): a weak
// reference lets the device fall back to its own hidden window then.
extern SDL_Window* NativeSdlWindow(HWND window) __attribute__((weak));
extern bool DrawWindowChrome(HWND window) __attribute__((weak));
extern void ReleaseWindowChrome(HWND window) __attribute__((weak));
extern BOOL GetClientRect(HWND window, RECT* rect) __attribute__((weak));

namespace {

std::atomic<bool> g_pacing{true};
std::atomic<int> g_contextsMade{0};
std::atomic<bool> g_clipControlAllowed{true};

std::mutex g_rendererLock;
std::string g_renderer;        // read from a context
bool g_rendererKnown = false;
std::string g_rendererOverride;
bool g_rendererOverridden = false;

void SetCoreProfileAttributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // As the window layer makes its windows: a back buffer drawn into the window uses their depth.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
}

void RememberRenderer() {
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  std::lock_guard<std::mutex> guard(g_rendererLock);
  if (g_rendererKnown || !name) return;
  g_renderer = name;
  g_rendererKnown = true;
}

// A hidden window with a context of its own, only to read the renderer's name before any device
// exists. It stays alive until the last Direct3D object goes (ReleaseRendererProbe): destroying the
// last GL window ends the EGL display, and the driver would be unloaded and loaded again for the
// device that follows. The caller's current context is made current again afterwards. The first
// device on a window takes the context over (TakeProbeContext), so a start makes one context, not two.
struct RendererProbe {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool videoHeld = false;
};
RendererProbe g_probe;  // under g_rendererLock

void ProbeRenderer() {
  if (!InitNativeVideo()) return;
  SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
  SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
  SetCoreProfileAttributes();
  SDL_Window* window = SDL_CreateWindow("qz probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 16, 16,
                                        SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (context) {
    ++g_contextsMade;
    PinGlDriverModules();
    RememberRenderer();
  }
  if (previousContext)
    SDL_GL_MakeCurrent(previousWindow, previousContext);
  else if (context)
    SDL_GL_MakeCurrent(window, nullptr);
  std::lock_guard<std::mutex> guard(g_rendererLock);
  if (!context || g_probe.window) {  // nothing to keep, or another thread's probe is kept already
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return;
  }
  g_probe = {window, context, true};
}

// The probe's context made current on `window` and handed to the caller, who deletes it; null when
// there is none or it cannot draw into that window (another pixel format).
SDL_GLContext TakeProbeContext(SDL_Window* window) {
  std::lock_guard<std::mutex> guard(g_rendererLock);
  if (!g_probe.context || SDL_GL_MakeCurrent(window, g_probe.context) != 0) return nullptr;
  SDL_GLContext context = g_probe.context;
  g_probe.context = nullptr;
  return context;
}

}  // namespace

void ReleaseRendererProbe() {
  RendererProbe probe;
  {
    std::lock_guard<std::mutex> guard(g_rendererLock);
    probe = g_probe;
    g_probe = {};
  }
  if (probe.context) SDL_GL_DeleteContext(probe.context);
  if (probe.window) SDL_DestroyWindow(probe.window);
  if (probe.videoHeld) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void D3D9OverrideRendererName(const char* name) {
  std::lock_guard<std::mutex> guard(g_rendererLock);
  g_rendererOverridden = name != nullptr;
  g_rendererOverride = name ? name : "";
}

std::string GlRendererName() {
  {
    std::lock_guard<std::mutex> guard(g_rendererLock);
    if (g_rendererOverridden) return g_rendererOverride;
    if (g_rendererKnown) return g_renderer;
  }
  ProbeRenderer();
  std::lock_guard<std::mutex> guard(g_rendererLock);
  g_rendererKnown = true;  // a failed probe is not tried again
  return g_renderer;
}

bool IsSoftwareRenderer(const std::string& renderer) {
  std::string lower;
  for (char c : renderer) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "software rasterizer"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

void D3D9SetPresentPacing(bool on) { g_pacing = on; }
int D3D9GlContextsMade() { return g_contextsMade; }
void D3D9AllowClipControl(bool allowed) { g_clipControlAllowed = allowed; }
bool PresentPacingEnabled() { return g_pacing; }

bool GlContext::Open(HWND focusWindow) {
  if (!InitNativeVideo()) {
    std::fprintf(stderr, "graphics device: SDL video: %s\n", SDL_GetError());
    return false;
  }
  SetCoreProfileAttributes();
  if (focusWindow && &NativeSdlWindow) window = NativeSdlWindow(focusWindow);
  if (window) {
    context = TakeProbeContext(window);
    if (!context && (context = SDL_GL_CreateContext(window))) ++g_contextsMade;
    if (!context)
      std::fprintf(stderr, "graphics device: the window takes no OpenGL context (%s); drawing off screen\n",
                   SDL_GetError());
  }
  if (context) hwnd = focusWindow;
  if (!context) {
    window = nullptr;
    window = SDL_CreateWindow("qz device", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64, 64,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) {
      std::fprintf(stderr, "graphics device: window: %s\n", SDL_GetError());
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      return false;
    }
    ownWindow = true;
    if ((context = SDL_GL_CreateContext(window))) ++g_contextsMade;
  }
  if (!context) {
    std::fprintf(stderr, "graphics device: OpenGL 3.3 core context: %s\n", SDL_GetError());
    Close();
    return false;
  }
  SDL_GL_MakeCurrent(window, (SDL_GLContext)context);
  PinGlDriverModules();
  RememberRenderer();
  if (!ownWindow) {
    GLint depth = 0, stencil = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depth);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencil);
    while (glGetError() != GL_NO_ERROR) {
    }
    windowDepthBits = depth;
    windowStencilBits = stencil;
  }
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate > 0) refreshRate = mode.refresh_rate;
  clipControl = g_clipControlAllowed && (epoxy_gl_version() >= 45 || epoxy_has_gl_extension("GL_ARB_clip_control"));
  vsyncWorks = SDL_GL_SetSwapInterval(1) == 0 && SDL_GL_GetSwapInterval() == 1 &&
               std::string_view(SDL_GetCurrentVideoDriver()) != "offscreen";
  swapAverage = vsyncWorks ? 1e9 / refreshRate : 0.0;  // trusted until swaps are seen not to wait
  return true;
}

void GlContext::Close() {
  if (context && hwnd && &ReleaseWindowChrome) {
    MakeCurrent();
    ReleaseWindowChrome(hwnd);  // its GL objects live in our context
  }
  hwnd = nullptr;
  if (context) SDL_GL_DeleteContext((SDL_GLContext)context);
  context = nullptr;
  if (ownWindow && window) SDL_DestroyWindow(window);
  window = nullptr;
  ownWindow = false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void GlContext::MakeCurrent() {
  if (SDL_GL_GetCurrentContext() != (SDL_GLContext)context) SDL_GL_MakeCurrent(window, (SDL_GLContext)context);
}

void GlContext::DrawableSize(int* width, int* height) {
  SDL_GL_GetDrawableSize(window, width, height);
}

void GlContext::ClientArea(int* width, int* height) {
  DrawableSize(width, height);
  RECT client;
  int windowWidth = 0, windowHeight = 0;
  SDL_GetWindowSize(window, &windowWidth, &windowHeight);
  if (!hwnd || !&GetClientRect || !GetClientRect(hwnd, &client) || windowWidth <= 0 || windowHeight <= 0) return;
  // Client rectangles are in window units; the drawable may have more pixels per unit.
  int w = (int)((long long)client.right * *width / windowWidth);
  int h = (int)((long long)client.bottom * *height / windowHeight);
  if (w > 0 && w < *width) *width = w;
  if (h > 0 && h < *height) *height = h;
}

bool GlContext::ClientSize(int* width, int* height) {
  if (ownWindow || !window) return false;
  RECT client;
  if (hwnd && &GetClientRect && GetClientRect(hwnd, &client)) {
    *width = client.right;
    *height = client.bottom;
  } else {
    SDL_GetWindowSize(window, width, height);
  }
  return *width > 0 && *height > 0;
}

bool GlContext::DrawChrome() { return hwnd && &DrawWindowChrome && DrawWindowChrome(hwnd); }

void GlContext::SwapAndPace(UINT interval) {
  bool wait = interval != D3DPRESENT_INTERVAL_IMMEDIATE;
  auto period = std::chrono::nanoseconds(1000000000LL / (refreshRate > 0 ? refreshRate : 60));
  if (!ownWindow) {
    SDL_GL_SetSwapInterval(wait ? 1 : 0);
    auto before = std::chrono::steady_clock::now();
    SDL_GL_SwapWindow(window);
    // Some displays accept swap interval 1 and never wait (Xvfb): watch whether swaps block.
    double took = (double)(std::chrono::steady_clock::now() - before).count();
    swapAverage = swapAverage * 0.9 + took * 0.1;
  }
  bool swapWaits = vsyncWorks && !ownWindow && swapAverage > (double)period.count() * 0.25;
  if (!wait || swapWaits || !PresentPacingEnabled()) return;
  // No vertical blank to wait for: hold presents to the refresh rate ourselves.
  auto now = std::chrono::steady_clock::now();
  if (nextPresent.time_since_epoch().count() == 0 || now > nextPresent + period) nextPresent = now;
  if (now < nextPresent) std::this_thread::sleep_until(nextPresent);
  nextPresent += period;
}
