// The cache of generated fixed-function programs and their uniforms.
#include <epoxy/gl.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "platform/d3d/d3d_gl_device.h"

namespace {

// Builds GL programs that stand in for Direct3D 9 fixed-function state, keeps them by key, and
// feeds them that state as uniforms. A lookup that misses generates sources, compiles and links
// them, then records uniform locations, so later draws with an equal key skip that work. Uploads
// compare a version number per group of state with the one the program last received, and send
// just the groups that differ. The active light list must be computed before the lights are
// uploaded, and the program must be current in GL, because uniform calls write to the bound
// program.
GLuint CompileStage(GLenum type, const std::string& source, std::string* log) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  char message[2048] = "";
  glGetShaderInfoLog(shader, sizeof message, nullptr, message);
  *log += std::string(type == GL_VERTEX_SHADER ? "vertex stage: " : "fragment stage: ") + message;
  glDeleteShader(shader);
  return 0;
}

// Row-vector convention: a is applied first, then b, so Multiply(world, view) takes a point from
// model space to view space. The result is a separate local, so passing the same matrix twice is
// fine.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

// Normals turn by the inverse transpose of the upper 3 x 3 of world x view.
void NormalMatrix(const D3DMATRIX& m, float out[9]) {
  float a = m._11, b = m._12, c = m._13, d = m._21, e = m._22, f = m._23, g = m._31, h = m._32, i = m._33;
  float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  float det = a * A + b * B + c * C;
  // A matrix that flattens space, such as a scale of zero on one axis, has no inverse. The
  // identity (elements 0, 4 and 8 set to 1) is used then, which avoids dividing by zero and
  // sending infinities to the shader. A uniform scale of 0.001 gives a determinant of about 1e-9
  // and still takes the normal path.
  if (std::fabs(det) < 1e-30f) {
    for (int k = 0; k < 9; ++k) out[k] = (k % 4 == 0) ? 1.0f : 0.0f;
    return;
  }
  float s = 1.0f / det;
  // Inverse transpose = cofactor matrix / det, stored row-major for the row-vector product.
  out[0] = A * s; out[1] = B * s; out[2] = C * s;
  out[3] = -(b * i - c * h) * s; out[4] = (a * i - c * g) * s; out[5] = -(a * h - b * g) * s;
  out[6] = (b * f - c * e) * s; out[7] = -(a * f - c * d) * s; out[8] = (a * e - b * d) * s;
}

// Unpacks a D3DCOLOR, whose bytes run A, R, G, B from the top, into RGBA floats from 0 to 1. For
// example 0x80FF0000 becomes 1, 0, 0 and about 0.502.
void ColorOf(DWORD c, float out[4]) {
  out[0] = ((c >> 16) & 0xFF) / 255.0f;
  out[1] = ((c >> 8) & 0xFF) / 255.0f;
  out[2] = (c & 0xFF) / 255.0f;
  out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// Direct3D passes float render states as the raw bits of a DWORD, so the bits are copied rather
// than the value converted: 0x3F800000 gives 1.0, where a cast would give 1065353216.
float FloatOf(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace

// Compiles and links a vertex and a fragment source; 0 with the GL's messages in *log.
unsigned LinkGlProgramWithLog(const std::string& vertexSource, const std::string& fragmentSource, std::string* log) {
  // Both stages are compiled even if the first fails, so the log can carry the messages of both.
  GLuint v = CompileStage(GL_VERTEX_SHADER, vertexSource, log);
  GLuint f = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, log);
  GLuint program = 0;
  if (v && f) {
    program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    glLinkProgram(program);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char message[2048] = "";
      glGetProgramInfoLog(program, sizeof message, nullptr, message);
      *log += message;
      glDeleteProgram(program);
      program = 0;
    }
  }
  // GL only marks an attached shader for deletion and frees it along with its program. After a
  // failure this also releases a stage that compiled while the other did not.
  if (v) glDeleteShader(v);
  if (f) glDeleteShader(f);
  return program;
}

