// Triangle lists built in MeshScratch and drawn from memory. A list longer than the scratch is
// drawn in batches: whenever the scratch is full, the triangles so far are drawn and it refills.
#pragma once
#include <cstdint>
#include <functional>

#include "model/mesh_tables.h"

class ScratchBatch {
 public:
  // draw(vertices, count) draws count vertices (a whole number of triangles); called before the
  // scratch would overflow and by Finish.
  explicit ScratchBatch(std::function<void(const ScratchVertex*, int32_t)> draw);
  void Add(const ScratchVertex& v) {
    if (capacity_ <= 0) return;
    if (count_ == capacity_) Flush();
    scratch_[count_++] = v;
    ++total_;
  }
  void Finish();
  int32_t Triangles() const { return triangles_; }  // drawn so far
  int32_t Vertices() const { return total_; }      // added so far

 private:
  void Flush();
  std::function<void(const ScratchVertex*, int32_t)> draw_;
  ScratchVertex* scratch_;
  int32_t capacity_;
  int32_t count_ = 0;
  int32_t total_ = 0;
  int32_t triangles_ = 0;
};
