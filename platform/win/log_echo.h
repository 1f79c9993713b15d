// The copy of the engine's log lines on stderr, so that a player started from a terminal shows its
// start-up log and its load errors. The engine's lines are CP932; the copy is UTF-8.
#pragma once

// Writes one line and a line feed to stderr, as it stands (never used as a format); bytes that are
// not CP932 become '?'.
void EchoLogLine(const char* cp932Line);
