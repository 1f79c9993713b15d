/*
 * Draws the 2D layer over the finished 3D scene, with the fade quad last so that it darkens
 * everything before it. DrawOverlay2D sets the stage-0 filters and then runs the sub-passes in a
 * fixed order: bones, Obj2 objects, movie pictures, effect parts, particles, the hook and text.
 * The passes share the device's texture and blend state, so a pass that changes either leaves it
 * in a known state for the next.
 */
#include "render/overlay_2d.h"

#include <algorithm>
#include <cmath>

#include "content/bone2d.h"
#include "content/effect.h"
#include "content/effect_data.h"
#include "content/obj2.h"
#include "core/device_state.h"
#include "core/engine_math.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "core/keyed_motion.h"
#include "platform/d3d/d3d9.h"
#include "play/movie.h"
#include "render/immediate_draw.h"
#include "render/picture_store.h"
#include "render/renderer.h"
#include "render/scene_light.h"
#include "render/text_font.h"

void TrackColour(const MovieTrackChannels& channels, int32_t out[4]) {
  out[0] = TruncClamp255(channels.r);
  out[1] = TruncClamp255(channels.g);
  out[2] = TruncClamp255(channels.b);
  out[3] = TruncClamp255(channels.a);
}

void DrawMoviePictureTracks() {
  int32_t count = MovieTrackCount();
  for (int32_t t = 0; t < count; ++t) {
    MovieTrackView track{};
    if (!MovieGetTrack(t, &track)) continue;
    if (track.kind != kTrackPicture || track.resourceId < 0 || !track.currentKeyOn) continue;
    MovieTrackChannels channels{};
    MovieInterpolateTrack(t, track.currentKey, track.blendFactor, &channels);
    D3DMATRIX m;
    // The corners have z 0, so the zero z scale loses nothing.
    ComposeWorldMatrix(&m, {channels.x, channels.y, 0}, {0, 0, -channels.rotationZ}, {channels.scaleX, channels.scaleY, 0});
    PictureRecord* picture = GetPictureRecord(track.resourceId);
    if (!picture) continue;
    // The corners lie around the origin, so the picture scales and turns about its centre and the
    // track position places that centre.
    float hw = static_cast<float>(picture->info.Width) / 2, hh = static_cast<float>(picture->info.Height) / 2;
    const float corners[4][2] = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
    int32_t colour[4];
    TrackColour(channels, colour);
    if (!track.fileName || track.fileName[0] == '\0') continue;
    const float uv[4][2] = {{0.01f, 0.01f}, {0.99f, 0.01f}, {0.99f, 0.99f}, {0.01f, 0.99f}};
    Corner2D c[4];
    for (int i = 0; i < 4; ++i) {
      D3DVECTOR p;
      TransformPoint(&p, {corners[i][0], corners[i][1], 0}, &m);
      // In this layout the 1280 x 720 picture area is centred in the window: a 1920 x 1080 window
      // shifts the points by 320 and 180.
      if (g_engineMain.displayLayout) {
        p.x += static_cast<float>((GetWindowWidth() - 1280) / 2);
        p.y += static_cast<float>((GetWindowHeight() - 720) / 2);
      }
      c[i] = {static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), colour[0], colour[1], colour[2], colour[3],
              uv[i][0], uv[i][1]};
    }
    SetPictureTexture(track.resourceId);
    DrawQuad2D(c[0], c[1], c[2], c[3]);
  }
}

