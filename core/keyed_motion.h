// Looping key motions, shared by the 2D objects, the 2D bone models and the compound objects, and the
// truncations that their drawers share. The motions loop: after the last key a key list runs back
// towards its first key over the rest of the motion's length, and the spline takes its neighbours
// cyclically.
#pragma once
#include <cmath>
#include <cstdint>

#include "core/engine_math.h"

// One update step of an animated 2D thing: the accumulator gains 1 and each whole unit advances
// the frame by one, runs the per-frame work (the key choice), then holds the frame in
// 0 .. length - 1, wrapping to 0.
template <typename PerFrame, typename Length>
void AdvanceWrappedFrames(int32_t* frame, float* accumulator, PerFrame perFrame, Length length) {
  *accumulator += 1.0f;
  while (*accumulator >= 1.0f) {
    *frame = *frame == INT32_MAX ? 0 : *frame + 1;
    *accumulator -= 1.0f;
    perFrame();
    if (*frame < 0) *frame = 0;
    if (*frame >= length()) *frame = 0;
  }
}

// numerator / denominator in single precision; 0 for a zero denominator.
inline float WrapRatio(int64_t numerator, int64_t denominator) {
  if (denominator == 0) return 0.0f;
  return static_cast<float>(numerator) / static_cast<float>(denominator);
}

// The current key at a frame and the factor towards the next key, for a list of n >= 2 keys with
// an int32 `frame`. *current is the previous choice and stays when no key lies at or before the
// frame (before the first key the list is in the wrap-around interval anyway). keyAt(i) hands out
// key i, so lists that store their keys lazily need not allocate them to be searched.
template <typename KeyAt>
void FindWrappedKey(KeyAt keyAt, int32_t n, int64_t frame, int64_t length, int32_t* current, float* blend) {
  int32_t k = *current;
  for (int32_t i = 0; i < n; ++i)
    if (keyAt(i).frame <= frame) k = i;
  const int64_t first = keyAt(0).frame;
  const int64_t last = keyAt(n - 1).frame;
  if (k < 0 || k >= n - 1 || frame < first) {
    const int64_t span = length - last;
    *blend = frame >= first ? WrapRatio(frame - last, span + first) : WrapRatio(frame + span, span + first);
    *current = n - 1;
    return;
  }
  *blend = WrapRatio(frame - keyAt(k).frame, static_cast<int64_t>(keyAt(k + 1).frame) - keyAt(k).frame);
  *current = k;
}

// The four keys of the spline around key c of n >= 2: a before it, b and d after it, wrapping at
// the ends.
template <typename Key>
struct SplineKeys {
  const Key &a, &c, &b, &d;
  float Of(float Key::*field, float t) const { return SplineInterpolate(a.*field, c.*field, b.*field, d.*field, t); }
};
template <typename Key, typename KeyAt>
SplineKeys<Key> CyclicKeys(KeyAt keyAt, int32_t c, int32_t n) {
  const int32_t a = c - 1 < 0 ? n - 1 : c - 1;
  const int32_t b = c + 1 >= n ? 0 : c + 1;
  const int32_t d = b + 1 >= n ? 0 : b + 1;
  return {keyAt(a), keyAt(c), keyAt(b), keyAt(d)};
}

// Truncated toward zero; values beyond the int32 range (and NaN) are held inside it.
inline int32_t TruncToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value <= -2147483648.0f) return INT32_MIN;
  if (value >= 2147483520.0f) return 2147483520;
  return static_cast<int32_t>(value);
}

// A colour component: truncated toward zero, then held in 0..255; NaN is 0.
inline int32_t TruncClamp255(float value) {
  if (!(value > 0.0f)) return 0;
  if (value >= 255.0f) return 255;
  return static_cast<int32_t>(value);
}
