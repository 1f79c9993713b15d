/*
 * Builds the AVI with positioned writes: Create opens the file, Begin puts down the header,
 * WriteFrame appends chunks and Close adds the last indexes. end_ marks the end of the accepted
 * bytes; it moves only after an append succeeds, and a failed one is cut back to it. When a frame
 * and the indexes it needs would pass the size limit, the open RIFF is closed with its indexes and
 * another is started. The header is rebuilt from the members at an unchanging length, so it can be
 * rewritten in place as totals grow.
 */
#include "platform/win/avi_riff_writer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/win/avi_test_hooks.h"
#include "platform/win/files.h"

namespace {

constexpr DWORD kAvifHasIndex = 0x00000010;
constexpr uint8_t kIndexOfIndexes = 0x00;
constexpr uint8_t kIndexOfChunks = 0x01;
constexpr uint32_t kDeltaFrame = 0x80000000u;  // ix00 size bit: not a key frame
constexpr size_t kDmlhBytes = 248;

std::atomic<uint64_t> g_riffLimit{AviRiffWriter::kRiffLimit};
std::atomic<int> g_failFrameWrites{0};

// Little-endian bytes of a header or index.
struct Bytes {
  std::vector<uint8_t> v;
  void U8(uint8_t x) { v.push_back(x); }
  void U16(uint16_t x) { U8(x & 0xFF), U8(x >> 8); }
  void U32(uint32_t x) { U16(x & 0xFFFF), U16(x >> 16); }
  void U64(uint64_t x) { U32(static_cast<uint32_t>(x)), U32(static_cast<uint32_t>(x >> 32)); }
  void Four(const char* f) { v.insert(v.end(), f, f + 4); }
  void Raw(const void* p, size_t n) { v.insert(v.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); }
  void Zeros(size_t n) { v.insert(v.end(), n, 0); }
  // Returns the offset of the chunk's data, not a pointer, because the vector may move as it
  // grows.
  size_t Chunk(const char* id) {  // a chunk header whose size is patched by End
    Four(id);
    U32(0);
    return v.size();
  }
  // The offset returned lies before the type code, so the list's size counts those four bytes, as
  // RIFF requires.
  size_t List(const char* type) {
    size_t at = Chunk("LIST");
    Four(type);
    return at;
  }
  // The size is taken from what has been added since dataStart, so inner chunks have to be ended
  // before the list around them.
  void End(size_t dataStart) {
    if ((v.size() - dataStart) & 1) U8(0);  // chunks are padded to even sizes, the size is not
    uint32_t size = static_cast<uint32_t>(v.size() - dataStart);
    std::memcpy(&v[dataStart - 4], &size, 4);
  }
  void EndList(size_t dataStart) { End(dataStart); }
};

// The counterpart of Bytes::U32 for patching bytes already in place: 0x12345678 is stored as 78 56
// 34 12.
void PutLe32(uint8_t* p, uint32_t x) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(x >> (8 * i));
}

}  // namespace

uint64_t AviRiffLimit() { return g_riffLimit.load(); }

// Takes one pending failure, if there is one. A failed exchange reloads pending, so the loop ends
// either with a unit taken or at 0; with a count of 2, two calls return true and the third false.
bool AviTakeFrameWriteFailure() {
  int pending = g_failFrameWrites.load();
  while (pending > 0 && !g_failFrameWrites.compare_exchange_weak(pending, pending - 1)) {
  }
  return pending > 0;
}

void AviSetRiffLimitForTest(uint64_t bytes) {
  // 0 restores the normal limit, and a larger value is held to it, so a test can only lower it.
  g_riffLimit = bytes == 0 || bytes > AviRiffWriter::kRiffLimit ? AviRiffWriter::kRiffLimit : bytes;
}
void AviFailFrameWritesForTest(int count) { g_failFrameWrites = count; }

AviRiffWriter::~AviRiffWriter() { Close(); }

bool AviRiffWriter::Create(const char* path) {
  file_ = FileOpen(path, "wb");
  if (!file_) return false;
  // Data is written through the descriptor, past stdio's buffer; file_ still owns it, and fclose
  // closes both.
  fd_ = fileno(file_);
  return true;
}

bool AviRiffWriter::WriteAt(uint64_t position, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t done = pwrite(fd_, p, size, static_cast<off_t>(position));
    // pwrite may store less than asked, so the loop carries on from where it stopped. A result of
    // 0 counts as failure, or the loop might never end.
    if (done <= 0) return false;
    p += done;
    size -= static_cast<size_t>(done);
    position += static_cast<uint64_t>(done);
  }
  return true;
}

