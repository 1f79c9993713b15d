/*
 * Gathers triangle-list vertices in the shared MeshScratch memory and passes them to a draw
 * callback batch by batch; Finish must end each list, or its last batch is not drawn.
 */
#include "render/mesh_scratch.h"

#include "core/engine_records.h"
#include "core/scratch_arrays.h"
#include "render/mesh_draw.h"

int32_t MeshScratchCapacity() { return g_meshScratch && g_vertexCapacity > 0 ? 6 * g_vertexCapacity : 0; }

ScratchBatch::ScratchBatch(std::function<void(const ScratchVertex*, int32_t)> draw)
    : draw_(std::move(draw)), scratch_(static_cast<ScratchVertex*>(g_meshScratch)) {
  capacity_ = MeshScratchCapacity();
  capacity_ -= capacity_ % 3;  // batches end on whole triangles
}

void ScratchBatch::Flush() {
  // Vertices past the last whole triangle are dropped: 8 added draw 6.
  const int32_t whole = count_ - count_ % 3;
  if (whole > 0) {
    draw_(scratch_, whole);
    triangles_ += whole / 3;
  }
  count_ = 0;
}

void ScratchBatch::Finish() { Flush(); }
