// Draw calls: vertex data to GL (user memory through a streaming ring, buffers as they are), the
// state combination's program, fixed GL state and samplers, then one GL draw.
#include <epoxy/gl.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "platform/d3d/d3d_format.h"
#include "platform/d3d/d3d_gl_device.h"

namespace {

// Maps a Direct3D primitive type to the GL draw mode. The draw entry points call it first and
// refuse the call on GL_INVALID_ENUM, before any binding or GL state is touched.
GLenum Mode(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_INVALID_ENUM;  // GL_POINTS is 0, so 0 cannot mean "none"
  }
}

// D3DCMP_ALWAYS has no case of its own: it and any value outside the list come out as GL_ALWAYS,
// so an odd value passes the test rather than hiding geometry.
GLenum Compare(DWORD func) {
  switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// The names cross over between the two APIs. Direct3D's INCRSAT and DECRSAT clamp, which is
// GL_INCR and GL_DECR, while its plain INCR and DECR wrap around, which is GL_INCR_WRAP and
// GL_DECR_WRAP.
GLenum StencilOp(DWORD op) {
  switch (op) {
    case D3DSTENCILOP_ZERO: return GL_ZERO;
    case D3DSTENCILOP_REPLACE: return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT: return GL_INCR;
    case D3DSTENCILOP_DECRSAT: return GL_DECR;
    case D3DSTENCILOP_INVERT: return GL_INVERT;
    case D3DSTENCILOP_INCR: return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum BlendFactor(DWORD blend) {
  switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

// The two BOTH... source values fix the pair of factors by themselves, so the destination factor
// passed with them is ignored. They are handled here because BlendFactor sees one factor at a time
// and would turn them into GL_ONE.
void BlendPair(DWORD src, DWORD dst, GLenum* s, GLenum* d) {
  if (src == D3DBLEND_BOTHSRCALPHA) { *s = GL_SRC_ALPHA; *d = GL_ONE_MINUS_SRC_ALPHA; return; }
  if (src == D3DBLEND_BOTHINVSRCALPHA) { *s = GL_ONE_MINUS_SRC_ALPHA; *d = GL_SRC_ALPHA; return; }
  *s = BlendFactor(src);
  *d = BlendFactor(dst);
}

GLenum BlendEquation(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum Address(DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// Direct3D passes float render and sampler states as their raw bits in a DWORD, so the bits are
// copied, not converted: 0x3F800000 gives 1.0. A numeric cast would give about a billion instead.
float FloatOf(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Picks where a lit material colour comes from: 1 for the vertex's diffuse colour, 2 for its
// specular colour, 0 for the material itself. A source naming a colour the vertex layout lacks
// falls back to the material, so the generated program does not depend on an absent attribute.
uint8_t MaterialSource(DWORD source, bool hasDiffuse, bool hasSpecular) {
  if (source == D3DMCS_COLOR1 && hasDiffuse) return 1;
  if (source == D3DMCS_COLOR2 && hasSpecular) return 2;
  return 0;
}

struct AttributeFormat { GLint size; GLenum type; GLboolean normalized; };

// D3DCOLOR lies in memory as B, G, R, A bytes; GL_BGRA as the size makes GL swap them to R, G, B,
// A, and GL accepts that size only with normalized set. The packed 10-10-10-2 types need size 4
// although they carry three useful components. Types not listed are read as four half floats.
AttributeFormat FormatOf(uint8_t type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE};
    case D3DDECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case D3DDECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case D3DDECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE};
    case D3DDECLTYPE_SHORT2N: return {2, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_SHORT4N: return {4, GL_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_USHORT4N: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
    case D3DDECLTYPE_UDEC3: return {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE};
    case D3DDECLTYPE_DEC3N: return {4, GL_INT_2_10_10_10_REV, GL_TRUE};
    case D3DDECLTYPE_FLOAT16_2: return {2, GL_HALF_FLOAT, GL_FALSE};
    default: return {4, GL_HALF_FLOAT, GL_FALSE};
  }
}

// QZ_GL_CHECK=1 reports GL errors after every draw (for debugging the layer itself).
void CheckGl(const char* where) {
  // The environment is looked up once, on the first call, so later changes to the variable have no
  // effect in this process.
  static const bool enabled = std::getenv("QZ_GL_CHECK") != nullptr;
  if (!enabled) return;
  // GL may hold more than one error flag, and glGetError returns and clears one at a time.
  // Draining them here keeps an old error from being reported against a later place.
  for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError())
    std::fprintf(stderr, "graphics device: GL error 0x%x after %s\n", e, where);
}

}  // namespace

// Translates one stage's D3DSAMP_* array, indexed by the enum values, into a GL sampler object. GL
// folds the minification and mip filters into a single enum, so the two Direct3D states are
// combined first. With mip filter NONE the plain GL_LINEAR or GL_NEAREST stays, and only the base
// level is sampled. Filters above LINEAR, such as anisotropic, are treated as linear.
void SetGlSamplerStates(unsigned sampler, const DWORD* ss) {
  bool minLinear = ss[D3DSAMP_MINFILTER] >= D3DTEXF_LINEAR;  // NONE acts as POINT
  GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
  if (ss[D3DSAMP_MIPFILTER] == D3DTEXF_POINT)
    minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  else if (ss[D3DSAMP_MIPFILTER] >= D3DTEXF_LINEAR)
    minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, (GLint)minFilter);
  glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, ss[D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, (GLint)Address(ss[D3DSAMP_ADDRESSU]));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, (GLint)Address(ss[D3DSAMP_ADDRESSV]));
  glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, (GLint)Address(ss[D3DSAMP_ADDRESSW]));
  DWORD b = ss[D3DSAMP_BORDERCOLOR];
  // The border colour is packed as A, R, G, B from the top byte down: 0xFF800000 becomes red
  // 128/255, green and blue 0, alpha 1.
  float border[4] = {((b >> 16) & 0xFF) / 255.0f, ((b >> 8) & 0xFF) / 255.0f, (b & 0xFF) / 255.0f, (b >> 24) / 255.0f};
  glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
  // D3DSAMP_MAXMIPLEVEL names the most detailed level that may be used, and level 0 is the
  // largest, so it is a lower bound on GL's level of detail. A value of 2 keeps levels 0 and 1
  // from being sampled.
  glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, (float)ss[D3DSAMP_MAXMIPLEVEL]);
  glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, FloatOf(ss[D3DSAMP_MIPMAPLODBIAS]));
}

