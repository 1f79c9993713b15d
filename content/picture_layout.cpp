/*
 * Keeps picture layouts, lists of cells that place pictures by index, in numbered slots, and
 * loads, draws and writes them. A load runs from LoadQzlLayout, which settles the slot and the
 * file version, through ApplyQzlFile to ReadQzlBody, which parses into a local layout; only then
 * are picture names turned into the records that drawing needs. A slot number is an index into
 * g_pictureLayoutStore, so a cleared slot is marked free and reused, not removed, and the other
 * numbers hold until ClearAllPictureLayouts.
 */
#include "content/picture_layout.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "content/map2_qzl_io.h"
#include "core/alert_box.h"
#include "core/file_helper.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "platform/win/crt_string.h"
#include "render/picture_store.h"

PictureLayoutStore g_pictureLayoutStore;
PictureLayout g_pictureLayout;

namespace {

// Bytes past this are not read (the file counts as cut short there): far beyond any layout a work holds.
constexpr size_t kQzlMaxFileBytes = size_t{256} << 20;
constexpr int64_t kCellBytes = 16;
constexpr int64_t kPictureBytesAtLeast = 4;  // a name's length field

// Stops at the first failed read and leaves the cells and pictures read so far in the layout; the
// failure stays in the cursor, where ReadQzlBody looks for it.
void ReadBody(ByteCursor& in, PictureLayout* layout) {
  if (!ReadTileFileHead(in, &layout->version)) return;
  int32_t cellCount = 0;
  if (!ReadTileCount(in, &cellCount, std::numeric_limits<int32_t>::max(), kCellBytes, "セル")) return;
  layout->cells.reserve(static_cast<size_t>(cellCount));  // the file holds their bytes
  for (int32_t i = 0; i < cellCount; ++i) {
    LayoutCell cell{};
    if (!in.Read(&cell.picture, "セル") || !in.Read(&cell.x, "セル") || !in.Read(&cell.y, "セル") ||
        !in.Read(&cell.spare, "セル"))
      return;
    layout->cells.push_back(cell);
  }
  int32_t pictureCount = 0;
  if (!ReadTileCount(in, &pictureCount, std::numeric_limits<int32_t>::max(), kPictureBytesAtLeast, "画像")) return;
  layout->pictures.reserve(static_cast<size_t>(pictureCount));
  for (int32_t i = 0; i < pictureCount; ++i) {
    LayoutPicture picture{};
    picture.record = -1;
    if (!in.ReadTextUpTo255(picture.name, "画像")) return;
    layout->pictures.push_back(picture);
  }
}

void EmptyLists(PictureLayout* layout) {
  layout->cells.clear();
  layout->pictures.clear();
}

}  // namespace

int32_t LoadQzlLayout(int32_t slot, const char* file) {
  const bool newSlot = slot == -1;
  // The slot is taken before anything is checked, so every later failure has to leave through
  // fail.
  if (newSlot) slot = NewPictureLayoutSlot();
  // A failed load into a slot it took itself gives the slot back.
  auto fail = [&] {
    if (newSlot) ClearPictureLayout(slot);
    return -1;
  };
  if (!file || file[0] == '\0') {
    AlertBox("ファイル名が指定されていません。");
    return fail();
  }
  int32_t version = 0;
  if (!ReadFileVersion(file, &version)) {
    Log("%s を開くことができませんでした。", file);
    return fail();
  }
  if (crt::_stricmp(FileHelper::GetExtension(file), "qzl") == 0 && !ApplyQzlFile(slot, version, file)) return fail();
  TimerResetRequest();
  return slot;
}

int32_t LoadQzlLayoutNew(const char* file) { return LoadQzlLayout(-1, file); }

bool ApplyQzlFile(int32_t slot, int32_t version, const char* file) {
  PictureLayout* layout = GetPictureLayout(slot);
  if (!layout || !file) return false;
  // Together the two version tests let only kQzlVersion itself through; they are separate for the
  // sake of their messages.
  if (version < kQzlVersion) {
    AlertWithFilePath("QZL 2012 以上に対応しています。\n\n%s", file);
    return false;
  }
  if (version > kQzlVersion) {
    AlertWithFilePath("QZL形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s",
                      file);
    return false;
  }
  // Must succeed before the path and the records are touched, so that a failed read leaves the
  // layout as it was.
  if (!ReadQzlBody(layout, file)) return false;
  std::snprintf(layout->text + kLayoutPathOffset, 256, "%s", file);
  for (LayoutPicture& picture : layout->pictures) picture.record = LoadPictureByPath(picture.name);
  return true;
}

bool ReadQzlBody(PictureLayout* layout, const char* file) {
  if (!layout || !file) return false;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(file, &bytes, kQzlMaxFileBytes)) {
    Log("%s を開くことができませんでした。", file);
    return false;
  }
  PictureLayout parsed;
  ByteCursor in(bytes.data(), bytes.size());
  ReadBody(in, &parsed);
  if (!in.ok()) Log("*** Load Error *** %s (%s)", in.problem(), file);
  // A problem that is not a refusal is only logged, and the whole entries read before it are kept.
  if (in.refused() || bytes.size() < kTileFileHeadBytes) return false;  // the file changed since its version was read
  layout->version = parsed.version;
  layout->cells = std::move(parsed.cells);
  layout->pictures = std::move(parsed.pictures);
  return true;
}

