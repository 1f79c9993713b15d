// The scratch arrays sized by the vertex capacity at start-up.
#pragma once
#include <cstdint>

extern void* g_meshScratch;    // MeshScratch: six 40-byte vertices per unit of vertex capacity
extern void* g_vertexScratch;  // 12 bytes per vertex (CPU skinning, normal recomputation)
extern void* g_indexScratch;   // 4 bytes per index
void FreeScratchArrays();
