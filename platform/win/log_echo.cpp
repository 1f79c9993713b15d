#include "platform/win/log_echo.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/win/text_code.h"

namespace {

struct EchoState {
  std::mutex mutex;
  std::string last;  // the last line written, without its line feed
  bool haveLast = false;
  long repeats = 0;  // times `last` came again since it was written
  bool flushAtExit = false;
};

EchoState& State() {
  static EchoState* state = new EchoState;  // never destroyed: lines may come while the process exits
  return *state;
}

// One write per line, so that lines of the loader thread and the main thread never interleave.
void Write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

void WriteRepeatsLocked(EchoState& s) {
  if (s.repeats > 0) Write("(repeated " + std::to_string(s.repeats) + " times)\n");
  s.repeats = 0;
}

void EchoUtf8(std::string line) {
  EchoState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (!s.flushAtExit) {
    s.flushAtExit = true;
    std::atexit(FlushLogEcho);
  }
  if (s.haveLast && line == s.last) {
    ++s.repeats;
    return;
  }
  WriteRepeatsLocked(s);
  Write(line + '\n');
  s.last = std::move(line);
  s.haveLast = true;
}

}  // namespace

void EchoLogLine(const char* cp932Line) { EchoUtf8(Cp932ToUtf8Lossy(cp932Line ? cp932Line : "")); }

void EchoLibraryLine(const char* library, const char* utf8Message) {
  std::string message = utf8Message ? utf8Message : "";
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  if (message.empty()) return;
  EchoUtf8("[" + std::string(library ? library : "") + "] " + message);
}

void FlushLogEcho() {
  EchoState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  WriteRepeatsLocked(s);
  // A line after the count is written again even when it is the same.
  s.haveLast = false;
}
