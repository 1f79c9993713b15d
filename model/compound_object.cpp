#include "model/compound_object.h"

#include <cstring>

// The records and declarations are in place; loading, animation and the matrices follow.
CompoundSlots g_compound;

CompoundObject* GetCompoundObject(int32_t slot) {
  return slot >= 0 && slot < kCompoundSlots ? g_compound.objects[slot].get() : nullptr;
}
CompoundObjectMatrices* GetCompoundMatrices(int32_t slot) {
  return slot >= 0 && slot < kCompoundSlots ? g_compound.matrices[slot].get() : nullptr;
}
bool IsCompoundObjectInUse(int32_t slot) { return GetCompoundObject(slot) && g_compound.partFlags[slot][0] == 1; }

bool LoadQzoObject(int32_t, const char*) { return false; }
bool ReadQzoBody(int32_t, const char*) { return false; }
bool WriteQzoFile(int32_t, const char*) { return false; }
void ResetQzoPart(int32_t, int32_t) {}
bool LoadQzoPart(int32_t, int32_t, const char*) { return false; }
bool CopyQzoPart(CompoundObject*, int32_t, int32_t) { return false; }
bool RemoveQzoPart(CompoundObject*, int32_t) { return false; }
void DisableQzoPart(int32_t, int32_t) {}
bool SetCompoundObjectMotion(CompoundObject*, int32_t) { return false; }
void AdvanceCompoundObjects() {}
void AdvanceCompoundObjectMotion(int32_t) {}
void InterpolateCompoundKeys(int32_t, int32_t, int32_t, float) {}
void HookEffectsStep() {}
void UpdateCompoundObjects() {}
D3DVECTOR GetCompoundPartRestPosition(int32_t, int32_t) { return {0, 0, 0}; }
D3DVECTOR GetCompoundPartPosition(int32_t, int32_t) { return {0, 0, 0}; }
bool SetCompoundPosition(CompoundObject*, float, float, float) { return false; }
bool SetCompoundPosition(CompoundObject*, D3DVECTOR) { return false; }
bool SetCompoundRotation(CompoundObject*, float, float, float) { return false; }
bool SetCompoundRotation(CompoundObject*, D3DVECTOR) { return false; }
bool AddCompoundRotation(CompoundObject*, float, float, float) { return false; }
bool SetCompoundScale(CompoundObject*, float, float, float) { return false; }
bool SetCompoundScale(CompoundObject*, D3DVECTOR) { return false; }
void InitCompoundMatrices(CompoundObjectMatrices*) {}
void ReleaseCompoundMatrices(CompoundObjectMatrices*) {}
void LoadCompoundPartTexture(int32_t, int32_t, int32_t, const char*) {}
void FreeAllCompoundObjects() {}