bool AviRiffWriter::Append(const std::vector<uint8_t>& bytes) {
  if (!WriteAt(end_, bytes.data(), bytes.size())) {
    (void)!ftruncate(fd_, static_cast<off_t>(end_));  // what did get written is cut off again
    return false;
  }
  // Moved only once the whole block is written, so after a failure the next append starts at the
  // same place.
  end_ += bytes.size();
  return true;
}

// The length must not change between calls, or a rewrite would run over the first movi list. It
// holds because format and name are fixed after Begin and the super index always has room for all
// its entries.
std::vector<uint8_t> AviRiffWriter::Header() const {
  const BITMAPINFOHEADER* bih = reinterpret_cast<const BITMAPINFOHEADER*>(format_.data());
  const uint32_t scale = info_.dwScale, rate = info_.dwRate;
  Bytes b;
  size_t riff = b.Chunk("RIFF");
  b.Four("AVI ");
  size_t hdrl = b.List("hdrl");

  size_t avih = b.Chunk("avih");
  // Multiplied in 64 bits, as a large scale would overflow 32. Scale 1001 and rate 30000 give
  // 33366 microseconds.
  b.U32(static_cast<uint32_t>(1000000ull * scale / rate));  // microseconds per frame
  b.U32(static_cast<uint32_t>(std::min<uint64_t>(0xFFFFFFFFu, uint64_t(largestFrame_) * rate / scale)));
  b.U32(0);  // padding granularity
  b.U32(kAvifHasIndex);
  // While the first RIFF is open, all frames so far are in it; after that the count saved by
  // CloseRiff is used.
  b.U32(firstRiff_ ? framesTotal_ : framesFirstRiff_);  // frames in the first RIFF
  b.U32(0);                                             // initial frames
  b.U32(1);                                             // streams
  b.U32(largestFrame_);                                 // suggested buffer size
  b.U32(static_cast<uint32_t>(bih->biWidth));
  // The main header gets the height without its sign; the top-down mark survives in the format
  // chunk, which is copied unchanged.
  b.U32(static_cast<uint32_t>(bih->biHeight < 0 ? -bih->biHeight : bih->biHeight));
  b.Zeros(16);
  b.End(avih);

  size_t strl = b.List("strl");
  size_t strh = b.Chunk("strh");
  b.U32(info_.fccType);
  b.U32(info_.fccHandler);
  b.U32(info_.dwFlags);
  b.U16(info_.wPriority);
  b.U16(info_.wLanguage);
  b.U32(info_.dwInitialFrames);
  b.U32(scale);
  b.U32(rate);
  b.U32(info_.dwStart);
  b.U32(framesTotal_);  // the length of the whole stream, every RIFF included
  // Raised to the largest frame if the caller's figure is lower, so a reader that trusts it has a
  // big enough buffer.
  b.U32(std::max(info_.dwSuggestedBufferSize, largestFrame_));
  b.U32(info_.dwQuality);
  b.U32(info_.dwSampleSize);
  b.U16(static_cast<uint16_t>(info_.rcFrame.left));
  b.U16(static_cast<uint16_t>(info_.rcFrame.top));
  b.U16(static_cast<uint16_t>(info_.rcFrame.right));
  b.U16(static_cast<uint16_t>(info_.rcFrame.bottom));
  b.End(strh);

  size_t strf = b.Chunk("strf");
  b.Raw(format_.data(), format_.size());
  b.End(strf);

  size_t indx = b.Chunk("indx");
  b.U16(4);  // longs per entry
  b.U8(0);   // sub type
  b.U8(kIndexOfIndexes);
  b.U32(static_cast<uint32_t>(super_.size()));
  b.Four("00db");
  b.Zeros(12);
  // Unused entries are written as zeros. All 256 take 4096 bytes from the start, so naming another
  // RIFF never shifts the frames.
  for (uint32_t i = 0; i < kSuperIndexEntries; ++i) {
    SuperEntry e = i < super_.size() ? super_[i] : SuperEntry{0, 0, 0};
    b.U64(e.position);
    b.U32(e.size);
    b.U32(e.duration);
  }
  b.End(indx);

  size_t strn = b.Chunk("strn");
  size_t nameLength = strnlen(info_.szName, sizeof info_.szName - 1);
  b.Raw(info_.szName, nameLength);
  b.U8(0);
  b.End(strn);
  b.EndList(strl);

  size_t odml = b.List("odml");
  size_t dmlh = b.Chunk("dmlh");
  b.U32(framesTotal_);
  b.Zeros(kDmlhBytes - 4);
  b.End(dmlh);
  b.EndList(odml);
  b.EndList(hdrl);
  (void)riff;  // the size of the first RIFF is set by WriteHeader
  return b.v;
}

