// The little-endian reader over a file image that never reads past its end, shared by every file
// format's reader. Reaching the end in the middle of a field marks the file as cut short; every later
// read fails, so a reader keeps what it had read whole and stops.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/log.h"

class BoundedCursor {
 public:
  BoundedCursor(const uint8_t* data, size_t size) : p_(data), left_(size) {}

  size_t left() const { return left_; }
  bool ended() const { return ended_; }
  bool textCut() const { return textCut_; }

  bool Skip(uint64_t count) {
    if (ended_ || left_ < count) return End();
    p_ += count;
    left_ -= static_cast<size_t>(count);
    return true;
  }

  template <typename T>
  bool Read(T* value) {
    if (ended_ || left_ < sizeof(T)) return End();
    std::memcpy(value, p_, sizeof(T));
    p_ += sizeof(T);
    left_ -= sizeof(T);
    return true;
  }

  // The next count bytes in one step, read past; null when the file ends inside them. For a
  // record of fixed fields that is kept only whole: its fields are copied straight from here.
  const uint8_t* Take(size_t count) {
    if (ended_ || left_ < count) {
      End();
      return nullptr;
    }
    const uint8_t* at = p_;
    p_ += count;
    left_ -= count;
    return at;
  }

  template <typename T, size_t N>
  bool ReadArray(T (&values)[N], size_t count = N) {
    for (size_t i = 0; i < count; ++i)
      if (!Read(&values[i])) return false;
    return true;
  }

  // An int32 byte count and that many bytes (none for a count of 0 or less) into a field of N
  // bytes, terminated. Bytes past N - 1 are skipped and remembered (textCut).
  template <size_t N>
  bool ReadText(char (&field)[N]) {
    return ReadTextInto(field, N, false);
  }

  // As ReadText, but a count past the end of the file still takes the bytes that are left into the
  // field (cut to it as well) before the file ends.
  template <size_t N>
  bool ReadTextOrRest(char (&field)[N]) {
    return ReadTextInto(field, N, true);
  }

 private:
  // The cursor moves past the text before the field is written: a text field may alias anything,
  // and the next read then need not wait for the cursor to come back from memory.
  bool ReadTextInto(char* field, size_t size, bool keepRest) {
    int32_t length = 0;
    if (!Read(&length)) {
      field[0] = '\0';
      return false;
    }
    const size_t wanted = length > 0 ? static_cast<size_t>(length) : 0;
    if (wanted > left_ && !keepRest) {
      field[0] = '\0';
      return End();
    }
    const size_t present = std::min(wanted, left_);
    const uint8_t* text = p_;
    p_ += present;
    left_ -= present;
    const size_t kept = std::min(present, size - 1);
    if (kept < present) textCut_ = true;
    std::memcpy(field, text, kept);
    field[kept] = '\0';
    return present == wanted || End();
  }

  bool End() {
    ended_ = true;
    left_ = 0;
    return false;
  }

  const uint8_t* p_;
  size_t left_;
  bool ended_ = false;
  bool textCut_ = false;
};

// The log lines of a read: a negative count that refused the file, or a file that ended inside a
// record and a text cut to its field.
inline void LogRefusedCount(const char* section, const char* name) {
  Log("*** Load Error *** %sの数が負の値です。(%s)", section, name);
}
inline void LogCursorCuts(const BoundedCursor& in, const char* name) {
  if (in.ended()) Log("*** Load Error *** %s の途中でファイルが終わっています。", name);
  if (in.textCut()) Log("*** Load Error *** %s の255バイトを超える名前を切り詰めました。", name);
}
