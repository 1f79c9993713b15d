// The GLSL of a program made of effect shaders, or of one effect shader and our fixed stage. Each
// side's interface is a set of plain globals named by semantic; the wrapper mains here move them
// between vertex attributes, vec4 varyings (GLSL 3.30 links them by name and type, Direct3D 9 by
// semantic whatever their sizes) and the built-ins.
#include <regex>
#include <sstream>
#include "platform/d3d/d3d_effect_shader.h"
#include "platform/d3d/d3d_ff_key.h"
#include "platform/d3d/d3d_vertex_layout.h"

namespace {

// Widens a shader output of any size to the vec4 that a varying holds: missing y and z become 0, a
// missing w becomes 1, so (0.25, 0.5) turns into (0.25, 0.5, 0, 1). GLSL picks the overload by
// type, so the code that writes the calls need not know the size.
const char kPad[] =
    "vec4 qz_pad(float x) { return vec4(x, 0.0, 0.0, 1.0); }\n"
    "vec4 qz_pad(vec2 x) { return vec4(x, 0.0, 1.0); }\n"
    "vec4 qz_pad(vec3 x) { return vec4(x, 1.0); }\n"
    "vec4 qz_pad(vec4 x) { return x; }\n"
    "vec4 qz_pad(int x) { return qz_pad(float(x)); }\n"
    "vec4 qz_pad(ivec2 x) { return qz_pad(vec2(x)); }\n"
    "vec4 qz_pad(ivec3 x) { return qz_pad(vec3(x)); }\n"
    "vec4 qz_pad(ivec4 x) { return vec4(x); }\n"
    "vec4 qz_pad(uint x) { return qz_pad(float(x)); }\n"
    "vec4 qz_pad(uvec2 x) { return qz_pad(vec2(x)); }\n"
    "vec4 qz_pad(uvec3 x) { return qz_pad(vec3(x)); }\n"
    "vec4 qz_pad(uvec4 x) { return vec4(x); }\n";

// Matches the whole semantic, index included: COLOR does not find COLOR0. The result points into
// the list and lasts only as long as the list is unchanged.
const EffectVarying* Find(const std::vector<EffectVarying>& list, const std::string& semantic) {
  for (const EffectVarying& v : list)
    if (v.semantic == semantic) return &v;
  return nullptr;
}

// Pixel shader inputs that FragmentSource fills from gl_FragCoord and gl_FrontFacing. Both stages
// leave them out of the varyings by this same test; if they differed, the fragment stage could
// read a varying that the vertex stage never declares.
bool IsFragmentBuiltin(const std::string& semantic) {
  return semantic == "POSITION0" || semantic == "VPOS0" || semantic == "VFACE0";
}

// A varying the vertex stage passes to an effect pixel shader.
bool PassesToPixelShader(const EffectVarying& v) { return !IsFragmentBuiltin(v.semantic); }

// Has to come out first: GLSL wants #version before other code, and extension lines before
// declarations.
std::string Header(const EffectShaderCode* code) {
  return "#version 330 core\n" + (code ? code->extensions : std::string());
}

// Our fixed stage's source with its outputs (or inputs) made plain globals and its main renamed.
std::string FixedStageBody(const std::string& source, const char* main) {
  // Takes whole lines that declare a v_ name: "flat out vec4 v_diffuse;" becomes "vec4
  // v_diffuse;". Uniforms and attributes do not match and pass through as they are.
  static const std::regex kInterface(R"(^(?:flat )?(?:in|out) (\w+) (v_\w+);$)");
  std::istringstream lines(source);
  std::string line, body;
  while (std::getline(lines, line)) {
    // Header has already written the version line, and GLSL allows just one.
    if (line.rfind("#version", 0) == 0) continue;
    std::smatch m;
    if (std::regex_match(line, m, kInterface)) line = m[1].str() + " " + m[2].str() + ";";
    // The line has to read exactly like this in the generated source, or the program would end up
    // with two mains.
    if (line == "void main() {") line = std::string("void ") + main + "() {";
    body += line + "\n";
  }
  return body;
}

// With no vertex shader, the fixed stage runs as a function and its results are handed to the
// pixel shader by semantic. Otherwise the effect's shader runs, and its outputs go to the pixel
// shader or, without one, to the v_ names of the fixed fragment stage. ps must not be null when vs
// is, since its inputs are read.
std::string VertexSource(const EffectShaderCode* vs, const EffectShaderCode* ps, const FfKey& ff, bool clipControl) {
  std::ostringstream out;
  out << Header(vs);
  if (!vs) {
    std::string ffVertex, ffFragment;
    GenerateFfProgram(ff, &ffVertex, &ffFragment);
    out << FixedStageBody(ffVertex, "qz_ff_main");
    for (const EffectVarying& v : ps->inputs)
      if (PassesToPixelShader(v)) out << "out vec4 qz_v_" << v.semantic << ";\n";
    // The fixed stage runs first because it fills the v_ globals that the assignments below copy.
    out << "void main() {\n  qz_ff_main();\n";
    for (const EffectVarying& v : ps->inputs) {
      if (!PassesToPixelShader(v)) continue;
      const std::string& s = v.semantic;
      // Stands in for an input the fixed stage does not produce, so that the varying is never left
      // undefined.
      std::string value = "vec4(0.0, 0.0, 0.0, 1.0)";
      if (s == "COLOR0") value = "v_diffuse";
      else if (s == "COLOR1") value = "v_specular";
      else if (s == "FOG0") value = "vec4(v_fog)";
      else if (s.rfind("TEXCOORD", 0) == 0) {
        // The number follows the 8 letters of TEXCOORD: TEXCOORD3 reads v_tex3, but only when
        // stage 3 is in use and has a texture.
        int n = std::atoi(s.c_str() + 8);
        if (n < ff.stageCount && ff.stages[n].texture) value = "v_tex" + std::to_string(n);
      }
      out << "  qz_v_" << s << " = " << value << ";\n";
    }
    out << "}\n";
    return out.str();
  }
  for (const EffectVarying& v : vs->inputs) {
    // An input without a slot gets no attribute; its global is filled with zeros in main.
    int slot = EffectAttributeSlot(v.semantic);
    if (slot >= 0) out << "layout(location = " << slot << ") in vec4 qz_attr_" << v.semantic << ";\n";
  }
  out << "uniform vec4 u_viewport;\n" << kPad << vs->body;
  const char* flat = ff.flat ? "flat " : "";
  if (ps) {
    for (const EffectVarying& v : ps->inputs)
      if (PassesToPixelShader(v)) out << "out vec4 qz_v_" << v.semantic << ";\n";
  } else {
    // The fixed fragment stage is generated from the same key and links to these by name and type,
    // so names, types and flat have to agree with it.
    out << flat << "out vec4 v_diffuse;\n" << flat << "out vec4 v_specular;\n";
    for (int s = 0; s < ff.stageCount; ++s)
      if (ff.stages[s].texture) out << "out vec4 v_tex" << s << ";\n";
    out << "out float v_fog;\n";
  }
  out << "void main() {\n";
  for (const EffectVarying& v : vs->inputs) {
    int slot = EffectAttributeSlot(v.semantic);
    // The attribute arrives as a vec4 and the constructor cuts it to the shader's own type: a vec3
    // normal takes x, y and z.
    out << "  qz_in_" << v.semantic << " = " << v.type << "(" << (slot >= 0 ? "qz_attr_" + v.semantic : "vec4(0.0)")
        << ");\n";
  }
  out << "  qz_main();\n";
  // The epilogue written next needs a variable named clip. The shader's own position output comes
  // first, then what its body wrote to gl_Position; the constant keeps the source compilable when
  // there is neither.
  if (Find(vs->outputs, "POSITION0")) out << "  vec4 clip = qz_pad(qz_out_POSITION0);\n";
  else if (vs->writesBuiltinPosition) out << "  vec4 clip = gl_Position;\n";
  else out << "  vec4 clip = vec4(0.0, 0.0, 0.0, 1.0);\n";
  out << FfClipEpilogue(clipControl) << "\n";
  if (Find(vs->outputs, "PSIZE0")) out << "  gl_PointSize = float(qz_out_PSIZE0);\n";
  auto output = [&](const std::string& semantic, const char* otherwise) {
    return Find(vs->outputs, semantic) ? "qz_pad(qz_out_" + semantic + ")" : std::string(otherwise);
  };
  if (ps) {
    // Colour interpolators of shader models below 3.0 hold 0..1 only: Direct3D 9 saturates what
    // such a vertex shader writes there. vs_3_0 outputs are all plain, unclamped registers.
    for (const EffectVarying& v : ps->inputs) {
      if (!PassesToPixelShader(v)) continue;
      std::string value = output(v.semantic, "vec4(0.0, 0.0, 0.0, 1.0)");
      // A COLOR0 of 1.5 reaches the pixel shader as 1.0 from a vs_2_0 shader and as 1.5 from
      // vs_3_0.
      if (vs->major < 3 && v.semantic.rfind("COLOR", 0) == 0) value = "clamp(" + value + ", 0.0, 1.0)";
      out << "  qz_v_" << v.semantic << " = " << value << ";\n";
    }
  } else {
    // Our texture stages: stage n reads texture coordinate output n, colours are clamped.
    out << "  v_diffuse = clamp(" << output("COLOR0", "vec4(1.0)") << ", 0.0, 1.0);\n";
    // Unwritten colours default to white diffuse and black specular, which change nothing when
    // multiplied in and added.
    out << "  v_specular = clamp(" << output("COLOR1", "vec4(0.0)") << ", 0.0, 1.0);\n";
    for (int s = 0; s < ff.stageCount; ++s)
      if (ff.stages[s].texture)
        out << "  v_tex" << s << " = " << output("TEXCOORD" + std::to_string(s), "vec4(0.0, 0.0, 0.0, 1.0)") << ";\n";
    out << "  v_fog = " << (Find(vs->outputs, "FOG0") ? "float(qz_out_FOG0)" : "1.0") << ";\n";
  }
  out << "}\n";
  return out.str();
}

// Without a pixel shader the generated fixed stage is returned unchanged. Otherwise main fills the
// shader's inputs, runs it, and applies the alpha test in code, since core OpenGL has no fixed
// one.
std::string FragmentSource(const EffectShaderCode* ps, const FfKey& ff) {
  std::string ffVertex, ffFragment;
  if (!ps) {
    GenerateFfProgram(ff, &ffVertex, &ffFragment);
    return ffFragment;
  }
  std::ostringstream out;
  out << Header(ps);
  for (const EffectVarying& v : ps->inputs)
    if (PassesToPixelShader(v)) out << "in vec4 qz_v_" << v.semantic << ";\n";
  out << "layout(location = 0) out vec4 o_color;\n"
      << "uniform int u_alphaFunc;  // D3DCMP_*, 0 with the alpha test off\n"
      << "uniform float u_alphaReference;\n"
      << "uniform vec2 u_rowFlip;  // a row of the target from the top: x + y * the framebuffer row\n"
      << kPad << ps->body << "void main() {\n";
  // Rows are turned to count from the top: for a 480-row target stored bottom row first, a
  // u_rowFlip of (479, -1) maps framebuffer row 0 to row 479.
  for (const EffectVarying& v : ps->inputs) {
    std::string value = "qz_v_" + v.semantic;
    // Direct3D 9 pixel positions are the pixels' corners, ours their centres.
    if (v.semantic == "POSITION0" || v.semantic == "VPOS0")
      value = "vec4(gl_FragCoord.x - 0.5, u_rowFlip.x + u_rowFlip.y * (gl_FragCoord.y - 0.5), gl_FragCoord.zw)";
    if (v.semantic == "VFACE0") value = "vec4(gl_FrontFacing ? 1.0 : -1.0)";
    out << "  qz_in_" << v.semantic << " = " << v.type << "(" << value << ");\n";
  }
  out << "  qz_main();\n";
  out << "  vec4 color = " << (Find(ps->outputs, "COLOR0") ? "qz_pad(qz_out_COLOR0)" : "vec4(0.0, 0.0, 0.0, 1.0)")
      << ";\n";
  // Written only when the shader outputs depth, because a shader that assigns gl_FragDepth
  // replaces the interpolated depth and usually loses early depth testing.
  if (Find(ps->outputs, "DEPTH0")) out << "  gl_FragDepth = float(qz_out_DEPTH0);\n";
  // Alpha is rounded to a step of 0 to 255 so that the equality tests are exact: 0.5 becomes 128.
  // u_alphaReference has to be on the same scale. Values 0 and 8 (D3DCMP_ALWAYS) reach the default
  // and keep the pixel.
  out << "  float a = floor(clamp(color.a, 0.0, 1.0) * 255.0 + 0.5);\n"
         "  bool keep = true;\n"
         "  switch (u_alphaFunc) {\n"
         "    case 1: keep = false; break;\n"
         "    case 2: keep = a < u_alphaReference; break;\n"
         "    case 3: keep = a == u_alphaReference; break;\n"
         "    case 4: keep = a <= u_alphaReference; break;\n"
         "    case 5: keep = a > u_alphaReference; break;\n"
         "    case 6: keep = a != u_alphaReference; break;\n"
         "    case 7: keep = a >= u_alphaReference; break;\n"
         "    default: break;\n"
         "  }\n"
         "  if (!keep) discard;\n"
         "  o_color = color;\n"
         "}\n";
  return out.str();
}

}  // namespace

