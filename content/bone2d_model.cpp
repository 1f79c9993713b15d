/*
 * Fills and empties the slots of g_bone2D, each a model, a texture table and an enabled flag.
 * Loading checks the file's mark and version, reads the body into a model outside the slots and
 * moves it in only when the reader has not refused it. Textures come last, because the image sizes
 * are written into the model the slot then holds. The setters just store placement numbers in a
 * model.
 */
#include "content/bone2d_model.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "content/qzb_format.h"
#include "core/alert_box.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/file_helper.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx_texture.h"

Bone2DSlots g_bone2D;

namespace {

constexpr int32_t kFirstVersion = 2004000;
constexpr int32_t kLastVersion = 2004020;

// Text longer than the field is cut to N - 1 characters and stays terminated, and null becomes an
// empty string. Passing the text through "%s" keeps percent signs in it from being taken as
// formats.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text ? text : "");
}

void AlertWithPath(const char* format, const char* path) {
  char text[1024];
  std::snprintf(text, sizeof text, format, path);
  AlertBox(text);
}

bool IsSlot(int32_t slot) { return slot >= 0 && slot < kBone2DSlots; }

// The editing layout: every array at the working capacities, every bone keyed in every motion.
void Preallocate(Bone2DModel* m) {
  // A negative capacity counts as zero, since the cast to size_t would turn it into a huge size.
  // The arrays are only room: vertexCount and faceCount stay 0.
  const size_t points = static_cast<size_t>(g_indexCapacity > 0 ? g_indexCapacity : 0);
  m->positions.resize(points);
  m->colours.resize(points);
  m->coords.resize(points);
  m->skins.assign(points, Bone2DSkin{0, 0, 0.0f, 1});
  m->deformed.resize(points);
  m->faces.resize(static_cast<size_t>(g_vertexCapacity > 0 ? g_vertexCapacity : 0));
  for (int32_t b = 0; b < kBone2DMaxBones; ++b) {
    Bone2DBone& bone = m->bones[b];
    if (b == 0) CopyText(bone.name, "親ボーン");
    else std::snprintf(bone.name, sizeof bone.name, "ボーン_%02d", b);
    bone.x = bone.y = bone.angle = 0;
    bone.scaleX = bone.scaleY = 1;
    // One key in use at frame 0 and room for 16. Copied for 100 motions and 128 bones, the keys
    // alone take 128 * 100 * 16 * 24 = 4,915,200 bytes, so this layout is built only on request.
    Bone2DKeyList list;
    list.count = 1;
    list.keys.assign(kBone2DKeyListRoom, Bone2DKey{0, 0, 0, 1.0f, 1, 1});
    bone.keyLists.assign(kBone2DMaxMotions, list);
  }
  m->textureCount = 1;
  for (int32_t g = 0; g < kBone2DMaxGroups; ++g) {
    Bone2DGroup& group = m->groups[g];
    std::snprintf(group.name, sizeof group.name, "グループ %d", g);
    group.texture = 0;
    group.r = group.g = group.b = 200;
    group.a = 255;
    group.drawFlag = 4;
    group.mappingKind = 0;
    group.offsetU = group.offsetV = 0;
    group.scaleU = group.scaleV = 1.0f;
  }
  // Only the first group counts as present, but all of them got their defaults above, so raising
  // the count exposes usable groups.
  m->groupCount = 1;
}

}  // namespace

// The caller owns the result. It belongs to no slot yet, and its slot field stays 0 until
// Bone2D_Load or Bone2D_NewInSlot sets it.
std::unique_ptr<Bone2DModel> Bone2D_New(ModelPreallocRequest prealloc) {
  auto m = std::make_unique<Bone2DModel>();
  CopyText(m->path, "新規.QZB");
  for (Bone2DMotion& motion : m->motions) motion.length = 60;
  m->motionCount = 1;
  m->motions[0].used = 1;
  CopyText(m->motions[0].name, "モーション名");
  m->tint[0] = m->tint[1] = m->tint[2] = m->tint[3] = 255;
  m->displayMode = 2;
  m->subMotionNames.assign(1, {});
  std::snprintf(m->subMotionNames[0].data(), m->subMotionNames[0].size(), "%s", "なし");
  m->settings = {1, 0, 0, 1.0f};
  m->boneCount = 2;
  m->scaleX = m->scaleY = 1.0f;
  if (prealloc == ModelPreallocRequest::kPreallocate) Preallocate(m.get());
  return m;
}

Bone2DModel* Bone2D_Get(int32_t slot) { return IsSlot(slot) ? g_bone2D.models[slot].get() : nullptr; }

// A slot's textures go with its model, so that a model loaded later into the slot never shows an
// entry that its own file does not name.
void Bone2D_Free(int32_t slot) {
  if (!IsSlot(slot)) return;
  g_bone2D.models[slot].reset();
  g_bone2D.enabled[slot] = 0;
  // Taking each pointer by reference lets the loop clear the table itself, so freeing a slot twice
  // releases nothing twice.
  for (IDirect3DTexture9*& texture : g_bone2D.textures[slot]) {
    if (texture) texture->Release();
    texture = nullptr;
  }
}

void Bone2D_FreeAll() {
  for (int32_t slot = 0; slot < kBone2DSlots; ++slot) Bone2D_Free(slot);
}

