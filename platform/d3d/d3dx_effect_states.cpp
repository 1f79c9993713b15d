/*
 * Turns the state and value names written in an effect into Direct3D 9 numbers by linear search of
 * constant tables. A caller first finds the state by name with FindPassState or FindSamplerState,
 * then gives that entry and the value's word to FindStateValue, which searches only the list the
 * entry points to. The same word can therefore stand for different numbers in different states. An
 * entry without a list has no named values, so its value has to be worked out by other means;
 * FxColorFromFloats packs one that is given as color components. The returned pointers lead into
 * the tables, which live as long as the program and must not be freed.
 */
#include "platform/d3d/d3dx_effect_states.h"
#include "platform/d3d/d3dx_effect_parse.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// Each list ends with a null name, which is the only thing that stops the search in OneValue. A
// new list without that last entry would be read past its end.
const FxValueName kBool[] = {{"TRUE", 1}, {"FALSE", 0}, {nullptr, 0}};
// ZEnable needs its own list because it has a third value besides on and off: USEW asks for a
// w-buffer.
const FxValueName kZ[] = {{"TRUE", 1}, {"FALSE", 0}, {"USEW", D3DZB_USEW}, {nullptr, 0}};
// The numbers are those of D3DCMPFUNC, which start at 1. They serve the depth, alpha and stencil
// tests alike.
const FxValueName kCompare[] = {{"NEVER", 1}, {"LESS", 2}, {"EQUAL", 3}, {"LESSEQUAL", 4}, {"GREATER", 5},
                                {"NOTEQUAL", 6}, {"GREATEREQUAL", 7}, {"ALWAYS", 8}, {nullptr, 0}};
// Serves the color and the separate alpha factors. ZERO is 1 here but 2 in kStencilOp, so lists
// can't be merged or swapped.
const FxValueName kBlend[] = {{"ZERO", 1}, {"ONE", 2}, {"SRCCOLOR", 3}, {"INVSRCCOLOR", 4}, {"SRCALPHA", 5},
                              {"INVSRCALPHA", 6}, {"DESTALPHA", 7}, {"INVDESTALPHA", 8}, {"DESTCOLOR", 9},
                              {"INVDESTCOLOR", 10}, {"SRCALPHASAT", 11}, {"BOTHSRCALPHA", 12},
                              {"BOTHINVSRCALPHA", 13}, {"BLENDFACTOR", 14}, {"INVBLENDFACTOR", 15}, {nullptr, 0}};
// ADD is 1 here and 7 in kTextureOp, where it names a texture stage operation.
const FxValueName kBlendOp[] = {{"ADD", 1}, {"SUBTRACT", 2}, {"REVSUBTRACT", 3}, {"MIN", 4}, {"MAX", 5}, {nullptr, 0}};
// NONE is 1 for culling but 0 for fog and filters, following the Direct3D 9 enums; 0 is not a cull
// mode.
const FxValueName kCull[] = {{"NONE", 1}, {"CW", 2}, {"CCW", 3}, {nullptr, 0}};
const FxValueName kFill[] = {{"POINT", 1}, {"WIREFRAME", 2}, {"SOLID", 3}, {nullptr, 0}};
const FxValueName kShade[] = {{"FLAT", 1}, {"GOURAUD", 2}, {"PHONG", 3}, {nullptr, 0}};
// INCRSAT and DECRSAT stop at the ends of the range, while INCR and DECR wrap around.
const FxValueName kStencilOp[] = {{"KEEP", 1}, {"ZERO", 2}, {"REPLACE", 3}, {"INCRSAT", 4}, {"DECRSAT", 5},
                                  {"INVERT", 6}, {"INCR", 7}, {"DECR", 8}, {nullptr, 0}};
