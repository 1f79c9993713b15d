// What the tile-map (MAP2) and picture-layout (QZL) files share: the head, the counts and the texts.
// Both formats hold int32 counts, int32 values and strings of an int32 byte count followed by the
// bytes, read into 256-byte fields (longer ones refuse the file).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/alert_box.h"
#include "platform/win/byte_cursor.h"
#include "platform/win/byte_writer.h"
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

// An alert box whose text is a format holding the path once.
inline void AlertWithFilePath(const char* format, const char* path) {
  char text[1024];
  std::snprintf(text, sizeof text, format, path);
  AlertBox(text);
}

// The magic and the version at the start of the image; an image shorter than that (the file changed
// since its version was read) is refused.
constexpr size_t kTileFileHeadBytes = 8;
inline bool ReadTileFileHead(ByteCursor& in, int32_t* version) {
  return in.Skip(4, "ヘッダ") && in.Read(version, "ヘッダ");
}

// A count: not negative, not above limit, and, when bytesEach is not 0, backed by at least that
// many bytes per element in what is left (in 64 bits, so no product wraps); else the file is refused.
inline bool ReadTileCount(ByteCursor& in, int32_t* out, int64_t limit, int64_t bytesEach, const char* section) {
  int32_t count = 0;
  if (!in.Read(&count, section) || !in.Count(count, limit, section)) return false;
  if (bytesEach && static_cast<int64_t>(count) * bytesEach > static_cast<int64_t>(in.left()))
    return in.Refuse(section, ByteCursor::kCutShort);
  *out = count;
  return true;
}

// A 256-byte field as its length up to the terminator (at most 255, what a reader accepts) and its bytes.
inline void PutTileText(ByteWriter& out, const char (&field)[256]) { out.Text(field, 255); }
