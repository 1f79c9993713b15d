// The Windows C library's case-insensitive string comparison. The kit's file names and extensions
// are compared without regard to case, as on the system the works were made on; the host's
// strcasecmp is locale-dependent and not part of the C library the engine is written against.
#pragma once

namespace crt {

// Compares two strings after turning ASCII letters to lower case: < 0, 0 or > 0 as strcmp.
int _stricmp(const char* left, const char* right);

}  // namespace crt
