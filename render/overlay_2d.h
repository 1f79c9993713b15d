// The 2D overlay pass: everything over the 3D scene in VirtualScreen coordinates, and last the fade.
#pragma once
#include <cstdint>

struct MovieTrackChannels;

void DrawOverlay2D();      // inside the scene, right before EndScene
void DrawEffectParts2D();  // screen drawing of effect parts
void DrawMoviePictureTracks();
void DrawFadeQuad();       // black with alpha 255 - trunc(fade level x 255); nothing at level 1

// The colour of a picture track: each interpolated channel truncated and clamped to 0..255.
void TrackColour(const MovieTrackChannels& channels, int32_t out[4]);
