// Generates the GLSL of one fixed-function state combination: the Direct3D 9 vertex pipeline
// (transform, blending, lighting in view space, texture coordinate generation, fog) and the texture
// stage cascade with specular add, fog and alpha test.
#include <cstdarg>
#include <cstdio>
#include "platform/d3d/d3d9_types.h"
#include "platform/d3d/d3d_ff_key.h"

namespace {

// Collects the shader text, one line per call. A line over 511 characters is cut without notice,
// so emitted lines have to stay short. Ready-made text goes through "%s", because a percent sign
// in the format itself would be interpreted.
struct Writer {
  std::string text;
  void operator()(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    text += line;
    text += '\n';
  }
};

// Indexed by the second argument of Source, so the order here must match the numbers EmitLighting
// passes.
const char* kMaterialNames[4] = {"u_matDiffuse", "u_matAmbient", "u_matSpecular", "u_matEmissive"};

// Material colour source: 0 material, 1 vertex diffuse, 2 vertex specular.
std::string Source(uint8_t source, int which) {
  // These are the locals set at the top of the generated main, not the raw attributes, so a vertex
  // without colours yields the defaults chosen there.
  if (source == 1) return "a_diffuse";
  if (source == 2) return "a_specular";
  return kMaterialNames[which];
}

// Locations do not shift when an input is absent: texture coordinate set 2 is at location 9 with
// or without weights or a normal. Both colours are declared even if the vertex lacks them; main
// then ignores the attribute and uses a constant.
void EmitVertexInputs(Writer& w, const FfKey& k) {
  w("layout(location = 0) in vec4 a_position;");
  if (k.weightCount) w("layout(location = 1) in vec4 a_weights;");
  if (k.hasIndices) w("layout(location = 2) in vec4 a_indices;");
  if (k.hasNormal) w("layout(location = 3) in vec3 a_normal;");
  w("layout(location = 4) in vec4 a_diffuse_in;");
  w("layout(location = 5) in vec4 a_specular_in;");
  if (k.hasPointSize) w("layout(location = 6) in float a_pointSize;");
  for (int i = 0; i < k.texCoordCount; ++i) w("layout(location = %d) in vec4 a_tex%d;", 7 + i, i);
}

// Assigns the variable t, which the caller has declared in an open block. The generated modes read
// nView and pView, so this must be emitted after the transform.
void EmitTexCoordInput(Writer& w, const FfKey& k, int stage) {
  const FfStageKey& s = k.stages[stage];
  switch (s.texGen) {
    case 1: w("  t = vec4(nView, 1.0);"); return;
    case 2: w("  t = vec4(pView.xyz, 1.0);"); return;
    // The eye sits at the origin of view space, so e points from the vertex to the eye and the
    // result is e mirrored about the normal. With e and the normal both (0, 0, -1) it is (0, 0,
    // -1), straight back to the viewer.
    case 3: w("  { vec3 e = -normalize(pView.xyz); t = vec4(2.0 * dot(e, nView) * nView - e, 1.0); }"); return;
    case 4: w("  t = vec4(nView.xy * 0.5 + 0.5, 0.0, 1.0);"); return;
    default: break;
  }
  int c = s.coordIndex;
  if (c >= k.texCoordCount) { w("  t = vec4(0.0, 0.0, 0.0, 1.0);"); return; }
  // A 1 follows the last supplied component. For a two-component set t is (u, v, 1, 0), so
  // multiplying by the texture matrix adds its third GLSL column as a translation.
  switch (k.texCoordSize[c]) {
    case 1: w("  t = vec4(a_tex%d.x, 1.0, 0.0, 0.0);", c); break;
    case 2: w("  t = vec4(a_tex%d.xy, 1.0, 0.0);", c); break;
    case 3: w("  t = vec4(a_tex%d.xyz, 1.0);", c); break;
    default: w("  t = a_tex%d;", c); break;
  }
}

// Emits code that sums the lights in view space and then combines the sums with the material
// colours. It relies on pView and nView being final, and on light positions and directions being
// supplied in view space.
void EmitLighting(Writer& w, const FfKey& k) {
  std::string md = Source(k.diffuseSource, 0), ma = Source(k.ambientSource, 1);
  std::string ms = Source(k.specularSource, 2), me = Source(k.emissiveSource, 3);
  // The length test avoids normalizing a zero vector. A vertex without a normal keeps n at zero,
  // so ndl is 0 for each light and only emissive and ambient terms remain.
  w("  vec3 n = %s;", k.normalize ? "(dot(nView, nView) > 0.0 ? normalize(nView) : nView)" : "nView");
  w("  vec3 lightAmbient = vec3(0.0), lightDiffuse = vec3(0.0), lightSpecular = vec3(0.0);");
  for (int i = 0; i < k.lightCount; ++i) {
    w("  {");
    if (k.lightType[i] == D3DLIGHT_DIRECTIONAL) {
      w("    vec3 l = -u_lightDirection[%d].xyz; float atten = 1.0;", i);
    } else {
      w("    vec3 d = u_lightPosition[%d].xyz - pView.xyz; float dist = length(d);", i);
      // A vertex exactly at the light gets a zero direction instead of a division by zero; it then
      // receives the ambient part alone.
      w("    vec3 l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 0.0);");
      w("    vec4 a = u_lightAttenuation[%d];", i);
      // The w component is the range, beyond which the light adds nothing. With factors (1, 0,
      // 0.25) and distance 2 the result is 1 / (1 + 1) = 0.5. The lower bound keeps three zero
      // factors from dividing by zero.
      w("    float atten = dist > a.w ? 0.0 : 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-20);");
      if (k.lightType[i] == D3DLIGHT_SPOT) {
        w("    vec4 sp = u_lightSpot[%d]; float rho = dot(-l, u_lightDirection[%d].xyz);", i, i);
        // rho is the cosine between the beam axis and the ray to the vertex: full light above
        // sp.x, none at or below sp.y, a power curve between. With sp = (0.9, 0.7, 1) and rho 0.8
        // the factor is 0.1 / 0.2 = 0.5.
        w("    float spot = rho > sp.x ? 1.0 : (rho <= sp.y ? 0.0 : pow((rho - sp.y) / max(sp.x - sp.y, 1e-6), sp.z));");
        w("    atten *= spot;");
      }
    }
    // Added outside the ndl test, so light ambient also reaches surfaces facing away from the
    // light.
    w("    lightAmbient += atten * u_lightAmbient[%d].rgb;", i);
    w("    float ndl = dot(n, l);");
    w("    if (ndl > 0.0) {");
    w("      lightDiffuse += atten * ndl * u_lightDiffuse[%d].rgb;", i);
    if (k.specularEnable) {
      // Without a local viewer the direction to the eye is the constant -z, which saves a
      // normalize per light.
      w("      vec3 h = normalize(%s + l);", k.localViewer ? "-normalize(pView.xyz)" : "vec3(0.0, 0.0, -1.0)");
      w("      float ndh = max(dot(n, h), 0.0);");
      // GLSL leaves pow(0, 0) undefined, so a power of zero is replaced by the constant 1.
      w("      lightSpecular += atten * (u_matPower > 0.0 ? pow(ndh, u_matPower) : 1.0) * u_lightSpecular[%d].rgb;", i);
    }
    w("    }");
    w("  }");
  }
  w("  vec3 color = %s.rgb + %s.rgb * (u_ambient.rgb + lightAmbient) + %s.rgb * lightDiffuse;",
    me.c_str(), ma.c_str(), md.c_str());
  // Alpha comes from the diffuse source alone; the lights do not change it. Clamping here happens
  // before interpolation across the primitive.
  w("  v_diffuse = clamp(vec4(color, %s.a), 0.0, 1.0);", md.c_str());
  if (k.specularEnable)
    w("  v_specular = clamp(vec4(%s.rgb * lightSpecular, %s.a), 0.0, 1.0);", ms.c_str(), ms.c_str());
  else
    w("  v_specular = vec4(0.0, 0.0, 0.0, %s);", k.hasSpecular ? "a_specular.a" : "1.0");
}

// Indexed by the D3DFOGMODE value: none, exp, exp2, linear. Each expression expects a variable
// named depth and the uniform u_fog in scope, and callers clamp the result. Linear fog from 10 to
// 50 at depth 30 gives 20 / 40 = 0.5, where 1 means no fog.
const char* kFogFactor[4] = {
  "1.0",
  "exp(-u_fog.z * depth)",
  "exp(-(u_fog.z * depth) * (u_fog.z * depth))",
  "(u_fog.y - depth) / (u_fog.y - u_fog.x)",
};

// Fills pView, nView and depth first, because lighting, coordinate generation and fog read them
// afterwards. The out variables, their flat qualifier and the set of v_tex names must match what
// EmitFragmentShader declares, or the program does not link.
void EmitVertexShader(Writer& w, const FfKey& k) {
  w("#version 330 core");
  EmitVertexInputs(w, k);
  w("uniform mat4 u_worldView;");
  w("uniform mat4 u_projection;");
  w("uniform mat3 u_normalMatrix;");
  // Blending uses the palette in place of u_worldView, so each palette matrix has to lead directly
  // to view space.
  if (k.blendMatrices) w("uniform mat4 u_palette[%d];", k.indexedBlend ? kFfPalette : 4);
  w("uniform vec4 u_viewport;     // x, y, width, height of the current viewport in pixels");
  w("uniform vec4 u_matDiffuse, u_matAmbient, u_matSpecular, u_matEmissive;");
  w("uniform float u_matPower;");
  w("uniform vec4 u_ambient;");
  w("uniform float u_pointSize;");
  if (k.lightCount) {
    w("uniform vec4 u_lightDiffuse[%d], u_lightSpecular[%d], u_lightAmbient[%d];", k.lightCount, k.lightCount,
      k.lightCount);
    w("uniform vec4 u_lightPosition[%d], u_lightDirection[%d], u_lightAttenuation[%d], u_lightSpot[%d];",
      k.lightCount, k.lightCount, k.lightCount, k.lightCount);
  }
  w("uniform mat4 u_textureMatrix[%d];", kFfStages);
  w("uniform vec4 u_fog;  // start, end, density");
  const char* q = k.flat ? "flat " : "";
  w("%sout vec4 v_diffuse;", q);
  w("%sout vec4 v_specular;", q);
  for (int s = 0; s < k.stageCount; ++s)
    if (k.stages[s].texture) w("out vec4 v_tex%d;", s);
  w("out float v_fog;");
  w("void main() {");
  w("  vec4 a_diffuse = %s;", k.hasDiffuse ? "a_diffuse_in" : "vec4(1.0)");
  w("  vec4 a_specular = %s;", k.hasSpecular ? "a_specular_in" : "vec4(0.0)");
  w("  vec4 pView = vec4(0.0, 0.0, 0.0, 1.0);");
  w("  vec3 nView = vec3(0.0);");
  w("  float depth = 0.0;");
  if (k.pretransformed) {
    // Screen pixels: Direct3D 9 puts pixel centres on integers, OpenGL at +0.5.
    w("  float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;");
    // In a 640 pixel wide viewport at 0, x = 0 becomes 0.5 / 640 * 2 - 1, about -0.998. y is not
    // mirrored here: row 0 lands at the -1 end, the same orientation FfClipEpilogue produces.
    w("  vec2 ndc = (a_position.xy + 0.5 - u_viewport.xy) / u_viewport.zw * 2.0 - 1.0;");
    w("  float z = %s;", k.clipControl ? "a_position.z" : "a_position.z * 2.0 - 1.0");
    // a_position.w holds the reciprocal of w. Multiplying by w cancels the hardware's later
    // division, so the position is unchanged while the varyings are interpolated with perspective.
    w("  gl_Position = vec4(ndc * w, z * w, w);");
    w("  depth = w;");
    w("  v_diffuse = a_diffuse;");
    w("  v_specular = a_specular;");
  } else {
    w("  vec4 p = vec4(a_position.xyz, 1.0);");
    w("  vec3 nIn = %s;", k.hasNormal ? "a_normal" : "vec3(0.0)");
    if (k.blendMatrices) {
      int n = k.blendMatrices;
      w("  float weights[4] = float[4](0.0, 0.0, 0.0, 0.0);");
      w("  float rest = 1.0;");
      for (int i = 0; i < n - 1; ++i) {
        // The last matrix takes what the explicit weights leave: 0.5 and 0.3 for three matrices
        // give it 0.2. Weights the vertex does not supply stay 0, and a_weights is not mentioned
        // when it was never declared.
        if (i < k.weightCount) w("  weights[%d] = a_weights[%d]; rest -= weights[%d];", i, i, i);
      }
      w("  weights[%d] = rest;", n - 1);
      w("  pView = vec4(0.0); vec3 nSum = vec3(0.0);");
      for (int i = 0; i < n; ++i) {
        // Indices stored as a colour arrive scaled to 0..1, so 255 restores them. Adding 0.5 makes
        // the truncating int() round: 6.9999 becomes 7, not 6.
        if (k.indexedBlend)
          w("  { mat4 m = u_palette[int(a_indices[%d]%s + 0.5)];", i, k.indicesAreColor ? " * 255.0" : "");
        else
          w("  { mat4 m = u_palette[%d];", i);
        w("    pView += weights[%d] * (m * p); nSum += weights[%d] * (mat3(m) * nIn); }", i, i);
      }
      w("  pView.w = 1.0; nView = nSum;");
    } else {
      w("  pView = u_worldView * p;");
      w("  nView = u_normalMatrix * nIn;");
    }
    w("  vec4 clip = u_projection * pView;");
    // Rows are rendered top first (row 0 is the top of the image, as in a locked surface), so y is
    // mirrored; the half-pixel shift gives Direct3D 9 pixel centres.
    w("%s", FfClipEpilogue(k.clipControl).c_str());
    // For pView (3, 0, 4) range fog uses 5 and plain fog 4. Only the former stays constant when
    // the camera turns.
    w("  depth = %s;", k.rangeFog ? "length(pView.xyz)" : "abs(pView.z)");
    if (k.lighting) {
      EmitLighting(w, k);
    } else {
      w("  v_diffuse = a_diffuse;");
      w("  v_specular = a_specular;");
    }
  }
  w("  gl_PointSize = %s;", k.hasPointSize ? "a_pointSize" : "u_pointSize");
  for (int s = 0; s < k.stageCount; ++s) {
    if (!k.stages[s].texture) continue;
    w("  { vec4 t;");
    EmitTexCoordInput(w, k, s);
    // All four components are passed on undivided; the fragment shader divides projected
    // coordinates per pixel.
    if (k.stages[s].transformCount) w("  t = u_textureMatrix[%d] * t;", s);
    w("  v_tex%d = t; }", s);
  }
  // What v_fog carries depends on the fog kind: a finished factor for vertex and specular-alpha
  // fog, but the raw depth for table fog, whose factor is computed per pixel.
  if (k.fogKind == kFogVertex)
    w("  v_fog = clamp(%s, 0.0, 1.0);", kFogFactor[k.fogMode & 3]);
  else if (k.fogKind == kFogSpecularAlpha)
    w("  v_fog = a_specular.a;");
  else if (k.fogKind == kFogTable)
    w("  v_fog = depth;");
  else
    w("  v_fog = 1.0;");
  w("}");
}

// An argument of a stage as a vec4.
std::string Arg(uint8_t arg) {
  std::string base;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: base = "diffuse"; break;
    case D3DTA_CURRENT: base = "current"; break;
    case D3DTA_TEXTURE: base = "tex"; break;
    case D3DTA_TFACTOR: base = "u_textureFactor"; break;
    case D3DTA_SPECULAR: base = "specular"; break;
    case D3DTA_TEMP: base = "temp"; break;
    default: base = "u_textureFactor"; break;  // per-stage constants are not kept
  }
  // Replication has to precede the complement: with both flags a texture argument becomes
  // (vec4(1.0) - vec4(tex.a)).
  if (arg & D3DTA_ALPHAREPLICATE) base = "vec4(" + base + ".a)";
  if (arg & D3DTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
  return base;
}

// The operation on arguments a0, a1, a2 for the channel c (".rgb" or ".a").
std::string Op(uint8_t op, const char* c) {
  // Returns a bare expression without outer parentheses, so it may only be placed where precedence
  // cannot break it, as inside the caller's clamp, which also limits results such as MODULATE4X.
  std::string r = c;
  auto A = [&](int i) { return std::string("a") + char('0' + i) + r; };
  switch (op) {
    case D3DTOP_SELECTARG1: return A(1);
    case D3DTOP_SELECTARG2: return A(2);
    case D3DTOP_MODULATE: return A(1) + " * " + A(2);
    case D3DTOP_MODULATE2X: return A(1) + " * " + A(2) + " * 2.0";
    case D3DTOP_MODULATE4X: return A(1) + " * " + A(2) + " * 4.0";
    case D3DTOP_ADD: return A(1) + " + " + A(2);
    case D3DTOP_ADDSIGNED: return A(1) + " + " + A(2) + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "(" + A(1) + " + " + A(2) + " - 0.5) * 2.0";
    case D3DTOP_SUBTRACT: return A(1) + " - " + A(2);
    case D3DTOP_ADDSMOOTH: return A(1) + " + " + A(2) + " - " + A(1) + " * " + A(2);
    // mix takes the second argument first, so an alpha of 1 selects argument 1 and 0 selects
    // argument 2.
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + A(2) + ", " + A(1) + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + A(2) + ", " + A(1) + ", tex.a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + A(2) + ", " + A(1) + ", u_textureFactor.a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + A(2) + ", " + A(1) + ", current.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return A(1) + " + " + A(2) + " * (1.0 - tex.a)";
    // This and the next three operations feed a1's alpha into the colour; on the alpha channel
    // they reduce to argument 1.
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return r == ".a" ? A(1) : "a1.rgb + a1.a * a2.rgb";
    case D3DTOP_MODULATECOLOR_ADDALPHA: return r == ".a" ? A(1) : "a1.rgb * a2.rgb + a1.a";
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return r == ".a" ? A(1) : "(1.0 - a1.a) * a2.rgb + a1.rgb";
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return r == ".a" ? A(1) : "(1.0 - a1.rgb) * a2.rgb + a1.a";
    // Subtracting 0.5 twice and scaling by 4 equals expanding both vectors from 0..1 to -1..1. Two
    // arguments of (0.5, 0.5, 1.0) give 0.25 * 4 = 1.
    case D3DTOP_DOTPRODUCT3:
      return r == ".a" ? "clamp(dot(a1.rgb - 0.5, a2.rgb - 0.5) * 4.0, 0.0, 1.0)"
                       : "vec3(clamp(dot(a1.rgb - 0.5, a2.rgb - 0.5) * 4.0, 0.0, 1.0))";
    case D3DTOP_MULTIPLYADD: return A(0) + " + " + A(1) + " * " + A(2);
    case D3DTOP_LERP: return "mix(" + A(2) + ", " + A(1) + ", " + A(0) + ")";
    default: return A(1);  // premodulate and bump mapping are drawn as their first argument
  }
}

// Both sides are on the 0..255 scale, because the caller converts alpha before the test;
// u_alphaReference must be supplied on it too.
const char* CompareExpression(uint8_t func) {
  switch (func) {
    case D3DCMP_NEVER: return "false";
    case D3DCMP_LESS: return "a < u_alphaReference";
    case D3DCMP_EQUAL: return "a == u_alphaReference";
    case D3DCMP_LESSEQUAL: return "a <= u_alphaReference";
    case D3DCMP_GREATER: return "a > u_alphaReference";
    case D3DCMP_NOTEQUAL: return "a != u_alphaReference";
    case D3DCMP_GREATEREQUAL: return "a >= u_alphaReference";
    default: return "true";
  }
}

void EmitFragmentShader(Writer& w, const FfKey& k) {
  w("#version 330 core");
  const char* q = k.flat ? "flat " : "";
  w("%sin vec4 v_diffuse;", q);
  w("%sin vec4 v_specular;", q);
  for (int s = 0; s < k.stageCount; ++s) {
    if (!k.stages[s].texture) continue;
    w("in vec4 v_tex%d;", s);
    w("uniform %s u_sampler%d;", k.stages[s].texture == 2 ? "samplerCube" : "sampler2D", s);
  }
  w("in float v_fog;");
  w("uniform vec4 u_textureFactor;");
  w("uniform vec4 u_fog;");
  w("uniform vec4 u_fogColor;");
  w("uniform float u_alphaReference;");
  w("out vec4 o_color;");
  w("void main() {");
  w("  vec4 diffuse = v_diffuse, specular = v_specular;");
  // current starts as the diffuse colour, so a key with no stages outputs it directly. temp and
  // current outlive the stage blocks, which is how one stage feeds the next.
  w("  vec4 current = diffuse, temp = vec4(0.0), tex = vec4(1.0);");
  for (int s = 0; s < k.stageCount; ++s) {
    const FfStageKey& st = k.stages[s];
    w("  {");
    if (st.texture == 2) {
      w("    tex = texture(u_sampler%d, v_tex%d.xyz);", s, s);
    } else if (st.texture == 1) {
      // Divides by the last transformed component: index 2 for a count of 3, index 3 for a count
      // of 4.
      if (st.projected && st.transformCount >= 2)
        w("    tex = texture(u_sampler%d, v_tex%d.xy / v_tex%d[%d]);", s, s, s, st.transformCount - 1);
      else
        w("    tex = texture(u_sampler%d, v_tex%d.xy);", s, s);
    } else {
      w("    tex = vec4(1.0);  // an unbound stage reads white");
    }
    w("    vec4 a0 = %s, a1 = %s, a2 = %s;", Arg(st.colorArg0).c_str(), Arg(st.colorArg1).c_str(),
      Arg(st.colorArg2).c_str());
    w("    vec3 c = clamp(%s, 0.0, 1.0);", Op(st.colorOp, ".rgb").c_str());
    if (st.alphaOp == D3DTOP_DISABLE) {
      w("    float a = current.a;");
    } else {
      // The colour result must already be in c, since the argument variables are reused for alpha.
      // current is written only after both channels are computed, so both see the previous stage's
      // value.
      w("    a0 = %s; a1 = %s; a2 = %s;", Arg(st.alphaArg0).c_str(), Arg(st.alphaArg1).c_str(),
        Arg(st.alphaArg2).c_str());
      w("    float a = clamp(%s, 0.0, 1.0);", Op(st.alphaOp, ".a").c_str());
    }
    w("    %s = vec4(c, a);", st.resultTemp ? "temp" : "current");
    w("  }");
  }
  // Highlights are added before fog so that fog covers them too. Only rgb changes, leaving alpha
  // for the alpha test.
  if (k.specularEnable) w("  current.rgb = min(current.rgb + specular.rgb, vec3(1.0));");
  if (k.fogKind == kFogTable) {
    // The name depth is required by the kFogFactor expressions.
    w("  float depth = v_fog;");
    w("  current.rgb = mix(u_fogColor.rgb, current.rgb, clamp(%s, 0.0, 1.0));", kFogFactor[k.fogMode & 3]);
  } else if (k.fogKind != kFogNone) {
    w("  current.rgb = mix(u_fogColor.rgb, current.rgb, clamp(v_fog, 0.0, 1.0));");
  }
  if (k.alphaFunc) {
    // Rounding to whole 8-bit steps makes the equality comparisons meaningful: 0.5 gives
    // floor(128.0) = 128.
    w("  float a = floor(current.a * 255.0 + 0.5);");
    w("  if (!(%s)) discard;", CompareExpression(k.alphaFunc));
  }
  w("  o_color = current;");
  w("}");
}

}  // namespace

// The offsets are multiplied by w so that they survive the perspective division as 1 / width and 1
// / height. Clip space spans 2 units, so at width 640 a pixel is 2 / 640 and the shift is half of
// one. Without clip control, z from 0 to w is stretched to -w to w.
std::string FfClipEpilogue(bool clipControl) {
  return std::string("  gl_Position = vec4(clip.x + clip.w / u_viewport.z, -clip.y + clip.w / u_viewport.w, ") +
         (clipControl ? "clip.z" : "clip.z * 2.0 - clip.w") + ", clip.w);";
}

// Builds strings only and makes no OpenGL calls. Both shaders come from the same key, which keeps
// their interfaces matched. Both output pointers must be valid.
void GenerateFfProgram(const FfKey& key, std::string* vertexSource, std::string* fragmentSource) {
  Writer vs, fs;
  EmitVertexShader(vs, key);
  EmitFragmentShader(fs, key);
  *vertexSource = vs.text;
  *fragmentSource = fs.text;
}
