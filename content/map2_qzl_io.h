// The bounded little-endian reader and the checked writer that the tile-map (MAP2) and
// picture-layout (QZL) files share. Both formats hold int32 counts, int32 values and strings of an
// int32 byte count followed by the bytes, read into 256-byte fields.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/alert_box.h"
#include "platform/win/files.h"

// The magic and the version at the start of a file; a file shorter than 8 bytes reads as version 0
// (older than every version). False when the file does not open.
inline bool ReadFileVersion(const char* path, int32_t* version) {
  FILE* f = FileOpen(path, "rb");
  if (!f) return false;
  uint8_t head[8];
  *version = 0;
  if (std::fread(head, 1, sizeof head, f) == sizeof head) std::memcpy(version, head + 4, 4);
  std::fclose(f);
  return true;
}

// At most limit bytes of a file (what the format can use at the most); false when it does not open.
inline bool ReadFileImage(const char* path, size_t limit, std::vector<uint8_t>* bytes) {
  bytes->clear();
  FILE* f = FileOpen(path, "rb");
  if (!f) return false;
  uint8_t block[65536];
  size_t n;
  while (bytes->size() < limit && (n = std::fread(block, 1, std::min(sizeof block, limit - bytes->size()), f)) > 0)
    bytes->insert(bytes->end(), block, block + n);
  std::fclose(f);
  return true;
}

// An alert box whose text is a format holding the path once.
inline void AlertWithFilePath(const char* format, const char* path) {
  char text[1024];
  std::snprintf(text, sizeof text, format, path);
  AlertBox(text);
}

// A reader over a file image that never reads past its end. Two ways to stop:
// - ended: a field the bytes left cannot hold (the file was cut short); what was read whole stays.
// - refused: a value the format does not allow (a negative count, a count above its limit or
//   beyond what the file can hold, a name over 255 bytes); the caller drops the whole file.
// The first stop is kept with its reason ("<section><reason>") and every later read fails.
class TileFileCursor {
 public:
  TileFileCursor(const uint8_t* data, size_t size) : p_(data), left_(size) {}

  bool ok() const { return !ended_ && !refused_; }
  bool ended() const { return ended_; }
  bool refused() const { return refused_; }
  const char* problem() const { return problem_; }

  bool Refuse(const char* section, const char* reason) {
    Stop(section, reason);
    refused_ = true;
    return false;
  }

  bool Bytes(void* out, size_t count, const char* section) {
    if (!ok()) return false;
    if (count > left_) return End(section);
    if (out && count) std::memcpy(out, p_, count);
    p_ += count;
    left_ -= count;
    return true;
  }
  bool I32(int32_t* out, const char* section) { return Bytes(out, 4, section); }
  bool U8(uint8_t* out, const char* section) { return Bytes(out, 1, section); }

  // A count: not negative, not above limit, and, when bytesEach is not 0, backed by at least that
  // many bytes per element in what is left (in 64 bits, so no product wraps).
  bool Count(int32_t* out, int64_t limit, int64_t bytesEach, const char* section) {
    int32_t count = 0;
    if (!I32(&count, section)) return false;
    if (count < 0) return Refuse(section, "の数が負の値です。");
    if (count > limit) {
      char reason[96];
      std::snprintf(reason, sizeof reason, "の数が上限 %lld を超えています。", static_cast<long long>(limit));
      return Refuse(section, reason);
    }
    if (bytesEach && static_cast<int64_t>(count) * bytesEach > static_cast<int64_t>(left_))
      return Refuse(section, kCutShort);
    *out = count;
    return true;
  }

  // An int32 length and that many bytes into a 256-byte field, terminated after the bytes read.
  // A negative length or one over 255 refuses the file; one past the end ends it, the field untouched.
  bool Text(char (&field)[256], const char* section) {
    int32_t n = 0;
    if (!I32(&n, section)) return false;
    if (n < 0) return Refuse(section, "の名前の長さが負の値です。");
    if (n > 255) return Refuse(section, "の名前が255バイトを超えています。");
    if (static_cast<size_t>(n) > left_) return End(section);
    Bytes(field, static_cast<size_t>(n), section);
    field[n] = '\0';
    return true;
  }

 private:
  static constexpr const char* kCutShort = "の途中でファイルが終わっています。";

  bool End(const char* section) {
    Stop(section, kCutShort);
    ended_ = true;
    left_ = 0;
    return false;
  }
  void Stop(const char* section, const char* reason) {
    if (ok()) std::snprintf(problem_, sizeof problem_, "%s%s", section, reason);
  }

  const uint8_t* p_;
  size_t left_;
  bool ended_ = false;
  bool refused_ = false;
  char problem_[160] = "";
};

// A writer that remembers the first failed write; Close reports it together with a failed close
// (a full disk often shows only there, when the buffer is flushed).
class TileFileWriter {
 public:
  explicit TileFileWriter(FILE* file) : file_(file) {}
  TileFileWriter(const TileFileWriter&) = delete;
  TileFileWriter& operator=(const TileFileWriter&) = delete;
  ~TileFileWriter() { Close(); }

  void Bytes(const void* data, size_t size) {
    if (ok_ && size && std::fwrite(data, 1, size, file_) != size) ok_ = false;
  }
  void I32(int32_t value) { Bytes(&value, 4); }
  void U8(uint8_t value) { Bytes(&value, 1); }
  // A 256-byte field as its length up to the terminator (at most 255, what a reader accepts) and its bytes.
  void Text(const char (&field)[256]) {
    const int32_t n = static_cast<int32_t>(strnlen(field, 255));
    I32(n);
    Bytes(field, static_cast<size_t>(n));
  }

  bool Close() {
    if (!file_) return ok_;
    if (std::fclose(file_) != 0) ok_ = false;
    file_ = nullptr;
    return ok_;
  }

 private:
  FILE* file_;
  bool ok_ = true;
};
