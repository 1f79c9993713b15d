#include "core/avi_recording.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/alert_box.h"
#include "core/avi_frame_pipeline.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx_texture.h"
#include "platform/win/files.h"
#include "platform/win/message_box.h"

AviRecorder* g_aviRecorder = nullptr;

namespace {

constexpr DWORD kDibHandler = mmioFOURCC('D', 'I', 'B', ' ');
constexpr char kScratchBitmap[] = "avi.bmp";

// "%s\\%s" of the executable folder and a name; false (and a log line) when it does not fit.
bool ExecutablePath(char (&path)[256], const char* name) {
  int length = std::snprintf(path, sizeof path, "%s\\%s", g_engineMain.executableFolder, name);
  if (length < 0 || length >= static_cast<int>(sizeof path)) {
    Log("*** ERROR *** パスが長すぎます %s", name);
    return false;
  }
  return true;
}

// Drive and folder (with its last separator) and the file name without its extension, by plain
// byte scans; false when a part does not fit.
bool SplitPath(const char* path, char (&folder)[256], char (&name)[256]) {
  size_t length = std::strlen(path);
  size_t nameStart = 0;
  for (size_t i = 0; i < length; ++i)
    if (path[i] == '\\' || path[i] == '/' || (i == 1 && path[i] == ':')) nameStart = i + 1;
  size_t nameEnd = length;
  for (size_t i = length; i > nameStart; --i)
    if (path[i - 1] == '.') {
      nameEnd = i - 1;
      break;
    }
  if (nameStart >= sizeof folder || nameEnd - nameStart >= sizeof name) return false;
  std::memcpy(folder, path, nameStart);
  folder[nameStart] = '\0';
  std::memcpy(name, path + nameStart, nameEnd - nameStart);
  name[nameEnd - nameStart] = '\0';
  return true;
}

// Everything the recorder holds, released in the reverse order of making; the record is cleared.
void ReleaseRecorderParts(AviRecorder* recorder) {
  if (recorder->compressedStream) AVIStreamRelease(recorder->compressedStream);
  if (recorder->rawStream) AVIStreamRelease(recorder->rawStream);
  if (recorder->file) AVIFileRelease(recorder->file);
  ICCompressorFree(&recorder->compressor);
  if (recorder->memoryDc) {
    if (recorder->previousBitmap) DeleteObject(SelectObject(recorder->memoryDc, recorder->previousBitmap));
    DeleteDC(recorder->memoryDc);
  }
  recorder->compressedStream = recorder->rawStream = nullptr;
  recorder->file = nullptr;
  recorder->memoryDc = nullptr;
  recorder->previousBitmap = nullptr;
  recorder->frameBits = nullptr;
  recorder->frameCounter = 0;
}

void LogFailedAviFrame(int32_t position) { Log("*** ERROR *** AVIフレーム %d 書き込み失敗", position); }

BITMAPINFOHEADER FrameFormat(const AviRecorder* recorder) {
  BITMAPINFOHEADER format{};
  format.biSize = sizeof format;
  format.biWidth = recorder->width;
  format.biHeight = recorder->height;  // rows bottom-up, as AVI frames store them
  format.biPlanes = 1;
  format.biBitCount = 24;
  format.biCompression = BI_RGB;
  format.biSizeImage = static_cast<DWORD>(recorder->frameSize);
  return format;
}

// The streams and the compressor; false on a cancel or any file or stream failure.
bool OpenStreams(AviRecorder* recorder, HWND window, const char* aviName, int32_t scale, int32_t rate) {
  BITMAPINFO input{};
  input.bmiHeader = FrameFormat(recorder);
  COMPVARS& compressor = recorder->compressor;
  compressor.cbSize = sizeof compressor;
  compressor.dwFlags = ICMF_COMPVARS_VALID;
  compressor.fccHandler = kDibHandler;
  compressor.lQ = ICQUALITY_DEFAULT;
  if (!ICCompressorChoose(window, ICMF_CHOOSE_DATARATE | ICMF_CHOOSE_KEYFRAME, &input, nullptr, &compressor, nullptr))
    return false;
  AVICOMPRESSOPTIONS options{};
  options.fccType = streamtypeVIDEO;
  options.fccHandler = compressor.fccHandler;
  options.dwKeyFrameEvery = static_cast<DWORD>(compressor.lKey);
  options.dwQuality = static_cast<DWORD>(compressor.lQ);
  options.dwBytesPerSecond = static_cast<DWORD>(compressor.lDataRate) * 1024;
  if (compressor.lDataRate > 0) options.dwFlags |= AVICOMPRESSF_DATARATE;
  if (compressor.lKey > 0) options.dwFlags |= AVICOMPRESSF_KEYFRAMES;
  options.lpParms = compressor.lpState;
  options.cbParms = static_cast<DWORD>(compressor.cbState);

  if (AVIFileOpenA(&recorder->file, aviName, OF_WRITE | OF_CREATE, nullptr) != AVIERR_OK) return false;
  AVISTREAMINFOA info{};
  info.fccType = streamtypeVIDEO;
  info.fccHandler = kDibHandler;
  info.dwScale = static_cast<DWORD>(scale);
  info.dwRate = static_cast<DWORD>(rate);
  info.dwQuality = static_cast<DWORD>(-1);
  info.dwSuggestedBufferSize = static_cast<DWORD>(recorder->frameSize);
  info.rcFrame = RECT{0, 0, recorder->width, recorder->height};
  std::snprintf(info.szName, sizeof info.szName, "%s", "QZ Studio AVI");
  if (AVIFileCreateStreamA(recorder->file, &recorder->rawStream, &info) != AVIERR_OK) return false;
  if (AVIMakeCompressedStream(&recorder->compressedStream, recorder->rawStream, &options, nullptr) != AVIERR_OK)
    return false;
  BITMAPINFOHEADER format = FrameFormat(recorder);
  return AVIStreamSetFormat(recorder->compressedStream, 0, &format, sizeof format) == AVIERR_OK;
}

// The memory context with a 24-bit DIB section of the frame's size selected into it.
bool OpenFrameBitmap(AviRecorder* recorder, HWND window) {
  auto fail = [window](const char* text) {
    MessageBoxA(window, text, kPlayerTitle, MB_OK);
    return false;
  };
  HDC screen = GetDC(nullptr);
  if (!screen) return fail("Error hDC");
  recorder->memoryDc = CreateCompatibleDC(screen);
  if (!recorder->memoryDc) {
    ReleaseDC(nullptr, screen);
    return fail("Error hMemDC");
  }
  if (!ReleaseDC(nullptr, screen)) return fail("Error ReleaseDC");
  BITMAPINFO info{};
  info.bmiHeader = FrameFormat(recorder);
  HBITMAP section = CreateDIBSection(recorder->memoryDc, &info, DIB_RGB_COLORS, &recorder->frameBits, nullptr, 0);
  if (!section) return fail("Error CreateDIBSection");
  recorder->previousBitmap = SelectObject(recorder->memoryDc, section);
  return true;
}

}  // namespace

