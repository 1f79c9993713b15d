// The copy of the engine's log lines on stderr, so that a player started from a terminal shows its
// start-up log and its load errors. The engine's lines are CP932; the copy is UTF-8. A line that
// repeats the one before it is written once, followed by "(repeated N times)" when a different line
// comes, before a message box's echo, or when the process exits (the log window and file still get
// every line).
#pragma once

// Writes one line and a line feed to stderr, as it stands (never used as a format); bytes that are
// not CP932 become '?'.
void EchoLogLine(const char* cp932Line);

// A message of a library the layer uses (FFmpeg, FluidSynth), already UTF-8, as one line marked with
// the library's name: "[FFmpeg] ...". Trailing line breaks are dropped; an empty message writes nothing.
void EchoLibraryLine(const char* library, const char* utf8Message);

// Writes the count of a line repeated since it was written, if any, now.
void FlushLogEcho();