// Shared by FogTableMode and FogVertexMode.
const FxValueName kFog[] = {{"NONE", 0}, {"EXP", 1}, {"EXP2", 2}, {"LINEAR", 3}, {nullptr, 0}};
const FxValueName kMaterialSource[] = {{"MATERIAL", 0}, {"COLOR1", 1}, {"COLOR2", 2}, {nullptr, 0}};
// The numbers don't follow the names: 0WEIGHTS is 256 because 0 already means DISABLE.
const FxValueName kVertexBlend[] = {{"DISABLE", 0}, {"1WEIGHTS", 1}, {"2WEIGHTS", 2}, {"3WEIGHTS", 3},
                                    {"TWEENING", 255}, {"0WEIGHTS", 256}, {nullptr, 0}};
// Flags, with two names for the lower three bits: U and COORD0 are both 1, V and COORD1 both 2, W
// and COORD2 both 4. COORD3 has no letter. `U|V` gives 3.
const FxValueName kWrap[] = {{"U", 1}, {"V", 2}, {"W", 4}, {"COORD0", 1}, {"COORD1", 2}, {"COORD2", 4},
                             {"COORD3", 8}, {nullptr, 0}};
// One bit for each channel, to be joined with bars: `RED|GREEN|BLUE` gives 7 and leaves alpha
// unwritten.
const FxValueName kColorWrite[] = {{"RED", 1}, {"GREEN", 2}, {"BLUE", 4}, {"ALPHA", 8}, {nullptr, 0}};
// DISABLE is 1 here, not 0 as in kVertexBlend and kTransformFlags. Some names contain an
// underscore of their own, which matters for how OneValue cuts prefixes.
const FxValueName kTextureOp[] = {
    {"DISABLE", 1}, {"SELECTARG1", 2}, {"SELECTARG2", 3}, {"MODULATE", 4}, {"MODULATE2X", 5}, {"MODULATE4X", 6},
    {"ADD", 7}, {"ADDSIGNED", 8}, {"ADDSIGNED2X", 9}, {"SUBTRACT", 10}, {"ADDSMOOTH", 11},
    {"BLENDDIFFUSEALPHA", 12}, {"BLENDTEXTUREALPHA", 13}, {"BLENDFACTORALPHA", 14}, {"BLENDTEXTUREALPHAPM", 15},
    {"BLENDCURRENTALPHA", 16}, {"PREMODULATE", 17}, {"MODULATEALPHA_ADDCOLOR", 18},
    {"MODULATECOLOR_ADDALPHA", 19}, {"MODULATEINVALPHA_ADDCOLOR", 20}, {"MODULATEINVCOLOR_ADDALPHA", 21},
    {"BUMPENVMAP", 22}, {"BUMPENVMAPLUMINANCE", 23}, {"DOTPRODUCT3", 24}, {"MULTIPLYADD", 25}, {"LERP", 26},
    {nullptr, 0}};
// The first seven choose a source, and the last two are modifier bits added to it:
// `TEXTURE|COMPLEMENT` gives 2 | 0x10 = 0x12. DIFFUSE is 0, so COMPLEMENT alone means the inverted
// diffuse color.
const FxValueName kTextureArg[] = {{"DIFFUSE", 0}, {"CURRENT", 1}, {"TEXTURE", 2}, {"TFACTOR", 3}, {"SPECULAR", 4},
                                   {"TEMP", 5}, {"CONSTANT", 6}, {"COMPLEMENT", 0x10}, {"ALPHAREPLICATE", 0x20},
                                   {nullptr, 0}};
// The generation modes start at 0x10000 because Direct3D 9 keeps the index of the coordinate set
// in the low 16 bits of the same value.
const FxValueName kTexCoordIndex[] = {{"PASSTHRU", 0}, {"CAMERASPACENORMAL", 0x10000},
                                      {"CAMERASPACEPOSITION", 0x20000}, {"CAMERASPACEREFLECTIONVECTOR", 0x30000},
                                      {"SPHEREMAP", 0x40000}, {nullptr, 0}};
// PROJECTED is a flag on top of a count: `COUNT3|PROJECTED` gives 3 | 256 = 259.
const FxValueName kTransformFlags[] = {{"DISABLE", 0}, {"COUNT1", 1}, {"COUNT2", 2}, {"COUNT3", 3}, {"COUNT4", 4},
                                       {"PROJECTED", 256}, {nullptr, 0}};
