#include "core/avi_frame_pipeline.h"

#include <cstdio>
#include <cstring>

#include "core/avi_recording.h"
#include "platform/win/files.h"

AviFramePipeline::AviFramePipeline(AviRecorder* recorder, const char* bitmapPath)
    : recorder_(recorder), bitmapPath_(bitmapPath) {
  if (FILE* made = FileOpen(bitmapPath, "ab")) std::fclose(made);
  // Everything is touched now: a recording's memory does not grow while it runs.
  slots_.assign(kSlots, std::vector<uint8_t>(static_cast<size_t>(recorder->width) * 4 * recorder->height, 0));
  rows_.assign(static_cast<size_t>(recorder->frameSize), 0);
  for (std::vector<uint8_t>& slot : slots_) free_.push_back(slot.data());
  writer_ = std::thread([this] { Run(); });
}

AviFramePipeline::~AviFramePipeline() {
  Finish();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  writer_.join();
}

bool AviFramePipeline::Add(IDirect3DDevice9* device, int32_t position) {
  if (reads_ && reads_->device() != device) Finish();
  if (!reads_) reads_ = std::make_unique<BackBufferReads>(device, recorder_->width, recorder_->height);
  if (reads_->rowsBytes() != rows_.size() || reads_->pixelsBytes() != slots_[0].size() || !reads_->Start())
    return false;
  copyPositions_.push_back(position);
  // The newest copy waits a frame; an older one is drawn by now.
  if (reads_->pending() > 1) TakeOldestCopy();
  return true;
}

void AviFramePipeline::TakeOldestCopy() {
  uint8_t* slot = nullptr;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !free_.empty(); });
    slot = free_.back();
    free_.pop_back();
  }
  int32_t position = copyPositions_.front();
  copyPositions_.pop_front();
  bool read = reads_->Take(slot);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!read) free_.push_back(slot);
    queue_.push_back(Job{read ? slot : nullptr, position});
  }
  changed_.notify_all();
}

void AviFramePipeline::Finish() {
  while (reads_ && reads_->pending() > 0) TakeOldestCopy();
  reads_.reset();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
  if (packed_) {
    // A frame the caller writes itself starts from the last one, as when the bitmap cannot be loaded.
    std::memcpy(recorder_->frameBits, rows_.data(), rows_.size());
    packed_ = false;
  }
}

std::vector<int32_t> AviFramePipeline::TakeFailedPositions() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<int32_t> failed;
  failed.swap(failed_);
  return failed;
}

void AviFramePipeline::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = queue_.front();
    queue_.pop_front();
    busy_ = true;
    bool packed = packed_;
    lock.unlock();
    if (job.pixels) {
      BackBufferReads::PackDibRows(job.pixels, recorder_->width, recorder_->height, rows_.data());
      // The frame was read from the device itself: a bitmap that cannot be written leaves it as it is.
      WriteBitmap();
    }
    const void* bits = job.pixels || packed ? rows_.data() : recorder_->frameBits;
    bool written = WriteAviFrameBits(recorder_, job.position, bits);
    lock.lock();
    if (job.pixels) {
      free_.push_back(job.pixels);
      packed_ = true;
    }
    if (!written) failed_.push_back(job.position);
    busy_ = false;
    changed_.notify_all();
  }
}

// The same file the surface saver writes for this back buffer: written over in place and cut to its
// size, so its pages are reused.
bool AviFramePipeline::WriteBitmap() {
  FILE* out = FileOpen(bitmapPath_.c_str(), "r+b");
  if (!out) out = FileOpen(bitmapPath_.c_str(), "wb");
  if (!out) return false;
  uint8_t headers[54];
  PutBmp24Headers(headers, static_cast<uint32_t>(recorder_->width), static_cast<uint32_t>(recorder_->height));
  const size_t frameBytes = rows_.size();
  bool written = std::fwrite(headers, 1, sizeof headers, out) == sizeof headers &&
                 std::fwrite(rows_.data(), 1, frameBytes, out) == frameBytes &&
                 SetOpenFileSize(out, sizeof headers + frameBytes);
  return std::fclose(out) == 0 && written;
}
