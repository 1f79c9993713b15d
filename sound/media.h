// Media files (MIDI, WAVE, compressed audio and video) played one at a time through the media window.
// Files of the video kinds (extension "ASX", "AVI", "MPG" or "WMV", exactly) are shown over the view.
#pragma once
#include <cstdint>

#include "platform/win/win_types.h"

struct MediaState {
  HWND window = nullptr;      // the media window; none when nothing is open
  uint8_t playing = 0;
  uint8_t loop = 0;
  char fileName[256] = {};    // empty when nothing is open
  uint8_t video = 0;          // 1 while a video kind plays
  int32_t volume = 100;       // 0..100, for the next Play
};
extern MediaState g_media;

namespace Media {
bool Play(const char* path, uint8_t loop);  // true when the file plays or already did; false when it cannot
void Stop();                                 // stops and closes the media window
void MoveWindowTo(int32_t x, int32_t y, int32_t width, int32_t height);  // when the media window exists
bool IsVideoPlaying();                       // a video is drawn over the view
bool IsLooping();                            // the loop byte of the playing file
void Replay();                               // plays the stopped file again from its start
}  // namespace Media

void SetMediaVolume(int32_t volume);         // stored for the next Media::Play, not limited
bool IsMediaPlaying();
