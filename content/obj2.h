// Animated 2D objects in the Obj2 store.
#pragma once
#include <cstdint>

int32_t Obj2_Load(const char* folder, const char* file);  // the object's id, -1 on failure
void Obj2_SetPos(int32_t id, float x, float y);
void Obj2_ApplyMotionAll();   // once per rendered frame: every object's motion to its parts
void Obj2_DeleteRequested();  // end of the pass: frees the objects marked for deletion
void Obj2_FreeAll();
void Obj2_DrawAll();          // the 2D overlay: every visible object
