/*
 * Keeps the store of scene objects and turns each object's placement into a world matrix. An
 * object and its transform share one index, and the rotation setters leave a mode in the transform
 * that tells Chara_UpdateWorld which stored rotation to use. Setters only store values, so a
 * matrix changes only when one of the two update functions runs. Released objects stay in the
 * store and are reused by later creation, which keeps the other indices stable.
 */
#include "model/chara_object.h"

#include "core/engine_math.h"
#include "core/engine_records.h"
#include "model/bone_pose.h"
#include "model/model_runtime.h"
#include "model/model_store.h"
#include "model/quaternion_math.h"

namespace QZ_Lib {

CHARA_OBJECT::CHARA_OBJECT() { Reset(); }

void CHARA_OBJECT::Reset() {
  movieMember = 0;
  ownFrameFlag = 0;
  inUse = 0;
  // With -1 here Chara_GetTransform returns null, so until Chara_CreateAfter assigns an index the
  // rotation setters store their values but record no mode.
  transformIndex = -1;
  modelSlot = -1;
  visible = 1;
  cullTest = 0;
  culled = 0;
  position = {0, 0, 0};
  rotation = {0, 0, 0};
  orientation[0] = orientation[1] = orientation[2] = 0;
  orientation[3] = 1;
  scale = {1, 1, 1};
  basePosition = {0, 0, 0};
  ownFrame = 0;
  for (int32_t& w : reservedWords) w = 0;
  reservedByte = 0;
  reservedPair[0] = reservedPair[1] = -1;
  reservedBytes[0] = reservedBytes[1] = 0;
  parentObject = -1;
  parentBone = -1;
}

namespace {
CharaTransform* TransformOf(const CHARA_OBJECT* object) { return Chara_GetTransform(object->transformIndex); }
void SetMode(const CHARA_OBJECT* object, uint8_t mode) {
  if (CharaTransform* t = TransformOf(object)) t->rotationMode = mode;
}
}  // namespace

bool CHARA_OBJECT::Chara_SetPos(float x, float y, float z) {
  position = {x, y, z};
  return true;
}

bool CHARA_OBJECT::Chara_SetRot(float x, float y, float z) {
  rotation = {x, y, z};
  SetMode(this, 0);
  return true;
}

// The sum is of Euler angles, without wrapping at 360. After Chara_SetQuat it continues from the
// last Euler values, since the quaternion is not converted, and mode 0 makes those values count
// again.
bool CHARA_OBJECT::Chara_AddRot(float x, float y, float z) {
  rotation.x += x;
  rotation.y += y;
  rotation.z += z;
  SetMode(this, 0);
  return true;
}

bool CHARA_OBJECT::Chara_SetQuat(float x, float y, float z, float w) {
  orientation[0] = x;
  orientation[1] = y;
  orientation[2] = z;
  orientation[3] = w;
  SetMode(this, 1);
  return true;
}

bool CHARA_OBJECT::Chara_SetScale(float x, float y, float z) {
  scale = {x, y, z};
  return true;
}

bool CHARA_OBJECT::Chara_SetVisible(uint8_t on) {
  visible = on;
  return true;
}

}  // namespace QZ_Lib

bool Chara_SetPos(CHARA_OBJECT* o, float x, float y, float z) { return o && o->Chara_SetPos(x, y, z); }
bool Chara_SetRot(CHARA_OBJECT* o, float x, float y, float z) { return o && o->Chara_SetRot(x, y, z); }
bool Chara_AddRot(CHARA_OBJECT* o, float x, float y, float z) { return o && o->Chara_AddRot(x, y, z); }
bool Chara_SetQuat(CHARA_OBJECT* o, float x, float y, float z, float w) { return o && o->Chara_SetQuat(x, y, z, w); }
bool Chara_SetScale(CHARA_OBJECT* o, float x, float y, float z) { return o && o->Chara_SetScale(x, y, z); }
bool Chara_SetVisible(CHARA_OBJECT* o, uint8_t visible) { return o && o->Chara_SetVisible(visible); }

// The world member has no initialiser of its own; identity lets a child attach to a parent whose
// matrix has not been computed yet.
CharaTransform::CharaTransform() { SetIdentityMatrix(&world); }

namespace {
CharaStore& Store() { return g_engineScene.charaStore; }
}  // namespace

int32_t Chara_Count() { return static_cast<int32_t>(Store().objects.size()); }

CHARA_OBJECT* Chara_Get(int32_t index) {
  if (index < 0 || index >= Chara_Count()) return nullptr;
  return Store().objects[static_cast<size_t>(index)];
}

CharaTransform* Chara_GetTransform(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Store().transforms.size()) return nullptr;
  return Store().transforms[static_cast<size_t>(index)];
}

int32_t Chara_Create() { return Chara_CreateAfter(-1); }

