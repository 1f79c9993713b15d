// Animated 2D objects: a tree of textured parts under an implicit root part 0, each part keyed per
// motion, kept in the Obj2 store (dense ids) with a companion Obj2Resources per object.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d/d3d_math_types.h"

struct IDirect3DTexture9;

constexpr int32_t kObj2MaxTextures = 32;
constexpr int32_t kObj2MaxParts = 33;     // the root and 32 parts from the file
constexpr int32_t kObj2MaxMotions = 100;  // key lists per part
constexpr int32_t kObj2KeyListRoom = 8;   // keys a fresh list has room for
constexpr int32_t kObj2SubMotionNames = 102;
constexpr int32_t kQzaCurrentVersion = 2004050;

// One key: 48 bytes, the same in memory and in the file.
struct Obj2Key {
  int32_t frame = 0;
  int32_t visible = 1;
  float x = 0, y = 0;
  float angle = 0;  // degrees, positive turns clockwise on the screen
  float scaleX = 1, scaleY = 1;
  int32_t texture = 0;
  int32_t r = 255, g = 255, b = 255, a = 255;
};
static_assert(sizeof(Obj2Key) == 48);

// The keys of one part in one motion: count keys in use. A fresh list holds one default key and has
// room for eight; that room is allocated only when keys are stored in it, since an object owns
// 33 x 100 lists and a file fills only those of its parts and motions.
struct Obj2KeyList {
  int32_t count = 1;
  std::vector<Obj2Key> keys;  // the allocated room; empty while every key of the room is the default
  int32_t Room() const { return keys.empty() ? kObj2KeyListRoom : static_cast<int32_t>(keys.size()); }
  int32_t KeyCount() const;             // count, limited to 0..the room
  const Obj2Key& Key(int32_t k) const;  // the default key where nothing is stored
  Obj2Key& EditKey(int32_t k);          // allocates the room (grown past k) before handing out key k
  void Resize(int32_t n);               // count n; the room is allocated, and grown when n exceeds it
};

struct Obj2Motion {
  char name[256] = {};
  int32_t length = 0;  // frames
  int32_t spare[2] = {1, -1};
};

// A part's interpolated state, its key lists and its place in the current motion.
struct Obj2Part {
  int32_t visible = 0;
  float x = 0, y = 0, angle = 0, scaleX = 1, scaleY = 1;
  int32_t texture = 0;
  int32_t r = 255, g = 255, b = 255, a = 255;
  Obj2KeyList keyLists[kObj2MaxMotions];
  int32_t currentKey = 0;
  float blend = 0;
};

struct Obj2 {
  int32_t version = kQzaCurrentVersion;
  char folder[256] = {};
  char file[256] = {};
  char path[512] = {};
  int32_t textureCount = 0;
  char textureNames[kObj2MaxTextures][256] = {};  // as in the file: relative to the object's folder
  int32_t pivotX[kObj2MaxTextures] = {};          // pixels from the image's left edge to the part origin
  int32_t pivotY[kObj2MaxTextures] = {};          // pixels from the image's top edge
  int32_t partCount = 2;
  int32_t parent[kObj2MaxParts] = {};             // 0 is the root
  char partNames[kObj2MaxParts][256] = {};
  Obj2Part parts[kObj2MaxParts];
  std::vector<Obj2Motion> motions;
  int32_t subMotionCount = 1;
  char subMotionNames[kObj2SubMotionNames][32] = {};
  int32_t id = 0;
  uint8_t alive = 1;
  uint8_t visible = 1;
  int32_t frame = 0;
  float frameAccumulator = 0;
  int32_t currentMotion = 0;
  float x = 0, y = 0;  // screen position of the root, VirtualScreen units
  int32_t spareWord = 0;
};

// Path and image size of one texture; 32 x 32 when its image did not load.
struct Obj2TextureEntry {
  char name[512] = {};  // the joined path that was loaded
  int32_t width = 32;
  int32_t height = 32;
};

struct Obj2Resources {
  uint8_t spareByte = 0;
  uint8_t deleteRequest = 0;
  D3DMATRIX world[kObj2MaxParts] = {};
  D3DMATRIX local[kObj2MaxParts] = {};
  int32_t corners[kObj2MaxParts][4][2] = {};  // the last drawn quad of each part, screen units
  int32_t origin[kObj2MaxParts][2] = {};      // the part origin through its world matrix
  std::unique_ptr<Obj2TextureEntry> entries[kObj2MaxTextures];
  IDirect3DTexture9* textures[kObj2MaxTextures] = {};
  ~Obj2Resources();
};

// The store: element i of both arrays is the object with id i.
struct Obj2Store {
  std::vector<std::unique_ptr<Obj2>> objects;
  std::vector<std::unique_ptr<Obj2Resources>> resources;
};
extern Obj2Store g_obj2Store;

// Record and store.
void Obj2_SetDefaults(Obj2* object);
std::unique_ptr<Obj2> Obj2_New();
int32_t Obj2_Create();                                     // the new object's id
int32_t Obj2_Load(const char* folder, const char* file);  // the object's id, -1 on failure
Obj2* Obj2_Get(int32_t id);                                // null outside the store
Obj2Resources* Obj2_GetResources(int32_t id);
int32_t Obj2_Count();
bool Obj2_SetPos(int32_t id, float x, float y);            // false for a missing object
bool Obj2_SetVisible(int32_t id, int32_t flag);
bool Obj2_SetFrame(int32_t id, int32_t frame);
void Obj2_CentrePivot(int32_t id, int32_t t);
int32_t Obj2_GetTextureWidth(int32_t id, int32_t t);       // 0 without the object or the entry
int32_t Obj2_GetTextureHeight(int32_t id, int32_t t);
void Obj2_GetMaxTextureSize(int32_t id, float* width, float* height);
void Obj2_LoadPartTexture(int32_t id, int32_t t, const char* path);  // needs the device
void Obj2_RequestDelete(int32_t id);
void Obj2_RequestDeleteFirst8();
void Obj2_DeleteRequested();  // end of the pass: frees the objects marked for deletion
void Obj2_ReleaseResources(Obj2Resources* resources);
void Obj2_FreeAll();          // shutdown

// The .QZA format.
bool WriteQzaFile(Obj2* object, const char* path);  // version 2004050; false when the file cannot be made
// Reads a whole file image into a record fresh from Obj2_New. A file that ends early keeps every
// texture, motion, part and key read whole (a list cut inside keeps its whole keys, its count lowered
// to them; with no whole key it keeps its defaults) and reports kShort; a count, length or index
// that breaks its field refuses the file. The reason goes to problem for both.
enum class QzaRead { kWhole, kShort, kRefused };
QzaRead ReadQzaImage(Obj2* object, const uint8_t* data, size_t size, char* problem, size_t problemSize);

// Motion, hierarchy and drawing.
void Obj2_AdvanceAll();       // one update step: every alive object one frame on
void Obj2_FindKeys(int32_t id);
void Obj2_InterpolatePart(int32_t id, int32_t part, int32_t key, float factor);
void Obj2_ApplyMotion(int32_t id);
void Obj2_ApplyMotionAll();   // once per rendered frame: every object's motion to its parts
void Obj2_ComputePartMatrices(int32_t id);
D3DMATRIX Obj2_ComputePartTransform(int32_t id, int32_t part);
void Obj2_Draw(int32_t id);
void Obj2_DrawAll();          // the 2D overlay: every visible object in id order
