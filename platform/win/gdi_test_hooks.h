// Test hooks of the GDI bitmap layer: make one creation fail, count what is alive.
#pragma once
#include <cstddef>

enum class GdiCall { GetDC, ReleaseDC, CreateCompatibleDC, CreateDIBSection, LoadImage };

// The next call of that kind fails as if the system were out of resources. A failing ReleaseDC
// reports 0 but still frees the context, so that a test can check that nothing else leaked.
void GdiFailNextForTest(GdiCall call);
void GdiClearFailuresForTest();
size_t GdiObjectCountForTest();  // device contexts and bitmaps alive (the stock bitmap not counted)
