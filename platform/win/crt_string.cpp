#include "platform/win/crt_string.h"

namespace crt {

namespace {

// The C locale's tolower: only A-Z change, whatever the host's locale is.
int LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

}  // namespace

int _stricmp(const char* left, const char* right) {
  const auto* a = reinterpret_cast<const unsigned char*>(left);
  const auto* b = reinterpret_cast<const unsigned char*>(right);
  for (;; ++a, ++b) {
    const int difference = LowerAscii(*a) - LowerAscii(*b);
    if (difference != 0 || *a == '\0') return difference;
  }
}

}  // namespace crt