// Used by the states that set a single filter; the numbers are those of D3DTEXTUREFILTERTYPE,
// which has a gap after 3.
const FxValueName kFilter[] = {{"NONE", 0}, {"POINT", 1}, {"LINEAR", 2}, {"ANISOTROPIC", 3}, {"PYRAMIDALQUAD", 6},
                               {"GAUSSIANQUAD", 7}, {nullptr, 0}};
// The Direct3D 9 names set all three filters; the combined names each as they say.
constexpr DWORD P = 1, L = 2, A = 3;
// The arguments go in the order min, mag, mip, as MIN_POINT_MAG_LINEAR_MIP_POINT with (P, L, P)
// shows. ANISOTROPIC has a linear mip filter because Direct3D 9 has anisotropic filtering only for
// min and mag.
const FxValueName kFilterCombined[] = {
    {"NONE", FxFilterValue(0, 0, 0)}, {"POINT", FxFilterValue(P, P, P)}, {"LINEAR", FxFilterValue(L, L, L)},
    {"ANISOTROPIC", FxFilterValue(A, A, L)}, {"MIN_MAG_MIP_POINT", FxFilterValue(P, P, P)},
    {"MIN_MAG_POINT_MIP_LINEAR", FxFilterValue(P, P, L)}, {"MIN_POINT_MAG_LINEAR_MIP_POINT", FxFilterValue(P, L, P)},
    {"MIN_POINT_MAG_MIP_LINEAR", FxFilterValue(P, L, L)}, {"MIN_LINEAR_MAG_MIP_POINT", FxFilterValue(L, P, P)},
    {"MIN_LINEAR_MAG_POINT_MIP_LINEAR", FxFilterValue(L, P, L)}, {"MIN_MAG_LINEAR_MIP_POINT", FxFilterValue(L, L, P)},
    {"MIN_MAG_MIP_LINEAR", FxFilterValue(L, L, L)}, {nullptr, 0}};
// POINT, SPOT and DIRECTIONAL have the numbers of D3DLIGHTTYPE, which has no 0.
const FxValueName kLightTypes[] = {{"POINT", 1}, {"SPOT", 2}, {"DIRECTIONAL", 3}, {nullptr, 0}};
const FxValueName kAddress[] = {{"WRAP", 1}, {"MIRROR", 2}, {"CLAMP", 3}, {"BORDER", 4}, {"MIRRORONCE", 5},
                                {nullptr, 0}};

constexpr FxTarget R = FxTarget::RenderState;

