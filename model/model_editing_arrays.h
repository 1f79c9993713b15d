// Bounded access to a model's arrays for the editing tools: a count never reads past its array,
// and a write past an array's end grows it instead.
#pragma once
#include <cstdint>
#include <vector>

#include "model/model3.h"

inline int32_t NonNegative(int32_t count) { return count > 0 ? count : 0; }

inline bool ValidIndex(int32_t index, int32_t count, size_t stored) {
  return index >= 0 && index < count && static_cast<size_t>(index) < stored;
}

// Element i of the first count elements, or the fallback for an index outside them.
template <typename Array, typename T = typename Array::value_type>
T ValueAt(const Array& values, int32_t count, int32_t index, T fallback) {
  return ValidIndex(index, count, values.size()) ? values[static_cast<size_t>(index)] : fallback;
}

inline D3DVECTOR PositionAt(const Model3& m, int32_t index) {
  return ValueAt(m.positions, m.positionCount, index, D3DVECTOR{0, 0, 0});
}

template <typename Array, typename T = typename Array::value_type>
void Store(Array* values, int32_t index, const T& value) {
  if (static_cast<size_t>(index) >= values->size()) values->resize(static_cast<size_t>(index) + 1);
  (*values)[static_cast<size_t>(index)] = value;
}

inline int32_t FaceLimit(const Model3& m) {
  const int32_t count = NonNegative(m.faceCount);
  return static_cast<size_t>(count) < m.faces.size() ? count : static_cast<int32_t>(m.faces.size());
}

inline int32_t CornersOf(const ModelFace& face) {
  return face.cornerCount < kModelMaxCorners ? face.cornerCount : kModelMaxCorners;
}
