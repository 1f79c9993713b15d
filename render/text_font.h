// The engine's text font and the queue of texts drawn in the 2D overlay.
#pragma once

bool CreateTextFont(float sizeFactor);
void ReleaseTextFont();  // device objects only; re-created when next drawn
