/*
 * Draws one frame of the scene through either the fixed-function pipeline or the shader path.
 * DrawScene is the entry: it places the objects bound to effects, culls, builds the draw lists,
 * sets light and material, and only then opens the Direct3D scene in one of the two path
 * functions. Both paths end with the 2D overlay, over the whole window where a display type had
 * narrowed the viewport. The steps share g_renderer, the engine records and the flags on the scene
 * objects, so their order matters.
 */
#include "render/renderer.h"

#include "model/chara_object.h"
#include "model/model_store.h"

#include "content/effect.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/engine_settings.h"
#include "platform/d3d/d3d9.h"
#include "play/movie.h"
#include "render/draw_lists.h"
#include "render/effect_slots.h"
#include "render/fixed_passes.h"
#include "render/immediate_draw.h"
#include "render/overlay_2d.h"
#include "render/scene_light.h"
#include "render/shader_path.h"
#include "render/stencil_shadow.h"
#include "sound/media.h"

// Three int32 and four float fields, 7 x 4 = 28 bytes without padding; a changed field stops the
// build here.
static_assert(sizeof(DrawEntry) == 28);

Renderer g_renderer;

Renderer::~Renderer() { FreeEffectSlots(); }

namespace {

// At 0 both paths leave out the draw lists, here and in RenderHLSL_3D, while the overlay is still
// drawn.
int32_t g_scene3DEnabled = 1;

// Light 1 is a point light with constant attenuation: Attenuation0 is 1 and the others 0, so it is
// as bright at 10 units as at 10000, up to the range of 65000. Direct3D ignores direction, falloff
// and cone angles for a point light. The black specular material cancels the light's white
// specular until another material is set.
void SetFrameLightAndMaterial(IDirect3DDevice9* device) {
  D3DMATERIAL9 material{};
  material.Diffuse = {1, 1, 1, 1};
  material.Ambient = {1, 1, 1, 1};
  material.Specular = {0, 0, 0, 0};
  material.Emissive = {0, 0, 0, 0};
  material.Power = 20;
  device->SetMaterial(&material);

  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_POINT;
  light.Diffuse = {g_sceneLight.r, g_sceneLight.g, g_sceneLight.b, 0};
  light.Specular = {1, 1, 1, 0};
  const float* ambient = g_engineMain.ambientColor;
  light.Ambient = {ambient[0], ambient[1], ambient[2], 0};
  light.Position = {g_sceneLight.x, g_sceneLight.y, g_sceneLight.z};
  light.Direction = {1, -1, 1};
  light.Range = 65000;
  light.Falloff = 0;
  light.Attenuation0 = 1;
  light.Attenuation1 = 0;
  light.Attenuation2 = 0;
  light.Theta = 0;
  light.Phi = 0;
  device->SetLight(1, &light);
  device->LightEnable(1, TRUE);
}

// Display types place a 1280 x 720 (or 640 x 480) viewport in a larger back buffer; the player's
// type 0 leaves the viewport as the device has it.
bool PlaceViewport(IDirect3DDevice9* device, int32_t type) {
  int32_t w = GetWindowWidth(), h = GetWindowHeight();
  D3DVIEWPORT9 viewport{0, 0, 0, 0, 0.0f, 1.0f};
  if (type == 3) {
    // Centres the area: a 1920 x 1080 window gives X = 320 and Y = 180.
    viewport.X = static_cast<DWORD>((w - 1280) / 2);
    viewport.Y = static_cast<DWORD>((h - 720) / 2);
    viewport.Width = 1280;
    viewport.Height = 720;
  } else if (type == 21 || type == 25) {
    // A window smaller than the area gets a viewport of its own size at 0: 1024 x 600 gives X = 0,
    // Y = 0, 1024 x 600.
    viewport.X = static_cast<DWORD>(w > 1280 ? (w - 1280) / 2 : 0);
    viewport.Y = static_cast<DWORD>(h > 720 ? (h - 720) / 2 : 0);
    viewport.Width = static_cast<DWORD>(w < 1280 ? w : 1280);
    viewport.Height = static_cast<DWORD>(h < 720 ? h : 720);
  } else if (type == 26) {
    viewport.X = static_cast<DWORD>(w > 640 ? (w - 640) / 2 : 0);
    viewport.Y = static_cast<DWORD>(h > 480 ? (h - 480) / 2 : 0);
    viewport.Width = 640;
    viewport.Height = 480;
  } else {
    return false;
  }
  device->SetViewport(&viewport);
  return true;
}

void WholeViewport(IDirect3DDevice9* device) {
  D3DVIEWPORT9 viewport{0, 0, static_cast<DWORD>(GetWindowWidth()), static_cast<DWORD>(GetWindowHeight()), 0.0f, 1.0f};
  device->SetViewport(&viewport);
}

void FindAllEffectKeys() {
  int32_t count = GetEffectInstanceCount();
  for (int32_t t = 0; t < count; ++t) FindEffectKeys(t);
}

// The path without shaders, drawing straight into the target that DrawScene has cleared. Once
// BeginScene has succeeded, each way out has to pass EndScene.
void DrawFixedFunction(IDirect3DDevice9* device) {
  if (GetToonFlag()) SetupToonStage();
  if (FAILED(device->BeginScene())) return;
  SetDefaultRenderStates();
  // Suspended content shows only the cleared background; this return also skips the overlay.
  if (g_engineMain.contentSuspend) {
    device->EndScene();
    return;
  }
  if (g_scene3DEnabled != 0) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    DrawCompoundObjects();
    DrawListsFixed();
    DrawBlobShadows();
    DrawPlanarShadows();
    DrawStencilShadows();
  }
  // The object draws may leave their own world matrix on the device, so it is set back before
  // effects and overlay. The struct starts zeroed, so the diagonal is enough.
  D3DMATRIX identity{};
  identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
  device->SetTransform(D3DTS_WORLD, &identity);
  FindAllEffectKeys();
  SetWorldTransform(0, 0, 0, 0, 0, 0, 1, 1, 1);
  device->SetTexture(0, nullptr);
  Hook3DScene();
  int32_t type = g_engineMain.displayType;
  // These are the types for which PlaceViewport narrowed the viewport; the overlay needs the whole
  // window again.
  if (type == 3 || type == 21 || type == 25 || type == 26) WholeViewport(device);
  // Stage 1 belongs to toon shading; a texture left there would be mixed into the overlay.
  if (GetToonFlag()) device->SetTexture(1, nullptr);
  DrawOverlay2D();
  device->EndScene();
}

