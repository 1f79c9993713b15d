/*
 * Keeps one global tile map and its tile textures, and moves the map between disk, memory and
 * screen. A load checks the version, parses the body into a spare record, copies that over the
 * caller's map and then loads the textures its picture names call for. Grid cells hold picture
 * indices, which drawing looks up in the shared g_map2TilePictures records, so those records must
 * match the map's picture list. Textures are not owned by the map record: replacing the map leaves
 * them loaded, and FreeMap2 releases them.
 */
#include "content/map2.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "content/map2_qzl_io.h"
#include "core/device_state.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"
#include "render/immediate_draw.h"
#include "render/picture_store.h"

namespace {

std::unique_ptr<Map2> g_map2;

// The largest file the format can describe: header, 16 pictures with 255-byte names, 64 x 64 cells.
// Bytes past it are never read, so a longer file is read only that far.
constexpr size_t kMap2MaxFileBytes = 4 + 4 + 4 + kMap2MaxPictures * (1 + 4 + 255) + 4 + 4 + 4 * kMap2MaxSide * kMap2MaxSide;

// The null check and the reset let a record be released repeatedly, and DrawMap2 relies on the
// null to skip the picture.
void ReleaseTilePicture(PictureRecord& record) {
  if (record.texture) record.texture->Release();
  record.texture = nullptr;
  record.info = ImageInfo{};
}

// Tile records from the map's picture count on hold no picture of this map.
void ReleaseTilePicturesFrom(int32_t count) {
  // The lower bound keeps a negative count from indexing before the array; a count of 16 releases
  // nothing.
  for (int32_t i = std::max(count, 0); i < kMap2MaxPictures; ++i) ReleaseTilePicture(g_map2TilePictures[i]);
}

// Fields are filled as they are read whole; the picture count counts the pictures read whole.
void ReadBody(ByteCursor& in, Map2* map) {
  if (!ReadTileFileHead(in, &map->version)) return;
  int32_t pictureCount = 0;
  // With bytesEach 0 only the limit is checked here, so a file that ends early is caught by the
  // reads that follow.
  if (!ReadTileCount(in, &pictureCount, kMap2MaxPictures, 0, "タイル画像")) return;
  for (int32_t i = 0; i < pictureCount; ++i) {
    // Read into locals first, so a picture cut off halfway leaves no trace in the map. A file
    // ending inside its third picture gives pictureCount 2.
    uint8_t flag = 0;
    char name[256] = {};
    if (!in.Read(&flag, "タイル画像") || !in.ReadTextUpTo255(name, "タイル画像")) return;
    map->flags[i] = flag;
    std::memcpy(map->names[i], name, sizeof name);
    map->pictureCount = i + 1;
  }
  if (!ReadTileCount(in, &map->width, kMap2MaxSide, 0, "横のセル")) return;
  if (!ReadTileCount(in, &map->height, kMap2MaxSide, 0, "縦のセル")) return;
  // The file packs rows at the map's width, while the grid always has 64 columns. With width 3,
  // the fourth cell in the file lands in grid[1][0].
  for (int32_t r = 0; r < map->height; ++r)
    for (int32_t c = 0; c < map->width; ++c)
      if (!in.Read(&map->grid[r][c], "セル")) return;
}

}  // namespace

Map2* NewMap2() {
  g_map2 = std::make_unique<Map2>();  // value-initialised: zero-filled
  return g_map2.get();
}

void FreeMap2() {
  g_map2.reset();
  ReleaseTilePicturesFrom(0);
}

Map2* GetMap2() { return g_map2.get(); }

bool LoadTilePicture(int32_t index, const char* file) {
  if (index < 0 || index >= kMap2MaxPictures || !g_framework.device) return false;
  PictureRecord& record = g_map2TilePictures[index];
  LoadTexture(&record.texture, file, &record.info);
  if (record.texture) {
    D3DSURFACE_DESC desc;
    record.texture->GetLevelDesc(0, &desc);
    return true;
  }
  // Without a texture the record still gets a usable size, that of one cell.
  record.info.Width = 32;
  record.info.Height = 32;
  return false;
}

void NewDefaultMap2(Map2* map) {
  if (!map) return;
  std::snprintf(map->names[0], sizeof map->names[0], "%s", "草.psd");
  map->flags[0] = 1;
  std::snprintf(map->names[1], sizeof map->names[1], "%s", "川.psd");
  map->flags[1] = 0;
  LoadTilePicture(0, map->names[0]);
  LoadTilePicture(1, map->names[1]);
  map->pictureCount = 2;
  ReleaseTilePicturesFrom(2);
  for (int32_t r = 0; r < kMap2MaxSide; ++r)
    for (int32_t c = 0; c < kMap2MaxSide; ++c) map->grid[r][c] = (r == 0 || c == 0) ? 1 : 0;
  map->width = kMap2MaxSide;
  map->height = kMap2MaxSide;
}