// A negative previous scans from 0, while 4 starts at 5. When no free object follows, one is
// appended, so the index returned may equal the old count.
int32_t Chara_CreateAfter(int32_t previous) {
  CharaStore& store = Store();
  int32_t index = -1;
  for (int32_t i = previous < 0 ? 0 : previous + 1; i < Chara_Count(); ++i) {
    CHARA_OBJECT* object = store.objects[static_cast<size_t>(i)];
    if (object && !object->inUse) {
      // Reset leaves the transform alone, so the mode of the former user is cleared separately.
      // The old world matrix stays until the next update.
      object->Reset();
      if (CharaTransform* t = Chara_GetTransform(i)) t->rotationMode = 0;
      index = i;
      break;
    }
  }
  if (index < 0) {
    index = Chara_Count();
    store.objects.push_back(new CHARA_OBJECT());
    // After a cleared store the transform at this index may still exist; it is reused.
    if (static_cast<size_t>(index) >= store.transforms.size()) store.transforms.push_back(new CharaTransform());
    else store.transforms[static_cast<size_t>(index)]->rotationMode = 0;
  }
  CHARA_OBJECT* object = store.objects[static_cast<size_t>(index)];
  object->inUse = 1;
  object->visible = 1;
  // Set after Reset or construction, both of which leave -1 in these two fields. The model slot
  // starts as the object's own index; a caller that wants no model must overwrite it, as the
  // compound objects do.
  object->transformIndex = index;
  object->modelSlot = index;
  return index;
}

int32_t Chara_CountUsed() {
  int32_t used = 0;
  for (CHARA_OBJECT* object : Store().objects)
    if (object && object->inUse == 1) ++used;
  return used;
}

// The record and its transform remain, so Chara_Get still returns the object; callers that need a
// live one must look at inUse.
void Chara_Release(int32_t index) {
  CHARA_OBJECT* object = Chara_Get(index);
  if (!object) return;
  ReleaseModelSlot(object->modelSlot);
  object->inUse = 0;
}

void Chara_ReleaseAll() {
  for (int32_t i = 0; i < Chara_Count(); ++i) Chara_Release(i);
}

void Chara_ClearStore() {
  // The store forgets its objects without destroying them; the transforms keep their entries.
  // The forgotten records are kept aside so that shutdown still frees them.
  CharaStore& store = Store();
  // Moving the pointers before the clear keeps each object in exactly one list, so
  // Chara_DestroyAll deletes it once.
  store.detached.insert(store.detached.end(), store.objects.begin(), store.objects.end());
  store.objects.clear();
}

void Chara_DestroyAll() {
  CharaStore& store = Store();
  for (CHARA_OBJECT* object : store.objects) delete object;
  store.objects.clear();
  for (CHARA_OBJECT* object : store.detached) delete object;
  store.detached.clear();
  for (CharaTransform* transform : store.transforms) delete transform;
  store.transforms.clear();
}

void Chara_UpdateWorld(int32_t index) {
  CHARA_OBJECT* object = Chara_Get(index);
  if (!object) return;
  CharaTransform* transform = Chara_GetTransform(object->transformIndex);
  if (!transform) return;
  if (transform->rotationMode == 1) {
    // Normalizing a copy keeps the stored orientation as the caller gave it, so Chara_SetQuat
    // accepts any length.
    float q[4] = {object->orientation[0], object->orientation[1], object->orientation[2], object->orientation[3]};
    QuatNormalize(q);
    transform->world = MatrixFromTrs(object->position, q, object->scale);
  } else {
    ComposeWorldMatrix(&transform->world, object->position, object->rotation, object->scale);
  }
}

// Replaces the object's world matrix, ignoring its own position, rotation and scale. The parent's
// matrix is read as it stands, so the parent must be updated first, and in a chain of attachments
// the outermost parent comes first.
void Chara_UpdateBoneAttachment(int32_t index) {
  CHARA_OBJECT* object = Chara_Get(index);
  if (!object || object->inUse != 1 || object->parentObject == -1) return;
  CharaTransform* transform = Chara_GetTransform(object->transformIndex);
  if (!transform) return;
  CHARA_OBJECT* parent = Chara_Get(object->parentObject);
  if (!parent) return;  // no parent object: no bone and no parent world matrix to hang on
  D3DMATRIX world, turn;
  SetIdentityMatrix(&world);
  // The order matters: the fixed turns come first, then the bone, then the parent's world.
  MakeRotationYMatrix(&turn, 90);
  MultiplyMatrix(&world, world, turn);
  MakeRotationXMatrix(&turn, -90);
  MultiplyMatrix(&world, world, turn);
  Model3* parentModel = GetModel(parent->modelSlot);
  ModelRuntime* runtime = GetModelRuntime(parent->modelSlot);
  // A bone of -1, or one outside the model or its states, skips this step, and the object hangs
  // from the parent's world matrix alone. The sign test must precede the cast to size_t, which
  // would turn -1 into a huge index.
  if (parentModel && runtime && object->parentBone >= 0 && object->parentBone < parentModel->boneCount &&
      static_cast<size_t>(object->parentBone) < runtime->boneStates.size())
    MultiplyMatrix(&world, world, runtime->boneStates[static_cast<size_t>(object->parentBone)].animated);
  CharaTransform* parentTransform = Chara_GetTransform(parent->transformIndex);
  if (parentTransform) MultiplyMatrix(&world, world, parentTransform->world);
  transform->world = world;
}
