/*
 * Fills and edits the plain state record a Direct3D 9 device keeps between calls. SetDefaultState
 * brings the whole record to its starting values; after that TransformSlot hands out pointers into
 * it, and the light functions work on a list that grows on demand. Render states of float type sit
 * in DWORD slots as raw bits, so whoever reads or writes them has to know which ones they are. No
 * lock is taken here, so callers must order their own access.
 */
#include "platform/d3d/d3d_state.h"
#include <cstring>

namespace {

// Copies the bits instead of converting the value: 1.0f becomes 0x3F800000, where a cast to DWORD
// would give 1.
DWORD FloatBits(float value) {
  DWORD bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

}  // namespace

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// Fields not named here, such as range, attenuation and the ambient and specular colours, stay
// zero from the memset. The result is a white directional light shining along +z.
D3DLIGHT9 DefaultLight() {
  D3DLIGHT9 light;
  std::memset(&light, 0, sizeof light);
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
  light.Direction = {0.0f, 0.0f, 1.0f};
  return light;
}

// True when the state's DWORD holds float bits instead of an integer, flag or enum value. A number
// that names no render state gives false.
bool IsFloatRenderState(DWORD state) {
  switch (state) {
    case D3DRS_FOGSTART: case D3DRS_FOGEND: case D3DRS_FOGDENSITY: case D3DRS_POINTSIZE:
    case D3DRS_POINTSIZE_MIN: case D3DRS_POINTSIZE_MAX: case D3DRS_POINTSCALE_A:
    case D3DRS_POINTSCALE_B: case D3DRS_POINTSCALE_C: case D3DRS_TWEENFACTOR:
    case D3DRS_SLOPESCALEDEPTHBIAS: case D3DRS_DEPTHBIAS: case D3DRS_MINTESSELLATIONLEVEL:
    case D3DRS_MAXTESSELLATIONLEVEL: case D3DRS_ADAPTIVETESS_X: case D3DRS_ADAPTIVETESS_Y:
    case D3DRS_ADAPTIVETESS_Z: case D3DRS_ADAPTIVETESS_W:
      return true;
    default:
      return false;
  }
}

void SetDefaultState(D3DDeviceState* s, bool hasDepthBuffer, UINT width, UINT height) {
  DWORD* rs = s->renderState;
  // States not listed below stay zero, which for float states such as D3DRS_FOGSTART also reads as
  // 0.0f. The size comes from the array member because sizeof rs would be that of a pointer.
  std::memset(rs, 0, sizeof s->renderState);
  rs[D3DRS_ZENABLE] = hasDepthBuffer ? D3DZB_TRUE : D3DZB_FALSE;
  rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
  rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
  rs[D3DRS_ZWRITEENABLE] = TRUE;
  rs[D3DRS_ALPHATESTENABLE] = FALSE;
  rs[D3DRS_LASTPIXEL] = TRUE;
  rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
  rs[D3DRS_CULLMODE] = D3DCULL_CCW;
  rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
  rs[D3DRS_ALPHAREF] = 0;
  rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_FOGEND] = FloatBits(1.0f);
  rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
  rs[D3DRS_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_STENCILMASK] = 0xFFFFFFFF;
  rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
  rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_CLIPPING] = TRUE;
  rs[D3DRS_LIGHTING] = TRUE;
  rs[D3DRS_COLORVERTEX] = TRUE;
  rs[D3DRS_LOCALVIEWER] = TRUE;
  rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
  rs[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
  rs[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
  rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
  rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
  rs[D3DRS_POINTSCALE_A] = FloatBits(1.0f);
  rs[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
  rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
  rs[D3DRS_DEBUGMONITORTOKEN] = 0xbaadcafe;
  rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
  rs[D3DRS_COLORWRITEENABLE] = 0x0000000F;
  rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
  rs[D3DRS_POSITIONDEGREE] = 3;  // cubic
  rs[D3DRS_NORMALDEGREE] = 1;    // linear
  rs[D3DRS_MINTESSELLATIONLEVEL] = FloatBits(1.0f);
  rs[D3DRS_MAXTESSELLATIONLEVEL] = FloatBits(1.0f);
  rs[D3DRS_ADAPTIVETESS_Z] = FloatBits(1.0f);
  rs[D3DRS_CCW_STENCILFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILZFAIL] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
  rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
  rs[D3DRS_COLORWRITEENABLE1] = 0x0000000F;
  rs[D3DRS_COLORWRITEENABLE2] = 0x0000000F;
  rs[D3DRS_COLORWRITEENABLE3] = 0x0000000F;
  rs[D3DRS_BLENDFACTOR] = 0xFFFFFFFF;
  rs[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
  rs[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
  rs[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;

  std::memset(s->stageState, 0, sizeof s->stageState);
  for (int i = 0; i < kMaxStages; ++i) {
    DWORD* ts = s->stageState[i];
    // Only stage 0 starts active. D3DTOP_DISABLE on stage 1 ends the cascade there, so a later
    // stage has no effect until the ones before it are enabled.
    ts[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage starts on the texture coordinate set of its own number: stage 3 reads set 3.
    ts[D3DTSS_TEXCOORDINDEX] = (DWORD)i;
    ts[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    ts[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    ts[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
  }
  std::memset(s->samplerState, 0, sizeof s->samplerState);
  for (int i = 0; i < kMaxSamplers; ++i) {
    DWORD* ss = s->samplerState[i];
    ss[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    ss[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    ss[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    ss[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    ss[D3DSAMP_MAXANISOTROPY] = 1;
  }
  D3DMATRIX identity = IdentityMatrix();
  for (D3DMATRIX& m : s->world) m = identity;
  s->view = identity;
  s->projection = identity;
  for (D3DMATRIX& m : s->texture) m = identity;
  s->viewport = {0, 0, width, height, 0.0f, 1.0f};
  std::memset(&s->material, 0, sizeof s->material);
  // Dropping the slots also forgets which lights were set, so ReadLight fails for every index
  // until a light is stored or enabled again.
  s->lights.clear();
  s->fvf = 0;
  s->softwareVertexProcessing = FALSE;
}

D3DMATRIX* TransformSlot(D3DDeviceState* s, D3DTRANSFORMSTATETYPE type) {
  DWORD t = (DWORD)type;
  if (t == D3DTS_VIEW) return &s->view;
  if (t == D3DTS_PROJECTION) return &s->projection;
  if (t >= D3DTS_TEXTURE0 && t <= D3DTS_TEXTURE7) return &s->texture[t - D3DTS_TEXTURE0];
  // The 256 is the value of D3DTS_WORLDMATRIX(0), a separate thing from the equal
  // kMaxWorldMatrices. Type 259 gives world[3]; type 512 is past the end and gives null.
  if (t >= 256 && t < 256 + kMaxWorldMatrices) return &s->world[t - 256];
  return nullptr;
}

// Replaces the light but leaves its enabled flag alone, so editing a lit light keeps it lit.
// Storing index 5 in an empty list makes six slots, of which 0 to 4 remain unset.
void StoreLight(D3DDeviceState* s, DWORD index, const D3DLIGHT9& light) {
  if (index >= s->lights.size()) s->lights.resize(index + 1);
  s->lights[index].light = light;
  s->lights[index].set = true;
}

void EnableLight(D3DDeviceState* s, DWORD index, BOOL enable) {
  if (index >= s->lights.size()) s->lights.resize(index + 1);
  // Taken only after the resize, which may move the slots and leave an earlier reference dangling.
  LightSlot& slot = s->lights[index];
  // Disabling an unset light defines it too, so ReadLight succeeds for it afterwards.
  if (!slot.set) {
    slot.light = DefaultLight();
    slot.set = true;
  }
  slot.enabled = enable != FALSE;
}

HRESULT ReadLight(const D3DDeviceState& s, DWORD index, D3DLIGHT9* light) {
  // The index is checked before the slot is touched, and a failed call leaves the caller's light
  // unchanged.
  if (!light || index >= s.lights.size() || !s.lights[index].set) return D3DERR_INVALIDCALL;
  *light = s.lights[index].light;
  return D3D_OK;
}

HRESULT ReadLightEnable(const D3DDeviceState& s, DWORD index, BOOL* enable) {
  if (!enable || index >= s.lights.size() || !s.lights[index].set) return D3DERR_INVALIDCALL;
  *enable = s.lights[index].enabled ? TRUE : FALSE;
  return D3D_OK;
}
