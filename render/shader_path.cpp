#include "render/shader_path.h"

// No effect or shader target exists until the shader path is built.
void ReleaseShaderResources() {}