// After the name come the target, a number whose meaning depends on the target, and the value list
// or null. The first flag marks values that are floats, the second packed colors; left out, the
// second is false. For transforms the number is a D3DTS one, 256 being the first world matrix, and
// for shader constants 0 means vertex and 1 pixel. The constant rows of one shader differ only in
// name and float flag, so the register type or count has to be told from the name.
const FxStateInfo kPassStates[] = {
    {"ZEnable", R, D3DRS_ZENABLE, kZ, false}, {"FillMode", R, D3DRS_FILLMODE, kFill, false},
    {"ShadeMode", R, D3DRS_SHADEMODE, kShade, false}, {"ZWriteEnable", R, D3DRS_ZWRITEENABLE, kBool, false},
    {"AlphaTestEnable", R, D3DRS_ALPHATESTENABLE, kBool, false}, {"LastPixel", R, D3DRS_LASTPIXEL, kBool, false},
    {"SrcBlend", R, D3DRS_SRCBLEND, kBlend, false}, {"DestBlend", R, D3DRS_DESTBLEND, kBlend, false},
    {"CullMode", R, D3DRS_CULLMODE, kCull, false}, {"ZFunc", R, D3DRS_ZFUNC, kCompare, false},
    {"AlphaRef", R, D3DRS_ALPHAREF, nullptr, false}, {"AlphaFunc", R, D3DRS_ALPHAFUNC, kCompare, false},
    {"DitherEnable", R, D3DRS_DITHERENABLE, kBool, false},
    {"AlphaBlendEnable", R, D3DRS_ALPHABLENDENABLE, kBool, false}, {"FogEnable", R, D3DRS_FOGENABLE, kBool, false},
    {"SpecularEnable", R, D3DRS_SPECULARENABLE, kBool, false}, {"FogColor", R, D3DRS_FOGCOLOR, nullptr, false, true},
    {"FogTableMode", R, D3DRS_FOGTABLEMODE, kFog, false}, {"FogStart", R, D3DRS_FOGSTART, nullptr, true},
    {"FogEnd", R, D3DRS_FOGEND, nullptr, true}, {"FogDensity", R, D3DRS_FOGDENSITY, nullptr, true},
    {"RangeFogEnable", R, D3DRS_RANGEFOGENABLE, kBool, false},
    {"StencilEnable", R, D3DRS_STENCILENABLE, kBool, false}, {"StencilFail", R, D3DRS_STENCILFAIL, kStencilOp, false},
    {"StencilZFail", R, D3DRS_STENCILZFAIL, kStencilOp, false},
    {"StencilPass", R, D3DRS_STENCILPASS, kStencilOp, false}, {"StencilFunc", R, D3DRS_STENCILFUNC, kCompare, false},
    {"StencilRef", R, D3DRS_STENCILREF, nullptr, false}, {"StencilMask", R, D3DRS_STENCILMASK, nullptr, false},
    {"StencilWriteMask", R, D3DRS_STENCILWRITEMASK, nullptr, false},
    {"TextureFactor", R, D3DRS_TEXTUREFACTOR, nullptr, false, true}, {"Wrap0", R, D3DRS_WRAP0, kWrap, false},
    {"Wrap1", R, D3DRS_WRAP1, kWrap, false}, {"Wrap2", R, D3DRS_WRAP2, kWrap, false},
    {"Wrap3", R, D3DRS_WRAP3, kWrap, false}, {"Wrap4", R, D3DRS_WRAP4, kWrap, false},
    {"Wrap5", R, D3DRS_WRAP5, kWrap, false}, {"Wrap6", R, D3DRS_WRAP6, kWrap, false},
    {"Wrap7", R, D3DRS_WRAP7, kWrap, false}, {"Wrap8", R, D3DRS_WRAP8, kWrap, false},
    {"Wrap9", R, D3DRS_WRAP9, kWrap, false}, {"Wrap10", R, D3DRS_WRAP10, kWrap, false},
    {"Wrap11", R, D3DRS_WRAP11, kWrap, false}, {"Wrap12", R, D3DRS_WRAP12, kWrap, false},
    {"Wrap13", R, D3DRS_WRAP13, kWrap, false}, {"Wrap14", R, D3DRS_WRAP14, kWrap, false},
    {"Wrap15", R, D3DRS_WRAP15, kWrap, false}, {"Clipping", R, D3DRS_CLIPPING, kBool, false},
    {"Lighting", R, D3DRS_LIGHTING, kBool, false}, {"Ambient", R, D3DRS_AMBIENT, nullptr, false, true},
    {"FogVertexMode", R, D3DRS_FOGVERTEXMODE, kFog, false}, {"ColorVertex", R, D3DRS_COLORVERTEX, kBool, false},
    {"LocalViewer", R, D3DRS_LOCALVIEWER, kBool, false},
    {"NormalizeNormals", R, D3DRS_NORMALIZENORMALS, kBool, false},
    {"DiffuseMaterialSource", R, D3DRS_DIFFUSEMATERIALSOURCE, kMaterialSource, false},
    {"SpecularMaterialSource", R, D3DRS_SPECULARMATERIALSOURCE, kMaterialSource, false},
    {"AmbientMaterialSource", R, D3DRS_AMBIENTMATERIALSOURCE, kMaterialSource, false},
    {"EmissiveMaterialSource", R, D3DRS_EMISSIVEMATERIALSOURCE, kMaterialSource, false},
    {"VertexBlend", R, D3DRS_VERTEXBLEND, kVertexBlend, false},
    {"ClipPlaneEnable", R, D3DRS_CLIPPLANEENABLE, nullptr, false}, {"PointSize", R, D3DRS_POINTSIZE, nullptr, true},
    {"PointSize_Min", R, D3DRS_POINTSIZE_MIN, nullptr, true},
    {"PointSpriteEnable", R, D3DRS_POINTSPRITEENABLE, kBool, false},
    {"PointScaleEnable", R, D3DRS_POINTSCALEENABLE, kBool, false},
    {"PointScale_A", R, D3DRS_POINTSCALE_A, nullptr, true}, {"PointScale_B", R, D3DRS_POINTSCALE_B, nullptr, true},
    {"PointScale_C", R, D3DRS_POINTSCALE_C, nullptr, true},
    {"MultiSampleAntialias", R, D3DRS_MULTISAMPLEANTIALIAS, kBool, false},
    {"MultiSampleMask", R, D3DRS_MULTISAMPLEMASK, nullptr, false},
    {"PointSize_Max", R, D3DRS_POINTSIZE_MAX, nullptr, true},
    {"IndexedVertexBlendEnable", R, D3DRS_INDEXEDVERTEXBLENDENABLE, kBool, false},
    {"ColorWriteEnable", R, D3DRS_COLORWRITEENABLE, kColorWrite, false},
    {"TweenFactor", R, D3DRS_TWEENFACTOR, nullptr, true}, {"BlendOp", R, D3DRS_BLENDOP, kBlendOp, false},
    {"ScissorTestEnable", R, D3DRS_SCISSORTESTENABLE, kBool, false},
    {"SlopeScaleDepthBias", R, D3DRS_SLOPESCALEDEPTHBIAS, nullptr, true},
    {"AntialiasedLineEnable", R, D3DRS_ANTIALIASEDLINEENABLE, kBool, false},
    {"TwoSidedStencilMode", R, D3DRS_TWOSIDEDSTENCILMODE, kBool, false},
    {"CCW_StencilFail", R, D3DRS_CCW_STENCILFAIL, kStencilOp, false},
    {"CCW_StencilZFail", R, D3DRS_CCW_STENCILZFAIL, kStencilOp, false},
    {"CCW_StencilPass", R, D3DRS_CCW_STENCILPASS, kStencilOp, false},
    {"CCW_StencilFunc", R, D3DRS_CCW_STENCILFUNC, kCompare, false},
    {"ColorWriteEnable1", R, D3DRS_COLORWRITEENABLE1, kColorWrite, false},
    {"ColorWriteEnable2", R, D3DRS_COLORWRITEENABLE2, kColorWrite, false},
    {"ColorWriteEnable3", R, D3DRS_COLORWRITEENABLE3, kColorWrite, false},
    {"BlendFactor", R, D3DRS_BLENDFACTOR, nullptr, false, true}, {"SRGBWriteEnable", R, D3DRS_SRGBWRITEENABLE, kBool, false},
    {"DepthBias", R, D3DRS_DEPTHBIAS, nullptr, true},
    {"SeparateAlphaBlendEnable", R, D3DRS_SEPARATEALPHABLENDENABLE, kBool, false},
    {"SrcBlendAlpha", R, D3DRS_SRCBLENDALPHA, kBlend, false}, {"DestBlendAlpha", R, D3DRS_DESTBLENDALPHA, kBlend, false},
    {"BlendOpAlpha", R, D3DRS_BLENDOPALPHA, kBlendOp, false},
    // Texture stages: Name[stage].
    {"ColorOp", FxTarget::StageState, D3DTSS_COLOROP, kTextureOp, false},
    {"ColorArg0", FxTarget::StageState, D3DTSS_COLORARG0, kTextureArg, false},
    {"ColorArg1", FxTarget::StageState, D3DTSS_COLORARG1, kTextureArg, false},
    {"ColorArg2", FxTarget::StageState, D3DTSS_COLORARG2, kTextureArg, false},
    {"AlphaOp", FxTarget::StageState, D3DTSS_ALPHAOP, kTextureOp, false},
    {"AlphaArg0", FxTarget::StageState, D3DTSS_ALPHAARG0, kTextureArg, false},
    {"AlphaArg1", FxTarget::StageState, D3DTSS_ALPHAARG1, kTextureArg, false},
    {"AlphaArg2", FxTarget::StageState, D3DTSS_ALPHAARG2, kTextureArg, false},
    {"ResultArg", FxTarget::StageState, D3DTSS_RESULTARG, kTextureArg, false},
    {"BumpEnvMat00", FxTarget::StageState, D3DTSS_BUMPENVMAT00, nullptr, true},
    {"BumpEnvMat01", FxTarget::StageState, D3DTSS_BUMPENVMAT01, nullptr, true},
    {"BumpEnvMat10", FxTarget::StageState, D3DTSS_BUMPENVMAT10, nullptr, true},
    {"BumpEnvMat11", FxTarget::StageState, D3DTSS_BUMPENVMAT11, nullptr, true},
    {"BumpEnvLScale", FxTarget::StageState, D3DTSS_BUMPENVLSCALE, nullptr, true},
    {"BumpEnvLOffset", FxTarget::StageState, D3DTSS_BUMPENVLOFFSET, nullptr, true},
    {"TexCoordIndex", FxTarget::StageState, D3DTSS_TEXCOORDINDEX, kTexCoordIndex, false},
    {"TextureTransformFlags", FxTarget::StageState, D3DTSS_TEXTURETRANSFORMFLAGS, kTransformFlags, false},
    {"Texture", FxTarget::Texture, 0, nullptr, false},
    {"Sampler", FxTarget::Sampler, 0, nullptr, false},
    {"VertexShader", FxTarget::VertexShader, 0, nullptr, false},
    {"PixelShader", FxTarget::PixelShader, 0, nullptr, false},
    {"WorldTransform", FxTarget::Transform, 256, nullptr, false},
    {"ViewTransform", FxTarget::Transform, D3DTS_VIEW, nullptr, false},
    {"ProjectionTransform", FxTarget::Transform, D3DTS_PROJECTION, nullptr, false},
    {"TextureTransform", FxTarget::Transform, D3DTS_TEXTURE0, nullptr, false},
    // Lights and the material: LightDiffuse[n], MaterialPower.
    {"LightEnable", FxTarget::LightEnable, 0, kBool, false},
    {"LightType", FxTarget::Light, kLightType, kLightTypes, false},
    {"LightDiffuse", FxTarget::Light, kLightDiffuse, nullptr, true},
    {"LightSpecular", FxTarget::Light, kLightSpecular, nullptr, true},
    {"LightAmbient", FxTarget::Light, kLightAmbient, nullptr, true},
    {"LightPosition", FxTarget::Light, kLightPosition, nullptr, true},
    {"LightDirection", FxTarget::Light, kLightDirection, nullptr, true},
    {"LightRange", FxTarget::Light, kLightRange, nullptr, true},
    {"LightFalloff", FxTarget::Light, kLightFalloff, nullptr, true},
    {"LightAttenuation0", FxTarget::Light, kLightAttenuation0, nullptr, true},
    {"LightAttenuation1", FxTarget::Light, kLightAttenuation1, nullptr, true},
    {"LightAttenuation2", FxTarget::Light, kLightAttenuation2, nullptr, true},
    {"LightTheta", FxTarget::Light, kLightTheta, nullptr, true},
    {"LightPhi", FxTarget::Light, kLightPhi, nullptr, true},
    {"MaterialDiffuse", FxTarget::Material, kMaterialDiffuse, nullptr, true},
    {"MaterialAmbient", FxTarget::Material, kMaterialAmbient, nullptr, true},
    {"MaterialSpecular", FxTarget::Material, kMaterialSpecular, nullptr, true},
    {"MaterialEmissive", FxTarget::Material, kMaterialEmissive, nullptr, true},
    {"MaterialPower", FxTarget::Material, kMaterialPower, nullptr, true},
    // Constant registers: VertexShaderConstantF[n] (F, B, I, and 1..4 for the count of registers).
    {"VertexShaderConstant", FxTarget::ShaderConstant, 0, nullptr, true},
    {"VertexShaderConstantF", FxTarget::ShaderConstant, 0, nullptr, true},
    {"VertexShaderConstantB", FxTarget::ShaderConstant, 0, nullptr, false},
    {"VertexShaderConstantI", FxTarget::ShaderConstant, 0, nullptr, false},
    {"VertexShaderConstant1", FxTarget::ShaderConstant, 0, nullptr, true},
    {"VertexShaderConstant2", FxTarget::ShaderConstant, 0, nullptr, true},
    {"VertexShaderConstant3", FxTarget::ShaderConstant, 0, nullptr, true},
    {"VertexShaderConstant4", FxTarget::ShaderConstant, 0, nullptr, true},
    {"PixelShaderConstant", FxTarget::ShaderConstant, 1, nullptr, true},
    {"PixelShaderConstantF", FxTarget::ShaderConstant, 1, nullptr, true},
    {"PixelShaderConstantB", FxTarget::ShaderConstant, 1, nullptr, false},
    {"PixelShaderConstantI", FxTarget::ShaderConstant, 1, nullptr, false},
    {"PixelShaderConstant1", FxTarget::ShaderConstant, 1, nullptr, true},
    {"PixelShaderConstant2", FxTarget::ShaderConstant, 1, nullptr, true},
    {"PixelShaderConstant3", FxTarget::ShaderConstant, 1, nullptr, true},
    {"PixelShaderConstant4", FxTarget::ShaderConstant, 1, nullptr, true},
    {"ClipPlane", FxTarget::ClipPlane, 0, nullptr, true},
};