// An Obj2 part of an effect, at the instance frame's local frame, placed about the projected
// instance point (world kind, 32 pixels up and left) or at the part's place on the screen.
void DrawEffectObj2Part(const EffectInstance& instance, const EffectPart& part, const EffectKey& key) {
  // The Obj2 is addressed by id and holds its own frame, so frame, keys, position and motion are
  // set again before each draw, in this order. It is visible only for the length of Obj2_Draw.
  const int32_t id = part.resourceId;
  Obj2_SetFrame(id, EffectPartLocalFrame(part, instance.frame));
  Obj2_FindKeys(id);
  int32_t x, y;
  if (instance.kind == kEffectInstanceWorld) {
    D3DVECTOR screen;
    ProjectToScreen(&screen, instance.position[0], instance.position[1], instance.position[2]);
    x = TruncateCoordinate(part.partOffset[0] + screen.x) - 32;
    y = TruncateCoordinate(part.partOffset[1] + screen.y) - 32;
  } else {
    x = TruncateCoordinate(part.currentPosition[0] + instance.position[0]);
    y = TruncateCoordinate(part.currentPosition[1] + instance.position[1]);
  }
  Obj2_SetPos(id, static_cast<float>(x), static_cast<float>(y));
  Obj2_ApplyMotion(id);
  Obj2_SetVisible(id, 1);
  SetBlendMode(key.blend);
  ApplyBlendMode();
  Obj2_Draw(id);
  // Alpha blending is put back because the parts and passes that follow may not set a mode of
  // their own.
  SetBlendMode(kBlendAlpha);
  ApplyBlendMode();
  Obj2_SetVisible(id, 0);
}

// Picture and Obj2 parts of every playing effect. The Obj2 of a part is hidden from the ordinary
// 2D object pass; the effect draws it itself while the part is shown.
void DrawEffectParts2D() {
  VisitEffectParts([](const EffectInstance& instance, const EffectData& data, int32_t j, const EffectKey* key) {
    const EffectPart& part = data.parts[static_cast<size_t>(j)];
    const bool hasObject = part.kind == kEffectPartObj2 && Obj2_Get(part.resourceId);
    // Hidden before the key test, so that a part with no key at this frame is hidden as well.
    if (hasObject) Obj2_SetVisible(part.resourceId, 0);
    if (!key) return;
    if (part.kind == kEffectPartPicture) {
      // The key's index picks from the effect's own texture list, and that entry's resourceId
      // names the picture to draw. A bad index or a negative id skips just this part.
      if (key->pictureIndex < 0 || static_cast<size_t>(key->pictureIndex) >= data.textures.size()) return;
      const int32_t picture = data.textures[static_cast<size_t>(key->pictureIndex)].resourceId;
      if (picture < 0) return;
      DrawEffectPicture(picture, TruncateCoordinate(part.currentPosition[0] + instance.position[0]),
                        TruncateCoordinate(part.currentPosition[1] + instance.position[1]), part.currentRotation[2],
                        part.currentScale[0], part.currentScale[1], part.currentColour, key->blend);
    } else if (hasObject) {
      DrawEffectObj2Part(instance, part, *key);
    }
  });
}

void DrawFadeQuad() {
  // Level 0.5 gives 255 - trunc(127.5) = 128. Levels of 1 and above give 0 or less, and the quad
  // is skipped.
  int32_t a = 255 - static_cast<int32_t>(g_sceneLight.fadeLevel * 255.0f);
  if (a <= 0) return;
  // Index -1 unbinds the texture, so the quad takes its colour from the black vertices alone.
  SetPictureTexture(-1);
  DrawQuad2D({0, 0, 0, 0, 0, a, 0.01f, 0.01f}, {kVirtualScreenWidth, 0, 0, 0, 0, a, 0.99f, 0.01f},
             {kVirtualScreenWidth, kVirtualScreenHeight, 0, 0, 0, a, 0.99f, 0.99f},
             {0, kVirtualScreenHeight, 0, 0, 0, a, 0.01f, 0.99f});
}

void DrawOverlay2D() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_NONE);
  device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_NONE);
  Bone2D_Draw();
  Obj2_DrawAll();
  // Movie pictures are drawn during playback, and also without it when displayLayout is set with
  // displayType 25.
  if (g_moviePlayState == kMoviePlaying || (g_engineMain.displayLayout && g_engineMain.displayType == 25))
    DrawMoviePictureTracks();
  DrawEffectParts2D();
  DrawEffectParticles();
  // The effect passes may leave a texture bound; stage 0 is cleared before the hook draws.
  device->SetTexture(0, nullptr);
  Hook2DOverlay();
  DrawTextQueue();
  DrawFadeQuad();
}