void DrawPictureLayout(const PictureLayout* layout) {
  if (!layout) return;
  const int64_t pictureCount = static_cast<int64_t>(layout->pictures.size());
  for (const LayoutCell& cell : layout->cells) {
    if (cell.picture < 0 || cell.picture >= pictureCount) continue;
    // A handle of the layout's own: the global handle table's entries belong to the program and the movie.
    const PictureHandle handle{layout->pictures[static_cast<size_t>(cell.picture)].record};
    float w = 0, h = 0;
    GetPictureSize(&handle, &w, &h);
    // Summed in 64 bits: an offset and a cell x of 2000000000 each make 4000000000, past the int32
    // maximum of 2147483647, which a 32-bit sum could not hold.
    const int64_t x = int64_t{layout->offsetX} + cell.x, y = int64_t{layout->offsetY} + cell.y;
    // A cell whose corners lie past the int32 range (far off the screen) is not drawn.
    if (x < std::numeric_limits<int32_t>::min() || y < std::numeric_limits<int32_t>::min() ||
        x + static_cast<int64_t>(w) > std::numeric_limits<int32_t>::max() ||
        y + static_cast<int64_t>(h) > std::numeric_limits<int32_t>::max())
      continue;
    DrawPicture(&handle, static_cast<int32_t>(x), static_cast<int32_t>(y));
  }
}

// Takes the lowest free slot: with 0 and 2 in use and 1 free it returns 1. The store grows only
// when every slot is in use.
int32_t NewPictureLayoutSlot() {
  for (size_t i = 0; i < g_pictureLayoutStore.size(); ++i) {
    PictureLayout& layout = g_pictureLayoutStore[i];
    if (layout.inUse) continue;
    layout.inUse = 1;  // its lists stay until a load replaces them
    return layout.slot = static_cast<int32_t>(i);
  }
  PictureLayout& layout = g_pictureLayoutStore.emplace_back();
  // Initialising sets inUse to 0 and slot to -1, so both have to be assigned after it.
  InitPictureLayout(&layout);
  layout.inUse = 1;
  return layout.slot = static_cast<int32_t>(g_pictureLayoutStore.size()) - 1;
}

// Does not look at inUse: a cleared slot still gives its entry. Only numbers outside the store
// give null, -1 among them.
PictureLayout* GetPictureLayout(int32_t slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= g_pictureLayoutStore.size()) return nullptr;
  return &g_pictureLayoutStore[static_cast<size_t>(slot)];
}

int32_t PictureLayoutCount() { return static_cast<int32_t>(g_pictureLayoutStore.size()); }

void ResetPictureLayout(PictureLayout* layout) {
  if (!layout) return;
  EmptyLists(layout);
  layout->inUse = 0;
  layout->slot = -1;
  layout->version = kQzlVersion;
  layout->offsetX = layout->offsetY = 0;
  layout->spare = 0;
}

void ClearPictureLayout(int32_t slot) {
  PictureLayout* layout = GetPictureLayout(slot);
  if (!layout) return;
  EmptyLists(layout);
  layout->inUse = 0;
}

void ClearAllPictureLayouts() {
  for (int32_t slot = 0; slot < PictureLayoutCount(); ++slot) {
    ClearPictureLayout(slot);
    DestroyPictureLayout(GetPictureLayout(slot));
  }
  g_pictureLayoutStore.clear();
}

void DestroyPictureLayout(PictureLayout* layout) {
  if (!layout) return;
  // Swapping with an empty temporary gives the memory back, where clear() would keep the capacity.
  std::vector<LayoutCell>().swap(layout->cells);
  std::vector<LayoutPicture>().swap(layout->pictures);
}

void InitPictureLayout(PictureLayout* layout) {
  if (!layout) return;
  std::memset(layout->text, 0, sizeof layout->text);
  ResetPictureLayout(layout);
}

// Returns the new cell's position in the list. The picture index is not checked here;
// DrawPictureLayout passes over a cell whose index fits no picture.
int32_t AddLayoutCell(PictureLayout* layout, int32_t index, int32_t x, int32_t y, int32_t spare) {
  if (!layout) return -1;
  layout->cells.push_back({index, x, y, spare});
  return static_cast<int32_t>(layout->cells.size()) - 1;
}

// Applied only when drawing: the cells keep their own coordinates, and WriteQzlFile does not store
// the offset.
void SetLayoutOffset(PictureLayout* layout, int32_t x, int32_t y) {
  if (!layout) return;
  layout->offsetX = x;
  layout->offsetY = y;
}

bool WriteQzlFile(PictureLayout* layout, const char* path) {
  if (!layout || !path) return false;
  FILE* f = FileOpen(path, "wb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  ByteWriter out(&bytes);
  layout->version = kQzlVersion;
  // The order of the fields must match ReadBody. With two cells the picture count starts at byte
  // 44: 4 for the tag, 4 for the version, 4 for the cell count and 2 x 16 for the cells.
  out.Bytes("QZL ", 4);
  out.Put(layout->version);
  out.Put(static_cast<int32_t>(layout->cells.size()));
  for (const LayoutCell& cell : layout->cells) {
    out.Put(cell.picture);
    out.Put(cell.x);
    out.Put(cell.y);
    out.Put(cell.spare);
  }
  out.Put(static_cast<int32_t>(layout->pictures.size()));
  // Only the name is saved; the record is looked up anew by the next load.
  for (const LayoutPicture& picture : layout->pictures) PutTileText(out, picture.name);
  return WriteAndCloseFile(f, bytes);
}
