/*
 * Keeps a store of objects loaded from QZA files, with their textures in a second list of resource
 * records. An object's id is its index in both lists, so the two grow and shrink together, and a
 * deletion renumbers what follows. A load first takes a record, then checks the path, header and
 * version, parses the body into a separate record that replaces the stored one, and finally loads
 * the textures, whose sizes feed the pivots of older versions. Deletion takes two steps: a request
 * marks the resource record, and a later pass erases what is marked.
 */
#include "content/obj2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/alert_box.h"
#include "core/device_state.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"
#include "platform/win/byte_cursor.h"
#include "platform/win/files.h"
#include "render/texture_loader.h"

Obj2Store g_obj2Store;

namespace {

template <size_t N>
bool CopyText(char (&field)[N], const char* text) {
  // snprintf returns the length the whole text needs, so a cut shows as a result of N or more:
  // "abcd" into a field of 4 gives 4, stores "abc" and returns false. A null text is stored as
  // empty.
  int written = std::snprintf(field, N, "%s", text ? text : "");
  return written >= 0 && static_cast<size_t>(written) < N;
}

// The format must hold exactly one %s, which takes the path; a message longer than the buffer is
// cut.
void AlertWithPath(const char* format, const char* path) {
  char text[1024];
  std::snprintf(text, sizeof text, format, path);
  AlertBox(text);
}

// Versions whose body is parsed. The range checks in Obj2_Load let others through, such as
// 2004001; for those the body is skipped and the object keeps its defaults.
bool IsReadVersion(int32_t version) { return version == 2003000 || version == 2004000 || version == 2004050; }

}  // namespace

int32_t Obj2KeyList::KeyCount() const { return std::clamp(count, 0, Room()); }

// Checked against the keys really stored, not against count, since the two can differ. An index
// outside them yields one shared default key, so callers always get a valid reference.
const Obj2Key& Obj2KeyList::Key(int32_t k) const {
  static const Obj2Key kDefaultKey{};
  if (k < 0 || static_cast<size_t>(k) >= keys.size()) return kDefaultKey;
  return keys[static_cast<size_t>(k)];
}

Obj2Key& Obj2KeyList::EditKey(int32_t k) {
  if (k < 0) k = 0;
  // Storage grows to the room or to k + 1, whichever is larger, and never shrinks here; count
  // stays as it was. Growing can move the keys, so a reference from an earlier call may no longer
  // hold.
  const size_t room = std::max(static_cast<size_t>(Room()), static_cast<size_t>(k) + 1);
  if (keys.size() < room) keys.resize(room);
  return keys[static_cast<size_t>(k)];
}

// Lowering the count leaves the stored keys in place: going from 5 to 2 and back to 5 brings keys
// 2 to 4 back with their old values.
void Obj2KeyList::Resize(int32_t n) {
  if (n < 0) n = 0;
  const size_t room = std::max(static_cast<size_t>(Room()), static_cast<size_t>(n));
  if (keys.size() < room) keys.resize(room);
  count = n;
}

Obj2Resources::~Obj2Resources() { Obj2_ReleaseResources(this); }

namespace {

// The defaults of Obj2_SetDefaults; a record just constructed already has fresh parts.
void ApplyDefaults(Obj2* object, bool resetParts) {
  // The id, x, y, folder and path are not touched here, so a caller that reuses a record has to
  // reset those itself.
  object->version = kQzaCurrentVersion;
  CopyText(object->file, "新規.QZA");
  object->textureCount = 0;
  object->partCount = 2;
  for (int32_t t = 0; t < kObj2MaxTextures; ++t) {
    object->textureNames[t][0] = '\0';
    object->pivotX[t] = object->pivotY[t] = 0;
  }
  for (int32_t p = 0; p < kObj2MaxParts; ++p) {
    object->parent[p] = 0;
    object->partNames[p][0] = '\0';
    if (resetParts) object->parts[p] = Obj2Part{};
  }
  // Drops whatever motions were there and leaves one, so that currentMotion 0 below names an
  // existing entry.
  object->motions.assign(1, Obj2Motion{});
  CopyText(object->motions[0].name, "モーション名");
  object->motions[0].length = 60;
  object->subMotionCount = 1;
  std::memset(object->subMotionNames, 0, sizeof object->subMotionNames);
  CopyText(object->subMotionNames[0], "なし");
  object->alive = 1;
  object->visible = 1;
  object->frame = 0;
  object->frameAccumulator = 0;
  object->currentMotion = 0;
}

}  // namespace

