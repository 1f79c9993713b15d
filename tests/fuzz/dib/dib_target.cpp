// A 24-bit BMP as the AVI recorder reads its scratch frame back: LoadImageA from a file as a DIB
// section, its BITMAP read, a copy into a memory context, then everything released.
#include "platform/win/gdi_dib.h"
#include "tests/fuzz/fuzz_target.h"

void FuzzSetUp() {}

void FuzzOneInput(const uint8_t* data, size_t size) {
  if (!FuzzWriteFile("frame.bmp", data, size)) return;
  HANDLE image = LoadImageA(nullptr, "frame.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
  if (!image) return;
  HBITMAP bitmap = static_cast<HBITMAP>(image);
  BITMAP info{};
  if (GetObjectA(bitmap, sizeof(info), &info) == 0) {
    DeleteObject(bitmap);
    return;
  }
  HDC screen = GetDC(nullptr);
  HDC source = CreateCompatibleDC(screen);
  HDC target = CreateCompatibleDC(screen);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = 16;
  format.bmiHeader.biHeight = 16;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(target, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ oldSource = SelectObject(source, bitmap);
  HGDIOBJ oldTarget = copy ? SelectObject(target, copy) : nullptr;
  if (copy) BitBlt(target, 0, 0, 16, 16, source, info.bmWidth - 8, 0, SRCCOPY);
  SelectObject(source, oldSource);
  if (copy) SelectObject(target, oldTarget);
  DeleteObject(copy);
  DeleteObject(bitmap);
  DeleteDC(source);
  DeleteDC(target);
  ReleaseDC(nullptr, screen);
}