// A generated program; 0 (with the GL's messages and the sources on stderr) when it fails, which
// only a fault of the generator can cause.
unsigned LinkGlProgram(const std::string& vertexSource, const std::string& fragmentSource) {
  std::string log;
  unsigned program = LinkGlProgramWithLog(vertexSource, fragmentSource, &log);
  if (!program)
    std::fprintf(stderr, "graphics device: program does not build: %s\n%s\n%s\n", log.c_str(),
                 vertexSource.c_str(), fragmentSource.c_str());
  return program;
}

// The uniforms of a generated program (and of the fixed half of an effect program).
void GlDevice::LocateFfUniforms(FfProgram* p, const FfKey& key) {
  GLuint g = p->program;
  p->uWorldView = glGetUniformLocation(g, "u_worldView");
  p->uProjection = glGetUniformLocation(g, "u_projection");
  p->uNormalMatrix = glGetUniformLocation(g, "u_normalMatrix");
  p->uPalette = glGetUniformLocation(g, "u_palette");
  p->uViewport = glGetUniformLocation(g, "u_viewport");
  p->uMatDiffuse = glGetUniformLocation(g, "u_matDiffuse");
  p->uMatAmbient = glGetUniformLocation(g, "u_matAmbient");
  p->uMatSpecular = glGetUniformLocation(g, "u_matSpecular");
  p->uMatEmissive = glGetUniformLocation(g, "u_matEmissive");
  p->uMatPower = glGetUniformLocation(g, "u_matPower");
  p->uAmbient = glGetUniformLocation(g, "u_ambient");
  p->uPointSize = glGetUniformLocation(g, "u_pointSize");
  p->uLightDiffuse = glGetUniformLocation(g, "u_lightDiffuse");
  p->uLightSpecular = glGetUniformLocation(g, "u_lightSpecular");
  p->uLightAmbient = glGetUniformLocation(g, "u_lightAmbient");
  p->uLightPosition = glGetUniformLocation(g, "u_lightPosition");
  p->uLightDirection = glGetUniformLocation(g, "u_lightDirection");
  p->uLightAttenuation = glGetUniformLocation(g, "u_lightAttenuation");
  p->uLightSpot = glGetUniformLocation(g, "u_lightSpot");
  p->uTextureMatrix = glGetUniformLocation(g, "u_textureMatrix");
  p->uFog = glGetUniformLocation(g, "u_fog");
  p->uFogColor = glGetUniformLocation(g, "u_fogColor");
  p->uTextureFactor = glGetUniformLocation(g, "u_textureFactor");
  p->uAlphaReference = glGetUniformLocation(g, "u_alphaReference");
  // The number of matrices the palette upload sends: 0 without blending, 4 for plain blending, and
  // kFfPalette when vertices index the palette.
  p->paletteSize = key.blendMatrices ? (key.indexedBlend ? kFfPalette : 4) : 0;
  // The sampler assignments below go to the current program, so it is bound first, and
  // boundProgram_ is kept in step with GL. Sampler s reads texture unit s for good; a stage the
  // shader does not use has location -1 and is skipped.
  glUseProgram(g);
  boundProgram_ = g;
  for (int s = 0; s < kFfStages; ++s) {
    char name[16];
    std::snprintf(name, sizeof name, "u_sampler%d", s);
    GLint location = glGetUniformLocation(g, name);
    if (location >= 0) glUniform1i(location, s);
  }
}

// Returns null when the program for this key did not build. The failure is cached as well, so an
// equal key is not compiled and reported again on later draws.
FfProgram* GlDevice::ProgramFor(const FfKey& key) {
  auto found = programs_.find(key);
  if (found != programs_.end()) return found->second.program ? &found->second : nullptr;
  std::string vs, fs;
  GenerateFfProgram(key, &vs, &fs);
  FfProgram p;
  p.program = LinkGlProgram(vs, fs);
  if (p.program) LocateFfUniforms(&p, key);
  auto inserted = programs_.emplace(key, p);
  return p.program ? &inserted.first->second : nullptr;
}

// Collects the indices of the first kFfLights enabled lights in index order; further enabled
// lights are ignored. With lights 0 and 3 enabled the list is 0, 3, and shader light 1 is then
// device light 3.
void GlDevice::ComputeActiveLights() {
  activeLights_.clear();
  for (size_t i = 0; i < state_.lights.size() && activeLights_.size() < (size_t)kFfLights; ++i)
    if (state_.lights[i].enabled) activeLights_.push_back((int)i);
  lightsDirty_ = false;
}