void Obj2_SetDefaults(Obj2* object) { ApplyDefaults(object, true); }

std::unique_ptr<Obj2> Obj2_New() {
  auto object = std::make_unique<Obj2>();
  object->folder[0] = object->file[0] = object->path[0] = '\0';
  object->motions.clear();
  ApplyDefaults(object.get(), false);
  return object;
}

int32_t Obj2_Create() {
  auto& store = g_obj2Store;
  int32_t id = -1;
  for (size_t i = 0; i < store.objects.size(); ++i) {
    if (store.objects[i]->alive) continue;
    // Nothing clears the alive byte today; a reused record starts again from the defaults.
    id = static_cast<int32_t>(i);
    // Replacing the resource record also drops a delete request still set on the old one.
    store.resources[i] = std::make_unique<Obj2Resources>();  // the old one releases its textures
    Obj2* object = store.objects[i].get();
    object->folder[0] = object->file[0] = object->path[0] = '\0';
    Obj2_SetDefaults(object);
    object->x = object->y = 0;
    break;
  }
  if (id < 0) {
    id = static_cast<int32_t>(store.objects.size());
    // Both lists get their new entry in the same branch; pushing to only one would pair later ids
    // with the wrong textures.
    store.objects.push_back(Obj2_New());
    store.objects.back()->id = id;
    store.resources.push_back(std::make_unique<Obj2Resources>());
  }
  LogDetail("Obj2_Create() ID:%d", id);
  return id;
}

// The pointer is good only until the record is replaced or erased: a successful parse in Obj2_Load
// swaps the record, and Obj2_DeleteRequested destroys it.
Obj2* Obj2_Get(int32_t id) {
  if (id < 0 || id >= Obj2_Count()) return nullptr;
  return g_obj2Store.objects[static_cast<size_t>(id)].get();
}

Obj2Resources* Obj2_GetResources(int32_t id) {
  if (id < 0 || id >= static_cast<int32_t>(g_obj2Store.resources.size())) return nullptr;
  return g_obj2Store.resources[static_cast<size_t>(id)].get();
}

int32_t Obj2_Count() { return static_cast<int32_t>(g_obj2Store.objects.size()); }

bool Obj2_SetPos(int32_t id, float x, float y) {
  Obj2* object = Obj2_Get(id);
  if (!object) return false;
  object->x = x;
  object->y = y;
  return true;
}

bool Obj2_SetVisible(int32_t id, int32_t flag) {
  Obj2* object = Obj2_Get(id);
  if (!object) return false;
  object->visible = flag != 0;
  return true;
}

bool Obj2_SetFrame(int32_t id, int32_t frame) {
  Obj2* object = Obj2_Get(id);
  if (!object) return false;
  object->frame = frame;
  return true;
}

void Obj2_CentrePivot(int32_t id, int32_t t) {
  Obj2* object = Obj2_Get(id);
  Obj2Resources* resources = Obj2_GetResources(id);
  if (!object || !resources || t < 0 || t >= kObj2MaxTextures || !resources->entries[t]) return;
  // Half the size with the fraction dropped: a texture 33 wide gets pivot 16. Needs the texture's
  // entry, so it does nothing before Obj2_LoadPartTexture has made one.
  object->pivotX[t] = static_cast<int32_t>(0.5f * static_cast<float>(resources->entries[t]->width));
  object->pivotY[t] = static_cast<int32_t>(0.5f * static_cast<float>(resources->entries[t]->height));
}

