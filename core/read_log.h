// The log lines that the readers of several formats share: a negative count that refused the file,
// or a file that ended inside a record and a text cut to its field.
#pragma once
#include "core/log.h"
#include "platform/win/byte_cursor.h"

inline void LogRefusedCount(const char* section, const char* name) {
  Log("*** Load Error *** %sの数が負の値です。(%s)", section, name);
}
inline void LogCursorCuts(const ByteCursor& in, const char* name) {
  if (in.ended()) Log("*** Load Error *** %s の途中でファイルが終わっています。", name);
  if (in.textCut()) Log("*** Load Error *** %s の255バイトを超える名前を切り詰めました。", name);
}
