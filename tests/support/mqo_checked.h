// The stricter reader of .mqo text, for the tests and the fuzz target to hold the engine's own
// reader against: the file's chunks into its own tables (no model), with the reason of a refusal in
// message when one is given.
#pragma once

bool ReadMqoModelChecked(const char* path, char (*message)[512] = nullptr);