HDC OpenAviRecorder(AviRecorder* recorder, HWND window, int32_t width, int32_t height, const char* path,
                    int32_t scale, int32_t rate) {
  // Below one frame per second the main loop's pacing divides by zero; above 60 its floor of one
  // update step per frame would make the film run fast.
  if (!recorder || !path || rate < 1 || rate > 60 || scale < 1 || width <= 0 || height <= 0 || width > 8192 ||
      height > 8192)
    return nullptr;
  recorder->width = width;
  recorder->height = height;
  recorder->frameSize = ((width * 24 + 31) / 32) * 4 * height;
  char folder[256], name[256], aviName[256];
  if (!SplitPath(path, folder, name) || name[0] == '\0') return nullptr;  // no file name, no file
  int length = std::snprintf(aviName, sizeof aviName, "%s.avi", name);
  if (length < 0 || length >= static_cast<int>(sizeof aviName)) return nullptr;
  // A folder that cannot be made current would put the file somewhere else.
  if (folder[0] != '\0' && !SetCurrentDirectoryA(folder)) return nullptr;
  AVIFileInit();
  DeleteFileA(aviName);
  bool opened = OpenStreams(recorder, window, aviName, scale, rate) && OpenFrameBitmap(recorder, window);
  if (!opened) {
    bool created = recorder->file != nullptr;
    ReleaseRecorderParts(recorder);
    AVIFileExit();
    if (created) DeleteFileA(aviName);  // a failed start leaves no file behind
    return nullptr;
  }
  return recorder->memoryDc;
}