// Gives the attribute location of an input semantic, or -1 when it has none. The slots are the
// shared vertex layout's, so the locations declared in the shader have to match where the vertex
// data is bound.
int EffectAttributeSlot(const std::string& s) {
  if (s == "POSITION0" || s == "POSITIONT0") return kSlotPosition;
  if (s == "BLENDWEIGHT0") return kSlotWeights;
  if (s == "BLENDINDICES0") return kSlotIndices;
  if (s == "NORMAL0") return kSlotNormal;
  if (s == "PSIZE0") return kSlotPointSize;
  if (s == "COLOR0") return kSlotDiffuse;
  if (s == "COLOR1") return kSlotSpecular;
  if (s == "TANGENT0") return kSlotTangent;
  if (s.rfind("TEXCOORD", 0) == 0) {
    int n = std::atoi(s.c_str() + 8);
    // TEXCOORD7 is the last with a slot; TEXCOORD8 falls through to -1.
    if (n >= 0 && n < 8) return kSlotTex0 + n;
  }
  return -1;
}

// Either shader may be null, but not both. The two sources link by varying name, so both have to
// be built from the same shaders and key.
void AssembleEffectProgram(const EffectShaderCode* vs, const EffectShaderCode* ps, const FfKey& ff, bool clipControl,
                           std::string* vertexSource, std::string* fragmentSource) {
  *vertexSource = VertexSource(vs, ps, ff, clipControl);
  *fragmentSource = FragmentSource(ps, ff);
}
