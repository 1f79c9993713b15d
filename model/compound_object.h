// Compound objects: up to 16 rigid hierarchies of up to 32 parts, each part a model of the
// ModelStore, animated by keyed motions that move, turn and scale the parts relative to their
// parents. Stored in .QZO files whose parts name .QZP model files. The frame loop advances the
// motions once per update step; UpdateCompoundObjects turns them into part matrices once per
// rendered frame, which the scene render draws under the object's own position, rotation and scale.
#pragma once
#include <cstdint>
#include <memory>

#include "core/zeroed_array.h"
#include "platform/d3d/d3d_math_types.h"

struct IDirect3DTexture9;

constexpr int32_t kCompoundSlots = 16;
constexpr int32_t kCompoundMaxParts = 32;
constexpr int32_t kCompoundMaxMotions = 100;
constexpr int32_t kCompoundMaxKeys = 16;
constexpr int32_t kCompoundPartTextures = 256;  // texture numbers per part
constexpr int32_t kCompoundNameSize = 256;      // 255 bytes and the terminator
constexpr int32_t kCompoundExtraNameSize = 32;
constexpr int32_t kQzoVersion = 2010000;        // the one version read and written

// One key of one part in one motion (36 bytes).
struct CompoundKey {
  D3DVECTOR position;
  D3DVECTOR rotation;  // degrees
  D3DVECTOR scale;
};

// One part: its keys for every motion, its model file, its parent and the values the motion gives it.
struct CompoundPart {
  CompoundKey keys[kCompoundMaxMotions][kCompoundMaxKeys];  // key table: 16 keys per motion
  int32_t keyCapacity;               // 16 once reset
  char name[kCompoundNameSize];      // the part's .QZP file (part 0: the object's own file)
  int32_t storedWord;                // stored and loaded with the part, read by nothing else
  int32_t parent;                    // parent part; chained only when below this part's index
  uint8_t reserved[12];
  D3DVECTOR position;                // interpolated position
  D3DVECTOR rotation;                // interpolated rotation, degrees
  D3DVECTOR scale;                   // interpolated scale
  uint8_t reservedTail[8];
};

// One motion: its key frames are shared by all parts.
struct CompoundMotion {
  int32_t used;
  uint8_t reserved[4];
  char name[kCompoundNameSize];
  int32_t length;                      // frames, default 60
  int32_t keyCount;                    // at most 16
  int32_t keyFrames[kCompoundMaxKeys];
};

struct CompoundObject : FromZeroedMemory {
  int32_t version;
  int32_t partCount;
  D3DVECTOR partPositions[kCompoundMaxParts];  // each relative to its parent part
  CompoundPart parts[kCompoundMaxParts];
  CompoundMotion motions[kCompoundMaxMotions];
  int32_t motionCount;
  int32_t motionCapacity;  // always 100
  char extraMotionNames[kCompoundMaxMotions][kCompoundExtraNameSize];  // the first "なし"
  int32_t extraMotionCount;
  uint8_t reserved[88];
  int32_t slotIndex;
  int32_t sceneObject;  // the CHARA_OBJECT index the slot got at its first reset
  int32_t frame;
  float frameAccumulator;
  int32_t currentMotion;
  int32_t currentKey;
  float keyFactor;
  uint8_t reservedTail[24];
  D3DVECTOR position;  // the object in the world
  D3DVECTOR rotation;  // degrees
  D3DVECTOR scale;
};

// The matrices and textures of one slot's parts.
struct CompoundObjectMatrices : FromZeroedMemory {
  int32_t value;
  D3DMATRIX animated[kCompoundMaxParts];  // each part at the current frame, parents applied
  D3DMATRIX rest[kCompoundMaxParts];      // each part at its rest position, parents applied
  D3DMATRIX unused[kCompoundMaxParts];    // computed by nothing
  IDirect3DTexture9* objectTextures[kCompoundMaxParts][kCompoundPartTextures];  // released with the set
  int32_t values[kCompoundMaxParts][kCompoundPartTextures];
  IDirect3DTexture9* partTextures[kCompoundMaxParts][kCompoundPartTextures];  // the parts' textures, by texture number
};

