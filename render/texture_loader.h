// Textures of the work: the default texture, the toon ramp and every image the content names.
#pragma once

void LoadDefaultTexture();  // "System\tex_null.bmp" of the data folder; always allocates the index array
void LoadToonRamp();
