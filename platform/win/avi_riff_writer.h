// The RIFF layout under the AVIFile shape: one video stream of "00db" chunks, the first RIFF "AVI "
// with idx1, then RIFF "AVIX" chunks, every movi list with its "ix00" and the "indx" super index in
// the stream header. Writes are positioned (pwrite): the end of the file is always the end of the
// last whole frame, so a failed write is undone by cutting the file back.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/win/avi_file.h"

class AviRiffWriter {
 public:
  static constexpr uint32_t kSuperIndexEntries = 256;  // RIFF chunks one file can hold
  static constexpr uint64_t kRiffLimit = 1ull << 30;   // the most bytes of one RIFF chunk

  AviRiffWriter() = default;
  ~AviRiffWriter();
  AviRiffWriter(const AviRiffWriter&) = delete;
  AviRiffWriter& operator=(const AviRiffWriter&) = delete;

  bool Create(const char* path);  // an empty file; the header follows with Begin
  // The stream header and frame format, written at the start; frames follow.
  bool Begin(const AVISTREAMINFOA& info, const std::vector<uint8_t>& format);
  bool begun() const { return begun_; }
  // One "00db" chunk of size bytes (0 and null data: an empty chunk for a skipped frame).
  HRESULT WriteFrame(const void* data, uint32_t size, bool keyFrame);
  void Close();  // indexes, sizes and totals; the file is complete
  uint32_t frames() const { return framesTotal_; }

 private:
  struct ChunkEntry {
    uint64_t position;  // of the chunk header
    uint32_t size;      // of its data
    bool keyFrame;
  };
  struct SuperEntry {
    uint64_t position;  // of the ix00 chunk header
    uint32_t size;      // of the whole ix00 chunk
    uint32_t duration;  // frames it indexes
  };

  bool WriteAt(uint64_t position, const void* data, size_t size);
  bool Append(const std::vector<uint8_t>& bytes);
  bool OpenRiff();       // "RIFF" "AVIX" with its movi list at the end of the file
  bool CloseRiff();      // ix00 (and idx1 in the first), then the chunk's sizes
  bool WriteHeader();    // the whole header block at the start of the file, with current totals
  bool Fits(uint64_t chunkBytes) const;
  std::vector<uint8_t> Header() const;

  int fd_ = -1;
  FILE* file_ = nullptr;
  bool begun_ = false;
  bool closed_ = false;
  bool riffOpen_ = false;       // a RIFF chunk takes frames
  AVISTREAMINFOA info_{};
  std::vector<uint8_t> format_;
  uint64_t end_ = 0;            // bytes in the file
  uint64_t riffStart_ = 0;      // of the open RIFF chunk
  uint64_t moviStart_ = 0;      // of its movi LIST
  uint64_t firstRiffEnd_ = 0;   // once the first RIFF is closed
  bool firstRiff_ = true;
  std::vector<ChunkEntry> chunks_;  // of the open RIFF
  std::vector<SuperEntry> super_;
  uint32_t framesTotal_ = 0;
  uint32_t framesFirstRiff_ = 0;
  uint32_t largestFrame_ = 0;
};

uint64_t AviRiffLimit();  // kRiffLimit unless a test lowered it
bool AviTakeFrameWriteFailure();
