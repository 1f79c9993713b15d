// AVI recording of the rendered frames and BMP screenshots of the back buffer. Both are driven by
// EngineMode: 11 while recording (every frame presented is appended, and the main loop paces the
// update steps to the recording's rate), 10 for one screenshot. Nothing in the player starts
// either; QZ::AVI_RecordStart and QZ::AVI_RecordEnd are the engine's entry points.
#pragma once
#include <cstdint>

#include "platform/win/avi_file.h"
#include "platform/win/gdi_dib.h"
#include "platform/win/video_compressor.h"
#include "platform/win/win_types.h"

class AviFramePipeline;

struct AviRecorder {
  void* frameBits;           // the DIB section's pixels: the frame written next by the bitmap path
  HGDIOBJ previousBitmap;    // of the memory context, put back at the end
  HDC memoryDc;
  PAVISTREAM rawStream;
  PAVISTREAM compressedStream;
  COMPVARS compressor;
  PAVIFILE file;
  int32_t width;             // 1280
  int32_t height;            // 720
  int32_t frameSize;         // bytes of one 24-bit frame: 2764800
  int32_t frameCounter;
  int32_t savedEngineMode;   // EngineMode before the recording
  int32_t framesPerSecond;
  AviFramePipeline* pipeline;  // frames read and written off the main thread, made at the first frame
};

extern AviRecorder* g_aviRecorder;  // the recording in progress, or null

namespace QZ {
// "name" (".avi" is added) in the executable folder, at 1 to 60 frames per second.
bool AVI_RecordStart(const char* name, int32_t framesPerSecond);
void AVI_RecordEnd();
}  // namespace QZ

// The memory context that frames are copied into, or null (everything made is released again).
HDC OpenAviRecorder(AviRecorder* recorder, HWND window, int32_t width, int32_t height, const char* path,
                    int32_t scale, int32_t rate);
bool WriteAviFrame(AviRecorder* recorder);  // the frame bits at the frame counter's position
// One frame's bytes at a position of the compressed stream, as a key frame; any thread.
bool WriteAviFrameBits(AviRecorder* recorder, int32_t position, const void* bits);
void CloseAviRecorder(AviRecorder* recorder);
int32_t AviRecorderWidth(const AviRecorder* recorder);
int32_t AviRecorderHeight(const AviRecorder* recorder);

bool SaveBackBuffer(const char* name);                     // BMP "%s\\%s" of the executable folder
bool SaveBackBufferRect(const char* name, const RECT& rect);  // the same for a rectangle

void TakeScreenshot();          // the frame just presented, to the screenshot file
void AddAviFrame();             // the frame just presented, on its way to the open AVI file
void FinishAviFrames();         // every frame added is in the file now; before the device goes
int32_t AviFramesPerSecond();   // of the open recording; 0 when none is open