bool WriteAviFrameBits(AviRecorder* recorder, int32_t position, const void* bits) {
  return AVIStreamWrite(recorder->compressedStream, position, 1, const_cast<void*>(bits), recorder->frameSize,
                        AVIIF_KEYFRAME, nullptr, nullptr) == AVIERR_OK;
}

bool WriteAviFrame(AviRecorder* recorder) {
  if (!recorder || !recorder->rawStream || !recorder->frameBits) return false;
  bool written = WriteAviFrameBits(recorder, recorder->frameCounter, recorder->frameBits);
  if (!written) LogFailedAviFrame(recorder->frameCounter);
  // A frame that could not be written is skipped: the next keeps its own time.
  recorder->frameCounter += 1;
  return written;
}

void CloseAviRecorder(AviRecorder* recorder) {
  if (!recorder) return;
  ReleaseRecorderParts(recorder);
  AVIFileExit();
}

int32_t AviRecorderWidth(const AviRecorder* recorder) { return recorder ? recorder->width : 0; }
int32_t AviRecorderHeight(const AviRecorder* recorder) { return recorder ? recorder->height : 0; }

namespace QZ {

bool AVI_RecordStart(const char* name, int32_t framesPerSecond) {
  if (!name) name = "";
  Log("QZ.AVI_RecordStart() %s", name);
  char path[256];
  // A second start while recording would lose the first recorder.
  bool ok = !g_aviRecorder && ExecutablePath(path, name);
  AviRecorder* recorder = nullptr;
  if (ok) {
    if (std::islower(static_cast<unsigned char>(path[0]))) path[0] = static_cast<char>(std::toupper(path[0]));
    recorder = new AviRecorder{};
    ok = OpenAviRecorder(recorder, nullptr, 1280, 720, path, 1, framesPerSecond) != nullptr;
  }
  if (!ok) {
    Log("Error:AVI->hMemDC == NULL");
    delete recorder;
    return false;
  }
  recorder->savedEngineMode = g_engineMain.engineMode;
  recorder->framesPerSecond = framesPerSecond;
  g_engineMain.engineMode = kEngineModeAviRecording;
  g_aviRecorder = recorder;
  return true;
}

void AVI_RecordEnd() {
  AviRecorder* recorder = g_aviRecorder;
  if (!recorder) return;
  if (g_engineMain.engineMode == kEngineModeAviRecording) g_engineMain.engineMode = recorder->savedEngineMode;
  FinishAviFrames();
  delete recorder->pipeline;
  recorder->pipeline = nullptr;
  CloseAviRecorder(recorder);
  delete recorder;
  g_aviRecorder = nullptr;
  char scratch[256];
  if (ExecutablePath(scratch, kScratchBitmap)) DeleteFileA(scratch);
  Log("QZ.AVI_RecordEnd()");
}

}  // namespace QZ