int32_t Obj2_GetTextureWidth(int32_t id, int32_t t) {
  Obj2Resources* resources = Obj2_GetResources(id);
  if (!resources || t < 0 || t >= kObj2MaxTextures || !resources->entries[t]) return 0;
  return resources->entries[t]->width;
}

int32_t Obj2_GetTextureHeight(int32_t id, int32_t t) {
  Obj2Resources* resources = Obj2_GetResources(id);
  if (!resources || t < 0 || t >= kObj2MaxTextures || !resources->entries[t]) return 0;
  return resources->entries[t]->height;
}

void Obj2_GetMaxTextureSize(int32_t id, float* width, float* height) {
  *width = *height = 0;
  Obj2* object = Obj2_Get(id);
  if (!object) return;
  for (int32_t t = 0; t < object->textureCount && t < kObj2MaxTextures; ++t) {
    *width = std::max(*width, static_cast<float>(Obj2_GetTextureWidth(id, t)));
    *height = std::max(*height, static_cast<float>(Obj2_GetTextureHeight(id, t)));
  }
}

// The object's texture name keeps the file's own relative name (the writer needs it); the entry
// holds the joined path that was loaded.
void Obj2_LoadPartTexture(int32_t id, int32_t t, const char* path) {
  Obj2Resources* resources = Obj2_GetResources(id);
  if (!g_framework.device || !resources || t < 0 || t >= kObj2MaxTextures || !path) return;
  // An existing entry is reused, so loading again into the same index overwrites its name and
  // size.
  if (!resources->entries[t]) resources->entries[t] = std::make_unique<Obj2TextureEntry>();
  Obj2TextureEntry& entry = *resources->entries[t];
  CopyText(entry.name, path);
  ImageInfo info{};
  LoadTexture(&resources->textures[t], path, &info);
  if (resources->textures[t]) {
    entry.width = static_cast<int32_t>(info.Width);
    entry.height = static_cast<int32_t>(info.Height);
  } else {
    // A texture that did not load still gets a size of 32 by 32, which the size getters and pivot
    // centring then use.
    entry.width = entry.height = 32;
  }
}