// The slot stays disabled, as Bone2D_Free clears the flag and only Bone2D_Load sets it here. The
// arrays are empty because no preallocation is asked for.
Bone2DModel* Bone2D_NewInSlot(int32_t slot) {
  if (!IsSlot(slot)) return nullptr;
  Bone2D_Free(slot);
  g_bone2D.models[slot] = Bone2D_New();
  g_bone2D.models[slot]->slot = slot;
  return g_bone2D.models[slot].get();
}

// Null is accepted so that the result of Bone2D_Get can be passed straight in, even for an empty
// slot.
bool Bone2D_SetPos(Bone2DModel* model, float x, float y) {
  if (!model) return false;
  model->x = x;
  model->y = y;
  return true;
}

bool Bone2D_SetAngle(Bone2DModel* model, float angle) {
  if (!model) return false;
  model->rootAngle = angle;
  return true;
}

bool Bone2D_AddAngle(Bone2DModel* model, float delta) {
  if (!model) return false;
  // The sum is not wrapped: 350 plus 20 is kept as 370.
  model->rootAngle += delta;
  return true;
}

bool Bone2D_SetScale(Bone2DModel* model, float x, float y) {
  if (!model) return false;
  model->scaleX = x;
  model->scaleY = y;
  return true;
}

void LoadBone2DTexture(int32_t slot, int32_t i, const char* path) {
  if (!IsSlot(slot) || i < 0 || i >= kBone2DMaxTextures) return;
  IDirect3DTexture9*& entry = g_bone2D.textures[slot][i];
  // The old texture goes before anything can fail, so after a failed load the entry is null and
  // not a stale image.
  if (entry) entry->Release();
  entry = nullptr;
  if (!g_framework.device || !path) return;
  // The fixed key opaque black whatever the extension: qzi and psd are not decoded here.
  D3DXIMAGE_INFO info{};
  // D3DX may round the texture up to powers of two, while info keeps the size of the image in the
  // file: a 100 x 60 image can sit in a 128 x 64 texture, yet the model records 100 and 60.
  // Success is judged by entry, which stays null on failure.
  D3DXCreateTextureFromFileExA(g_framework.device, path, D3DX_DEFAULT, D3DX_DEFAULT, 0, 0, D3DFMT_A8R8G8B8,
                               D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0xFF000000u, &info, nullptr,
                               &entry);
  Bone2DModel* model = Bone2D_Get(slot);
  if (!entry || !model) return;
  model->textures[i].width = static_cast<int32_t>(info.Width);
  model->textures[i].height = static_cast<int32_t>(info.Height);
}

int32_t Bone2D_Load(int32_t slot, const char* path) {
  if (!IsSlot(slot)) {
    Log("*** Load Error *** 2Dボーンモデルの番号 %d が 0 から 31 の外です。", slot);
    return 0;
  }
  if (!path || path[0] == '\0') {
    AlertBox("ファイル名が指定されていません。");
    return 0;
  }
  std::vector<uint8_t> bytes;
  if (!FileHelper::ReadWholeFile(path, &bytes)) {
    Log("%s を開くことができませんでした。", path);
    return 0;
  }
  // Seven bytes are the three-letter mark and the four-byte version, the least that the reads
  // below need.
  if (bytes.size() < 7 || std::memcmp(bytes.data(), "QZB", 3) != 0) {
    AlertWithPath("%s は、QZB形式ではありません。", path);
    return 0;
  }
  int32_t version;
  // The version starts at offset 3, which is not aligned for an int32_t, so it is copied out and
  // not read through a cast pointer.
  std::memcpy(&version, bytes.data() + 3, 4);
  if (version < kFirstVersion) {
    AlertWithPath("QZB形式のバージョンが古いので\n読み込むことができません。\n\n%s", path);
    return 0;
  }
  if (version > kLastVersion) {
    AlertWithPath("QZB形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s",
                  path);
    return 0;
  }
  if (version == 2004000 || version == 2004020) {
    // Read into a new model; the slot's model goes only once the file has passed.
    std::unique_ptr<Bone2DModel> model = Bone2D_New();
    char problem[256] = "";
    const QzbReadResult result = ReadQzbImage(model.get(), bytes.data(), bytes.size(), problem, sizeof problem);
    // A result other than kRead is logged, but only kRefused ends the load; the rest still go into
    // the slot.
    if (result != QzbReadResult::kRead) Log("*** Load Error *** %s (%s)", problem, path);
    if (result == QzbReadResult::kRefused) return 0;
    Bone2D_Free(slot);
    model->slot = slot;
    g_bone2D.models[slot] = std::move(model);
  }
  Bone2DModel* model = Bone2D_Get(slot);
  if (!model) return 0;
  g_bone2D.enabled[slot] = 1;
  CopyText(model->path, path);
  model->displayMode = 2;
  // The count can come from the file, so it is capped at the size of the texture table before it
  // drives the loop.
  const int32_t textureCount = model->textureCount < kBone2DMaxTextures ? model->textureCount : kBone2DMaxTextures;
  for (int32_t i = 0; i < textureCount; ++i)
    if (model->textures[i].used == 1) LoadBone2DTexture(slot, i, model->textures[i].name);
  TimerResetRequest();
  return 1;
}

int32_t Bone2D_Save(int32_t slot, const char* path) {
  Bone2DModel* model = Bone2D_Get(slot);
  // An empty slot or a null path gives 0 before any file is touched.
  if (!model || !path) return 0;
  return WriteQzbFile(model, path) ? 1 : 0;
}
