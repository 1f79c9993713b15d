// Which OpenGL renderer the device runs on, for the capabilities that depend on it.
#pragma once
#include <string>

// GL_RENDERER of this machine's OpenGL (or the name a test set), read from the first context made,
// or from a probe context when no device has made one yet. Empty when none can be made.
std::string GlRendererName();
// Ends the probe's hidden window and context, if one was made (the device layer's shutdown).
void ReleaseRendererProbe();
// Mesa's software rasterisers (llvmpipe, softpipe, swrast): every sample is a pass on the CPU.
bool IsSoftwareRenderer(const std::string& renderer);
