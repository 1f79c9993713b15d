// Inside the platform layer only: a decoded video frame turned into tight RGBA rows. libswscale's
// vector code writes whole blocks, past the end of a row and of the last row, so it is given a
// destination laid out as libavutil lays out a frame (aligned stride, padding after the last row),
// and the visible rows are copied out of it.
#pragma once
#include <cstdint>
#include <vector>

struct AVFrame;
struct SwsContext;

// Gives `rgba` (with no buffer yet) an RGBA buffer of width x height that libswscale may write whole.
bool AllocScaleTarget(AVFrame* rgba, int width, int height);

// Converts `source` into `target`, which holds an RGBA buffer of the source's size laid out as
// AllocScaleTarget lays it out; the context is made or reused in `scaler`.
bool ScaleToRgba(SwsContext** scaler, const AVFrame* source, AVFrame* target);

// The visible width x height pixels of `rgba`, rows top first, without the stride's slack.
void CopyVisibleRows(const AVFrame* rgba, std::vector<uint8_t>* tight);
