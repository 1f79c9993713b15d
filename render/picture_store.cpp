/*
 * Keeps image files as textures in an indexed store and draws them as 2D quads. A load takes a
 * record from NewPicture, fills its texture and size, and gives back the index, which a
 * PictureHandle carries from then on. The draws turn the handle into a record through RecordOf,
 * work out four corners and end in DrawRecord, which binds the texture and draws the quad.
 * Releasing a picture frees its record for reuse without moving the others, so indices stay valid.
 * A second, spare store keeps its entries apart and has no size limit.
 */
#include "render/picture_store.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/device_state.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"
#include "render/immediate_draw.h"

PictureHandle g_pictureHandles[kPictureHandleCount];
PictureRecord g_toonRampPicture{};
PictureRecord g_map2TilePictures[16]{};

namespace {

// Growing this vector moves the records, so a PictureRecord pointer must not be kept across a
// NewPicture call; keep the index instead.
std::vector<PictureRecord> g_pictures;

// Two parallel lists: handle i belongs to record i, and a handle value of -1 marks a free pair.
// The records are allocated one by one, so their addresses stay the same when the lists grow.
struct SparePictures {
  std::vector<std::unique_ptr<int32_t>> handles;
  std::vector<std::unique_ptr<PictureRecord>> records;
};
SparePictures g_spare;

bool InTable(int32_t index) { return index >= 0 && index < kPictureHandleCount; }

// The common gate of the size query and the draws: a null handle, an index outside the store and a
// released record all come back as null.
PictureRecord* RecordOf(const PictureHandle* handle) {
  if (!handle) return nullptr;
  PictureRecord* record = GetPictureRecord(handle->index);
  return record && record->used ? record : nullptr;
}

// Cuts text that does not fit and always ends it with a null character; null text becomes an empty
// string.
void Copy(char* to, size_t size, const char* text) { std::snprintf(to, size, "%s", text ? text : ""); }

// In the main store the record of a failed load stays taken, so code that reads it by index finds
// this size.
void FailedSize(PictureRecord* record) {
  record->info.Width = 32;
  record->info.Height = 32;
}

// Binds the picture's texture and draws one quad through the 2D primitives.
void DrawRecord(PictureRecord* record, const Corner2D (&c)[4]) {
  if (g_framework.device) g_framework.device->SetTexture(0, record->texture);
  DrawQuad2D(c[0], c[1], c[2], c[3]);
}

// Leaves out 1% at each edge: on a texture 200 texels wide, 2 texels at either side are not
// reached.
constexpr float kInsetUv[4][2] = {{0.01f, 0.01f}, {0.99f, 0.01f}, {0.99f, 0.99f}, {0.01f, 0.99f}};

// xy and uv must list the corners in the same order: top left, top right, bottom right, bottom
// left.
void FillCorners(Corner2D (&c)[4], const int32_t xy[4][2], int32_t r, int32_t g, int32_t b, int32_t a,
                 const float (&uv)[4][2]) {
  for (int i = 0; i < 4; ++i) c[i] = {xy[i][0], xy[i][1], r, g, b, a, uv[i][0], uv[i][1]};
}

// Corner offsets of a picture turned by angle degrees (positive: clockwise on the screen) and
// scaled, each truncated toward zero after the sum, as the picture draws have always placed them.
void RotatedCorners(int32_t xy[4][2], int32_t x, int32_t y, float w, float h, double theta, float sx, float sy) {
  double c = std::cos(theta), s = std::sin(theta);
  const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; ++i) {
    // Screen y grows downward, so the caller passes a negative theta for a clockwise turn. At
    // theta 0 a picture 33 wide has dx of -16.5 and 16.5, truncated to -16 and 16, so the quad
    // spans 32.
    float dx = signs[i][0] * 0.5f * w * sx;
    float dy = signs[i][1] * 0.5f * h * sy;
    xy[i][0] = x + static_cast<int32_t>(std::trunc(dx * c + dy * s));
    xy[i][1] = y + static_cast<int32_t>(std::trunc(dy * c - dx * s));
  }
}

