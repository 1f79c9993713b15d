// What the targets of the foreign model readers share: the input loaded as a work's model command
// loads it (LoadModelFile), then what follows once the main loop sees it (the render resources of a
// few render types and the frame's update), then optionally the model written back out and read.
#pragma once
#include <cstddef>
#include <cstdint>

// name is the file written (its extension chooses the reader); write, when given, writes the
// loaded slot to "out.<extension>", which is loaded again.
void FuzzForeignModel(const char* name, const uint8_t* data, size_t size, bool (*write)(int32_t slot, const char* path),
                      const char* writtenName);
