/*
 * Answers a codec request without a dialog by filling the caller's COMPVARS with the uncompressed
 * DIB choice, and clears it again on request.
 */
#include "platform/win/video_compressor.h"

#include <atomic>

#include "platform/win/avi_test_hooks.h"
#include "platform/win/gdi_dib.h"

namespace {
std::atomic<bool> g_cancelNext{false};
}

BOOL ICCompressorChoose(HWND, UINT, LPVOID inputFormat, LPVOID, COMPVARS* vars, LPSTR) {
  if (!vars || vars->cbSize != static_cast<LONG>(sizeof(COMPVARS))) return FALSE;
  if (inputFormat) {
    const BITMAPINFOHEADER& h = static_cast<const BITMAPINFO*>(inputFormat)->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 24 || h.biCompression != BI_RGB) return FALSE;
  }
  // The exchange uses the flag up, so one test request cancels one choice; calls rejected above
  // leave it set.
  if (g_cancelNext.exchange(false)) return FALSE;
  vars->dwFlags |= ICMF_COMPVARS_VALID;
  vars->hic = 0;
  vars->fccType = ICTYPE_VIDEO;
  vars->fccHandler = mmioFOURCC('D', 'I', 'B', ' ');
  vars->lKey = 0;
  vars->lDataRate = 0;
  vars->lQ = ICQUALITY_DEFAULT;
  vars->lpState = 0;
  vars->cbState = 0;
  return TRUE;
}

void ICCompressorFree(COMPVARS* vars) {
  if (!vars || vars->cbSize != static_cast<LONG>(sizeof(COMPVARS))) return;
  vars->hic = 0;
  vars->lpbiIn = vars->lpbiOut = vars->lpBitsOut = vars->lpBitsPrev = 0;
  vars->lpState = 0;
  vars->cbState = 0;
  // The codec code, quality and rates keep their values; without this flag the record no longer
  // counts as a choice.
  vars->dwFlags &= ~ICMF_COMPVARS_VALID;
}

void ICCompressorCancelNextForTest() { g_cancelNext = true; }