// A record named after its file, its texture loaded from folder\file (a path too long for the
// record loads nothing). False, with the record's size marked failed, when there is no texture.
bool LoadFromFolder(PictureRecord* record, const char* folder, const char* file) {
  Copy(record->name, sizeof record->name, file);
  Copy(record->folder, sizeof record->folder, folder);
  Copy(record->file, sizeof record->file, file);
  // Built from the record's copies, each at most 255 characters, so the longest path is 255 + 1 +
  // 255 = 511 characters and just fits the 512 bytes with its terminator.
  int written = std::snprintf(record->path, sizeof record->path, "%s\\%s", record->folder, record->file);
  if (written >= 0 && written < static_cast<int>(sizeof record->path)) LoadTexture(&record->texture, record->path, &record->info);
  if (record->texture) return true;
  FailedSize(record);
  return false;
}

// A record named after its path, its texture loaded from it; false as above.
bool LoadFromPath(PictureRecord* record, const char* path) {
  Copy(record->name, sizeof record->name, path);
  LoadTexture(&record->texture, path, &record->info);
  if (record->texture) return true;
  FailedSize(record);
  return false;
}

}  // namespace

// Takes the first released record before it grows the store: with records 0 to 4 and number 2
// released, the next index is 2.
int32_t NewPicture() {
  for (size_t i = 0; i < g_pictures.size(); ++i) {
    if (!g_pictures[i].used) {
      // Clears the old texture pointer too. The loads judge success by a non-null texture, so a
      // leftover pointer would make a failed load look good.
      std::memset(&g_pictures[i], 0, sizeof(PictureRecord));
      g_pictures[i].used = 1;
      return static_cast<int32_t>(i);
    }
  }
  // The handle table has one entry per picture: a 1025th would have no handle to live in.
  if (g_pictures.size() >= static_cast<size_t>(kPictureHandleCount)) {
    Log("*** ERROR *** NewPicture() %d", kPictureHandleCount);
    return -1;
  }
  PictureRecord record;
  std::memset(&record, 0, sizeof record);
  record.used = 1;
  g_pictures.push_back(record);
  return static_cast<int32_t>(g_pictures.size()) - 1;
}

// The record may be a released one; callers for whom that matters check used, as RecordOf does.
PictureRecord* GetPictureRecord(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= g_pictures.size()) return nullptr;
  return &g_pictures[static_cast<size_t>(index)];
}

int32_t GetPictureCount() { return static_cast<int32_t>(g_pictures.size()); }

int32_t LoadPictureByPath(const char* path) {
  int32_t index = NewPicture();
  if (index < 0) return -1;
  PictureRecord* record = GetPictureRecord(index);
  if (!LoadFromPath(record, path)) return -1;
  // Entry n of the handle table names record n. It is set only after a successful load, so a
  // failure leaves the entry as it was.
  if (InTable(index)) g_pictureHandles[index].index = index;
  return index;
}

int32_t LoadPictureFromFolder(const char* folder, const char* file) {
  int32_t index = NewPicture();
  if (index < 0) return -1;
  PictureRecord* record = GetPictureRecord(index);
  if (!LoadFromFolder(record, folder, file)) return -1;
  if (InTable(index)) g_pictureHandles[index].index = index;
  return index;
}

// An index without a record, or a record whose texture is null, unbinds stage 0 instead of leaving
// the previous texture there.
void SetPictureTexture(int32_t index) {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  PictureRecord* record = GetPictureRecord(index);
  device->SetTexture(0, record ? record->texture : nullptr);
}

// Empties both stores and resets the table's handles. Handles that callers filled through
// LoadPicture keep their old index, and the toon ramp and map tile pictures are not touched.
void ReleaseAllPictures() {
  while (!g_pictures.empty()) {
    size_t i = g_pictures.size() - 1;
    if (InTable(static_cast<int32_t>(i))) g_pictureHandles[i].index = -1;
    if (g_pictures[i].texture) g_pictures[i].texture->Release();
    g_pictures.pop_back();
  }
  // Clearing the lists frees only the records' memory, so each texture reference has to be
  // released first.
  for (auto& record : g_spare.records)
    if (record->texture) record->texture->Release();
  g_spare.handles.clear();
  g_spare.records.clear();
}

