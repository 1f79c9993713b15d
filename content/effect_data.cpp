/*
 * Keeps the effect definitions in a vector of the scene record and loads them from disk. A load
 * takes a record, stores the path in it, checks the file header, has ReadQzeBody fill the record,
 * then loads the pictures and models and last builds the key tables, which need the length and
 * keys from the body. Deletion only clears the in-use byte, so the indices of the other records
 * stay valid.
 */
#include "content/effect_data.h"

#include <cstdio>
#include <cstring>

#include "content/particles.h"
#include "core/alert_box.h"
#include "core/engine_records.h"
#include "core/frame_timing.h"
#include "core/log.h"
#include "model/lib_data_loader.h"
#include "platform/win/files.h"
#include "render/picture_store.h"

namespace {

std::vector<EffectData>& Store() { return g_engineScene.effectData; }

// Null counts as empty text. A text that is too long is cut to N - 1 characters and stays
// terminated; snprintf then returns N or more, so a result of exactly N already means a lost
// character.
template <size_t N>
bool CopyText(char (&field)[N], const char* text) {
  int written = std::snprintf(field, N, "%s", text ? text : "");
  return written >= 0 && static_cast<size_t>(written) < N;
}

void AlertWithPath(const char* format, const char* path) {
  char text[1024];
  std::snprintf(text, sizeof text, format, path);
  AlertBox(text);
}

// The first eight bytes; what a short file lacks reads as zero.
bool ReadHeader(const char* path, char magic[4], int32_t* version) {
  FILE* f = FileOpen(path, "rb");
  if (!f) return false;
  uint8_t header[8] = {};
  size_t got = std::fread(header, 1, sizeof header, f);
  (void)got;
  std::fclose(f);
  std::memcpy(magic, header, 4);
  std::memcpy(version, header + 4, 4);
  return true;
}

void LoadTextures(int32_t index) {
  const size_t count = GetEffectData(index)->textures.size();
  for (size_t t = 0; t < count; ++t) {
    EffectResourceEntry& entry = GetEffectData(index)->textures[t];
    char path[1024];
    int written = std::snprintf(path, sizeof path, "%s\\%s\\%s", g_engineMain.dataFolder, entry.folder, entry.file);
    // A path that was cut could name a different file, so it is not tried and the entry gets -1.
    entry.resourceId = written >= 0 && static_cast<size_t>(written) < sizeof path ? LoadPictureByPath(path) : -1;
  }
}

// Each model load pumps window messages until the loader thread is done, and whatever runs
// meanwhile may create effects and move the store, so the entry is looked up anew around it.
void LoadModels(int32_t index) {
  const size_t count = GetEffectData(index)->models.size();
  for (size_t m = 0; m < count; ++m) {
    char folder[1024];
    char file[kEffectTextSize];
    {
      const EffectResourceEntry& entry = GetEffectData(index)->models[m];
      int written = std::snprintf(folder, sizeof folder, "%s\\%s", g_engineMain.dataFolder, entry.folder);
      // The entry then keeps the -1 that ReadEntries gave it, and the loop goes on with the next
      // model.
      if (written < 0 || static_cast<size_t>(written) >= sizeof folder) continue;
      std::memcpy(file, entry.file, sizeof file);
    }
    const int32_t slot = LoadModelFromFolder(folder, file);
    EffectData* data = GetEffectData(index);
    if (data && m < data->models.size()) data->models[m].resourceId = slot;
  }
}

}  // namespace

int32_t Effect::DataCreate() {
  std::vector<EffectData>& store = Store();
  int32_t index = -1;
  for (size_t i = 0; i < store.size(); ++i) {
    if (store[i].inUse) continue;
    ResetEffectData(&store[i]);
    index = static_cast<int32_t>(i);
    break;
  }
  if (index < 0) {
    store.emplace_back();
    ResetEffectData(&store.back());
    index = static_cast<int32_t>(store.size() - 1);
  }
  // Set after the reset, which clears this byte.
  store[static_cast<size_t>(index)].inUse = 1;
  LogDetail("Effect.DataCreate() ID:%d", index);
  return index;
}

int32_t Effect::Data::Parts::Create(EffectData* data) {
  if (!data) return -1;
  data->parts.emplace_back();  // zero-filled names and keys
  ResetEffectPart(&data->parts.back());
  const int32_t index = static_cast<int32_t>(data->parts.size() - 1);
  LogDetail("Effect.Data.Parts.Create() ID:%d", index);
  return index;
}

void ResetEffectData(EffectData* data) {
  if (!data) return;
  data->textures.clear();
  data->models.clear();
  data->parts.clear();
  data->version = kQzeCurrentVersion;
  std::memset(data->folder, 0, sizeof data->folder);
  std::memset(data->file, 0, sizeof data->file);
  std::memset(data->path, 0, sizeof data->path);
  data->length = 60;
  data->loop = 0;
  data->inUse = 0;
}

// The contents stay until DataCreate reuses the record, so GetEffectData still returns it;
// GetEffectDataInUse is the lookup that hides it.
void DeleteEffectData(int32_t index) {
  if (EffectData* data = GetEffectData(index)) data->inUse = 0;
}