bool AviRiffWriter::WriteHeader() {
  std::vector<uint8_t> header = Header();
  // The first RIFF's size: up to the end of its idx1 once it is closed, else the end of the file.
  uint64_t firstEnd = firstRiff_ ? end_ : firstRiffEnd_;
  // A RIFF size leaves out its own 8-byte id and size: a first RIFF ending at byte 10000 is
  // recorded as 9992.
  PutLe32(&header[4], static_cast<uint32_t>(firstEnd - 8));
  return WriteAt(0, header.data(), header.size());
}

bool AviRiffWriter::Begin(const AVISTREAMINFOA& info, const std::vector<uint8_t>& format) {
  if (begun_ || fd_ < 0 || format.size() < sizeof(BITMAPINFOHEADER) || info.dwScale == 0 || info.dwRate == 0)
    return false;
  info_ = info;
  format_ = format;
  std::vector<uint8_t> header = Header();
  Bytes movi;
  movi.Four("LIST");
  // The list holds just its type code for now; CloseRiff patches in the real size.
  movi.U32(4);
  movi.Four("movi");
  header.insert(header.end(), movi.v.begin(), movi.v.end());
  if (!WriteAt(0, header.data(), header.size())) return false;
  riffStart_ = 0;
  moviStart_ = header.size() - movi.v.size();
  end_ = header.size();
  // Set after the header is on disk, so a failed Begin can be repeated and no frame is accepted
  // before it works.
  begun_ = true;
  riffOpen_ = true;
  return true;
}

// Reserves room for the indexes that closing will add, with the new frame counted in. For the
// tenth frame of the first RIFF that is 8 + 24 + 80 = 112 bytes of ix00 and 8 + 160 = 168 of idx1.
bool AviRiffWriter::Fits(uint64_t chunkBytes) const {
  uint64_t n = chunks_.size() + 1;
  uint64_t indexes = 8 + 24 + 8 * n;          // ix00
  if (firstRiff_) indexes += 8 + 16 * n;      // idx1
  return end_ - riffStart_ + chunkBytes + indexes <= AviRiffLimit();
}

bool AviRiffWriter::OpenRiff() {
  // Refused before anything is written, because the super index would have no entry left to name
  // this RIFF.
  if (super_.size() >= kSuperIndexEntries) return false;
  Bytes b;
  b.Four("RIFF");
  // Covers the AVIX code and the 12 bytes of the empty movi list; the final size is patched in by
  // CloseRiff.
  b.U32(4 + 12);
  b.Four("AVIX");
  b.Four("LIST");
  b.U32(4);
  b.Four("movi");
  uint64_t start = end_;
  if (!Append(b.v)) return false;
  riffStart_ = start;
  moviStart_ = start + 12;
  riffOpen_ = true;
  return true;
}

// The indexes go on in one write, so a failure leaves the RIFF open as it was and can be retried.
bool AviRiffWriter::CloseRiff() {
  const uint64_t moviData = moviStart_ + 8;  // the "movi" code: the base of both indexes
  Bytes tail;
  if (!chunks_.empty()) {
    size_t data = tail.Chunk("ix00");
    tail.U16(2);  // longs per entry
    tail.U8(0);
    tail.U8(kIndexOfChunks);
    tail.U32(static_cast<uint32_t>(chunks_.size()));
    tail.Four("00db");
    tail.U64(moviData);
    tail.U32(0);
    for (const ChunkEntry& c : chunks_) {
      // ix00 points at a chunk's data and idx1 below at its header, both from the "movi" code. The
      // first chunk, right after that code, is therefore 12 here and 4 there.
      tail.U32(static_cast<uint32_t>(c.position + 8 - moviData));  // to the chunk's data
      // The RIFF limit keeps sizes below 2^30, so the top bit is free for the flag.
      tail.U32(c.size | (c.keyFrame ? 0 : kDeltaFrame));
    }
    tail.End(data);
  }
  // Measured before idx1 is added, since ix00 lies inside the movi list and idx1 outside it. With
  // no chunks it is 0, and no super index entry is made.
  const size_t ixBytes = tail.v.size();
  if (firstRiff_) {
    size_t data = tail.Chunk("idx1");
    for (const ChunkEntry& c : chunks_) {
      tail.Four("00db");
      tail.U32(c.keyFrame ? AVIIF_KEYFRAME : 0);
      tail.U32(static_cast<uint32_t>(c.position - moviData));  // to the chunk's header
      tail.U32(c.size);
    }
    tail.End(data);
  }
  const uint64_t ixAt = end_;
  if (!Append(tail.v)) return false;
  if (ixBytes) super_.push_back({ixAt, static_cast<uint32_t>(ixBytes), static_cast<uint32_t>(chunks_.size())});
  uint8_t size[4];
  // With the list at 5000, ix00 at 9000 and 112 bytes long, the size is 9000 + 112 - 5000 - 8 =
  // 4104.
  PutLe32(size, static_cast<uint32_t>(ixAt + ixBytes - moviStart_ - 8));  // the movi list holds its ix00
  bool ok = WriteAt(moviStart_ + 4, size, 4);
  if (firstRiff_) {
    framesFirstRiff_ = framesTotal_;
    firstRiffEnd_ = end_;
  } else {
    PutLe32(size, static_cast<uint32_t>(end_ - riffStart_ - 8));
    ok = WriteAt(riffStart_ + 4, size, 4) && ok;
  }
  // The RIFF counts as closed even if a size patch failed: its indexes are in the file, and a
  // second closing would append them again. The failure still reaches the caller through ok.
  chunks_.clear();
  firstRiff_ = false;
  riffOpen_ = false;
  return WriteHeader() && ok;
}

