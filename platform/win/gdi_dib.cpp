/*
 * Keeps device contexts and 24-bit bitmaps as heap objects and hands out their addresses as
 * handles. One mutex guards the registry of live objects, the links between contexts and bitmaps,
 * and the test failure flags; Find checks a handle against the registry before it is followed.
 * Bitmaps come from CreateDIBSection or LoadImageA, are selected into a memory context and copied
 * with BitBlt. A context and its selected bitmap point at each other, so both links change
 * together, and a bitmap can be deleted only once no context holds it.
 */
#include "platform/win/gdi_dib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/win/files.h"
#include "platform/win/gdi_test_hooks.h"

namespace {

// The virtual destructor makes the type polymorphic, which Find needs to tell a bitmap from a
// context with dynamic_cast.
struct GdiObject {
  virtual ~GdiObject() = default;
};

struct Bitmap : GdiObject {
  int32_t width = 0, height = 0;  // height as positive rows
  bool bottomUp = true;
  // Zero only in the stock bitmap; BitBlt takes that as the sign that there are no pixels.
  uint32_t stride = 0;
  std::unique_ptr<uint8_t[]> bits;
  // The one context holding this bitmap, or null. It stays null for the stock bitmap, which many
  // contexts share.
  struct DeviceContext* selectedInto = nullptr;

  // y counts from the top whatever the storage order: in a bottom-up bitmap of 4 rows, row 0
  // starts at 3 * stride.
  uint8_t* Row(int32_t y) const { return bits.get() + static_cast<size_t>(bottomUp ? height - 1 - y : y) * stride; }
};

struct DeviceContext : GdiObject {
  bool memory = false;
  // Stays null in a context from GetDC, which is why BitBlt refuses such a context.
  Bitmap* selected = nullptr;
};

// Handles are the objects' addresses; only those in the registry are accepted, so a stale or
// foreign handle fails instead of being followed.
std::mutex g_mutex;
// Holds plain pointers and frees nothing by itself: whoever deletes an object erases it here
// first.
std::unordered_set<GdiObject*> g_objects;
// One flag for each GdiCall, indexed by its value, so a new enumerator needs a larger array.
bool g_fail[5] = {};
// What a new memory context holds: 1 x 1 and without pixels of its own, so copies to or from it
// change nothing.
Bitmap MakeStockBitmap() {
  Bitmap stock;
  stock.width = stock.height = 1;
  return stock;
}
// Never enters the registry, so Find recognises it by address and the object count leaves it out.
Bitmap g_stockBitmap = MakeStockBitmap();

// Rounds a row up to whole 32-bit words: 5 pixels are 120 bits, (120 + 31) / 32 is 4 words, so 16
// bytes hold 15 bytes of pixels.
uint32_t StrideOf(int32_t width) { return ((static_cast<uint32_t>(width) * 24 + 31) / 32) * 4; }

// Widths and heights beyond this are refused; it keeps every size computation far from overflow.
constexpr int32_t kMaxEdge = 32768;
// The edge limit alone is not enough: 32768 x 32768 passes it but would take 98304 * 32768 bytes,
// which is 3 GiB.
constexpr uint64_t kMaxBytes = 512ull << 20;

// Reads and clears the flag, so an armed failure strikes once. The caller holds g_mutex.
bool TakeFailure(GdiCall call) {
  bool& flag = g_fail[static_cast<int>(call)];
  bool fail = flag;
  flag = false;
  return fail;
}

// Compares the address with the known objects before anything reads through it. A live handle of
// the wrong type gives null as well. The caller holds g_mutex, and must keep it while using the
// result.
template <typename T>
T* Find(void* handle) {
  if (!handle) return nullptr;
  auto* object = static_cast<GdiObject*>(handle);
  if (object == &g_stockBitmap) return dynamic_cast<T*>(object);
  if (!g_objects.count(object)) return nullptr;
  return dynamic_cast<T*>(object);
}

// A bitmap of a checked size, registered (zero-filled unless its pixels are read at once); null
// when the size is refused.
Bitmap* MakeBitmap(int32_t width, int32_t height, bool bottomUp, bool zeroed = true) {
  if (width <= 0 || height <= 0 || width > kMaxEdge || height > kMaxEdge) return nullptr;
  uint64_t bytes = static_cast<uint64_t>(StrideOf(width)) * static_cast<uint64_t>(height);
  if (bytes > kMaxBytes) return nullptr;
  auto bitmap = std::make_unique<Bitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->bottomUp = bottomUp;
  bitmap->stride = StrideOf(width);
  // With nothrow, a lack of memory for the pixels gives null, and the unfinished Bitmap is freed
  // on return.
  bitmap->bits.reset(zeroed ? new (std::nothrow) uint8_t[bytes]() : new (std::nothrow) uint8_t[bytes]);
  if (!bitmap->bits) return nullptr;
  g_objects.insert(bitmap.get());
  return bitmap.release();
}

// Little-endian whatever the host's order. The top byte is widened to unsigned first, since a
// value of 0x80 or more would otherwise shift into an int's sign bit.
uint32_t ReadU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

HDC GetDC(HWND) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (TakeFailure(GdiCall::GetDC)) return nullptr;
  auto* dc = new DeviceContext();
  g_objects.insert(dc);
  // The handle is made from the GdiObject pointer because Find casts the untyped handle back to
  // exactly that type.
  return reinterpret_cast<HDC>(static_cast<GdiObject*>(dc));
}

