// 2D bone models: a skinned 2D mesh of up to 128 bones in one of 32 slots, read from .QZB files.
// Vertices are in VirtualScreen units relative to the model's position; each is bound to one or
// two bones; faces of 3 or 4 corners sit in groups that carry a texture entry and a colour.
// Posing, skinning and drawing are in content/bone2d.h.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/model3.h"

struct IDirect3DTexture9;

constexpr int32_t kBone2DSlots = 32;
constexpr int32_t kBone2DMaxBones = 128;
constexpr int32_t kBone2DMaxGroups = 256;
constexpr int32_t kBone2DMaxTextures = 256;
constexpr int32_t kBone2DMaxMotions = 100;
constexpr int32_t kBone2DMaxCorners = 4;
constexpr int32_t kBone2DKeyListRoom = 16;  // keys an editing model's key list has room for
constexpr int32_t kQzbCurrentVersion = 2004000;

struct Bone2DPoint {
  float x, y;
};
struct Bone2DColour {
  float r, g, b, a;  // 0..255
};
struct Bone2DTexCoord {
  float u, v;
};

// One per vertex: bone A with weight w, bone B with the rest (used only when 0 < w < 1).
struct Bone2DSkin {
  uint16_t boneA, boneB;
  float weightA;
  int32_t flag;  // 1 in a new model; not used by the drawing
};

struct Bone2DCorner {
  int16_t vertex, colour, coord;  // indices into the position, vertex colour and coordinate tables
};

struct Bone2DFace {
  int32_t visible;      // 1: drawn
  uint8_t cornerCount;  // 3 or 4
  Bone2DCorner corners[kBone2DMaxCorners];
  int32_t group;
};

struct Bone2DTexture {
  int32_t used;       // 1 when the entry names a file
  char name[256];     // as in the file, relative to the current folder at load time
  int32_t width, height;  // image size after loading
};

struct Bone2DGroup {
  char name[256];
  int32_t texture;             // texture entry
  float r, g, b, a;            // 0..255
  int32_t drawFlag;            // 0 hides the group; a new group has 4
  uint8_t mappingKind;         // 0 planar, 5 quad corners (Bone2D_MapGroupCoordinates)
  float offsetU, offsetV, scaleU, scaleV;
  int32_t spare;
};

struct Bone2DMotion {
  int32_t used;
  int32_t spare;
  char name[256];
  int32_t length;  // frames
};

struct Bone2DKey {
  int32_t frame;
  float x, y;
  float angle;  // degrees, positive turns clockwise on the screen
  float scaleX, scaleY;
};
static_assert(sizeof(Bone2DKey) == 24);

// The keys of one bone in one motion: count keys in use, room for keys.size().
struct Bone2DKeyList {
  int32_t count = 0;
  std::vector<Bone2DKey> keys;
};

struct Bone2DBone {
  char name[256] = {};
  float x = 0, y = 0;   // rest position relative to the parent
  float angle = 0;      // rest angle, degrees
  float scaleX = 0, scaleY = 0;
  int32_t parent = 0;   // a parent after the bone in the list is not chained
  std::vector<Bone2DKeyList> keyLists;  // one per motion number
  // Interpolated from the keys once per rendered frame.
  float poseX = 0, poseY = 0, poseAngle = 0, poseScaleX = 0, poseScaleY = 0;
  int32_t currentKey = 0;
  float blend = 0;
};

// Stored and written back; only the colour source is read (1: faces take vertex colours).
struct Bone2DSettings {
  int32_t first = 0;
  int32_t colourSource = 0;
  int32_t third = 0;
  float fourth = 0;
};

struct Bone2DModel {
  int32_t version = 0;
  char path[256] = {};
  uint16_t vertexCount = 0, colourCount = 0, coordCount = 0;
  std::vector<Bone2DPoint> positions;
  std::vector<Bone2DColour> colours;
  std::vector<Bone2DTexCoord> coords;
  std::vector<Bone2DSkin> skins;  // one per vertex
  int32_t faceCount = 0;
  std::vector<Bone2DFace> faces;
  int32_t textureCount = 0;
  Bone2DTexture textures[kBone2DMaxTextures] = {};
  int32_t groupCount = 0;
  Bone2DGroup groups[kBone2DMaxGroups] = {};
  float tint[4] = {};  // r, g, b, a; multiplies every drawn colour (value / 255)
  int32_t motionCount = 0;
  Bone2DMotion motions[kBone2DMaxMotions] = {};
  std::vector<std::array<char, 32>> subMotionNames;  // not read by the system
  Bone2DSettings settings;
  int32_t boneCount = 0;
  Bone2DBone bones[kBone2DMaxBones];
  int32_t slot = 0;
  std::vector<Bone2DPoint> deformed;  // one per vertex, written by the skinning
  int32_t displayMode = 0;            // 2 after loading; 3 shows one bone's weights (editing)
  int32_t frame = 0;
  float frameAccumulator = 0;
  int32_t currentMotion = 0;
  float x = 0, y = 0;  // screen position
  float rootAngle = 0; // degrees
  float scaleX = 0, scaleY = 0;
};

// The 32 slots, their enabled flags (1 while shown and animated) and their texture tables.
struct Bone2DSlots {
  std::unique_ptr<Bone2DModel> models[kBone2DSlots];
  int32_t enabled[kBone2DSlots] = {};
  IDirect3DTexture9* textures[kBone2DSlots][kBone2DMaxTextures] = {};
  int32_t selectedBone = 0;  // the bone display mode 3 shows in red (an editing mode)
};
extern Bone2DSlots g_bone2D;

// A new record with the defaults of a new model; kPreallocate also sizes the arrays for editing.
std::unique_ptr<Bone2DModel> Bone2D_New(ModelPreallocRequest prealloc = ModelPreallocRequest::kNone);
Bone2DModel* Bone2D_Get(int32_t slot);                   // null outside 0..31 or for an empty slot
int32_t Bone2D_Load(int32_t slot, const char* path);     // 1, or 0 with the slot as it was
int32_t Bone2D_Save(int32_t slot, const char* path);     // version 2004000; 0 when the file cannot be made
void Bone2D_Free(int32_t slot);                          // the model, its textures, the enabled flag
void Bone2D_FreeAll();
Bone2DModel* Bone2D_NewInSlot(int32_t slot);             // null outside 0..31
bool Bone2D_SetPos(Bone2DModel* model, float x, float y);  // false for a null model
bool Bone2D_SetAngle(Bone2DModel* model, float angle);
bool Bone2D_AddAngle(Bone2DModel* model, float delta);
bool Bone2D_SetScale(Bone2DModel* model, float x, float y);
// Texture entry i (0..255) of slot 0..31 from path, with the fixed colour key opaque black.
void LoadBone2DTexture(int32_t slot, int32_t i, const char* path);
