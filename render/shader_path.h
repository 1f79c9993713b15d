// The shader path's effects and render targets.
#pragma once

void ReleaseShaderResources();  // before a device reset