// Gives the index to the caller's handle and leaves the handle table alone. An index already in
// the handle is overwritten without releasing its picture, so call ReleasePicture first when
// reusing one.
int32_t LoadPicture(PictureHandle* handle, const char* path) {
  if (!handle) return -1;
  int32_t index = NewPicture();
  handle->index = index;
  if (index < 0) return -1;
  PictureRecord* record = GetPictureRecord(index);
  Copy(record->name, sizeof record->name, path);
  LoadTexture(&record->texture, path, &record->info);
  if (!record->texture) {
    FailedSize(record);
    handle->index = -1;
    return -1;
  }
  return index;
}

// The record stays in the vector, unused, so that later indices do not shift. The handle becomes
// -1, which makes a second release do nothing.
void ReleasePicture(PictureHandle* handle) {
  if (!handle || handle->index == -1) return;
  if (PictureRecord* record = GetPictureRecord(handle->index)) {
    if (record->texture) record->texture->Release();
    record->texture = nullptr;
    record->used = 0;
  }
  handle->index = -1;
}

// Either output may be null; without a usable record the size is 0 x 0.
void GetPictureSize(const PictureHandle* handle, float* width, float* height) {
  PictureRecord* record = RecordOf(handle);
  if (width) *width = record ? static_cast<float>(record->info.Width) : 0.0f;
  if (height) *height = record ? static_cast<float>(record->info.Height) : 0.0f;
}