// The 16 slots (engine globals).
struct CompoundSlots {
  std::unique_ptr<CompoundObject> objects[kCompoundSlots];  // null until the slot's first reset
  int32_t partFlags[kCompoundSlots][kCompoundMaxParts] = {};  // 1 = part present; part 0: the object is in use
  int32_t partModelSlots[kCompoundSlots][kCompoundMaxParts] = {};  // ModelStore slot of each part, -1 none
  std::unique_ptr<CompoundObjectMatrices> matrices[kCompoundSlots];  // null until the slot's first reset
};
extern CompoundSlots g_compound;

CompoundObject* GetCompoundObject(int32_t slot);            // null outside 0..15 or before the first reset
CompoundObjectMatrices* GetCompoundMatrices(int32_t slot);  // null outside 0..15 or before the first reset
bool IsCompoundObjectInUse(int32_t slot);                   // the object exists and its part-0 flag is 1

bool LoadQzoObject(int32_t slot, const char* path);  // a .QZO file and its part models into the slot; true when in use
bool ReadQzoBody(int32_t slot, const char* path);    // the body of a version 2010000 file into the slot's object
bool WriteQzoFile(int32_t slot, const char* path);   // the slot's object as a .QZO file of the current version
void ResetQzoPart(int32_t slot, int32_t part);       // one part back to its defaults; part 0 resets the whole object
void ResetAllQzoParts(int32_t slot);                 // ResetQzoPart for parts 0 to 31, the matrix set renewed once
bool LoadQzoPart(int32_t slot, int32_t part, const char* path);  // the part's model (loaded at once) and its textures
bool CopyQzoPart(CompoundObject* object, int32_t source, int32_t target);  // model, position and keys of source into target
bool RemoveQzoPart(CompoundObject* object, int32_t part);  // later parts move down one; parents renumbered
void DisableQzoPart(int32_t slot, int32_t part);     // clears the part's flag
bool SetCompoundObjectMotion(CompoundObject* object, int32_t motion);  // false for null or a motion outside 0..count-1

void AdvanceCompoundObjects();                   // once per update step: the frame loop of the 16 slots
void AdvanceCompoundObjectMotion(int32_t slot);  // current key and factor of the object's motion at its frame
void InterpolateCompoundKeys(int32_t slot, int32_t part, int32_t key, float factor);  // the part's interpolated values
void HookEffectsStep();                          // an empty hook run first by UpdateCompoundObjects
void UpdateCompoundObjects();                    // once per rendered frame: rest and animated matrices of every object in use

D3DVECTOR GetCompoundPartRestPosition(int32_t slot, int32_t part);  // the origin through the part's rest matrix
D3DVECTOR GetCompoundPartPosition(int32_t slot, int32_t part);      // the origin through the part's animated matrix

bool SetCompoundPosition(CompoundObject* object, float x, float y, float z);  // object position
bool SetCompoundPosition(CompoundObject* object, D3DVECTOR v);
bool SetCompoundRotation(CompoundObject* object, float x, float y, float z);  // object rotation, degrees
bool SetCompoundRotation(CompoundObject* object, D3DVECTOR v);
bool AddCompoundRotation(CompoundObject* object, float x, float y, float z);  // adds to the object rotation
bool SetCompoundScale(CompoundObject* object, float x, float y, float z);     // object scale
bool SetCompoundScale(CompoundObject* object, D3DVECTOR v);

void InitCompoundMatrices(CompoundObjectMatrices* matrices);     // clears the int32 and the three tables
void ReleaseCompoundMatrices(CompoundObjectMatrices* matrices);  // releases the textures of the first and third tables

// Texture number i (0..255) of part 0..31 of the object in slot 0..15, with the fixed colour key
// opaque black; the image size goes into the part model's texture entry i.
void LoadCompoundPartTexture(int32_t slot, int32_t part, int32_t i, const char* path);

void FreeAllCompoundObjects();  // every slot back to empty: textures, scene objects, part models and records