void DrawShaderPath(IDirect3DDevice9* device) {
  if (FAILED(device->BeginScene())) return;
  // DrawScene does not clear in shader mode, so suspended content clears here, and the overlay
  // still follows.
  if (g_engineMain.contentSuspend) {
    const int32_t* c = g_engineMain.backgroundColor;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_ARGB(255, c[0] & 0xFF, c[1] & 0xFF, c[2] & 0xFF),
                  1.0f, 0);
  } else {
    RenderShaderPath();
  }
  int32_t type = g_engineMain.displayType;
  if (type == 21 || type == 25 || type == 26) WholeViewport(device);
  DrawOverlay2D();
  device->EndScene();
}

}  // namespace

void DrawScene() {
  IDirect3DDevice9* device = g_framework.device;
  if (!device) return;
  // Targets and effects first: a shader mode that cannot run is switched off before the path is chosen.
  PrepareShaderMode();
  // During a video nothing is cleared or drawn, and the objects are neither moved nor culled by
  // this frame.
  if (Media::IsVideoPlaying()) return;
  g_renderer.modelsDrawn = 0;
  g_renderer.facesDrawn = 0;
  MoveEffectBoundObjects();
  CullSceneObjects();
  BuildDrawLists();
  device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  SetFrameLightAndMaterial(device);
  // The mode is read once: the shader path may switch it off for the next frames.
  bool shaderMode = g_capacity.shaderMode != 0;
  if (!shaderMode) {
    DWORD flags = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
    // Asking to clear a stencil that the depth buffer lacks makes the whole Clear call fail, so
    // the flag is added only on request.
    if (g_capacity.stencilWish) flags |= D3DCLEAR_STENCIL;
    const int32_t* c = g_engineMain.backgroundColor;
    // Clear reaches only the current viewport, so it runs before PlaceViewport narrows it. The
    // mask keeps the low byte of a component: 256 turns into 0, -1 into 255.
    device->Clear(0, nullptr, flags, D3DCOLOR_ARGB(255, c[0] & 0xFF, c[1] & 0xFF, c[2] & 0xFF), 1.0f, 0);
  }
  PlaceViewport(device, g_engineMain.displayType);
  if (shaderMode) DrawShaderPath(device);
  else DrawFixedFunction(device);
}