bool ReadMap2Body(Map2* map, const char* path) {
  if (!map || !path) return false;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(path, &bytes, kMap2MaxFileBytes)) {
    Log("%s を開くことができませんでした。", path);
    return false;
  }
  auto parsed = std::make_unique<Map2>();
  // The whole record is assigned at the end, so the caller's name is carried over first or it
  // would be lost.
  std::memcpy(parsed->name, map->name, sizeof parsed->name);
  ByteCursor in(bytes.data(), bytes.size());
  ReadBody(in, parsed.get());
  // A problem that is not a refusal is only logged: what was read whole still replaces the map.
  if (!in.ok()) Log("*** Load Error *** %s (%s)", in.problem(), path);
  if (in.refused() || bytes.size() < kTileFileHeadBytes) return false;  // the file changed since its version was read
  *map = *parsed;
  return true;
}

bool LoadMap2(Map2* map, const char* path) {
  if (!path || path[0] == '\0') {
    AlertBox("ファイル名が指定されていません。");
    return false;
  }
  int32_t version = 0;
  if (!ReadFileVersion(path, &version)) {
    Log("%s を開くことができませんでした。", path);
    return false;
  }
  if (!map) return false;
  // A file under 8 bytes reads as version 0 and so ends here too.
  if (version < kMap2OldestVersion) {
    AlertWithFilePath("ＭＡＰ２形式のバージョンが古いので\n読み込むことができません。\n\n%s", path);
    return false;
  }
  if (version > kMap2CurrentVersion) {
    AlertWithFilePath("ＭＡＰ２形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s",
                      path);
    return false;
  }
  // A version between the two read keeps the map's content and reloads its pictures.
  if ((version == kMap2OldestVersion || version == kMap2CurrentVersion) && !ReadMap2Body(map, path)) return false;
  // Clamped because the map may still hold the caller's own count when no body was read.
  const int32_t count = std::clamp(map->pictureCount, 0, kMap2MaxPictures);
  for (int32_t i = 0; i < count; ++i)
    LoadTexture(&g_map2TilePictures[i].texture, map->names[i], &g_map2TilePictures[i].info);
  ReleaseTilePicturesFrom(count);
  TimerResetRequest();
  return true;
}

bool WriteMap2File(Map2* map, const char* path) {
  if (!map || !path) return false;
  // Opened before the map is touched, so a failed open leaves its version unchanged.
  FILE* f = FileOpen(path, "wb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  ByteWriter out(&bytes);
  out.Bytes("MAP2", 4);
  map->version = kMap2CurrentVersion;
  out.Put(map->version);
  // One clamped value serves both the stored count and the loop, so the file never promises more
  // pictures than follow.
  const int32_t count = std::clamp(map->pictureCount, 0, kMap2MaxPictures);
  out.Put(count);
  for (int32_t i = 0; i < count; ++i) {
    out.Put(map->flags[i]);
    PutTileText(out, map->names[i]);
  }
  const int32_t width = std::clamp(map->width, 0, kMap2MaxSide), height = std::clamp(map->height, 0, kMap2MaxSide);
  out.Put(width);
  out.Put(height);
  // Only the used part of each row is written, as ReadBody expects: width 10 takes 40 bytes of a
  // 256-byte row.
  for (int32_t r = 0; r < height; ++r) out.Bytes(map->grid[r], static_cast<size_t>(width) * 4);
  return WriteAndCloseFile(f, bytes);
}

void DrawMap2(int32_t x, int32_t y) {
  const Map2* map = g_map2.get();
  IDirect3DDevice9* device = g_framework.device;
  if (!map || !device) return;
  const int32_t width = std::clamp(map->width, 0, kMap2MaxSide), height = std::clamp(map->height, 0, kMap2MaxSide);
  const int32_t count = std::clamp(map->pictureCount, 0, kMap2MaxPictures);
  // A map whose far corner lies past the int32 range (far off the screen) is not drawn.
  if (int64_t{x} + int64_t{kMap2TileSize} * width > INT32_MAX || int64_t{y} + int64_t{kMap2TileSize} * height > INT32_MAX)
    return;
  for (int32_t r = 0; r < height; ++r) {
    const int32_t top = y + kMap2TileSize * r, bottom = top + kMap2TileSize;
    for (int32_t c = 0; c < width; ++c) {
      // Cell values are not checked when loaded, so an index outside the picture list is caught
      // here and the cell stays undrawn.
      const int32_t tile = map->grid[r][c];
      if (tile < 0 || tile >= count) continue;
      IDirect3DTexture9* texture = g_map2TilePictures[tile].texture;
      if (!texture) continue;
      const int32_t left = x + kMap2TileSize * c, right = left + kMap2TileSize;
      device->SetTexture(0, texture);
      // Corners run clockwise from the top left, with texture coordinates from 0 to 1, so a
      // picture of any size is stretched over its cell. With x = 100, column 3 spans 196 to 228.
      DrawQuad2D({left, top, 255, 255, 255, 255, 0, 0}, {right, top, 255, 255, 255, 255, 1, 0},
                 {right, bottom, 255, 255, 255, 255, 1, 1}, {left, bottom, 255, 255, 255, 255, 0, 1});
    }
  }
}
