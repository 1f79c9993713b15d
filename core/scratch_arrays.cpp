/*
 * Holds three shared heap blocks and frees them together; nulling the pointers lets the call
 * repeat.
 */
#include "core/scratch_arrays.h"

#include <cstdlib>

void* g_meshScratch = nullptr;
void* g_vertexScratch = nullptr;
void* g_indexScratch = nullptr;

void FreeScratchArrays() {
  std::free(g_meshScratch);
  std::free(g_vertexScratch);
  std::free(g_indexScratch);
  g_meshScratch = g_vertexScratch = g_indexScratch = nullptr;
}
