/*
 * Renders the scene through the HLSL effect in several passes over off-screen targets.
 * PrepareShaderMode must succeed first, since it makes the targets and loads both effects, or else
 * turns the mode off. RenderHLSL_3DPasses then goes from shadow map to scene, reflections, depth
 * of field, optional bloom and the final blend, each later pass reading targets filled before it.
 * The object passes share RenderHLSL_3D, which walks the lists in g_renderer; the caller chooses
 * target, technique and pass number beforehand.
 */
#include "render/shader_path.h"

#include "content/effect.h"
#include "core/device_state.h"
#include "core/engine_records.h"
#include "core/log.h"
#include "model/chara_object.h"
#include "model/model3.h"
#include "model/model_store.h"
#include "platform/d3d/d3dx_effect.h"
#include "render/bump_mapping.h"
#include "render/draw_lists.h"
#include "render/effect_slots.h"
#include "render/fixed_passes.h"
#include "render/hlsl_2d.h"
#include "render/immediate_draw.h"
#include "render/mesh_draw.h"
#include "render/renderer.h"
#include "render/scene_light.h"
#include "render/shader_targets.h"

// In degrees about the Y axis; SceneWorld converts it, so 90 becomes about 1.5708.
float g_shaderSceneAngle = 0;

namespace {

float g_hlsl3DTime = 0;  // +0.01 per RenderHLSL_3D

constexpr float kDegrees = 3.14159265358979f / 180.0f;

IDirect3DDevice9* Device() { return g_framework.device; }

// DrawScene reads the mode after PrepareShaderMode, so a switch-off from there already sends the
// same frame down the fixed-function path.
void SwitchShaderModeOff(const char* missing) {
  g_capacity.shaderMode = 0;
  Log("%s が使用できないため、シェーダーモードを使用できません。", missing);
}

D3DXMATRIX SceneWorld() {
  D3DXMATRIX world;
  D3DXMatrixRotationY(&world, g_shaderSceneAngle * kDegrees);
  return world;
}

D3DXMATRIX ObjectWorld(int32_t object) {
  D3DXMATRIX world;
  D3DXMatrixIdentity(&world);
  // An object without a transform is drawn with the identity, at the world origin.
  if (const CharaTransform* transform = Chara_GetTransform(object)) world = transform->world;
  return world;
}

D3DXMATRIX CameraView() {
  const EngineSceneRecord& s = g_engineScene;
  D3DXVECTOR3 eye(s.cameraEye), at(s.cameraTarget), up(s.cameraUp);
  D3DXMATRIX view;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  return view;
}

D3DXMATRIX DeviceTransform(D3DTRANSFORMSTATETYPE type) {
  D3DXMATRIX m;
  // Without a device the caller gets the identity instead of an unset matrix.
  D3DXMatrixIdentity(&m);
  if (Device()) Device()->GetTransform(type, &m);
  return m;
}

D3DXVECTOR4 Colour(float r, float g, float b, float a) { return D3DXVECTOR4(r, g, b, a); }

// The direction from the light to its target; a light on its target looks along +Z.
D3DXVECTOR3 LightDirection() {
  D3DXVECTOR3 d(g_engineScene.lightTarget.x - g_sceneLight.x, g_engineScene.lightTarget.y - g_sceneLight.y,
                g_engineScene.lightTarget.z - g_sceneLight.z);
  // A light exactly on its target has no direction: the vector stays zero, and LightViewProjection
  // tests for that.
  D3DXVec3Normalize(&d, &d);
  return d;
}

// The light's view and projection for the shadow map: from 200 units behind the light along its
// direction, towards the target. A light straight above or below its target takes +Z as up.
D3DXMATRIX LightViewProjection() {
  D3DXVECTOR3 d = LightDirection();
  if (d.x == 0 && d.y == 0 && d.z == 0) d = D3DXVECTOR3(0, 0, 1);
  // A light at (0, 100, 0) with its target at the origin has direction (0, -1, 0), so the eye goes
  // to (0, 300, 0).
  D3DXVECTOR3 eye(g_sceneLight.x - 200 * d.x, g_sceneLight.y - 200 * d.y, g_sceneLight.z - 200 * d.z);
  D3DXVECTOR3 at(g_engineScene.lightTarget);
  if (at.x == eye.x && at.y == eye.y && at.z == eye.z) at = D3DXVECTOR3(eye.x + d.x, eye.y + d.y, eye.z + d.z);
  D3DXVECTOR3 up(0, 1, 0);
  if (d.x == 0 && d.z == 0) up = D3DXVECTOR3(0, 0, 1);
  D3DXMATRIX view, projection, both;
  D3DXMatrixLookAtLH(&view, &eye, &at, &up);
  // The near plane is 1 x 1 at distance 1, so the view is as wide as it is far: 200 units across
  // at the light itself. Depth ends 1000 from the eye, which is 800 beyond the light.
  D3DXMatrixPerspectiveLH(&projection, 1, 1, 1, 1000);
  D3DXMatrixMultiply(&both, &view, &projection);
  return both;
}

// Sets what stays the same for the whole frame, so it runs once before the first pass. World is
// only a starting value: DrawEntryHLSL replaces it for each entry.
void SetCommonParameters(ID3DXEffect* effect) {
  const D3DXMATRIX world = SceneWorld();
  D3DXMATRIX view = CameraView(), projection = DeviceTransform(D3DTS_PROJECTION), worldView, wvp;
  // Direct3D multiplies row vectors from the left, so the order is world, view, projection.
  D3DXMatrixMultiply(&worldView, &world, &view);
  D3DXMatrixMultiply(&wvp, &worldView, &projection);
  effect->SetMatrix("World", &world);
  effect->SetMatrix("WVProj", &wvp);
  const float* ambient = g_engineMain.ambientColor;
  const D3DXVECTOR4 ambientColour = Colour(ambient[0], ambient[1], ambient[2], 0);
  effect->SetVector("Ambient", &ambientColour);
  const D3DXVECTOR4 lightDir(LightDirection(), 0.3f);
  effect->SetVector("vLightDir", &lightDir);
  effect->SetInt("LightFlag", g_engineMain.lightingEnable);
  effect->SetInt("ShadowMapFlag", g_engineScene.shadowMapFlag);
  // The shadow-map pass chooses no technique of its own and depends on this one; later passes set
  // theirs.
  effect->SetTechnique("ShadowMapTexZ_Technique");
  effect->SetTexture("ShadowTex", g_shaderTargets.shadowMap);
  const D3DCOLORVALUE& shadow = g_engineScene.shadowColor;
  const D3DXVECTOR4 lightColour = Colour(shadow.r, shadow.g, shadow.b, shadow.a);
  // This parameter carries the shadow colour of the scene record, not the colour of g_sceneLight.
  effect->SetVector("LightColor", &lightColour);
  effect->SetFloat("Margin", 0.001f);
  const D3DXMATRIX lightVProj = LightViewProjection();
  effect->SetMatrix("LightVProj", &lightVProj);
}

uint32_t BackgroundColour() {
  const int32_t* c = g_engineMain.backgroundColor;
  return D3DCOLOR_ARGB(255, c[0] & 0xFF, c[1] & 0xFF, c[2] & 0xFF);
}

// Materials with the reflection flag, drawn over the scene target while they read it (T4).
void DrawScreenReflections(ID3DXEffect* effect) {
  effect->SetTechnique("ReflectionModokiTechnique");
  effect->SetTexture("Tex2", g_shaderTargets.texture[kTargetScene]);
  const D3DXVECTOR4 white = Colour(1, 1, 1, 1);
  effect->SetVector("Diffuse", &white);
  // Bound without a clear, so the reflections land on the picture the scene pass has just drawn.
  BindShaderTarget(g_shaderTargets.surface[kTargetScene], g_shaderTargets.depth);
  for (int32_t i = 0; i < Chara_Count(); ++i) {
    const QZ_Lib::CHARA_OBJECT* object = Chara_Get(i);
    if (!IsObjectDrawable(object)) continue;
    Model3* model = GetModel(object->modelSlot);
    // A model still being read by the loader thread is not touched.
    if (!IsModelActive(model)) continue;
    const D3DXMATRIX world = ObjectWorld(i);
    effect->SetMatrix("World", &world);
    // Both limits are checked, so a materialCount larger than the vector cannot index past its
    // end.
    for (int32_t m = 0; m < model->materialCount && static_cast<size_t>(m) < model->materials.size(); ++m) {
      const ModelMaterial& material = model->materials[static_cast<size_t>(m)];
      if (!material.reflection) continue;
      effect->SetFloat("Reflectivity", material.reflectivity);
      // Made on the spot instead of taken from the draw lists, hence the zero centre and depth;
      // DrawEntryHLSL itself reads only object, model slot and material.
      DrawEntryHLSL(effect, DrawEntry{i, object->modelSlot, m, 0, 0, 0, 0});
    }
  }
}

// The four corners have to go round the edge: the fan makes the triangles 0-1-2 and 0-2-3. When
// Begin fails nothing is drawn, and End must not be called.
void DrawQuadPasses(ID3DXEffect* effect, const ScreenVertex* quad) {
  IDirect3DDevice9* device = Device();
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    effect->Pass(p);
    device->SetFVF(kScreenVertexFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
  }
  effect->End();
}

// Works in two steps: the objects are drawn into the bright target with the bloom technique, then
// that target is copied at four reduced sizes into the scaled one, which DrawBlend reads.
void DrawBloom(ID3DXEffect* effect) {
  IDirect3DDevice9* device = Device();
  const ShaderTargets& t = g_shaderTargets;
  BindShaderTarget(t.surface[kTargetBloomBright], t.depth);
  effect->SetTexture("Tex2", t.texture[kTargetDepthOfField]);
  ClearShaderTarget(0xFF000000u, false);
  effect->SetTechnique("BloomPolyTechnique");
  g_renderer.pass = kPassBloom;
  RenderHLSL_3D(effect);
  // The mesh drawers read this number, so it must be back at the scene pass before anything else
  // is drawn.
  g_renderer.pass = kPassScene;

  BindShaderTarget(t.surface[kTargetBloomScaled], t.depth);
  ClearShaderTarget(0xFF000000u, true);
  const float divisors[4] = {8, 16, 32, 48};
  for (int32_t k = 0; k < 4; ++k) {
    // The copies stand side by side at x = 0, 256, 512 and 768. A 1280 x 720 target gives 160 x
    // 90, 80 x 45, 40 x 22.5 and about 26.7 x 15. They stay apart up to a target width of 2048,
    // where the first one is 2048 / 8 = 256 wide.
    const float left = 256.0f * static_cast<float>(k);
    const float right = left + static_cast<float>(t.width) / divisors[k];
    const float bottom = static_cast<float>(t.height) / divisors[k];
    const ScreenVertex quad[4] = {{left, 0, 0, 1, 0xFFFFFFFFu, 0, 0},
                                  {right, 0, 0, 1, 0xFFFFFFFFu, 1, 0},
                                  {right, bottom, 0, 1, 0xFFFFFFFFu, 1, 1},
                                  {left, bottom, 0, 1, 0xFFFFFFFFu, 0, 1}};
    device->SetTexture(0, t.texture[kTargetBloomBright]);
    effect->SetTechnique("BloomTexTechnique");
    effect->SetTexture("Tex1", t.texture[kTargetBloomBright]);
    effect->SetTexture("Tex2", t.texture[kTargetDepthOfField]);
    DrawQuadPasses(effect, quad);
  }
}

void DrawBlend(ID3DXEffect* effect, bool bloom) {
  const ShaderTargets& t = g_shaderTargets;
  BindShaderTarget(t.surface[kTargetBlend], t.depth);
  ClearShaderTarget(0xFF000000u, true);
  effect->SetTechnique("BlendTechnique");
  effect->SetTexture("Tex1", t.texture[kTargetDepthOfField]);
  effect->SetTexture("Tex2", t.texture[kTargetScene]);
  // Without bloom the scaled target was not filled this frame, so Tex3 is left alone; the caller
  // has then set BloomFlag to 0.
  if (bloom) effect->SetTexture("Tex3", t.texture[kTargetBloomScaled]);
  const float w = static_cast<float>(t.width);
  const ScreenVertex quad[4] = {{0, 0, 0, 1, 0xFFFFFFFFu, 0.01f, 0.01f},
                                {w, 0, 0, 1, 0xFFFFFFFFu, 1, 0.01f},
                                {w, w, 0, 1, 0xFFFFFFFFu, 1, 1},
                                {0, w, 0, 1, 0xFFFFFFFFu, 0.01f, 1}};
  DrawQuadPasses(effect, quad);
}

}  // namespace

