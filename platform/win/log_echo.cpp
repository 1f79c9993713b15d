#include "platform/win/log_echo.h"

#include <cstdio>
#include <string>

#include "platform/win/text_code.h"

void EchoLogLine(const char* cp932Line) {
  std::string utf8 = Cp932ToUtf8Lossy(cp932Line ? cp932Line : "");
  utf8 += '\n';
  // One write per line, so that lines of the loader thread and the main thread never interleave.
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}
