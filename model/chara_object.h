// Scene objects: each CHARA_OBJECT places one model slot in the scene (position, Euler rotation or
// quaternion, scale, visibility, culling, optional parent object and bone); its world matrix lives
// in the CharaTransform at the same index of the CharaStore.
#pragma once
#include <cstdint>

#include "platform/d3d/d3d_math_types.h"

namespace QZ_Lib {

class CHARA_OBJECT final {
 public:
  CHARA_OBJECT();
  ~CHARA_OBJECT() {}  // not virtual, and nothing to do
  virtual void Reserved0() {}
  virtual void Reserved1() {}

  void Reset();  // every field back to its reset value

  bool Chara_SetPos(float x, float y, float z);
  bool Chara_SetPos(D3DVECTOR v) { return Chara_SetPos(v.x, v.y, v.z); }
  bool Chara_SetRot(float x, float y, float z);  // degrees; rotation mode 0
  bool Chara_SetRot(D3DVECTOR v) { return Chara_SetRot(v.x, v.y, v.z); }
  bool Chara_AddRot(float x, float y, float z);
  bool Chara_SetQuat(float x, float y, float z, float w);  // rotation mode 1
  bool Chara_SetScale(float x, float y, float z);
  bool Chara_SetScale(D3DVECTOR v) { return Chara_SetScale(v.x, v.y, v.z); }
  bool Chara_SetVisible(uint8_t visible);

  int32_t movieMember;     // 1 for objects of the movie and its map
  int32_t ownFrameFlag;    // 1: the model is posed at its own frame at draw time
  uint8_t inUse;
  int32_t transformIndex;  // always the object's own index
  int32_t modelSlot;
  uint8_t visible;
  uint8_t cullTest;
  uint8_t culled;
  D3DVECTOR position;
  D3DVECTOR rotation;      // Euler degrees: [0] about Y, [1] about X, [2] about Z with the sign inverted
  float orientation[4];    // quaternion x, y, z, w
  D3DVECTOR scale;
  D3DVECTOR basePosition;
  int32_t ownFrame;
  int32_t reservedWords[4];
  uint8_t reservedByte;
  int32_t reservedPair[2];
  uint8_t reservedBytes[2];
  int32_t parentObject;    // -1 none
  int32_t parentBone;      // -1 none
};

}  // namespace QZ_Lib

using QZ_Lib::CHARA_OBJECT;

struct CharaTransform {
  uint8_t rotationMode = 0;  // 0 Euler rotation, 1 orientation quaternion
  D3DMATRIX world;
  CharaTransform();
};

// The object operations for a pointer that may be null (from Chara_Get): false for null.
bool Chara_SetPos(CHARA_OBJECT* object, float x, float y, float z);
bool Chara_SetRot(CHARA_OBJECT* object, float x, float y, float z);
bool Chara_AddRot(CHARA_OBJECT* object, float x, float y, float z);
bool Chara_SetQuat(CHARA_OBJECT* object, float x, float y, float z, float w);
bool Chara_SetScale(CHARA_OBJECT* object, float x, float y, float z);
bool Chara_SetVisible(CHARA_OBJECT* object, uint8_t visible);

int32_t Chara_Create();  // the lowest free object, reset and in use, else a new one at the end
// Chara_Create for a caller that has just created previous and freed nothing since, so every
// object up to it is in use: the search starts after it (the same object, found without rescanning
// the store; creating many objects in a row stays linear).
int32_t Chara_CreateAfter(int32_t previous);
CHARA_OBJECT* Chara_Get(int32_t index);  // null outside the store
CharaTransform* Chara_GetTransform(int32_t index);
int32_t Chara_Count();
int32_t Chara_CountUsed();
void Chara_Release(int32_t index);
void Chara_ReleaseAll();
void Chara_ClearStore();
void Chara_DestroyAll();  // shutdown: every object, then every transform, destroyed and freed

void Chara_UpdateWorld(int32_t index);
void Chara_UpdateBoneAttachment(int32_t index);