// Expects p to be the current program and key to be the one it was built from. Each group records
// its version even when the shader lacks the uniforms, so it is not looked at again until the
// state changes.
void GlDevice::UploadUniforms(FfProgram& p, const FfKey& key) {
  const DWORD* rs = state_.renderState;
  if (p.uploaded[kUTransform] != versions_[kUTransform]) {
    // The product and its normal matrix are shared by the programs, so they are computed once per
    // transform version, however many programs then upload them.
    if (worldViewVersion_ != versions_[kUTransform]) {
      worldView_ = Multiply(state_.world[0], state_.view);
      NormalMatrix(worldView_, normalMatrix_);
      worldViewVersion_ = versions_[kUTransform];
    }
    // GL_FALSE leaves the row-major data untransposed. GLSL reads the rows as columns, so matrix *
    // vector in the shader equals Direct3D's vector * matrix.
    if (p.uWorldView >= 0) glUniformMatrix4fv(p.uWorldView, 1, GL_FALSE, &worldView_.m[0][0]);
    if (p.uNormalMatrix >= 0) glUniformMatrix3fv(p.uNormalMatrix, 1, GL_FALSE, normalMatrix_);
    if (p.uProjection >= 0) glUniformMatrix4fv(p.uProjection, 1, GL_FALSE, &state_.projection.m[0][0]);
    p.uploaded[kUTransform] = versions_[kUTransform];
  }
  if (p.uploaded[kUPalette] != versions_[kUPalette]) {
    if (p.uPalette >= 0 && p.paletteSize) {
      D3DMATRIX palette[kFfPalette];
      // The view is folded into each entry, so a change of view has to advance the palette version
      // as well as a change of a world matrix.
      for (int i = 0; i < p.paletteSize; ++i) palette[i] = Multiply(state_.world[i], state_.view);
      glUniformMatrix4fv(p.uPalette, p.paletteSize, GL_FALSE, &palette[0].m[0][0]);
    }
    p.uploaded[kUPalette] = versions_[kUPalette];
  }
  if (p.uploaded[kUViewport] != versions_[kUViewport]) {
    const D3DVIEWPORT9& vp = state_.viewport;
    if (p.uViewport >= 0) glUniform4f(p.uViewport, (float)vp.X, (float)vp.Y, (float)vp.Width, (float)vp.Height);
    p.uploaded[kUViewport] = versions_[kUViewport];
  }
  if (p.uploaded[kUMaterial] != versions_[kUMaterial]) {
    const D3DMATERIAL9& m = state_.material;
    if (p.uMatDiffuse >= 0) glUniform4fv(p.uMatDiffuse, 1, &m.Diffuse.r);
    if (p.uMatAmbient >= 0) glUniform4fv(p.uMatAmbient, 1, &m.Ambient.r);
    if (p.uMatSpecular >= 0) glUniform4fv(p.uMatSpecular, 1, &m.Specular.r);
    if (p.uMatEmissive >= 0) glUniform4fv(p.uMatEmissive, 1, &m.Emissive.r);
    if (p.uMatPower >= 0) glUniform1f(p.uMatPower, m.Power);
    p.uploaded[kUMaterial] = versions_[kUMaterial];
  }
  if (p.uploaded[kULights] != versions_[kULights]) {
    // The count comes from the key and indexes activeLights_, so it must not exceed that list's
    // size, which is itself capped at kFfLights, the size of the arrays below.
    int n = key.lightCount;
    if (n > 0 && p.uLightDiffuse >= 0) {
      float diffuse[kFfLights][4], specular[kFfLights][4], ambient[kFfLights][4], position[kFfLights][4],
          direction[kFfLights][4], attenuation[kFfLights][4], spot[kFfLights][4];
      const D3DMATRIX& v = state_.view;
      for (int i = 0; i < n; ++i) {
        const D3DLIGHT9& l = state_.lights[activeLights_[i]].light;
        std::memcpy(diffuse[i], &l.Diffuse, 16);
        std::memcpy(specular[i], &l.Specular, 16);
        std::memcpy(ambient[i], &l.Ambient, 16);
        // Lighting runs in view space: light positions and directions are turned by the view here.
        const D3DVECTOR& P = l.Position;
        for (int j = 0; j < 3; ++j)
          position[i][j] = P.x * v.m[0][j] + P.y * v.m[1][j] + P.z * v.m[2][j] + v.m[3][j];
        position[i][3] = 1.0f;
        const D3DVECTOR& D = l.Direction;
        float d[3];
        // Directions leave out the translation row that positions add: a view that only moves by 5
        // along z shifts a light at the origin to z = 5 but leaves its direction alone.
        // Normalising removes any scale in the view, and a zero direction stays zero instead of
        // dividing by zero.
        for (int j = 0; j < 3; ++j) d[j] = D.x * v.m[0][j] + D.y * v.m[1][j] + D.z * v.m[2][j];
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (int j = 0; j < 3; ++j) direction[i][j] = len > 0.0f ? d[j] / len : 0.0f;
        direction[i][3] = 0.0f;
        attenuation[i][0] = l.Attenuation0;
        attenuation[i][1] = l.Attenuation1;
        attenuation[i][2] = l.Attenuation2;
        attenuation[i][3] = l.Range;
        // Theta and Phi are full cone angles in radians, so half of each is the angle from the
        // axis. Sending cosines lets the shader compare them with a dot product; a Phi of 1.5708
        // gives about 0.707.
        spot[i][0] = std::cos(l.Theta * 0.5f);
        spot[i][1] = std::cos(l.Phi * 0.5f);
        spot[i][2] = l.Falloff;
        spot[i][3] = 0.0f;
      }
      glUniform4fv(p.uLightDiffuse, n, diffuse[0]);
      if (p.uLightSpecular >= 0) glUniform4fv(p.uLightSpecular, n, specular[0]);
      if (p.uLightAmbient >= 0) glUniform4fv(p.uLightAmbient, n, ambient[0]);
      if (p.uLightPosition >= 0) glUniform4fv(p.uLightPosition, n, position[0]);
      if (p.uLightDirection >= 0) glUniform4fv(p.uLightDirection, n, direction[0]);
      if (p.uLightAttenuation >= 0) glUniform4fv(p.uLightAttenuation, n, attenuation[0]);
      if (p.uLightSpot >= 0) glUniform4fv(p.uLightSpot, n, spot[0]);
    }
    p.uploaded[kULights] = versions_[kULights];
  }
  if (p.uploaded[kUMisc] != versions_[kUMisc]) {
    float c[4];
    ColorOf(rs[D3DRS_AMBIENT], c);
    if (p.uAmbient >= 0) glUniform4fv(p.uAmbient, 1, c);
    ColorOf(rs[D3DRS_TEXTUREFACTOR], c);
    if (p.uTextureFactor >= 0) glUniform4fv(p.uTextureFactor, 1, c);
    ColorOf(rs[D3DRS_FOGCOLOR], c);
    if (p.uFogColor >= 0) glUniform4fv(p.uFogColor, 1, c);
    if (p.uFog >= 0)
      glUniform4f(p.uFog, FloatOf(rs[D3DRS_FOGSTART]), FloatOf(rs[D3DRS_FOGEND]), FloatOf(rs[D3DRS_FOGDENSITY]), 0.0f);
    // The reference stays on the 0 to 255 scale, unlike the colours above, and only its low byte
    // counts.
    if (p.uAlphaReference >= 0) glUniform1f(p.uAlphaReference, (float)(rs[D3DRS_ALPHAREF] & 0xFF));
    if (p.uPointSize >= 0) glUniform1f(p.uPointSize, FloatOf(rs[D3DRS_POINTSIZE]));
    p.uploaded[kUMisc] = versions_[kUMisc];
  }
  if (p.uploaded[kUTexMatrix] != versions_[kUTexMatrix]) {
    // Sends kFfStages matrices in one call, which relies on state_.texture holding them back to
    // back.
    if (p.uTextureMatrix >= 0) glUniformMatrix4fv(p.uTextureMatrix, kFfStages, GL_FALSE, &state_.texture[0].m[0][0]);
    p.uploaded[kUTexMatrix] = versions_[kUTexMatrix];
  }
}