// Draws at the file's size with x, y as the top left corner, and uses the whole texture rather
// than the inset coordinates.
bool DrawPicture(const PictureHandle* handle, int32_t x, int32_t y) {
  PictureRecord* record = RecordOf(handle);
  if (!record) return false;
  int32_t w = static_cast<int32_t>(static_cast<float>(record->info.Width));
  int32_t h = static_cast<int32_t>(static_cast<float>(record->info.Height));
  const int32_t xy[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  constexpr float kFullUv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  Corner2D c[4];
  FillCorners(c, xy, 255, 255, 255, 255, kFullUv);
  DrawRecord(record, c);
  return true;
}

// Here x, y is the picture's centre, since the corners are offsets to both sides of it.
bool DrawPictureEx(const PictureHandle* handle, int32_t x, int32_t y, float angle, float scaleX, float scaleY,
                   int32_t r, int32_t g, int32_t b, int32_t a) {
  PictureRecord* record = RecordOf(handle);
  if (!record) return false;
  int32_t xy[4][2];
  ComputePictureExCorners(xy, x, y, static_cast<float>(record->info.Width), static_cast<float>(record->info.Height),
                          angle, scaleX, scaleY);
  Corner2D c[4];
  FillCorners(c, xy, r, g, b, a, kInsetUv);
  DrawRecord(record, c);
  return true;
}

bool DrawPictureRotated(const PictureHandle* handle, int32_t x, int32_t y, double angle, int32_t r, int32_t g,
                        int32_t b, int32_t a) {
  PictureRecord* record = RecordOf(handle);
  if (!record) return false;
  float w = static_cast<float>(record->info.Width), h = static_cast<float>(record->info.Height);
  // 90 degrees gives -2 pi / 4 = -pi / 2, and 0 gives -2 pi / infinity = -0, so no turn. The
  // double precision can truncate a corner to a different pixel than the single precision of
  // ComputePictureExCorners.
  double theta = -2.0 * 3.14159265358979 / (360.0 / angle);
  int32_t xy[4][2];
  RotatedCorners(xy, x, y, w, h, theta, 1.0f, 1.0f);
  Corner2D c[4];
  FillCorners(c, xy, r, g, b, a, kInsetUv);
  DrawRecord(record, c);
  return true;
}

bool DrawPictureColoured(const PictureHandle* handle, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b,
                         int32_t a) {
  PictureRecord* record = RecordOf(handle);
  if (!record) return false;
  // Brings each channel into 0..255: 300 becomes 255 and -5 becomes 0. The other draws pass their
  // colours on as given.
  auto clamp = [](int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  int32_t w = static_cast<int32_t>(static_cast<float>(record->info.Width));
  int32_t h = static_cast<int32_t>(static_cast<float>(record->info.Height));
  const int32_t xy[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  Corner2D c[4];
  FillCorners(c, xy, clamp(r), clamp(g), clamp(b), clamp(a), kInsetUv);
  DrawRecord(record, c);
  return true;
}

bool DrawPictureMapped(const PictureHandle* handle, const PicturePoint corners[4], const PicturePoint sources[4],
                       int32_t r, int32_t g, int32_t b, int32_t a) {
  PictureRecord* record = RecordOf(handle);
  if (!record || !corners || !sources) return false;
  // Source points are in picture pixels, and dividing by the size makes them texture coordinates:
  // x 64 of 256 is 0.25. A size of 0 counts as 1 to avoid dividing by zero.
  double w = record->info.Width ? record->info.Width : 1, h = record->info.Height ? record->info.Height : 1;
  Corner2D c[4];
  for (int i = 0; i < 4; ++i)
    c[i] = {static_cast<int32_t>(corners[i].x), static_cast<int32_t>(corners[i].y), r, g, b, a,
            static_cast<float>(sources[i].x / w), static_cast<float>(sources[i].y / h)};
  DrawRecord(record, c);
  return true;
}

bool DrawPictureCorners(const PictureHandle* handle, const PictureCorner corners[4], int32_t r, int32_t g, int32_t b,
                        int32_t a) {
  PictureRecord* record = RecordOf(handle);
  if (!record || !corners) return false;
  const int32_t xy[4][2] = {{corners[0].x, corners[0].y}, {corners[1].x, corners[1].y},
                            {corners[2].x, corners[2].y}, {corners[3].x, corners[3].y}};
  Corner2D c[4];
  FillCorners(c, xy, r, g, b, a, kInsetUv);
  DrawRecord(record, c);
  return true;
}

void ComputePictureExCorners(int32_t out[4][2], int32_t x, int32_t y, float w, float h, float angle, float scaleX,
                             float scaleY) {
  // The angle in radians, formed in single precision (an angle of 0 gives -2 pi / inf = -0).
  float theta = -2.0f * 3.14159265f / (360.0f / angle);
  // Widened only now, so cos and sin work on the angle as already rounded to single precision.
  RotatedCorners(out, x, y, w, h, static_cast<double>(theta), scaleX, scaleY);
}

// Reuses the first pair whose handle is -1 and gives it its own index back; otherwise it appends a
// pair. The record is not marked used until a load succeeds.
int32_t NewSparePicture() {
  for (size_t i = 0; i < g_spare.handles.size(); ++i) {
    if (*g_spare.handles[i] == -1) {
      *g_spare.handles[i] = static_cast<int32_t>(i);
      g_spare.records[i]->used = 0;
      return static_cast<int32_t>(i);
    }
  }
  int32_t index = static_cast<int32_t>(g_spare.handles.size());
  g_spare.handles.push_back(std::make_unique<int32_t>(index));
  auto record = std::make_unique<PictureRecord>();
  std::memset(record.get(), 0, sizeof(PictureRecord));
  g_spare.records.push_back(std::move(record));
  return index;
}

int32_t LoadSparePictureFromFolder(const char* folder, const char* file) {
  int32_t index = NewSparePicture();
  PictureRecord* record = g_spare.records[static_cast<size_t>(index)].get();
  if (!LoadFromFolder(record, folder, file)) return -1;
  record->used = 1;
  return index;
}

int32_t LoadSparePictureByPath(const char* path) {
  int32_t index = NewSparePicture();
  PictureRecord* record = g_spare.records[static_cast<size_t>(index)].get();
  if (!LoadFromPath(record, path)) return -1;
  record->used = 1;
  return index;
}

// Counts pairs, not loaded pictures: a pair whose load failed is included.
int32_t GetSparePictureCount() { return static_cast<int32_t>(g_spare.handles.size()); }