// A vertex declaration takes precedence over the FVF layout. Null means there is nothing to draw
// with: a declaration object of another class, or an FVF layout without a position. The draw calls
// turn that into D3DERR_INVALIDCALL.
const VertexLayout* GlDevice::CurrentLayout() {
  if (bindings_.declaration) {
    VertexDeclaration* d = dynamic_cast<VertexDeclaration*>(bindings_.declaration);
    return d ? &d->layout : nullptr;
  }
  return fvfLayout_.slots[kSlotPosition].present ? &fvfLayout_ : nullptr;
}

// Reduces the current state to the key that ProgramFor looks programs up by. The key is reset
// first, and fields with no effect in the present state are left at or put back to their defaults,
// so that states which draw alike share one program. Anything read here must set keyDirty_ when it
// changes, or PrepareDraw goes on using the old program.
void GlDevice::BuildKey(const VertexLayout& L, FfKey* k) {
  *k = FfKey();
  const DWORD* rs = state_.renderState;
  k->pretransformed = L.pretransformed;
  k->hasNormal = L.slots[kSlotNormal].present;
  k->hasDiffuse = L.slots[kSlotDiffuse].present;
  k->hasSpecular = L.slots[kSlotSpecular].present;
  k->hasPointSize = L.slots[kSlotPointSize].present;
  k->texCoordCount = L.texCoordCount;
  std::memcpy(k->texCoordSize, L.texCoordSize, sizeof k->texCoordSize);
  k->clipControl = context_.clipControl;
  k->specularEnable = rs[D3DRS_SPECULARENABLE] != FALSE;
  k->flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
  // A test that passes everything needs no code in the shader, so ALWAYS gives the same key as
  // alpha testing switched off.
  if (rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS) k->alphaFunc = (uint8_t)rs[D3DRS_ALPHAFUNC];
  // Pretransformed vertices arrive in screen space, so blending and lighting do not apply and
  // their states are kept out of the key.
  if (!L.pretransformed) {
    k->weightCount = L.weightCount;
    k->hasIndices = L.slots[kSlotIndices].present;
    k->indicesAreColor = L.slots[kSlotIndices].type == D3DDECLTYPE_D3DCOLOR;
    DWORD blend = rs[D3DRS_VERTEXBLEND];
    UINT matrices = 0;
    // With n weights in the vertex there are n + 1 matrices, the last one taking what remains up
    // to 1: D3DVBF_2WEIGHTS gives 3. D3DVBF_0WEIGHTS lies outside that range in the enum and means
    // one matrix of full weight. Blending disabled leaves 0.
    if (blend >= D3DVBF_1WEIGHTS && blend <= D3DVBF_3WEIGHTS) matrices = blend + 1;
    else if (blend == D3DVBF_0WEIGHTS) matrices = 1;
    if (matrices > caps_.MaxVertexBlendMatrices) matrices = 0;  // as the capabilities report it
    k->blendMatrices = (uint8_t)matrices;
    k->indexedBlend = matrices && rs[D3DRS_INDEXEDVERTEXBLENDENABLE] && k->hasIndices &&
                      caps_.MaxVertexBlendMatrixIndex > 0;
    // Index and weight attributes that the vertex carries but the state does not use are dropped
    // from the key, so they do not split one program into several.
    if (!k->indexedBlend) k->hasIndices = k->indicesAreColor = 0;
    if (!matrices) k->weightCount = 0;
    k->lighting = rs[D3DRS_LIGHTING] != FALSE;
    if (k->lighting) {
      // The count and types come from activeLights_, which PrepareDraw refreshes before it calls
      // this. The types are stored in the order of that list, so the same lights enabled in
      // another order of types give another key.
      k->lightCount = (uint8_t)activeLights_.size();
      for (int i = 0; i < k->lightCount; ++i) k->lightType[i] = (uint8_t)state_.lights[activeLights_[i]].light.Type;
      k->normalize = rs[D3DRS_NORMALIZENORMALS] != FALSE;
      k->localViewer = rs[D3DRS_LOCALVIEWER] != FALSE;
      if (rs[D3DRS_COLORVERTEX]) {
        k->diffuseSource = MaterialSource(rs[D3DRS_DIFFUSEMATERIALSOURCE], k->hasDiffuse, k->hasSpecular);
        k->ambientSource = MaterialSource(rs[D3DRS_AMBIENTMATERIALSOURCE], k->hasDiffuse, k->hasSpecular);
        k->specularSource = MaterialSource(rs[D3DRS_SPECULARMATERIALSOURCE], k->hasDiffuse, k->hasSpecular);
        k->emissiveSource = MaterialSource(rs[D3DRS_EMISSIVEMATERIALSOURCE], k->hasDiffuse, k->hasSpecular);
      }
    }
  }
  // Table fog wins over vertex fog when both are set. Vertex fog needs a transformed depth, so
  // pretransformed vertices skip that branch and, without table fog, fall through to the factor in
  // specular alpha.
  if (rs[D3DRS_FOGENABLE]) {
    if (rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE) {
      k->fogKind = kFogTable;
      k->fogMode = (uint8_t)rs[D3DRS_FOGTABLEMODE];
    } else if (!L.pretransformed && rs[D3DRS_FOGVERTEXMODE] != D3DFOG_NONE) {
      k->fogKind = kFogVertex;
      k->fogMode = (uint8_t)rs[D3DRS_FOGVERTEXMODE];
      k->rangeFog = rs[D3DRS_RANGEFOGENABLE] != FALSE;
    } else {
      k->fogKind = kFogSpecularAlpha;  // the vertex carries its fog factor in specular alpha
    }
  }
  for (int s = 0; s < kFfStages; ++s) {
    const DWORD* ts = state_.stageState[s];
    // The first disabled stage ends the cascade, whatever the later ones hold. With stages 0 and 1
    // in use and stage 2 disabled, stageCount ends as 2 and the settings of stage 3 do not reach
    // the key.
    if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    FfStageKey& st = k->stages[s];
    st.colorOp = (uint8_t)ts[D3DTSS_COLOROP];
    st.colorArg0 = (uint8_t)ts[D3DTSS_COLORARG0];
    st.colorArg1 = (uint8_t)ts[D3DTSS_COLORARG1];
    st.colorArg2 = (uint8_t)ts[D3DTSS_COLORARG2];
    st.alphaOp = (uint8_t)ts[D3DTSS_ALPHAOP];
    st.alphaArg0 = (uint8_t)ts[D3DTSS_ALPHAARG0];
    st.alphaArg1 = (uint8_t)ts[D3DTSS_ALPHAARG1];
    st.alphaArg2 = (uint8_t)ts[D3DTSS_ALPHAARG2];
    st.resultTemp = (ts[D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP;
    IDirect3DBaseTexture9* t = bindings_.textures[s];
    // 1 stands for a 2D texture and 2 for a cube map; 0 stays when nothing is bound or the texture
    // has no store. ApplySamplers relies on this: it dereferences the store of each stage whose
    // texture field is not 0.
    if (t && StoreOf(t)) st.texture = t->GetType() == D3DRTYPE_CUBETEXTURE ? 2 : 1;
    if (st.texture) {
      // The state holds two values: the coordinate set in the low bits and the generation mode
      // from bit 16 up. D3DTSS_TCI_CAMERASPACEPOSITION | 1 is 0x20001, which gives coordIndex 1
      // and texGen 2. Without a texture neither matters, so both stay at their defaults.
      st.coordIndex = (uint8_t)(ts[D3DTSS_TEXCOORDINDEX] & 7);
      if (!L.pretransformed) {
        st.texGen = (uint8_t)((ts[D3DTSS_TEXCOORDINDEX] >> 16) & 0xF);
        st.transformCount = (uint8_t)(ts[D3DTSS_TEXTURETRANSFORMFLAGS] & 7);
        st.projected = (ts[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
      }
    }
    k->stageCount = (uint8_t)(s + 1);
  }
}

// Brings GL's fixed state in line with the recorded render states, calling GL only where the value
// differs from the cache. The render target must be set, as the colour mask and the viewport
// depend on it. PrepareDraw skips this while glStateDirty_ is false, so a change to any input here
// has to set that flag.
void GlDevice::ApplyGlState() {
  const DWORD* rs = state_.renderState;
  GlStateCache& c = gl_;
  bool all = !c.valid;  // after a Clear or Present the GL state is unknown
  auto enable = [all](GLenum cap, bool on, bool& cached) {
    if (all || on != cached) {
      if (on) glEnable(cap); else glDisable(cap);
      cached = on;
    }
  };
  // Depth and stencil tests are forced off when no surface can back them, whatever the render
  // states say.
  bool depth = bindings_.depthStencil != nullptr;
  bool stencilBuffer = depth && FindFormat(bindings_.depthStencil->format)->stencil;
  enable(GL_DEPTH_TEST, rs[D3DRS_ZENABLE] != D3DZB_FALSE && depth, c.depthTest);
  GLenum depthFunc = Compare(rs[D3DRS_ZFUNC]);
  if (all || depthFunc != c.depthFunc) glDepthFunc(c.depthFunc = depthFunc);
  bool depthWrite = rs[D3DRS_ZWRITEENABLE] != FALSE;
  if (all || depthWrite != c.depthWrite) glDepthMask((c.depthWrite = depthWrite) ? GL_TRUE : GL_FALSE);
  enable(GL_BLEND, rs[D3DRS_ALPHABLENDENABLE] != FALSE, c.blend);
  GLenum s, d, sa, da;
  BlendPair(rs[D3DRS_SRCBLEND], rs[D3DRS_DESTBLEND], &s, &d);
  // Without separate alpha blending the alpha channel uses the colour factors, and further down
  // the colour equation too. The separate GL calls are used in both cases, so one cache comparison
  // covers both.
  if (rs[D3DRS_SEPARATEALPHABLENDENABLE]) BlendPair(rs[D3DRS_SRCBLENDALPHA], rs[D3DRS_DESTBLENDALPHA], &sa, &da);
  else { sa = s; da = d; }
  if (all || s != c.blendSrc || d != c.blendDst || sa != c.blendSrcAlpha || da != c.blendDstAlpha) {
    glBlendFuncSeparate(s, d, sa, da);
    c.blendSrc = s; c.blendDst = d; c.blendSrcAlpha = sa; c.blendDstAlpha = da;
  }
  GLenum op = BlendEquation(rs[D3DRS_BLENDOP]);
  GLenum opAlpha = rs[D3DRS_SEPARATEALPHABLENDENABLE] ? BlendEquation(rs[D3DRS_BLENDOPALPHA]) : op;
  if (all || op != c.blendOp || opAlpha != c.blendOpAlpha) {
    glBlendEquationSeparate(op, opAlpha);
    c.blendOp = op; c.blendOpAlpha = opAlpha;
  }
  DWORD f = rs[D3DRS_BLENDFACTOR];
  if (all || f != c.blendFactor) {
    glBlendColor(((f >> 16) & 0xFF) / 255.0f, ((f >> 8) & 0xFF) / 255.0f, (f & 0xFF) / 255.0f, (f >> 24) / 255.0f);
    c.blendFactor = f;
  }
  // Direct3D's clockwise faces are GL's front faces here (d3d_gl_upload.cpp sets glFrontFace).
  DWORD cull = rs[D3DRS_CULLMODE];
  enable(GL_CULL_FACE, cull == D3DCULL_CW || cull == D3DCULL_CCW, c.cull);
  // Direct3D names the winding to remove and GL the face to remove; as clockwise is front here,
  // D3DCULL_CW removes GL_FRONT. With culling off the face comes out as GL_BACK, which has no
  // effect while GL_CULL_FACE is disabled.
  GLenum face = cull == D3DCULL_CW ? GL_FRONT : GL_BACK;
  if (all || face != c.cullFace) glCullFace(c.cullFace = face);
  DWORD fill = rs[D3DRS_FILLMODE];
  GLenum mode = fill == D3DFILL_POINT ? GL_POINT : (fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
  if (all || mode != c.polygonMode) glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode = mode);
  unsigned mask = rs[D3DRS_COLORWRITEENABLE] & 0xF;
  // Clearing bit 3 stops alpha writes on targets whose alpha has to stay at 1: a mask of 0xF
  // becomes 7, red, green and blue only.
  if (KeepsAlphaOne(bindings_.renderTarget)) mask &= 7;
  if (all || mask != c.colorMask) {
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    c.colorMask = mask;
  }
  bool stencil = rs[D3DRS_STENCILENABLE] && stencilBuffer;
  enable(GL_STENCIL_TEST, stencil, c.stencil);
  if (stencil) {
    bool twoSided = rs[D3DRS_TWOSIDEDSTENCILMODE] != FALSE;
    // The inputs are gathered in one array so that a single memcmp decides whether to send them.
    // The two-sided flag is part of it, because switching it changes the back-face setup even when
    // the other values stand. The reference is cut to the 8 bits of the stencil buffer: 0x1FF
    // becomes 0xFF.
    DWORD key[12] = {rs[D3DRS_STENCILFUNC], rs[D3DRS_STENCILREF] & 0xFF, rs[D3DRS_STENCILMASK],
                     rs[D3DRS_STENCILWRITEMASK], rs[D3DRS_STENCILFAIL], rs[D3DRS_STENCILZFAIL],
                     rs[D3DRS_STENCILPASS], twoSided, rs[D3DRS_CCW_STENCILFUNC], rs[D3DRS_CCW_STENCILFAIL],
                     rs[D3DRS_CCW_STENCILZFAIL], rs[D3DRS_CCW_STENCILPASS]};
    if (all || std::memcmp(key, c.stencilState, sizeof key) != 0) {
      GLint ref = (GLint)key[1];
      glStencilFuncSeparate(GL_FRONT, Compare(key[0]), ref, key[2]);
      glStencilOpSeparate(GL_FRONT, StencilOp(key[4]), StencilOp(key[5]), StencilOp(key[6]));
      // Counter-clockwise (GL back) faces use the CCW set only in two-sided mode.
      glStencilFuncSeparate(GL_BACK, Compare(twoSided ? key[8] : key[0]), ref, key[2]);
      glStencilOpSeparate(GL_BACK, StencilOp(twoSided ? key[9] : key[4]), StencilOp(twoSided ? key[10] : key[5]),
                          StencilOp(twoSided ? key[11] : key[6]));
      // Direct3D has one write mask, and one reference and read mask, for both faces, so only the
      // functions and operations differ between front and back.
      glStencilMask(key[3]);
      std::memcpy(c.stencilState, key, sizeof key);
    }
  }
  float bias = FloatOf(rs[D3DRS_DEPTHBIAS]), slope = FloatOf(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
  enable(GL_POLYGON_OFFSET_FILL, bias != 0.0f || slope != 0.0f, c.polygonOffset);
  if (c.polygonOffset && (all || slope != c.offsetFactor || bias != c.offsetUnits)) {
    // Direct3D's bias is a depth value in the 0 to 1 range, while GL counts in smallest depth
    // steps, hence the scale by 2^24: a bias of 0.0001 becomes about 1678 units. The cache keeps
    // the unscaled bias, the form the comparison above uses.
    glPolygonOffset(slope, bias * 16777216.0f);
    c.offsetFactor = slope;
    c.offsetUnits = bias;
  }
  const D3DVIEWPORT9& vp = state_.viewport;
  int view[4] = {(int)vp.X, (int)vp.Y, (int)vp.Width, (int)vp.Height};
  // Direct3D measures the viewport from the top. With the clip origin flipped the target's rows
  // run bottom first, so the lower edge is measured from the bottom instead: on a target 600 high,
  // Y 100 and Height 200 give 600 - 300 = 300.
  if (clipUpperLeft_) view[1] = (int)bindings_.renderTarget->height() - (int)(vp.Y + vp.Height);
  if (all || std::memcmp(view, c.viewport, sizeof view) != 0) {
    glViewport(view[0], view[1], view[2], view[3]);
    std::memcpy(c.viewport, view, sizeof view);
  }
  if (all || vp.MinZ != c.depthRange[0] || vp.MaxZ != c.depthRange[1]) {
    glDepthRange(vp.MinZ, vp.MaxZ);
    c.depthRange[0] = vp.MinZ;
    c.depthRange[1] = vp.MaxZ;
  }
  c.valid = true;
  CheckGl("state");
}

// Binds the texture and sampler state of each textured stage in the key. The key must have been
// built from the textures now bound, since a stage marked as textured is dereferenced without
// another check.
void GlDevice::ApplySamplers(const FfKey& key) {
  for (int s = 0; s < key.stageCount; ++s) {
    if (!key.stages[s].texture) continue;
    TextureStore* store = StoreOf(bindings_.textures[s]);
    // This comes before glName is read, so the comparison and the bind below use the name the
    // store has after preparation.
    PrepareTexture(*store);
    if (boundTextures_[s] != store->glName) {
      glActiveTexture(GL_TEXTURE0 + s);
      glBindTexture(store->faceCount == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, store->glName);
      boundTextures_[s] = store->glName;
    }
    // The flag is cleared only for stages that reach this point. A sampler change on a stage
    // without a texture stays pending until a later draw samples through it.
    if (!samplerDirty_[s]) continue;
    SetGlSamplerStates(samplers_[s], state_.samplerState[s]);
    samplerDirty_[s] = false;
  }
}

// Common setup for the four draw calls; on false they return D3DERR_INVALIDCALL without drawing.
// The order matters: the context must be current before any GL work, the targets bound before
// state that depends on them, and the lights counted before the key is built. Vertex streams are
// left to the caller, as they differ between user memory and buffers.
bool GlDevice::PrepareDraw() {
  if (!OnMainThread()) return false;  // resources may come from any thread, drawing only from this one
  context_.MakeCurrent();
  FlushDeadObjects();
  if (!BindTargets()) return false;
  const VertexLayout* layout = CurrentLayout();
  if (!layout) return false;
  // A draw with stencilling on may change the stencil contents, so a value recorded for the whole
  // surface can no longer be relied on.
  if (state_.renderState[D3DRS_STENCILENABLE] && attachedDepth_) attachedDepth_->knownStencil = -1;
  // The serial is the first word of the stream signature, so raising it makes BindVertexStreams
  // specify the attribute pointers again even if buffers, offsets and strides are the same.
  if (layoutDirty_) {
    ++layoutSerial_;
    layoutDirty_ = false;
  }
  if (lightsDirty_) ComputeActiveLights();
  // Either shader alone is enough to leave the fixed-function path. From here the effect path does
  // the rest of the setup, and key_ and program_ are not touched.
  if (bindings_.vertexShader || bindings_.pixelShader) return PrepareEffectDraw(*layout);
  // A null program_ also leads here, so after ProgramFor has failed the next draw builds the key
  // and tries again.
  if (keyDirty_ || !program_) {
    BuildKey(*layout, &key_);
    program_ = ProgramFor(key_);
    keyDirty_ = false;
  }
  if (!program_) return false;
  if (boundProgram_ != program_->program) {
    glUseProgram(program_->program);
    boundProgram_ = program_->program;
  }
  // In OpenGL 3.3 uniforms are written to the program in use, so the upload has to follow
  // glUseProgram.
  UploadUniforms(*program_, key_);
  if (glStateDirty_) {
    ApplyGlState();
    glStateDirty_ = false;
  }
  ApplySamplers(key_);
  return true;
}

// Points the vertex array's attributes at the given buffers, one buffer, byte offset and stride
// per stream. The signature remembers the last call as the layout serial followed by three words
// per stream, so stream 1 occupies words 4 to 6. When nothing differs the function returns without
// a GL call.
void GlDevice::BindVertexStreams(const VertexLayout& layout, const unsigned* buffers, const size_t* offsets,
                                 const UINT* strides) {
  bool same = streamSignature_[0] == layoutSerial_;
  for (int s = 0; s < kMaxStreams && same; ++s)
    same = streamSignature_[1 + s * 3] == buffers[s] && streamSignature_[2 + s * 3] == offsets[s] &&
           streamSignature_[3 + s * 3] == strides[s];
  if (same) return;
  unsigned enabled = 0;
  unsigned boundBuffer = ~0u;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const VertexAttribute& a = layout.slots[slot];
    // An attribute whose stream has no buffer is treated as absent and gets disabled below; the
    // shader then reads GL's constant value for it instead of fetching from memory.
    if (!a.present || a.stream >= kMaxStreams || !buffers[a.stream]) continue;
    if (boundBuffer != buffers[a.stream]) {
      // glVertexAttribPointer records the buffer bound at the time of the call, so the right one
      // must be bound first. Neighbouring slots often share a stream, and tracking the last name
      // saves the repeated bind.
      glBindBuffer(GL_ARRAY_BUFFER, buffers[a.stream]);
      boundBuffer = buffers[a.stream];
    }
    AttributeFormat f = FormatOf(a.type);
    // The slot number doubles as the attribute location. With a buffer bound the pointer is a byte
    // offset: a stream offset of 64 and an attribute offset of 12 give 76.
    glVertexAttribPointer((GLuint)slot, f.size, f.type, f.normalized, (GLsizei)strides[a.stream],
                          (const void*)(offsets[a.stream] + a.offset));
    enabled |= 1u << slot;
  }
  // Only the slots whose enabled state differs from the previous layout cost a GL call.
  for (int slot = 0; slot < kSlotCount; ++slot) {
    unsigned bit = 1u << slot;
    if ((enabled & bit) && !(enabledAttributes_ & bit)) glEnableVertexAttribArray((GLuint)slot);
    if (!(enabled & bit) && (enabledAttributes_ & bit)) glDisableVertexAttribArray((GLuint)slot);
  }
  enabledAttributes_ = enabled;
  streamSignature_[0] = layoutSerial_;
  for (int s = 0; s < kMaxStreams; ++s) {
    streamSignature_[1 + s * 3] = buffers[s];
    streamSignature_[2 + s * 3] = offsets[s];
    streamSignature_[3 + s * 3] = strides[s];
  }
}

// Draws from the caller's memory by copying the vertices into the vertex ring. Bad arguments and
// an empty draw return before stream 0 is unset, so they leave the bindings as they were; a
// failure in PrepareDraw comes after it.
HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
  GLenum mode = Mode(type);
  if (!vertices || !stride || mode == GL_INVALID_ENUM || primitiveCount > caps_.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  // Direct3D 9 leaves stream 0 unset after a draw from user memory.
  UnsetStreamZero(&bindings_);
  if (!PrepareDraw()) return D3DERR_INVALIDCALL;
  UINT count = VertexCount(type, primitiveCount);
  if (type == D3DPT_TRIANGLELIST && SharesFanCorners((const uint8_t*)vertices, primitiveCount, stride))
    return DrawFanList((const uint8_t*)vertices, count, stride);
  // Writing at a multiple of the stride makes the division below exact: offset 960 with stride 24
  // is first vertex 40. The pointers can then stay at offset 0 from draw to draw. The write must
  // precede BindStreamedVertices, because it may replace the ring's buffer.
  size_t offset = vertexStream_.Write(vertices, (size_t)count * stride, stride);
  BindStreamedVertices(stride);
  glDrawArrays(mode, (GLint)(offset / stride), (GLsizei)count);
  FlushNowAndThen(primitiveCount);
  CheckGl("draw");
  return D3D_OK;
}

// Hands the primitives drawn so far to the driver every so often, so that a rasteriser working
// apart from this thread (a software one) starts on them while the next draws are prepared.
void GlDevice::FlushNowAndThen(UINT primitives) {
  constexpr UINT kPrimitivesPerFlush = 32768;
  primitivesSinceFlush_ += primitives;
  if (primitivesSinceFlush_ < kPrimitivesPerFlush) return;
  // The count restarts at 0 and the excess is not carried over: two draws of 20000 primitives
  // flush once, at 40000.
  primitivesSinceFlush_ = 0;
  glFlush();
}

// Compares both rings' generation counters, packed into one value with the index ring in the upper
// half. Names alone are not enough, since a new buffer can get the name of the old one and the
// signature would still match. Zeroing the signature forces a rebind, because layoutSerial_ starts
// at 1 and counts up.
void GlDevice::NoteStreamBuffers() {
  uint64_t generations = vertexStream_.generation + (indexStream_.generation << 32);
  if (generations == streamGenerations_) return;
  streamGenerations_ = generations;
  for (uint64_t& sig : streamSignature_) sig = 0;
}

// Stream 0 from the vertex ring at offset 0 (draws name their first vertex), after a ring that made
// a new buffer has had the vertex array's pointers specified anew.
void GlDevice::BindStreamedVertices(UINT stride) {
  // This has to run before BindVertexStreams compares the signature, or the pointers could go on
  // naming a deleted buffer.
  NoteStreamBuffers();
  // The other streams are given buffer 0, so layout attributes that refer to them are disabled for
  // this draw.
  unsigned buffers[kMaxStreams] = {vertexStream_.name};
  size_t offsets[kMaxStreams] = {};
  UINT strides[kMaxStreams] = {stride};
  BindVertexStreams(*CurrentLayout(), buffers, offsets, strides);
}

// Indices written to the index ring at indexOffset, naming vertices of the vertex ring from
// vertexOffset on.
void GlDevice::DrawStreamedElements(unsigned mode, UINT count, size_t indexSize, size_t indexOffset,
                                    size_t vertexOffset, UINT stride, UINT primitives) {
  BindStreamedVertices(stride);
  // No bind happens here: the index ring's Write or Commit must just have left its buffer bound as
  // the element buffer, and this only records the fact.
  boundElementBuffer_ = indexStream_.name;
  // The base vertex is added to each index, so the indices stay relative to the streamed vertices:
  // vertexOffset 4800 with stride 24 is base 200, and index 3 reads vertex 203.
  glDrawElementsBaseVertex(mode, (GLsizei)count, indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                           (const void*)indexOffset, (GLint)(vertexOffset / stride));
  FlushNowAndThen(primitives);
}

// Triangle lists built from polygon fans repeat two corners of each triangle in the next one
// (corner 0 and the previous triangle's last), and neighbouring polygons of a mesh repeat whole
// vertices; such a list is worth drawing indexed, so that each distinct vertex is shaded once. The
// first triangles tell.
bool GlDevice::SharesFanCorners(const uint8_t* v, UINT triangles, UINT stride) {
  // The loop reads the first eight triangles, so a shorter list must be turned away; it would gain
  // little from indexing in any case.
  if (triangles < 8) return false;
  UINT shared = 0;
  for (UINT t = 1; t < 8; ++t) {
    const uint8_t* a = v + (size_t)(t - 1) * 3 * stride;
    const uint8_t* b = a + 3 * stride;
    // Counts a pair when both first corners agree and the earlier triangle's third corner is the
    // later one's second. A list of separate quads, two triangles each, matches at t = 1, 3, 5 and
    // 7, which is 4 of the 7 pairs and passes the limit of 2.
    shared += std::memcmp(a, b, stride) == 0 && std::memcmp(a + 2 * stride, b + stride, stride) == 0;
  }
  return shared >= 2;
}

namespace {

// Must stay a power of two, because VertexHash masks with this value minus 1 to get a slot.
constexpr uint32_t kRecentVertices = 1024;  // vertices remembered for reuse, by a hash of their bytes

// Byte equality of two vertices, word by word for the usual strides.
inline bool SameVertex(const uint8_t* a, const uint8_t* b, UINT stride) {
  // Strides such as 24 or 32 are compared as 3 or 4 words with the differences gathered by OR,
  // without a branch per word; a stride of 20 goes to memcmp. The comparison is of bits, so 0.0
  // and -0.0 count as different and only identical vertices are merged.
  if (stride % 8 != 0) return std::memcmp(a, b, stride) == 0;
  uint64_t difference = 0;
  for (UINT i = 0; i < stride; i += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    difference |= x ^ y;
  }
  return difference == 0;
}

// Hashes at most the first 12 bytes; a shorter vertex leaves the remaining words 0. Vertices that
// differ only later on share a slot, which is harmless: DrawFanList compares the whole vertex
// before reusing one, so a collision costs a repeated vertex, not a wrong one. The shift brings
// high bits down into the part the mask keeps.
uint32_t VertexHash(const uint8_t* v, UINT stride) {
  uint32_t words[3] = {0, 0, 0};
  std::memcpy(words, v, stride < 12 ? stride : 12);
  uint32_t h = words[0] * 0x9E3779B1u ^ words[1] * 0x85EBCA77u ^ words[2] * 0xC2B2AE3Du;
  return (h ^ (h >> 15)) & (kRecentVertices - 1);
}

}  // namespace

// The same triangles as an indexed list: a corner equal to corner 0 or 2 of the triangle before, or
// to a vertex met shortly before, reuses that vertex. The order and the vertices of every triangle,
// and so the pixels, are those of the plain list.
HRESULT GlDevice::DrawFanList(const uint8_t* v, UINT count, UINT stride) {
  // The index width is chosen for the worst case, in which no vertex is shared. With 65535
  // vertices the highest index is 65534 and fits 16 bits; the next full list, 65538, takes 32.
  const bool wide = count > 0xFFFF;
  const size_t indexSize = wide ? 4 : 2;
  size_t vertexOffset = 0, indexOffset = 0;
  // Room is reserved for every corner as if nothing were shared, since the number of distinct
  // vertices is known only after the loop. Nothing else may be streamed through either ring until
  // the commits below.
  uint8_t* out = vertexStream_.Reserve((size_t)count * stride, stride, &vertexOffset);
  uint8_t* indices = indexStream_.Reserve(count * indexSize, indexSize, &indexOffset);
  // ~0u marks an empty slot. The table is cleared for each draw because its entries are positions
  // among this draw's vertices.
  recentVertices_.assign(kRecentVertices, ~0u);
  uint32_t unique = 0, previous[3] = {0, 0, 0};
  for (UINT t = 0; t < count / 3; ++t) {
    const uint8_t* tri = v + (size_t)t * 3 * stride;
    uint32_t current[3];
    for (int i = 0; i < 3; ++i) {
      const uint8_t* corner = tri + (size_t)i * stride;
      // The two fan corners are tried first, as a direct comparison with the triangle before is
      // likely to hit and needs no hash. tri - 3 * stride is that triangle's corner 0, and tri -
      // stride its corner 2.
      if (t > 0 && i == 0 && SameVertex(corner, tri - 3 * stride, stride)) {
        current[0] = previous[0];
        continue;
      }
      if (t > 0 && i == 1 && SameVertex(corner, tri - stride, stride)) {
        current[1] = previous[2];
        continue;
      }
      // Taken by reference, so a vertex that is not found replaces the slot's older entry below.
      // The older vertex stays in the output but can no longer be found through the table.
      uint32_t& recent = recentVertices_[VertexHash(corner, stride)];
      if (recent != ~0u && SameVertex(out + (size_t)recent * stride, corner, stride)) {
        current[i] = recent;
        continue;
      }
      // Traced for the triangles A B C and A C D: the first stores three vertices and gives
      // indices 0 1 2. In the second, A reuses 0, C reuses 2 and D is stored as 3. The indices are
      // 0 1 2 0 2 3, with 4 vertices instead of 6.
      std::memcpy(out + (size_t)unique * stride, corner, stride);
      recent = unique;
      current[i] = unique++;
    }
    for (int i = 0; i < 3; ++i) {
      if (wide) std::memcpy(indices + ((size_t)t * 3 + i) * 4, &current[i], 4);
      else {
        uint16_t small = (uint16_t)current[i];
        std::memcpy(indices + ((size_t)t * 3 + i) * 2, &small, 2);
      }
      previous[i] = current[i];
    }
  }
  // Only the distinct vertices are committed. The offset returned here replaces the one from
  // Reserve and is what the draw uses.
  vertexOffset = vertexStream_.Commit((size_t)unique * stride, stride);
  // Both streams are bound by their commits; the index buffer is the vertex array's element buffer.
  indexOffset = indexStream_.Commit(count * indexSize, indexSize);
  DrawStreamedElements(GL_TRIANGLES, count, indexSize, indexOffset, vertexOffset, stride, count / 3);
  CheckGl("fan draw");
  return D3D_OK;
}

// Streams both vertices and indices from the caller's memory. As in DrawPrimitiveUP the arguments
// are checked before any binding changes, and a draw of no primitives returns early.
HRESULT GlDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT numVertices,
                                         UINT primitiveCount, const void* indexData, D3DFORMAT indexFormat,
                                         const void* vertices, UINT stride) {
  GLenum mode = Mode(type);
  if (!vertices || !indexData || !stride || mode == GL_INVALID_ENUM || numVertices == 0 || primitiveCount > caps_.MaxPrimitiveCount ||
      (indexFormat != D3DFMT_INDEX16 && indexFormat != D3DFMT_INDEX32))
    return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  UnsetStreamZero(&bindings_);
  // Direct3D 9 leaves the index buffer unset as well after an indexed draw from user memory.
  Assign<IDirect3DIndexBuffer9>(&bindings_.indices, nullptr);
  if (!PrepareDraw()) return D3DERR_INVALIDCALL;
  UINT count = VertexCount(type, primitiveCount);
  size_t indexSize = indexFormat == D3DFMT_INDEX16 ? 2 : 4;
  // Vertices from minIndex to minIndex + numVertices are the ones the indices may name.
  size_t vertexBytes = (size_t)(minIndex + numVertices) * stride;
  // The copy starts at the caller's vertex 0, not at minIndex, so the indices can be used
  // unchanged. With minIndex 10, numVertices 20 and stride 24 it takes 30 * 24 = 720 bytes.
  size_t offset = vertexStream_.Write(vertices, vertexBytes, stride);
  size_t indexOffset = indexStream_.Write(indexData, count * indexSize, indexSize);
  DrawStreamedElements(mode, count, indexSize, indexOffset, offset, stride, primitiveCount);
  CheckGl("indexed draw");
  return D3D_OK;
}

// Gathers the buffers set by SetStreamSource, readies each for GL and hands them to
// BindVertexStreams. Unset streams keep buffer 0, which disables their attributes; only a missing
// stream 0 stops the draw.
bool GlDevice::BindBoundStreams(const VertexLayout& layout) {
  unsigned buffers[kMaxStreams] = {};
  size_t offsets[kMaxStreams] = {};
  UINT strides[kMaxStreams] = {};
  for (int s = 0; s < kMaxStreams; ++s) {
    const StreamBinding& stream = bindings_.streams[s];
    VertexBuffer* vb = AsVertexBuffer(stream.buffer);
    if (!vb) continue;
    buffers[s] = PrepareBuffer(vb->data, GL_ARRAY_BUFFER);
    offsets[s] = stream.offset;
    strides[s] = stream.stride;
  }
  if (!buffers[0]) return false;
  BindVertexStreams(layout, buffers, offsets, strides);
  return true;
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  GLenum mode = Mode(type);
  if (mode == GL_INVALID_ENUM || primitiveCount > caps_.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  const VertexLayout* layout = CurrentLayout();
  if (!layout) return D3DERR_INVALIDCALL;
  // The order counts: PrepareDraw makes the context current and raises the layout serial when
  // needed, and both must happen before the streams are bound.
  if (!PrepareDraw() || !BindBoundStreams(*layout)) return D3DERR_INVALIDCALL;
  // The first vertex goes to the draw call rather than into the attribute pointers, so successive
  // draws from different parts of one buffer keep the same stream signature.
  glDrawArrays(mode, (GLint)startVertex, (GLsizei)VertexCount(type, primitiveCount));
  FlushNowAndThen(primitiveCount);
  CheckGl("draw");
  return D3D_OK;
}

HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                       UINT startIndex, UINT primitiveCount) {
  GLenum mode = Mode(type);
  IndexBuffer* ib = AsIndexBuffer(bindings_.indices);
  if (mode == GL_INVALID_ENUM || !ib || primitiveCount > caps_.MaxPrimitiveCount) return D3DERR_INVALIDCALL;
  if (primitiveCount == 0) return D3D_OK;
  const VertexLayout* layout = CurrentLayout();
  if (!layout) return D3DERR_INVALIDCALL;
  size_t indexSize = ib->format == D3DFMT_INDEX16 ? 2 : 4;
  UINT count = VertexCount(type, primitiveCount);
  // Checks that the index range lies inside the buffer before any GL work. The sum is made in
  // size_t so that a large startIndex does not wrap on 64-bit builds: start 300 with 36 indices of
  // 2 bytes needs 672 bytes.
  if ((startIndex + (size_t)count) * indexSize > ib->data.bytes.size()) return D3DERR_INVALIDCALL;
  if (!PrepareDraw() || !BindBoundStreams(*layout)) return D3DERR_INVALIDCALL;
  unsigned name = PrepareBuffer(ib->data, GL_ELEMENT_ARRAY_BUFFER);
  // The element buffer binding belongs to the vertex array, and draws from user memory leave the
  // index ring's buffer there, so it is set for this draw.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
  boundElementBuffer_ = name;
  // With an element buffer bound the pointer argument is a byte offset, so startIndex 300 with
  // 16-bit indices becomes 600. baseVertex is added to each index by GL and may be negative.
  glDrawElementsBaseVertex(mode, (GLsizei)count, indexSize == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                           (const void*)(startIndex * indexSize), baseVertex);
  FlushNowAndThen(primitiveCount);
  CheckGl("indexed draw");
  return D3D_OK;
}
