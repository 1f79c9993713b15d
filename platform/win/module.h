// The program's own module handle.
#pragma once
#include "platform/win/win_types.h"

HMODULE GetModuleHandleA(LPCSTR name);  // the program itself for null; null for any other name