void SetScene3DEnabled(int32_t enabled) { g_scene3DEnabled = enabled; }
int32_t GetScene3DEnabled() { return g_scene3DEnabled; }
int32_t GetModelsDrawn() { return g_renderer.modelsDrawn; }
int32_t GetFacesDrawn() { return g_renderer.facesDrawn; }

// The bounds are those of the VirtualScreen, whatever the window size, with margins of 128 to
// the sides and 64 above and below.
bool IsOutsideView(const D3DVECTOR& at, const D3DVECTOR& above) {
  // Screen y grows downwards: an object is out above when its base is over the top margin, and out
  // below when even its upper point is under the bottom one. A base at y = -70 is culled, one at
  // -60 is not.
  return at.z < -5.0f || at.z > 500.0f || at.x < -128.0f || at.x > kVirtualScreenWidth + 128.0f || at.y < -64.0f ||
         above.y > kVirtualScreenHeight + 64.0f;
}

bool DecideCulled(uint8_t movieMember, uint8_t cullTest, float x, float y, float z) {
  // While a movie plays, objects outside it are culled even when their cullTest is 0.
  if (g_moviePlayState == kMoviePlaying && movieMember == 0) return true;
  if (!cullTest) return false;
  D3DVECTOR at, above;
  ProjectToScreen(&at, x, y, z);
  // The second point keeps an object whose base has left the bottom edge while its upper part can
  // still be seen.
  ProjectToScreen(&above, x, y + 5.0f, z);
  return IsOutsideView(at, above);
}

// Model parts of playing effects place their scene objects before the culling. The model of a
// kind-4 part is hidden first, so a part whose key is off is not drawn this frame.
void MoveEffectBoundObjects() {
  VisitEffectParts([](const EffectInstance& instance, const EffectData& data, int32_t j, const EffectKey* key) {
    const EffectPart& part = data.parts[static_cast<size_t>(j)];
    Model3* model = GetModel(part.resourceId);
    if (part.kind == kEffectPartModel && model) model->visible = 0;
    // Kind-3 parts would be placed like kind-4 ones, but nothing gives them a model or an
    // object, so only the objects that the binding made for kind-4 parts are moved.
    const EffectPartState& state = instance.partStates[static_cast<size_t>(j)];
    CHARA_OBJECT* object = state.ownsObject ? Chara_Get(state.resourceId) : nullptr;
    if (!key || part.kind != kEffectPartModel || !model || !object) return;
    const float* p = part.currentPosition;
    const float* r = part.currentRotation;
    const float* ip = instance.position;
    const float* ir = instance.rotation;
    // Position and rotation are the instance's plus the part's: an instance at x = 10 with a part
    // at x = 2 puts the object at 12. Scale comes from the part alone.
    object->Chara_SetPos(ip[0] + p[0], ip[1] + p[1], ip[2] + p[2]);
    object->Chara_SetRot(ir[0] + r[0], ir[1] + r[1], ir[2] + r[2]);
    object->Chara_SetScale(part.currentScale[0], part.currentScale[1], part.currentScale[2]);
    model->visible = 1;
    // Follows the three setters, so that it works from the new values.
    Chara_UpdateWorld(state.resourceId);
    // An index outside the model list, such as -1, leaves modelSlot and billboard as they were.
    if (key->modelIndex >= 0 && static_cast<size_t>(key->modelIndex) < data.models.size()) {
      object->modelSlot = data.models[static_cast<size_t>(key->modelIndex)].resourceId;
      model->billboard = key->billboard;
    }
  });
}

void CullSceneObjects() {
  using namespace QZ_Lib;
  for (int32_t i = 0; i < Chara_Count(); ++i) {
    CHARA_OBJECT* object = Chara_Get(i);
    if (!object) continue;
    object->culled = 0;
    // Comparing with 0 before the cast keeps any non-zero member value true; a plain cast to
    // uint8_t would turn 256 into 0.
    object->culled = DecideCulled(static_cast<uint8_t>(object->movieMember != 0), object->cullTest,
                                  object->position.x, object->position.y, object->position.z)
                         ? 1
                         : 0;
  }
}

void Hook3DScene() {}
void Hook2DOverlay() {}