// Called at the start of each frame and returns at once when the mode is off. The targets are made
// only when they do not exist, at first use or after ReleaseShaderResources. Any failure turns the
// mode off and logs it, so the message does not repeat each frame.
void PrepareShaderMode() {
  if (!g_capacity.shaderMode) return;
  if (!ShaderTargetsMade()) {
    const ShaderTargetsResult made = MakeShaderTargets();
    if (made == ShaderTargetsResult::kNoShadowMap) {
      g_capacity.shaderMode = 0;
      Log("ShadowMap 未対応のため、シェーダーモードを使用できません。");
      return;
    }
    if (made == ShaderTargetsResult::kTargetMissing) return SwitchShaderModeOff("Shader 描画ターゲット");
  }
  if (!LoadHlsl3DEffect()) return SwitchShaderModeOff(EffectSlotFile(kEffectHlsl3D));
  if (!LoadHlsl2DEffect()) return SwitchShaderModeOff(EffectSlotFile(kEffectHlsl2D));
}

// After this the next PrepareShaderMode finds no targets and makes them again.
void ReleaseShaderResources() {
  ReleaseShaderTargets();
  RequestEffectReloads();
  ReleaseBumpGround();  // its meshes hold the device; the next type-7 entry loads it again
}

void RenderShaderPath() {
  // The mode goes off too late for this frame: DrawScene has already chosen the path, so only the
  // overlay follows, and the next frame takes the fixed-function path.
  if (!g_shaderTargets.shadowSurface) {
    g_capacity.shaderMode = 0;
    Log("ShadowMap 未対応のため、シェーダーモードを使用できません。");
    return;
  }
  SetDefaultRenderStates();
  RenderHLSL_3DPasses();
  RenderHLSL_2D();
}

