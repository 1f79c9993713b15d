// Media files (MIDI, WAVE, compressed audio and video) played through the media window.
#pragma once
#include <cstdint>

namespace Media {
bool Play(const char* path, uint8_t loop);  // false when the file cannot be played
void Stop();
void MoveWindowTo(int32_t x, int32_t y, int32_t width, int32_t height);  // when the media window exists
bool IsVideoPlaying();                       // a video is drawn over the view
bool IsLooping();                            // the loop byte of the playing file
void Replay();                               // plays the stopped file again from its start
}  // namespace Media