// In the table below, MipMapLodBias and MipLODBias are two names of one state. Filter has a target
// of its own because its single value holds the min, mag and mip filters, which Direct3D 9 keeps
// as three sampler states.
constexpr FxTarget S = FxTarget::SamplerState;

// Sampler states also serve passes as Name[sampler].
const FxStateInfo kSamplerStates[] = {
    {"AddressU", S, D3DSAMP_ADDRESSU, kAddress, false}, {"AddressV", S, D3DSAMP_ADDRESSV, kAddress, false},
    {"AddressW", S, D3DSAMP_ADDRESSW, kAddress, false}, {"BorderColor", S, D3DSAMP_BORDERCOLOR, nullptr, false, true},
    {"MagFilter", S, D3DSAMP_MAGFILTER, kFilter, false}, {"MinFilter", S, D3DSAMP_MINFILTER, kFilter, false},
    {"MipFilter", S, D3DSAMP_MIPFILTER, kFilter, false}, {"MipMapLodBias", S, D3DSAMP_MIPMAPLODBIAS, nullptr, true},
    {"MipLODBias", S, D3DSAMP_MIPMAPLODBIAS, nullptr, true}, {"Filter", FxTarget::Filter, 0, kFilterCombined, false},
    {"MaxMipLevel", S, D3DSAMP_MAXMIPLEVEL, nullptr, false},
    {"MaxAnisotropy", S, D3DSAMP_MAXANISOTROPY, nullptr, false},
    {"SRGBTexture", S, D3DSAMP_SRGBTEXTURE, kBool, false}, {"ElementIndex", S, D3DSAMP_ELEMENTINDEX, nullptr, false},
    {"Texture", FxTarget::Texture, 0, nullptr, false},
};