void RenderHLSL_3DPasses() {
  IDirect3DDevice9* device = Device();
  ID3DXEffect* effect = LoadHlsl3DEffect();
  if (!device || !effect) return;
  const ShaderTargets& t = g_shaderTargets;
  // Nothing reads this object: its work lies in its construction and destruction, so it has to
  // stand before the first BindShaderTarget and live until the function returns.
  SavedRenderTargets saved;
  SetCommonParameters(effect);

  // The shadow map comes first because the scene pass looks it up.
  BindShaderTarget(t.shadowSurface, t.shadowDepth);
  ClearShaderTarget(0xFFFFFFFFu, true);
  g_renderer.pass = kPassShadowMap;
  RenderHLSL_3D(effect);
  g_renderer.pass = kPassScene;

  BindShaderTarget(t.surface[kTargetScene], t.depth);
  // In shader mode DrawScene clears nothing, so the background colour enters the picture here.
  ClearShaderTarget(BackgroundColour(), true);
  effect->SetTechnique("ShadowMapTechnique");
  RenderHLSL_3D(effect);

  DrawScreenReflections(effect);

  D3DXMATRIX identity;
  D3DXMatrixIdentity(&identity);
  // Device and effect may still hold the matrix of the last object drawn; effect keys and the hook
  // start from the identity.
  device->SetTransform(D3DTS_WORLD, &identity);
  effect->SetMatrix("World", &identity);
  effect->SetTexture("g_txScene", g_engineScene.defaultTexture);
  for (int32_t i = 0; i < GetEffectInstanceCount(); ++i) FindEffectKeys(i);
  SetWorldTransform(0, 0, 0, 0, 0, 0, 1, 1, 1);
  device->SetTexture(0, nullptr);
  Hook3DScene();

  BindShaderTarget(t.surface[kTargetDepthOfField], t.depth);
  ClearShaderTarget(0xFF000000u, true);
  effect->SetFloat("bloom_power", g_engineMain.postEffectAmount);
  effect->SetTexture("Tex1", t.texture[kTargetDepthOfField]);
  effect->SetTechnique("DepthOfFieldTexTechnique");
  RenderHLSL_3D(effect);

  const bool bloom = g_capacity.bloomFlag != 0;
  effect->SetInt("BloomFlag", g_capacity.bloomFlag);
  // Bloom reads the depth-of-field target, and the blend reads that, the scene and the bloom
  // result, so these two close the sequence.
  if (bloom) DrawBloom(effect);
  DrawBlend(effect, bloom);
}

