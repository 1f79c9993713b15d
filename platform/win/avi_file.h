// AVI files in the AVIFile shape, written by our own RIFF writer: one video stream of DIB frames,
// opened for writing only. Every frame is a "00db" chunk. The first RIFF "AVI " stays under 1 GiB
// (what every reader takes) with an idx1 index of its frames; later frames go into RIFF "AVIX"
// chunks of at most 1 GiB each with the OpenDML indexes (a super index "indx" in the stream header
// and one "ix00" per movi list), and "dmlh" and the stream header hold the total length.
// The file is complete when its last reference is released.
#pragma once
#include "platform/win/gdi_dib.h"
#include "platform/win/video_compressor.h"
#include "platform/win/win_types.h"

#ifndef mmioFOURCC
#define mmioFOURCC(a, b, c, d) \
  ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#endif
#define streamtypeVIDEO mmioFOURCC('v', 'i', 'd', 's')

#define OF_READ 0x0000u
#define OF_WRITE 0x0001u
#define OF_READWRITE 0x0002u
#define OF_CREATE 0x1000u

#define AVIIF_KEYFRAME 0x00000010u

#define AVICOMPRESSF_INTERLEAVE 0x00000001u
#define AVICOMPRESSF_DATARATE 0x00000002u
#define AVICOMPRESSF_KEYFRAMES 0x00000004u
#define AVICOMPRESSF_VALID 0x00000008u

#define AVIERR_OK ((HRESULT)0)
#define AVIERR_UNSUPPORTED ((HRESULT)0x80044065)
#define AVIERR_BADFORMAT ((HRESULT)0x80044066)
#define AVIERR_MEMORY ((HRESULT)0x80044067)
#define AVIERR_BADPARAM ((HRESULT)0x8004406A)
#define AVIERR_BADSIZE ((HRESULT)0x8004406B)
#define AVIERR_BADHANDLE ((HRESULT)0x8004406C)
#define AVIERR_FILEWRITE ((HRESULT)0x8004406E)
#define AVIERR_FILEOPEN ((HRESULT)0x8004406F)
#define AVIERR_NOCOMPRESSOR ((HRESULT)0x80044071)
#define AVIERR_ERROR ((HRESULT)0x800440C7)

struct IAVIFile;
struct IAVIStream;
typedef IAVIFile* PAVIFILE;
typedef IAVIStream* PAVISTREAM;

struct AVISTREAMINFOA {
  DWORD fccType;        // streamtypeVIDEO
  DWORD fccHandler;
  DWORD dwFlags;
  DWORD dwCaps;
  WORD wPriority;
  WORD wLanguage;
  DWORD dwScale;        // dwRate / dwScale frames per second
  DWORD dwRate;
  DWORD dwStart;
  DWORD dwLength;
  DWORD dwInitialFrames;
  DWORD dwSuggestedBufferSize;
  DWORD dwQuality;      // (DWORD)-1: the default
  DWORD dwSampleSize;
  RECT rcFrame;
  DWORD dwEditCount;
  DWORD dwFormatChangeCount;
  CHAR szName[64];      // the stream's name, written as its "strn" chunk
};

struct AVICOMPRESSOPTIONS {
  DWORD fccType;
  DWORD fccHandler;     // "DIB " (or 0): frames pass unchanged; no other codec exists
  DWORD dwKeyFrameEvery;
  DWORD dwQuality;
  DWORD dwBytesPerSecond;
  DWORD dwFlags;        // AVICOMPRESSF_*
  LPVOID lpFormat;
  DWORD cbFormat;
  DWORD lpParms;        // the compressor's state word of COMPVARS (lpState); the DIB codec has none
  DWORD cbParms;
  DWORD dwInterleaveEvery;
};

void AVIFileInit();   // counted; files open only between AVIFileInit and the matching AVIFileExit
void AVIFileExit();
// OF_WRITE | OF_CREATE only: the file is created (an existing one replaced) through the path rules.
HRESULT AVIFileOpenA(PAVIFILE* file, LPCSTR path, UINT mode, void* handler);
// The file's one stream; a video stream with a scale and rate above 0.
HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info);
// A stream that hands its frames to the source through the chosen codec ("DIB ": unchanged).
HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options, void* handler);
// Once, before the first frame: a BITMAPINFOHEADER of a 24-bit BI_RGB frame.
HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG size);
// One frame at position start (frames written in order; a gap before it is filled with empty
// chunks). A write that fails (a full disk) leaves the file as it was before it and reports
// AVIERR_FILEWRITE; the next frame written then fills the gap.
HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG size, DWORD flags,
                       LONG* samplesWritten, LONG* bytesWritten);
ULONG AVIStreamRelease(PAVISTREAM stream);
ULONG AVIFileRelease(PAVIFILE file);  // the last reference completes the file's indexes and sizes