// Takes the table by reference so that its length comes from its type; unlike the value lists, the
// state tables have no end entry.
template <size_t N>
const FxStateInfo* Find(const FxStateInfo (&table)[N], const std::string& name) {
  // The first match wins, so a name repeated further down the same table would never be found.
  for (const FxStateInfo& s : table)
    if (FxEqualNoCase(name, s.name)) return &s;
  return nullptr;
}

// Looks up one name without bars. The word is taken by value because its prefix is cut off below,
// and *value is left alone when nothing matches.
bool OneValue(const FxValueName* values, std::string word, DWORD* value) {
  // "D3DCMP_LESSEQUAL" and "LESSEQUAL" name the same value.
  if (word.size() > 3 && FxEqualNoCase(word.substr(0, 3), "D3D")) {
    // Cuts at the first underscore, not the last: D3DTOP_MODULATEALPHA_ADDCOLOR must become
    // MODULATEALPHA_ADDCOLOR. Names without D3D in front, such as MIN_MAG_MIP_POINT, are not cut
    // at all. The prefix itself is not checked against the state.
    size_t underscore = word.find('_');
    if (underscore != std::string::npos) word = word.substr(underscore + 1);
  }
  for (const FxValueName* v = values; v->name; ++v)
    if (FxEqualNoCase(word, v->name)) {
      *value = v->value;
      return true;
    }
  return false;
}

}  // namespace