namespace {

bool SaveBackBufferArea(const char* name, const RECT* rect) {
  char path[256];
  IDirect3DDevice9* device = g_framework.device;
  if (!ExecutablePath(path, name) || !device) return false;
  IDirect3DSurface9* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return false;
  HRESULT saved = D3DXSaveSurfaceToFileA(path, D3DXIFF_BMP, back, nullptr, rect);
  back->Release();
  return SUCCEEDED(saved);
}

}  // namespace

bool SaveBackBuffer(const char* name) { return SaveBackBufferArea(name, nullptr); }
bool SaveBackBufferRect(const char* name, const RECT& rect) { return SaveBackBufferArea(name, &rect); }

void TakeScreenshot() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  if (g_engineMain.displayType != 25) {
    SaveBackBuffer(g_engineMain.screenshotName);
    return;
  }
  IDirect3DSurface9* back = nullptr;
  if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) || !back) return;
  D3DSURFACE_DESC desc{};
  back->GetDesc(&desc);
  back->Release();
  // The 1280 x 720 view centred in the back buffer, kept inside a smaller one.
  LONG width = static_cast<LONG>(desc.Width), height = static_cast<LONG>(desc.Height);
  RECT area;
  area.left = width > 1280 ? (width - 1280) / 2 : 0;
  area.top = height > 720 ? (height - 720) / 2 : 0;
  area.right = std::min<LONG>(width, area.left + 1280);
  area.bottom = std::min<LONG>(height, area.top + 720);
  SaveBackBufferRect(g_engineMain.screenshotName, area);
}

namespace {

void LogFailedWrites(AviRecorder* recorder) {
  if (!recorder->pipeline) return;
  for (int32_t position : recorder->pipeline->TakeFailedPositions()) LogFailedAviFrame(position);
}

// The frame through the scratch bitmap file on the main thread, where the device cannot copy its
// back buffer for the pipeline.
void AddFrameThroughBitmap(AviRecorder* recorder) {
  SaveBackBuffer(kScratchBitmap);
  char path[256];
  HBITMAP loaded = nullptr;
  if (ExecutablePath(path, kScratchBitmap))
    loaded = static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  // Without a loaded frame the previous frame's pixels are written again.
  if (loaded) {
    BITMAP size{};
    GetObjectA(loaded, sizeof size, &size);
    // A back buffer smaller than the frame leaves the rest of the frame black.
    if (size.bmWidth < recorder->width || size.bmHeight < recorder->height)
      std::memset(recorder->frameBits, 0, static_cast<size_t>(recorder->frameSize));
    HDC source = CreateCompatibleDC(recorder->memoryDc);
    HGDIOBJ previous = SelectObject(source, loaded);
    BitBlt(recorder->memoryDc, 0, 0, recorder->width, recorder->height, source, 0, 0, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
    DeleteObject(loaded);
  }
  WriteAviFrame(recorder);
}

}  // namespace

void AddAviFrame() {
  AviRecorder* recorder = g_aviRecorder;
  if (!recorder) return;
  char scratch[256];
  int length = std::snprintf(scratch, sizeof scratch, "%s\\%s", g_engineMain.executableFolder, kScratchBitmap);
  // A path too long is the bitmap path's to log, as it is every frame.
  if (!recorder->pipeline && length > 0 && length < static_cast<int>(sizeof scratch))
    recorder->pipeline = new AviFramePipeline(recorder, scratch);
  if (recorder->pipeline && recorder->pipeline->Add(g_framework.device, recorder->frameCounter)) {
    recorder->frameCounter += 1;
  } else {
    FinishAviFrames();
    AddFrameThroughBitmap(recorder);
  }
  LogFailedWrites(recorder);
}

void FinishAviFrames() {
  AviRecorder* recorder = g_aviRecorder;
  if (!recorder || !recorder->pipeline) return;
  recorder->pipeline->Finish();
  LogFailedWrites(recorder);
}

int32_t AviFramesPerSecond() { return g_aviRecorder ? g_aviRecorder->framesPerSecond : 0; }