void RenderHLSL_3D(ID3DXEffect* effect) {
  if (!effect) {
    Log("*** Error *** RenderHLSL_3D() fx == NULL");
    return;
  }
  if (GetScene3DEnabled() == 0) return;
  // Counts calls, not frames: the shadow, scene and depth-of-field passes add 0.03 a frame, and
  // bloom makes it 0.04. With the 3D scene disabled it stands still.
  g_hlsl3DTime += 0.01f;
  effect->SetFloat("g_fTime", g_hlsl3DTime);
  // Opaque entries come before transparent ones, so that the latter blend over a finished
  // background.
  for (int32_t i = 0; i < g_renderer.opaqueCount; ++i) DrawEntryHLSL(effect, g_renderer.opaque[static_cast<size_t>(i)]);
  for (int32_t i = 0; i < g_renderer.transparentCount; ++i)
    DrawEntryHLSL(effect, g_renderer.transparent[static_cast<size_t>(i)]);
  // Drawing an entry may have turned depth writes off; the next pass needs them on.
  if (Device()) Device()->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

void DrawEntryHLSL(ID3DXEffect* effect, const DrawEntry& entry) {
  const Model3* model = GetModel(entry.modelSlot);
  // An entry whose model is gone or whose material index is out of range is skipped: with 3
  // materials, 0 to 2 are drawn.
  if (!effect || !model || entry.material < 0 || entry.material >= model->materialCount ||
      static_cast<size_t>(entry.material) >= model->materials.size())
    return;
  const ModelMaterial& material = model->materials[static_cast<size_t>(entry.material)];
  const D3DXMATRIX world = ObjectWorld(entry.object);
  effect->SetMatrix("World", &world);
  effect->SetInt("ModelLightFlag", model->lightFlag);
  // Texture index 0 counts as no texture, and the material colour is used instead.
  if (material.textureOn && material.textureIndex != 0) {
    effect->SetBool("TexFlag", TRUE);
  } else {
    effect->SetBool("TexFlag", FALSE);
    // Bytes become fractions: 255 gives 1.0 and 51 gives 0.2.
    const D3DXVECTOR4 diffuse = Colour(material.colour[0] / 255.0f, material.colour[1] / 255.0f,
                                       material.colour[2] / 255.0f, material.colour[3] / 255.0f);
    effect->SetVector("Diffuse", &diffuse);
  }
  effect->SetTexture("g_txScene", g_engineScene.defaultTexture);
  effect->SetFloat("uv_offset_u", static_cast<float>(material.uvScrollOffset[0]));
  effect->SetFloat("uv_offset_v", static_cast<float>(material.uvScrollOffset[1]));
  UINT passes = 0;
  if (FAILED(effect->Begin(&passes, 0))) return;
  for (UINT p = 0; p < passes; ++p) {
    effect->Pass(p);
    // The subset is drawn once for each pass of the technique that the caller has set.
    DrawSubset(entry);
  }
  effect->End();
}

ID3DXEffect* LoadHlsl3DEffect() {
  static constexpr EffectLoadLog log{nullptr, "*** ERROR *** HLSL_3D.fxo", false};
  return LoadEffectSlot(kEffectHlsl3D, log);
}

void SetHlsl3DTexture(IDirect3DBaseTexture9* texture) {
  // Only looks the effect up and never loads it; with an empty slot the texture is dropped. Tex1
  // is also set by the bloom, depth-of-field and blend steps, so a value holds only until the next
  // of these.
  if (ID3DXEffect* effect = EffectInSlot(kEffectHlsl3D)) effect->SetTexture("Tex1", texture);
}