// Packs red, green, blue and alpha, in that order, into 0xAARRGGBB. Components past the fourth are
// ignored.
DWORD FxColorFromFloats(const std::vector<double>& c) {
  auto byte = [&](size_t i, double otherwise) {
    // Missing colors count as 0 and a missing alpha as 1, so an empty list gives opaque black,
    // 0xFF000000.
    double v = i < c.size() ? c[i] : otherwise;
    // Clamped first, so 2.0 gives 255 and -1.0 gives 0, and a channel can't spill into its
    // neighbor's bits. Then rounded, not cut: 0.5 * 255 = 127.5 gives 128.
    return (DWORD)std::lround(std::clamp(v, 0.0, 1.0) * 255.0);
  };
  // {1, 0.5} gives 0xFF for alpha, 0xFF for red, 0x80 for green and 0 for blue: 0xFFFF8000.
  return byte(3, 1.0) << 24 | byte(0, 0) << 16 | byte(1, 0) << 8 | byte(2, 0);
}

// The pass table goes first, so Texture, which is in both tables, gives the pass entry.
const FxStateInfo* FindPassState(const std::string& name) {
  if (const FxStateInfo* s = Find(kPassStates, name)) return s;
  const FxStateInfo* s = Find(kSamplerStates, name);
  // Only entries that set sampler states are taken over from the sampler table; others there
  // describe the sampler itself and mean nothing in a pass.
  return s && (s->target == FxTarget::SamplerState || s->target == FxTarget::Filter) ? s : nullptr;
}

