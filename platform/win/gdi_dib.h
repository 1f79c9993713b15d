// Device contexts and device-independent bitmaps in the GDI shape, in memory: a memory context
// holds one selected bitmap, BitBlt copies between the bitmaps of two contexts, LoadImageA reads
// 24-bit BMP files. Only 24-bit BI_RGB bitmaps exist; there is no drawing to the screen.
#pragma once
#include "platform/win/win_types.h"

typedef void* HGDIOBJ;
struct HBITMAP__; typedef HBITMAP__* HBITMAP;

#define BI_RGB 0u
#define DIB_RGB_COLORS 0u
#define SRCCOPY 0x00CC0020u
#define IMAGE_BITMAP 0u
#define LR_DEFAULTCOLOR 0x0000u
#define LR_LOADFROMFILE 0x0010u
#define LR_CREATEDIBSECTION 0x2000u
#define HGDI_ERROR ((HGDIOBJ)(LONG_PTR)-1)

#pragma pack(push, 2)
struct BITMAPFILEHEADER {
  WORD bfType;       // "BM"
  DWORD bfSize;
  WORD bfReserved1;
  WORD bfReserved2;
  DWORD bfOffBits;   // from the start of the file to the pixels
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
  DWORD biSize;      // 40
  LONG biWidth;
  LONG biHeight;     // positive: rows bottom-up; negative: top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;  // bytes per row, a multiple of 4
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

static_assert(sizeof(BITMAPFILEHEADER) == 14 && sizeof(BITMAPINFOHEADER) == 40);

HDC GetDC(HWND window);                             // the display's context (any window, or none)
int ReleaseDC(HWND window, HDC dc);                 // 1 when released, 0 for a context GetDC did not give
HDC CreateCompatibleDC(HDC dc);                     // a memory context holding the 1 x 1 stock bitmap
BOOL DeleteDC(HDC dc);                              // memory contexts only; the selected bitmap lives on
// A zero-filled (black) 24-bit BI_RGB bitmap; *bits receives its pixels, rows as biHeight orders them.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// The previous bitmap of a memory context, or null (a bitmap is selected into one context at a time).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);                  // FALSE while the bitmap is selected into a context
int GetObjectA(HGDIOBJ object, int size, LPVOID out);  // BITMAP of a bitmap; bytes written, 0 on failure
// IMAGE_BITMAP with LR_LOADFROMFILE: a 24-bit BI_RGB BMP file as a DIB section. A file cut short in
// its pixels keeps the whole rows it holds (the rest black); sizes cx and cy must be 0 or the file's.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
// SRCCOPY of a block from the source context's bitmap to the destination's, in top-down
// coordinates, clipped to both bitmaps.
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