void ClearEffectDataStore() {
  // Swapping with an empty temporary gives the memory back, which clear() need not do.
  std::vector<EffectData>().swap(Store());
}

EffectData* GetEffectData(int32_t index) {
  std::vector<EffectData>& store = Store();
  if (index < 0 || static_cast<size_t>(index) >= store.size()) return nullptr;
  return &store[static_cast<size_t>(index)];
}

EffectData* GetEffectDataInUse(int32_t index) {
  EffectData* data = GetEffectData(index);
  return data && data->inUse ? data : nullptr;
}

int32_t GetEffectDataCount() { return static_cast<int32_t>(Store().size()); }

// The second and third names and the keys are not touched, so a caller starts from a
// value-initialised part, as Create and ReadParts do. The key count of 1 then refers to a
// zero-filled key 0.
void ResetEffectPart(EffectPart* part) {
  if (!part) return;
  part->name[0] = '\0';
  part->kind = kEffectPartPicture;
  part->keyCount = 1;
  part->keyTableSize = 0;
  part->keyTableStart = 0;
  for (int i = 0; i < 3; ++i) {
    part->currentPosition[i] = 0;
    part->currentRotation[i] = 0;
    part->currentScale[i] = 0;
    part->partOffset[i] = 0;
  }
  for (float& c : part->currentColour) c = 255;
  part->resourceId = -1;
}

EffectPart* GetEffectPart(const EffectData* data, int32_t index) {
  if (!data || index < 0 || static_cast<size_t>(index) >= data->parts.size()) return nullptr;
  return const_cast<EffectPart*>(&data->parts[static_cast<size_t>(index)]);
}

int32_t GetEffectPartCount(const EffectData* data) { return data ? static_cast<int32_t>(data->parts.size()) : 0; }

// An index outside the parts changes nothing, and the particles are then kept too.
void DeleteEffectPart(EffectData* data, int32_t index) {
  if (!GetEffectPart(data, index)) return;
  data->parts.erase(data->parts.begin() + index);
  ClearParticles();
}

bool StoreEffectPath(EffectData* data, const char* folder, const char* file) {
  bool fits = CopyText(data->folder, folder);
  // The copy stands left of && so that the file name is stored even when the folder was cut.
  fits = CopyText(data->file, file) && fits;
  int written = std::snprintf(data->path, sizeof data->path, "%s\\%s", data->folder, data->file);
  return fits && written >= 0 && static_cast<size_t>(written) < sizeof data->path;
}

int32_t QZE_Load(const char* folder, const char* file) {
  const int32_t index = Effect::DataCreate();
  EffectData* data = GetEffectData(index);
  const bool pathFits = StoreEffectPath(data, folder, file);
  LogDetail("QZE_Load id:%d %s", index, data->path);
  // This copy stays usable when the store moves, which data->path would not.
  char path[512];
  std::memcpy(path, data->path, sizeof path);
  char magic[4];
  int32_t version = 0;
  if (!pathFits || !ReadHeader(path, magic, &version)) {
    Log("%s を開くことができませんでした。", path);
    return -1;
  }
  // Three bytes are compared, so the fourth, a space in files from WriteQzeFile, may differ. A
  // file holding nothing but these four bytes passes here, has version 0 and ends in the message
  // for old versions.
  if (std::memcmp(magic, "QZE", 3) != 0) {
    AlertWithPath("%s は、QZE形式ではありません。", path);
    return -1;
  }
  if (version < 2009000) {
    AlertWithPath("QZE形式のバージョンが古いので\n読み込むことができません。\n\n%s", path);
    return -1;
  }
  if (version > kQzeCurrentVersion) {
    AlertWithPath("QZE形式のバージョンが新しいので\n読み込むことができません。\n最新版へバージョンアップして下さい。\n\n%s",
                  path);
    return -1;
  }
  // A version between the known ones, such as 2009050, skips the body: the record keeps its path,
  // the reset length of 60 and no parts, and its index is still returned.
  if ((version == 2009000 || version == 2009100 || version == kQzeCurrentVersion) && !ReadQzeBody(index, path))
    return -1;
  LoadTextures(index);
  LoadModels(index);
  // Looked up again because the model loads may have moved the store and left data dangling.
  BuildEffectKeyTables(GetEffectData(index));
  TimerResetRequest();
  return index;
}

// EffectPartLocalFrame works from these two values alone, so a change to the length or to a first
// key's frame has no effect there until this runs again.
void BuildEffectKeyTables(EffectData* data) {
  if (!data) return;
  for (EffectPart& part : data->parts) {
    part.keyTableSize = data->length > 0 ? data->length : 0;
    part.keyTableStart = part.keys[0].frame;  // key 0 even without keys: a zero-filled key is at frame 0
  }
}

int32_t EffectPartLocalFrame(const EffectPart& part, int32_t frame) {
  if (frame < 0 || frame >= part.keyTableSize) return -1;
  // With length 60 and the first key at frame 10, frame 10 gives 0, frame 59 gives 49 and frame 9
  // gives -1. The difference is taken in 64 bits because a start frame from the file can be far
  // below zero; the upper bound then rejects it.
  const int64_t local = static_cast<int64_t>(frame) - part.keyTableStart;
  return local >= 0 && local <= part.keyTableSize ? static_cast<int32_t>(local) : -1;
}
