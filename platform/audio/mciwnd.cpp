// The media window: a child window whose procedure owns one MediaStream. The stream posts its events
// to the window (from the mixing thread); the window turns the end into the mode notification to its
// parent on the main thread, and draws due video frames over its rectangle through the device's
// present overlay.
#include "platform/audio/mciwnd.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/audio/media_stream.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3d_native.h"
#include "platform/win/files.h"
#include "platform/win/messages.h"
#include "platform/win/window.h"

namespace {

// Posted by the stream to its window.
constexpr UINT kStreamEnded = 0x0400u + 400u;
constexpr UINT kStreamFrame = 0x0400u + 401u;
constexpr LONG kErrorCannotOpen = 275;

std::atomic<IDirect3DDevice9* (*)()> g_deviceSource{nullptr};

struct MediaWindow {
  HWND self = nullptr;
  DWORD style = 0;
  std::unique_ptr<MediaStream> stream;
  WPARAM generation = 0;  // which stream an event came from: a closed one's are dropped
  LONG mode = MCI_MODE_NOT_READY;
  LONG volume = 1000;
  VideoFrame frame;       // the frame on show
  bool overlayInstalled = false;
  bool inEndNotice = false;  // inside the mode notification of an end
};

// Streams whose window closed inside the notification of their end: their tail plays out, and each
// is freed once it has ended (at the next call into any media window, or at exit).
std::vector<std::unique_ptr<MediaStream>>& DrainingStreams() {
  static std::vector<std::unique_ptr<MediaStream>> streams;
  return streams;
}

void FreeEndedTails() {
  auto& streams = DrainingStreams();
  streams.erase(std::remove_if(streams.begin(), streams.end(), [](const auto& s) { return !s->Playing(); }),
                streams.end());
}

void PlayTailOut(std::unique_ptr<MediaStream> stream) {
  static bool freedAtExit = false;
  if (!freedAtExit) {
    freedAtExit = true;
    std::atexit([] { DrainingStreams().clear(); });
  }
  stream->SetListener(nullptr, 0, 0, 0);
  stream->PlayToEnd();
  DrainingStreams().push_back(std::move(stream));
}

IDirect3DDevice9* CurrentDevice() {
  auto source = g_deviceSource.load();
  return source ? source() : nullptr;
}

// The window's rectangle in its parent's client coordinates.
bool RectInParent(HWND window, RECT* rect) {
  if (!GetWindowRect(window, rect)) return false;
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  HWND parent = GetParent(window);
  if (parent) {
    ScreenToClient(parent, &corners[0]);
    ScreenToClient(parent, &corners[1]);
  }
  *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  return true;
}

MediaWindow* StateOf(HWND window) { return reinterpret_cast<MediaWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

// Draws the frame on show into the media window's rectangle of the parent's client area, which is the
// bottom rows of the drawable (the menu strip lies above it).
void DrawVideo(void* user, int drawableWidth, int drawableHeight) {
  MediaWindow* w = static_cast<MediaWindow*>(user);
  if (!w->stream || !w->stream->HasVideo() || w->frame.rgba.empty() || !IsWindowVisible(w->self)) return;
  RECT rect, client;
  if (!RectInParent(w->self, &rect) || !GetClientRect(GetParent(w->self), &client)) return;
  int clientHeight = std::min((int)client.bottom, drawableHeight);
  int x0 = std::max(0, (int)rect.left), x1 = std::min((int)client.right, (int)rect.right);
  int top = std::max(0, (int)rect.top), bottom = std::min(clientHeight, (int)rect.bottom);
  if (x1 <= x0 || bottom <= top) return;
  (void)drawableWidth;
  GLuint texture = 0, framebuffer = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w->frame.width, w->frame.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               w->frame.rgba.data());
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  // Frame rows run top first and so does the texture; the window's rows run bottom first.
  glBlitFramebuffer(0, 0, w->frame.width, w->frame.height, x0, clientHeight - top, x1, clientHeight - bottom,
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &texture);
}

void InstallOverlay(MediaWindow* w) {
  if (IDirect3DDevice9* device = CurrentDevice()) {
    D3D9SetPresentOverlay(device, DrawVideo, w);
    w->overlayInstalled = true;
  }
}

void RemoveOverlay(MediaWindow* w) {
  if (!w->overlayInstalled) return;
  if (IDirect3DDevice9* device = CurrentDevice()) D3D9SetPresentOverlay(device, nullptr, nullptr);
  w->overlayInstalled = false;
}

bool CoversParentClient(HWND window) {
  RECT rect, client;
  if (!RectInParent(window, &rect) || !GetClientRect(GetParent(window), &client)) return false;
  return rect.left <= 0 && rect.top <= 0 && rect.right >= client.right && rect.bottom >= client.bottom;
}

// A new frame is due. Over the whole view nothing else is shown (the program stops drawing), so the
// window presents the device itself; a smaller window is drawn at the program's next present.
void ShowDueFrame(MediaWindow* w) {
  if (!w->stream || !w->stream->TakeDueFrame(&w->frame)) return;
  InstallOverlay(w);
  IDirect3DDevice9* device = CurrentDevice();
  if (device && IsWindowVisible(w->self) && CoversParentClient(w->self)) device->Present(nullptr, nullptr, nullptr, nullptr);
}

void CloseStream(MediaWindow* w) {
  RemoveOverlay(w);
  // Closed by the parent in answer to the end: what is left of the sound still plays.
  if (w->stream && w->inEndNotice && w->stream->InTail()) PlayTailOut(std::move(w->stream));
  w->stream.reset();
  w->frame = VideoFrame{};
  w->mode = MCI_MODE_NOT_READY;
  ++w->generation;
}

LONG OpenFile(MediaWindow* w, const char* file) {
  CloseStream(w);
  std::string host;
  if (!file || !ResolveHostPath(file, host)) return kErrorCannotOpen;
  auto stream = std::make_unique<MediaStream>();
  if (!stream->Open(host)) return kErrorCannotOpen;
  stream->SetListener(w->self, kStreamEnded, kStreamFrame, w->generation);
  stream->SetGain((float)w->volume / 1000.0f);
  int width = 0, height = 0;
  stream->VideoSize(&width, &height);
  if (width > 0 && height > 0 && !(w->style & MCIWNDF_NOAUTOSIZEWINDOW)) {
    RECT rect;
    RectInParent(w->self, &rect);
    MoveWindow(w->self, rect.left, rect.top, width, height, TRUE);
  }
  w->stream = std::move(stream);
  w->mode = MCI_MODE_STOP;
  return 0;
}

LRESULT CALLBACK MediaWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MediaWindow* w = StateOf(window);
  switch (message) {
    case WM_NCCREATE: {
      auto* state = new MediaWindow;
      state->self = window;
      state->style = (DWORD)reinterpret_cast<CREATESTRUCTA*>(lParam)->style;
      SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
      return TRUE;
    }
    case WM_NCDESTROY:
      if (w) {
        CloseStream(w);
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete w;
      }
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    default:
      break;
  }
  if (!w) return DefWindowProcA(window, message, wParam, lParam);
  if (!DrainingStreams().empty()) FreeEndedTails();
  switch (message) {
    case MCIWNDM_OPENA:
      return OpenFile(w, reinterpret_cast<const char*>(lParam));
    case MCIWNDM_CAN_PLAY:
      return w->stream ? TRUE : FALSE;
    case MCIWNDM_PLAY:
      if (!w->stream) return kErrorCannotOpen;
      w->stream->Play();
      w->mode = MCI_MODE_PLAY;
      if (w->stream->HasVideo()) InstallOverlay(w);
      return 0;
    case MCIWNDM_STOP:
      // A stop in answer to the end lets the tail play out; any other stops at once.
      if (w->stream && w->inEndNotice && w->stream->InTail()) w->stream->PlayToEnd();
      else if (w->stream) w->stream->Stop();
      if (w->mode == MCI_MODE_PLAY) w->mode = MCI_MODE_STOP;
      return 0;
    case MCIWNDM_CLOSE:
      CloseStream(w);
      return 0;
    case MCIWNDM_SETVOLUME:
      w->volume = std::clamp((LONG)lParam, (LONG)0, (LONG)1000);
      if (w->stream) w->stream->SetGain((float)w->volume / 1000.0f);
      return 0;
    case MCIWNDM_GETVOLUME:
      return w->volume;
    case MCIWNDM_GETMODEA:
      return w->mode;
    case kStreamFrame:
      if (wParam == w->generation) ShowDueFrame(w);
      return 0;
    case kStreamEnded:
      if (wParam != w->generation || w->mode != MCI_MODE_PLAY) return 0;
      w->mode = MCI_MODE_STOP;
      if (!(w->style & MCIWNDF_NOTIFYMODE)) return 0;
      // The parent may play again, stop, close or destroy this window inside the notification: the
      // window is looked up again after it.
      w->inEndNotice = true;
      SendMessageA(GetParent(window), MCIWNDM_NOTIFYMODE, (WPARAM)window, MCI_MODE_STOP);
      if (MediaWindow* after = IsWindow(window) ? StateOf(window) : nullptr) after->inEndNotice = false;
      return 0;
    case WM_PAINT:
      ValidateRect(window, nullptr);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

bool RegisterMediaClass() {
  static bool registered = false;
  if (registered) return true;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = MediaWindowProc;
  wc.lpszClassName = MCIWND_WINDOW_CLASS;
  registered = RegisterClassExA(&wc) != 0;
  return registered;
}

}  // namespace

HWND MCIWndCreateA(HWND parent, HINSTANCE instance, DWORD style, LPCSTR file) {
  if (!RegisterMediaClass()) return nullptr;
  if (!parent) style &= ~(DWORD)WS_CHILD;
  HWND window = CreateWindowExA(0, MCIWND_WINDOW_CLASS, "", style | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr, instance,
                                nullptr);
  // No error dialog is ever shown: a caller asks MCIWndCanPlay.
  if (window && file && file[0]) MCIWndOpen(window, file, 0);
  return window;
}

LONG MCIWndOpen(HWND window, LPCSTR file, UINT) { return (LONG)SendMessageA(window, MCIWNDM_OPENA, 0, (LPARAM)file); }
BOOL MCIWndCanPlay(HWND window) { return (BOOL)SendMessageA(window, MCIWNDM_CAN_PLAY, 0, 0); }
LONG MCIWndPlay(HWND window) { return (LONG)SendMessageA(window, MCIWNDM_PLAY, 0, 0); }
LONG MCIWndStop(HWND window) { return (LONG)SendMessageA(window, MCIWNDM_STOP, 0, 0); }
LONG MCIWndClose(HWND window) { return (LONG)SendMessageA(window, MCIWNDM_CLOSE, 0, 0); }
LONG MCIWndSetVolume(HWND window, LONG volume) { return (LONG)SendMessageA(window, MCIWNDM_SETVOLUME, 0, volume); }
LONG MCIWndGetVolume(HWND window) { return (LONG)SendMessageA(window, MCIWNDM_GETVOLUME, 0, 0); }
LONG MCIWndGetMode(HWND window) { return (LONG)SendMessageA(window, MCIWNDM_GETMODEA, 0, 0); }
void MCIWndDestroy(HWND window) { SendMessageA(window, WM_CLOSE, 0, 0); }

void MCIWndSetVideoDeviceSource(IDirect3DDevice9* (*currentDevice)()) { g_deviceSource = currentDevice; }
