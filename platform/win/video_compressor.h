// The video compressor chooser in the Video for Windows shape. The only codec is the uncompressed
// DIB one ("DIB "), so the chooser shows no dialog: it picks it with key-frame interval and data
// rate 0 and returns TRUE (a test hook makes it answer as a cancelled dialog).
#pragma once
#include "platform/win/win_types.h"

#ifndef mmioFOURCC
#define mmioFOURCC(a, b, c, d) \
  ((DWORD)(BYTE)(a) | ((DWORD)(BYTE)(b) << 8) | ((DWORD)(BYTE)(c) << 16) | ((DWORD)(BYTE)(d) << 24))
#endif
#define ICTYPE_VIDEO mmioFOURCC('v', 'i', 'd', 'c')
#define ICQUALITY_DEFAULT (-1)

#define ICMF_CHOOSE_KEYFRAME 0x0001u
#define ICMF_CHOOSE_DATARATE 0x0002u
#define ICMF_CHOOSE_PREVIEW 0x0004u
#define ICMF_CHOOSE_ALLCOMPRESSORS 0x0008u
#define ICMF_COMPVARS_VALID 0x00000001u

typedef DWORD HIC;  // an open compressor's number; 0: none (the DIB codec needs no instance)

// The compressor variables, 64 bytes as the works' records hold them. The words that are buffers
// or handles of a real codec stay 0: the DIB codec has no instance, no buffers and no state.
struct COMPVARS {
  LONG cbSize;          // sizeof(COMPVARS), 64
  DWORD dwFlags;        // ICMF_COMPVARS_VALID
  HIC hic;
  DWORD fccType;        // ICTYPE_VIDEO
  DWORD fccHandler;     // "DIB "
  DWORD lpbiIn;
  DWORD lpbiOut;
  DWORD lpBitsOut;
  DWORD lpBitsPrev;
  LONG lFrame;
  LONG lKey;            // key-frame interval, 0: only the frames the writer flags
  LONG lDataRate;       // kilobytes per second, 0: no limit
  LONG lQ;              // ICQUALITY_DEFAULT
  LONG lKeyCount;
  DWORD lpState;
  LONG cbState;
};
static_assert(sizeof(COMPVARS) == 64);

// FALSE for a record whose cbSize is not sizeof(COMPVARS), an input format other than a 24-bit
// BI_RGB BITMAPINFO (null is taken as one) and a cancel.
BOOL ICCompressorChoose(HWND owner, UINT flags, LPVOID inputFormat, LPVOID data, COMPVARS* vars, LPSTR title);
void ICCompressorFree(COMPVARS* vars);  // clears the choice
