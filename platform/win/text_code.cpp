/*
 * Runs NUL-terminated text through iconv between CP932 and UTF-8. A thread builds a descriptor for
 * a direction on first use and keeps it, and the public functions pass the whole text to it,
 * taking null as empty text. A strict conversion stops at the first bad sequence, while the lossy
 * one substitutes and goes on.
 */
#include "platform/win/text_code.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// One conversion descriptor per direction and thread: iconv_t keeps shift state and is not thread-safe.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() { if (cd_ != (iconv_t)-1) iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts the whole text; with lossy set, an unconvertible byte becomes '?'.
  bool Run(const char* in, std::string& out, bool lossy) {
    out.clear();
    if (cd_ == (iconv_t)-1) return false;
    // The descriptor is reused, so it goes back to its initial shift state in case an earlier
    // strict run stopped midway.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    size_t inLeft = std::strlen(in);
    char* inPtr = const_cast<char*>(in);
    char buffer[1024];
    while (inLeft > 0) {
      char* outPtr = buffer;
      size_t outLeft = sizeof buffer;
      size_t r = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
      out.append(buffer, static_cast<size_t>(outPtr - buffer));
      if (r == static_cast<size_t>(-1)) {
        // A full buffer is no error: iconv has already advanced inPtr and inLeft, so the loop goes
        // on from there.
        if (errno == E2BIG) continue;
        if (!lossy) return false;
        out.push_back('?');
        // Skips one byte, not one character, so a bad sequence can give several '?'.
        ++inPtr;
        --inLeft;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    return true;
  }

 private:
  iconv_t cd_;
};

Converter& ToUtf8() { thread_local Converter c("UTF-8", "CP932"); return c; }
Converter& ToCp932() { thread_local Converter c("CP932", "UTF-8"); return c; }

}  // namespace

bool Cp932ToUtf8(const char* cp932, std::string& utf8) { return ToUtf8().Run(cp932 ? cp932 : "", utf8, false); }
bool Utf8ToCp932(const char* utf8, std::string& cp932) { return ToCp932().Run(utf8 ? utf8 : "", cp932, false); }
std::string Cp932ToUtf8Lossy(const char* cp932) {
  std::string out;
  ToUtf8().Run(cp932 ? cp932 : "", out, true);
  return out;
}