int ReleaseDC(HWND, HDC handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  DeviceContext* dc = Find<DeviceContext>(handle);
  // A bad handle returns before the failure flag is read, so an armed failure waits for the next
  // real release.
  if (!dc || dc->memory) return 0;
  g_objects.erase(dc);
  delete dc;
  return TakeFailure(GdiCall::ReleaseDC) ? 0 : 1;
}

HDC CreateCompatibleDC(HDC handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (handle && !Find<DeviceContext>(handle)) return nullptr;
  if (TakeFailure(GdiCall::CreateCompatibleDC)) return nullptr;
  auto* dc = new DeviceContext();
  dc->memory = true;
  dc->selected = &g_stockBitmap;
  g_objects.insert(dc);
  return reinterpret_cast<HDC>(static_cast<GdiObject*>(dc));
}

BOOL DeleteDC(HDC handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  DeviceContext* dc = Find<DeviceContext>(handle);
  if (!dc || !dc->memory) return FALSE;
  // Without this the bitmap would keep pointing at a deleted context and could be neither deleted
  // nor selected again.
  if (dc->selected && dc->selected != &g_stockBitmap) dc->selected->selectedInto = nullptr;
  g_objects.erase(dc);
  delete dc;
  return TRUE;
}

HBITMAP CreateDIBSection(HDC handle, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Cleared before the checks, so each failing return leaves the caller with a null pixel pointer.
  if (bits) *bits = nullptr;
  if (handle && !Find<DeviceContext>(handle)) return nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 24 || h.biCompression != BI_RGB ||
      h.biHeight == 0 || h.biHeight == INT32_MIN)
    return nullptr;
  if (TakeFailure(GdiCall::CreateDIBSection)) return nullptr;
  // The sign of biHeight gives the row order: -480 makes 480 rows top-down. INT32_MIN was refused
  // above because it has no positive counterpart.
  Bitmap* bitmap = MakeBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biHeight > 0);
  if (!bitmap) return nullptr;
  // The pixels still belong to the bitmap, so this pointer ends with DeleteObject.
  if (bits) *bits = bitmap->bits.get();
  return reinterpret_cast<HBITMAP>(static_cast<GdiObject*>(bitmap));
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  DeviceContext* dc = Find<DeviceContext>(handle);
  Bitmap* bitmap = Find<Bitmap>(object);
  if (!dc || !dc->memory || !bitmap) return nullptr;
  // Selecting the bitmap already held must succeed; the next test would refuse it because its link
  // is set.
  if (bitmap == dc->selected) return object;
  if (bitmap != &g_stockBitmap && bitmap->selectedInto) return nullptr;
  Bitmap* previous = dc->selected;
  if (previous != &g_stockBitmap) previous->selectedInto = nullptr;
  if (bitmap != &g_stockBitmap) bitmap->selectedInto = dc;
  dc->selected = bitmap;
  return static_cast<GdiObject*>(previous);
}

// Finds bitmaps only, so a device context passed here gives FALSE.
BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Bitmap* bitmap = Find<Bitmap>(object);
  if (!bitmap) return FALSE;
  if (bitmap == &g_stockBitmap) return TRUE;  // stock objects are never deleted
  if (bitmap->selectedInto) return FALSE;
  g_objects.erase(bitmap);
  delete bitmap;
  return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Bitmap* bitmap = Find<Bitmap>(object);
  if (!bitmap || !out || size < static_cast<int>(sizeof(BITMAP))) return 0;
  BITMAP info{};
  info.bmWidth = bitmap->width;
  info.bmHeight = bitmap->height;
  info.bmWidthBytes = static_cast<LONG>(bitmap->stride);
  info.bmPlanes = 1;
  info.bmBitsPixel = bitmap == &g_stockBitmap ? 1 : 24;
  info.bmBits = bitmap->bits.get();
  std::memcpy(out, &info, sizeof info);
  return sizeof(BITMAP);
}

HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
  if (!name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE)) return nullptr;
  FILE* in = FileOpen(name, "rb");
  if (!in) return nullptr;
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{in};
  // The 14-byte file header and the 40-byte info header, read as bytes so that neither struct
  // padding nor host byte order matters.
  uint8_t head[14 + 40];
  if (std::fread(head, 1, sizeof head, in) != sizeof head || head[0] != 'B' || head[1] != 'M') return nullptr;
  uint32_t offBits = ReadU32(&head[10]);
  const uint8_t* info = &head[14];
  int32_t width = static_cast<int32_t>(ReadU32(info + 4));
  int32_t height = static_cast<int32_t>(ReadU32(info + 8));
  if (ReadU32(info) < 40 || ReadU16(info + 12) != 1 || ReadU16(info + 14) != 24 || ReadU32(info + 16) != BI_RGB ||
      height == 0 || height == INT32_MIN || offBits < sizeof head)
    return nullptr;
  int32_t rows = height < 0 ? -height : height;
  if ((cx != 0 && cx != width) || (cy != 0 && cy != rows)) return nullptr;  // no stretching

  Bitmap* bitmap = nullptr;
  {
    // The lock covers only the failure flag and the registration; the pixels are read without it,
    // before any caller has the handle.
    std::lock_guard<std::mutex> lock(g_mutex);
    if (TakeFailure(GdiCall::LoadImage)) return nullptr;
    bitmap = MakeBitmap(width, rows, height > 0, false);
  }
  if (!bitmap) return nullptr;
  // The file's rows are in the bitmap's own order: whole rows are read straight into its pixels,
  // and a file cut short leaves the rest black.
  size_t wholeRows = 0;
  if (std::fseek(in, static_cast<long>(offBits), SEEK_SET) == 0)
    wholeRows = std::fread(bitmap->bits.get(), bitmap->stride, static_cast<size_t>(rows), in);
  size_t total = static_cast<size_t>(bitmap->stride) * static_cast<size_t>(rows);
  // fread counts whole rows, so a row read in part is cleared too. With a stride of 16, 10 rows
  // and 100 bytes in the file, 6 rows stay and the 64 bytes from offset 96 become zero.
  std::memset(bitmap->bits.get() + wholeRows * bitmap->stride, 0, total - wholeRows * bitmap->stride);
  return static_cast<GdiObject*>(bitmap);
}

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
  std::lock_guard<std::mutex> lock(g_mutex);
  DeviceContext* to = Find<DeviceContext>(destination);
  DeviceContext* from = Find<DeviceContext>(source);
  if (!to || !from || rop != SRCCOPY || !to->selected || !from->selected) return FALSE;
  const Bitmap& dst = *to->selected;
  const Bitmap& src = *from->selected;
  if (dst.stride == 0 || src.stride == 0) return TRUE;  // the stock bitmap holds no pixels to copy
  // Clip against the left and top edges of both bitmaps, then against the right and bottom ones.
  int64_t w = width, h = height, dx = x, dy = y, sx = sourceX, sy = sourceY;
  // Cutting one side moves the other along: x = -3 with a width of 10 leaves 7 columns, and the
  // source starts 3 further right. The 64-bit values keep these sums from overflowing.
  if (dx < 0) { w += dx; sx -= dx; dx = 0; }
  if (dy < 0) { h += dy; sy -= dy; dy = 0; }
  if (sx < 0) { w += sx; dx -= sx; sx = 0; }
  if (sy < 0) { h += sy; dy -= sy; sy = 0; }
  w = std::min({w, dst.width - dx, src.width - sx});
  h = std::min({h, dst.height - dy, src.height - sy});
  if (w <= 0 || h <= 0) return TRUE;
  size_t bytes = static_cast<size_t>(w) * 3;
  // Rows are copied in the order that keeps an overlapping copy inside one bitmap correct.
  bool upwards = &dst == &src && dy > sy;
  for (int64_t i = 0; i < h; ++i) {
    int64_t row = upwards ? h - 1 - i : i;
    std::memmove(dst.Row(static_cast<int32_t>(dy + row)) + dx * 3, src.Row(static_cast<int32_t>(sy + row)) + sx * 3, bytes);
  }
  return TRUE;
}

// The flag stays set until a call of that kind takes it or GdiClearFailuresForTest resets it.
void GdiFailNextForTest(GdiCall call) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_fail[static_cast<int>(call)] = true;
}

void GdiClearFailuresForTest() {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (bool& flag : g_fail) flag = false;
}

size_t GdiObjectCountForTest() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_objects.size();
}
