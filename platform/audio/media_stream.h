// Inside the platform layer only: one media file played into the mixer. Audio and video files are
// decoded by FFmpeg on a thread of their own; MIDI files play on the synthesizer. The media clock is
// the count of mixed frames, so video keeps time with the sound and tests are exact with the pull
// backend. Events go to a window as posted messages (PostMessageA may be called from any thread).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

struct MediaStreamState;

// Decodes a whole audio file (WAVE or any compressed kind) to stereo float at the mix rate.
bool DecodeWholeAudioFile(const std::string& hostPath, std::vector<float>* stereo);

struct VideoFrame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top first
};

class MediaStream {
 public:
  MediaStream();
  ~MediaStream();
  MediaStream(const MediaStream&) = delete;
  MediaStream& operator=(const MediaStream&) = delete;

  bool Open(const std::string& hostPath);  // probes the file; false when nothing in it can be played
  bool HasVideo() const;
  void VideoSize(int* width, int* height) const;  // 0 x 0 without video
  // Messages posted to `window`: `endMessage` once for each play that reaches its end by itself,
  // `frameMessage` when a new video frame is due (at most one waiting at a time); wParam is `cookie`.
  // A file without video (MIDI too) sends its end a quarter of a second before its last sample and
  // plays its tail on (MIDI: until the synthesizer's notes have died away), so that a Play asked for
  // then follows the last sample without a gap. A video sends it once its last frame has shown for
  // its duration and its sound has ended.
  void SetListener(HWND window, UINT endMessage, UINT frameMessage, WPARAM cookie);
  void Play();                  // from the start when stopped at the end or never played; in the tail
                                // of a play, the next play follows it; else goes on
  void Stop();                  // at once; keeps the position
  void PlayToEnd();             // no next play after the tail (a Play asked for in it is dropped)
  bool InTail() const;          // the end has been sent and the tail still plays
  bool Playing() const;
  void SetGain(float gain);     // linear, 0..1
  bool TakeDueFrame(VideoFrame* frame);  // the newest due frame, once; main thread
  double LengthSeconds() const;

 private:
  MediaStreamState* state_;
};
