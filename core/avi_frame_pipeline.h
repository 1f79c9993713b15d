// The frames of a recording on their way to its file. Each presented frame is copied on the device
// and read a frame later; a thread of its own packs its pixels into the frame's rows and writes them
// to the AVI file (at the position the frame was given when it was added) and to the scratch bitmap,
// in the order the frames were added. At most kSlots frames' pixels are held; the main thread waits
// for a slot when the file falls behind.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d/d3d_back_buffer_reads.h"

struct AviRecorder;

class AviFramePipeline {
 public:
  static constexpr int kSlots = 3;

  // The scratch bitmap (a host path through the file layer) is made now, so it exists from the first
  // frame on; the writer thread starts.
  AviFramePipeline(AviRecorder* recorder, const char* bitmapPath);
  ~AviFramePipeline();  // Finish, then the thread ends
  AviFramePipeline(const AviFramePipeline&) = delete;
  AviFramePipeline& operator=(const AviFramePipeline&) = delete;

  // The frame just presented, for the file's position `position`; false when the device cannot copy
  // this back buffer (nothing started: the caller writes the frame itself, after Finish).
  bool Add(IDirect3DDevice9* device, int32_t position);
  // Every added frame read and written, the device's copies released (before the device goes or
  // the caller writes a frame itself), and the last frame written put in the recorder's frame bits.
  void Finish();
  std::vector<int32_t> TakeFailedPositions();  // of frames whose write failed, oldest first

 private:
  struct Job {
    uint8_t* pixels;  // null: the frame could not be read, the last frame written is written again
    int32_t position;
  };
  void TakeOldestCopy();  // read into a free slot and queued
  void Run();             // the writer thread
  bool WriteBitmap();  // the scratch bitmap of the frame in rows_

  AviRecorder* recorder_;
  std::string bitmapPath_;
  std::unique_ptr<BackBufferReads> reads_;
  std::deque<int32_t> copyPositions_;  // of the copies started, oldest first
  std::vector<std::vector<uint8_t>> slots_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<uint8_t*> free_;    // slots to read into
  std::deque<Job> queue_;
  std::vector<uint8_t> rows_;     // the writer's: the last frame it packed
  bool packed_ = false;           // rows_ holds a frame (since the last Finish)
  bool busy_ = false;             // the writer has a job in hand
  bool stop_ = false;
  std::vector<int32_t> failed_;
  std::thread writer_;
};