// Searches the sampler table alone: a pass state such as ZEnable gives null here, and Texture
// gives the sampler's own entry.
const FxStateInfo* FindSamplerState(const std::string& name) { return Find(kSamplerStates, name); }

// Reads a word such as `RED|BLUE` as the OR of its named parts. *value may be used only when this
// returns true: without a list it is left as it was, and after an unknown part it holds the parts
// read so far.
bool FindStateValue(const FxStateInfo& state, const std::string& word, DWORD* value) {
  if (!state.values) return false;
  *value = 0;
  // For `RED|BLUE` the first bar is at 3, so RED gives 1 and begin becomes 4; BLUE then gives 4,
  // and with no bar left the result is 5.
  size_t begin = 0;
  // The test is <= so that an empty part after a last bar is still looked up and refused; with <,
  // `RED|` would pass as RED.
  while (begin <= word.size()) {
    size_t bar = word.find('|', begin);
    // Spaces are not trimmed, so the word has to come without them around the bars.
    std::string part = word.substr(begin, bar == std::string::npos ? std::string::npos : bar - begin);
    DWORD v = 0;
    // One unknown part refuses the whole word, so a misspelled flag is not silently dropped.
    if (!OneValue(state.values, part, &v)) return false;
    *value |= v;
    if (bar == std::string::npos) break;
    begin = bar + 1;
  }
  return true;
}
