#include "render/text_font.h"

// No font object exists until text drawing is built.
bool CreateTextFont(float) { return false; }
void ReleaseTextFont() {}