HRESULT AviRiffWriter::WriteFrame(const void* data, uint32_t size, bool keyFrame) {
  if (!begun_ || closed_ || (size && !data)) return AVIERR_BADPARAM;
  // Header, data and a pad byte for odd sizes: 5 bytes of data take 14 in the file, while the
  // chunk's size field still says 5.
  const uint64_t chunkBytes = 8 + uint64_t(size) + (size & 1);
  if (!riffOpen_ || !Fits(chunkBytes)) {
    if (riffOpen_ && chunks_.empty()) return AVIERR_BADSIZE;  // not even an empty RIFF holds it
    if (riffOpen_ && !CloseRiff()) return AVIERR_FILEWRITE;
    if (!OpenRiff()) return AVIERR_FILEWRITE;  // a full disk, or every RIFF the super index can name
    // Checked again because the new RIFF may be too small as well; it stays open and takes the
    // next frame that fits.
    if (!Fits(chunkBytes)) return AVIERR_BADSIZE;
  }
  uint8_t head[8] = {'0', '0', 'd', 'b'};
  PutLe32(head + 4, size);
  uint8_t pad = 0;
  iovec parts[3] = {{head, 8}, {const_cast<void*>(data), size}, {&pad, size & 1u}};
  uint64_t remaining = chunkBytes;
  bool ok = true;
  // The simulated failure leaves a lone chunk header behind, so it goes through the same cut-back
  // below as a real one.
  if (AviTakeFrameWriteFailure()) {
    // As a disk that fills part-way through the frame.
    ok = false;
    (void)!pwrite(fd_, head, 8, static_cast<off_t>(end_));
  } else {
    uint64_t at = end_;
    int first = 0;
    while (remaining > 0) {
      ssize_t done = pwritev(fd_, parts + first, 3 - first, static_cast<off_t>(at));
      if (done <= 0) {
        ok = false;
        break;
      }
      at += static_cast<uint64_t>(done);
      remaining -= static_cast<uint64_t>(done);
      // Skip what was written, part by part.
      size_t skip = static_cast<size_t>(done);
      while (first < 3 && skip >= parts[first].iov_len) skip -= parts[first++].iov_len;
      // Resumes inside the part that was cut short. If 58 bytes of an 8-byte header and 100 bytes
      // of data went out, the header is skipped and the data continues at byte 50 with 50 left.
      if (first < 3) {
        parts[first].iov_base = static_cast<uint8_t*>(parts[first].iov_base) + skip;
        parts[first].iov_len -= skip;
      }
    }
  }
  if (!ok) {
    // With closed_ set, later frames are refused and Close leaves out the indexes.
    if (ftruncate(fd_, static_cast<off_t>(end_)) != 0) closed_ = true;  // the file can no longer be trusted
    return AVIERR_FILEWRITE;
  }
  // Recorded before end_ moves, since the indexes need the position of the chunk's header. Empty
  // filler chunks are listed and counted too, which keeps later frames at their time.
  chunks_.push_back({end_, size, keyFrame});
  end_ += chunkBytes;
  ++framesTotal_;
  largestFrame_ = std::max(largestFrame_, size);
  return AVIERR_OK;
}

void AviRiffWriter::Close() {
  // Makes a second call do nothing, as happens when the destructor runs after an explicit Close.
  if (!file_) return;
  // Must come before fclose, because the indexes and the final header go through the descriptor.
  // If no RIFF is open, the last CloseRiff has already dealt with the header.
  if (begun_ && !closed_ && riffOpen_) CloseRiff();
  closed_ = true;
  std::fclose(file_);
  file_ = nullptr;
  fd_ = -1;
}