int32_t Obj2_Load(const char* folder, const char* file) {
  // The record is taken before anything is checked, so a load that returns -1 still leaves it in
  // the store.
  int32_t id = Obj2_Create();
  Obj2* object = Obj2_Get(id);
  CopyText(object->folder, folder);
  CopyText(object->file, file);
  // A joined path that does not fit is treated below as a file that cannot be opened, so a
  // shortened path never opens some other file.
  bool pathFits = std::snprintf(object->path, sizeof object->path, "%s\\%s", object->folder, object->file) <
                  static_cast<int>(sizeof object->path);
  LogDetail("Obj2_Load id:%d %s", id, object->path);
  if (!file || file[0] == '\0') {
    AlertBox("ファイル名が指定されていません。");
    return -1;
  }
  std::vector<uint8_t> bytes;
  if (!pathFits || !ReadFileBytes(object->path, &bytes)) {
    Log("%s を開くことができませんでした。", object->path);
    return -1;
  }
  // Seven bytes are the 3 of magic and the 4 of the version, so the version read below stays
  // inside the buffer.
  if (bytes.size() < 7 || std::memcmp(bytes.data(), "QZA", 3) != 0) {
    AlertWithPath("%s は、QZA形式ではありません。", object->path);
    return -1;
  }
  const int32_t version = ByteCursor(bytes.data() + 3, 4).I32();
  if (version <= 2002999) {
    AlertWithPath("QZA形式のバージョンが古いので\n読み込むことができません。\n\n%s", object->path);
    return -1;
  }
  if (version >= 2004051) {
    AlertWithPath("QZA形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s",
                  object->path);
    return -1;
  }
  if (IsReadVersion(version)) {
    // Read into a fresh record: a refused file leaves the stored object at its defaults. A file cut
    // short keeps what it holds whole and loads.
    std::unique_ptr<Obj2> parsed = Obj2_New();
    char problem[256] = "";
    const QzaRead read = ReadQzaImage(parsed.get(), bytes.data(), bytes.size(), problem, sizeof problem);
    if (read != QzaRead::kWhole) Log("*** Load Error *** %s (%s)", problem, object->path);
    if (read == QzaRead::kRefused) return -1;
    // The fresh record carries the default file name and an empty folder and path, and Obj2_New
    // sets no id; all four are carried over before it replaces the stored one.
    std::memcpy(parsed->folder, object->folder, sizeof parsed->folder);
    std::memcpy(parsed->file, object->file, sizeof parsed->file);
    std::memcpy(parsed->path, object->path, sizeof parsed->path);
    parsed->id = id;
    g_obj2Store.objects[static_cast<size_t>(id)] = std::move(parsed);
    // The move destroyed the record the old pointer referred to, so it is fetched again before the
    // texture loop uses it.
    object = Obj2_Get(id);
  }
  for (int32_t t = 0; t < object->textureCount; ++t) {
    char texturePath[1024];
    std::snprintf(texturePath, sizeof texturePath, "%s\\%s", object->folder, object->textureNames[t]);
    Obj2_LoadPartTexture(id, t, texturePath);
  }
  // Versions 2003000 and 2004000 get centred pivots, while 2004050 keeps those it has after
  // reading. This must follow the texture loop, which sets the sizes.
  if (version <= 2004000)
    for (int32_t t = 0; t < object->textureCount; ++t) Obj2_CentrePivot(id, t);
  TimerResetRequest();
  return id;
}

void Obj2_RequestDelete(int32_t id) {
  if (Obj2Resources* resources = Obj2_GetResources(id)) resources->deleteRequest = 1;
}

void Obj2_RequestDeleteFirst8() {
  // Ids past the end of the store are ignored by the lookup, so fewer than 8 objects is fine.
  for (int32_t id = 0; id < 8; ++id) Obj2_RequestDelete(id);
}

// The index advances only past records that stay, because an erase moves the next one into the
// same place. With ids 0, 1, 2 and 1 marked, the old 2 becomes 1, so ids held elsewhere must be
// looked up anew afterwards.
void Obj2_DeleteRequested() {
  auto& store = g_obj2Store;
  size_t i = 0;
  while (i < store.resources.size()) {
    if (!store.resources[i]->deleteRequest) {
      ++i;
      continue;
    }
    store.objects.erase(store.objects.begin() + static_cast<std::ptrdiff_t>(i));
    // Keeps each id equal to its index after the erase.
    for (size_t j = i; j < store.objects.size(); ++j) store.objects[j]->id -= 1;
    Obj2_ReleaseResources(store.resources[i].get());
    store.resources.erase(store.resources.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

// Can run twice on the same record, as happens when the destructor follows an explicit call: each
// texture pointer is nulled once released, so its reference is given up only once.
void Obj2_ReleaseResources(Obj2Resources* resources) {
  if (!resources) return;
  for (int32_t t = 0; t < kObj2MaxTextures; ++t) {
    resources->entries[t].reset();
    if (resources->textures[t]) {
      resources->textures[t]->Release();
      resources->textures[t] = nullptr;
    }
  }
  resources->spareByte = 0;
}

// Every object with its key arrays, then every resource record with its textures released.
void Obj2_FreeAll() {
  g_obj2Store.objects.clear();
  for (std::unique_ptr<Obj2Resources>& resources : g_obj2Store.resources) Obj2_ReleaseResources(resources.get());
  g_obj2Store.resources.clear();
}
