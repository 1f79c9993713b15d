// Draws with the effect layer's shaders: a program per pair of shaders (with our fixed stage for the
// missing one, made for the current fixed-function state), uploads of the parameters that changed
// since the program last saw them, the shaders' samplers on the units of their registers, and a
// copy of a texture that is also the render target, for passes that read what they draw on.
#include <epoxy/gl.h>
#include <cstring>
#include <unordered_map>
#include "platform/d3d/d3d_effect_shader.h"
#include "platform/d3d/d3d_format.h"
#include "platform/d3d/d3d_gl_device.h"

namespace {

struct EffectUniform {
  int location;
  unsigned glType;
  int count;
  int parameter;
  const EffectConstants* constants;
  uint64_t uploaded = 0;
};

struct EffectProgram {
  unsigned program = 0;
  FfProgram ff;  // the fixed half's uniforms (locations -1 for those it lacks)
  std::vector<EffectUniform> uniforms;
  std::shared_ptr<EffectConstants> keepVs, keepPs;
  std::shared_ptr<const EffectShaderCode> vsCode, psCode;
  int uViewport = -1, uAlphaFunc = -1, uAlphaReference = -1;
  uint64_t viewportUploaded = 0;
  int alphaFunc = -1;
  float alphaReference = -1.0f;
};

void Upload(const EffectUniform& u, const EffectParameterValue& v) {
  const uint32_t* d = v.data.data();
  int count = std::min(u.count, v.elements);
  const GLfloat* f = reinterpret_cast<const GLfloat*>(d);
  const GLint* i = reinterpret_cast<const GLint*>(d);
  const GLuint* b = reinterpret_cast<const GLuint*>(d);
  switch (u.glType) {
    case GL_FLOAT: glUniform1fv(u.location, count, f); break;
    case GL_FLOAT_VEC2: glUniform2fv(u.location, count, f); break;
    case GL_FLOAT_VEC3: glUniform3fv(u.location, count, f); break;
    case GL_FLOAT_VEC4: glUniform4fv(u.location, count, f); break;
    case GL_INT: glUniform1iv(u.location, count, i); break;
    case GL_INT_VEC2: glUniform2iv(u.location, count, i); break;
    case GL_INT_VEC3: glUniform3iv(u.location, count, i); break;
    case GL_INT_VEC4: glUniform4iv(u.location, count, i); break;
    case GL_UNSIGNED_INT: glUniform1uiv(u.location, count, b); break;
    case GL_UNSIGNED_INT_VEC2: glUniform2uiv(u.location, count, b); break;
    case GL_UNSIGNED_INT_VEC3: glUniform3uiv(u.location, count, b); break;
    case GL_UNSIGNED_INT_VEC4: glUniform4uiv(u.location, count, b); break;
    // GLSL column c is HLSL row c: the rows as D3DX stores them, untransposed.
    case GL_FLOAT_MAT2: glUniformMatrix2fv(u.location, count, GL_FALSE, f); break;
    case GL_FLOAT_MAT3: glUniformMatrix3fv(u.location, count, GL_FALSE, f); break;
    case GL_FLOAT_MAT4: glUniformMatrix4fv(u.location, count, GL_FALSE, f); break;
    case GL_FLOAT_MAT2x3: glUniformMatrix2x3fv(u.location, count, GL_FALSE, f); break;
    case GL_FLOAT_MAT2x4: glUniformMatrix2x4fv(u.location, count, GL_FALSE, f); break;
    case GL_FLOAT_MAT3x2: glUniformMatrix3x2fv(u.location, count, GL_FALSE, f); break;
    case GL_FLOAT_MAT3x4: glUniformMatrix3x4fv(u.location, count, GL_FALSE, f); break;
    case GL_FLOAT_MAT4x2: glUniformMatrix4x2fv(u.location, count, GL_FALSE, f); break;
    case GL_FLOAT_MAT4x3: glUniformMatrix4x3fv(u.location, count, GL_FALSE, f); break;
    default: break;
  }
}

// A member uniform "qz_params7.p_World[0]" of one of the shaders: its parameter and values.
bool FindMember(const std::string& name, const EffectShaderCode* code, const EffectConstants* constants,
                int* parameter, const EffectConstants** out) {
  if (!code || code->block.empty() || name.compare(0, code->block.size() + 1, code->block + ".") != 0) return false;
  std::string member = name.substr(code->block.size() + 1);
  size_t bracket = member.find('[');
  if (bracket != std::string::npos) member.resize(bracket);
  for (const auto& m : code->members)
    if (m.first == member && m.second >= 0) {
      *parameter = m.second;
      *out = constants;
      return true;
    }
  return false;
}

}  // namespace

struct GlDevice::EffectState {
  std::unordered_map<std::string, EffectProgram> programs;
  EffectProgram* current = nullptr;
  uint64_t currentVs = 0, currentPs = 0;
  bool currentUsesKey = false;
  FfKey currentKey;
  unsigned samplers[kMaxSamplers] = {};  // GL samplers of units past the fixed stages
  DWORD samplerStates[kMaxSamplers][kSamplerStateCount] = {};
  bool samplerValid[kMaxSamplers] = {};
  unsigned feedbackTexture = 0;
  uint64_t feedbackSerial = 0, feedbackBinding = 0;
};

void GlDevice::ShutdownEffects() {
  if (!effects_) return;
  for (auto& entry : effects_->programs)
    if (entry.second.program) glDeleteProgram(entry.second.program);
  for (unsigned s : effects_->samplers)
    if (s) glDeleteSamplers(1, &s);
  if (effects_->feedbackTexture) glDeleteTextures(1, &effects_->feedbackTexture);
  delete effects_;
  effects_ = nullptr;
}

unsigned GlDevice::FeedbackCopy(TextureStore& store) {
  EffectState& e = *effects_;
  if (e.feedbackTexture && e.feedbackSerial == store.serial && e.feedbackBinding == targetBindings_)
    return e.feedbackTexture;
  const FormatInfo* info = FindFormat(store.format);
  TextureLevel* level = store.Level(0, 0);
  glActiveTexture(GL_TEXTURE0 + kFfStages);  // the upload unit: no stage binding changes
  if (!e.feedbackTexture) glGenTextures(1, &e.feedbackTexture);
  glBindTexture(GL_TEXTURE_2D, e.feedbackTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  bool redOnly = info->swizzle == FormatSwizzle::RedOnly;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, redOnly ? GL_ONE : GL_GREEN);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, redOnly ? GL_ONE : GL_BLUE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A,
                  redOnly || info->swizzle == FormatSwizzle::AlphaOne ? GL_ONE : GL_ALPHA);
  // The bound framebuffer holds the target: its pixels as the first draw after the binding finds them.
  glCopyTexImage2D(GL_TEXTURE_2D, 0, info->internalFormat, 0, 0, (GLsizei)level->width, (GLsizei)level->height, 0);
  e.feedbackSerial = store.serial;
  e.feedbackBinding = targetBindings_;
  return e.feedbackTexture;
}

void GlDevice::BindEffectSamplers(const EffectShaderCode& code) {
  EffectState& e = *effects_;
  unsigned names[kMaxSamplers] = {};
  GLenum targets[kMaxSamplers] = {};
  // Uploads first: they bind on a unit of their own, which may be one of the shaders' units.
  for (const EffectSampler& s : code.samplers) {
    TextureStore* store = StoreOf(textures_[s.unit]);
    targets[s.unit] = GL_TEXTURE_2D;
    if (!store) continue;
    PrepareTexture(*store);
    targets[s.unit] = store->faceCount == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    names[s.unit] = store->glName;
    if (renderTarget_ && renderTarget_->store == store && store->faceCount == 1 && renderTarget_->mip == 0)
      names[s.unit] = FeedbackCopy(*store);
  }
  for (const EffectSampler& s : code.samplers) {
    int u = s.unit;
    if (u < kFfStages) {
      if (boundTextures_[u] != names[u]) {
        glActiveTexture(GL_TEXTURE0 + u);
        glBindTexture(targets[u], names[u]);
        boundTextures_[u] = names[u];
      }
      if (samplerDirty_[u]) {
        SetGlSamplerStates(samplers_[u], state_.samplerState[u]);
        samplerDirty_[u] = false;
      }
      continue;
    }
    // Units past the fixed stages are ours alone, except for the upload unit: bound every draw.
    glActiveTexture(GL_TEXTURE0 + u);
    glBindTexture(targets[u], names[u]);
    if (!e.samplers[u]) {
      glGenSamplers(1, &e.samplers[u]);
      glBindSampler((GLuint)u, e.samplers[u]);
    }
    if (!e.samplerValid[u] || std::memcmp(e.samplerStates[u], state_.samplerState[u], sizeof e.samplerStates[u]) != 0) {
      SetGlSamplerStates(e.samplers[u], state_.samplerState[u]);
      std::memcpy(e.samplerStates[u], state_.samplerState[u], sizeof e.samplerStates[u]);
      e.samplerValid[u] = true;
    }
  }
}

bool GlDevice::PrepareEffectDraw(const VertexLayout& layout) {
  if (!effects_) effects_ = new EffectState();
  EffectState& e = *effects_;
  EffectVertexShader* vs = AsEffectVertexShader(vertexShader_);
  EffectPixelShader* ps = AsEffectPixelShader(pixelShader_);
  if ((vertexShader_ && !vs) || (pixelShader_ && !ps)) return false;  // shaders of another layer
  const EffectShaderCode* vsCode = vs ? vs->code.get() : nullptr;
  const EffectShaderCode* psCode = ps ? ps->code.get() : nullptr;
  bool usesKey = !vs || !ps;
  if (usesKey && keyDirty_) {
    BuildKey(layout, &key_);
    program_ = nullptr;  // the fixed path builds its program again
    keyDirty_ = false;
  }
  uint64_t vsSerial = vsCode ? vsCode->serial : 0, psSerial = psCode ? psCode->serial : 0;
  // The fixed path may have rebuilt the key since: a fixed half is made for the key it was built with.
  bool keyChanged = usesKey && !(e.currentKey == key_);
  if (!e.current || keyChanged || e.currentVs != vsSerial || e.currentPs != psSerial || e.currentUsesKey != usesKey) {
    // A pixel shader alone reads texture coordinate n from fixed stage n's coordinate states.
    FfKey key = usesKey ? key_ : FfKey();
    if (!vs) {
      for (const EffectVarying& v : psCode->inputs) {
        if (v.semantic.rfind("TEXCOORD", 0) != 0) continue;
        int n = std::atoi(v.semantic.c_str() + 8);
        if (n < 0 || n >= kFfStages) continue;
        FfStageKey& st = key.stages[n];
        const DWORD* ts = state_.stageState[n];
        st.texture = st.texture ? st.texture : 1;
        st.coordIndex = (uint8_t)(ts[D3DTSS_TEXCOORDINDEX] & 7);
        if (!layout.pretransformed) {
          st.texGen = (uint8_t)((ts[D3DTSS_TEXCOORDINDEX] >> 16) & 0xF);
          st.transformCount = (uint8_t)(ts[D3DTSS_TEXTURETRANSFORMFLAGS] & 7);
          st.projected = (ts[D3DTSS_TEXTURETRANSFORMFLAGS] & D3DTTFF_PROJECTED) != 0;
        }
        if (key.stageCount < n + 1) key.stageCount = (uint8_t)(n + 1);
      }
    }
    std::string id(reinterpret_cast<const char*>(&vsSerial), 8);
    id.append(reinterpret_cast<const char*>(&psSerial), 8);
    if (usesKey) id.append(reinterpret_cast<const char*>(&key), sizeof key);
    auto found = e.programs.find(id);
    if (found == e.programs.end()) {
      EffectProgram p;
      std::string vertexSource, fragmentSource;
      AssembleEffectProgram(vsCode, psCode, key, context_.clipControl != 0, &vertexSource, &fragmentSource);
      p.program = LinkGlProgram(vertexSource, fragmentSource);
      if (p.program) {
        p.ff.program = p.program;
        LocateFfUniforms(&p.ff, key);  // also makes it the current program
        p.vsCode = vs ? vs->code : nullptr;
        p.psCode = ps ? ps->code : nullptr;
        p.keepVs = vs ? vs->constants : nullptr;
        p.keepPs = ps ? ps->constants : nullptr;
        p.uViewport = glGetUniformLocation(p.program, "u_viewport");
        p.uAlphaFunc = glGetUniformLocation(p.program, "u_alphaFunc");
        p.uAlphaReference = glGetUniformLocation(p.program, "u_alphaReference");
        GLint count = 0;
        glGetProgramiv(p.program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i) {
          char name[256];
          GLint size = 0;
          GLenum type = 0;
          glGetActiveUniform(p.program, (GLuint)i, sizeof name, nullptr, &size, &type, name);
          EffectUniform u{glGetUniformLocation(p.program, name), type, size, -1, nullptr};
          if (FindMember(name, vsCode, p.keepVs.get(), &u.parameter, &u.constants) ||
              FindMember(name, psCode, p.keepPs.get(), &u.parameter, &u.constants))
            p.uniforms.push_back(u);
        }
        for (const EffectShaderCode* code : {vsCode, psCode})
          if (code)
            for (const EffectSampler& s : code->samplers) {
              GLint location = glGetUniformLocation(p.program, s.glslName.c_str());
              if (location >= 0) glUniform1i(location, s.unit);
            }
      }
      found = e.programs.emplace(id, std::move(p)).first;
    }
    e.current = &found->second;
    e.currentVs = vsSerial;
    e.currentPs = psSerial;
    e.currentUsesKey = usesKey;
    if (usesKey) e.currentKey = key_;
  }
  EffectProgram& p = *e.current;
  if (!p.program) return false;
  if (boundProgram_ != p.program) {
    glUseProgram(p.program);
    boundProgram_ = p.program;
  }
  if (usesKey) UploadUniforms(p.ff, key_);
  for (EffectUniform& u : p.uniforms) {
    const EffectParameterValue& v = u.constants->parameters[u.parameter];
    if (v.version == u.uploaded) continue;
    Upload(u, v);
    u.uploaded = v.version;
  }
  if (vs && p.uViewport >= 0 && p.viewportUploaded != versions_[kUViewport]) {
    const D3DVIEWPORT9& vp = state_.viewport;
    glUniform4f(p.uViewport, (float)vp.X, (float)vp.Y, (float)vp.Width, (float)vp.Height);
    p.viewportUploaded = versions_[kUViewport];
  }
  if (ps) {
    const DWORD* rs = state_.renderState;
    int func = rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS ? (int)rs[D3DRS_ALPHAFUNC] : 0;
    float reference = (float)(rs[D3DRS_ALPHAREF] & 0xFF);
    if (func != p.alphaFunc && p.uAlphaFunc >= 0) glUniform1i(p.uAlphaFunc, p.alphaFunc = func);
    if (reference != p.alphaReference && p.uAlphaReference >= 0) glUniform1f(p.uAlphaReference, p.alphaReference = reference);
  }
  if (glStateDirty_) {
    ApplyGlState();
    glStateDirty_ = false;
  }
  if (!ps) ApplySamplers(key_);
  if (vsCode) BindEffectSamplers(*vsCode);
  if (psCode) BindEffectSamplers(*psCode);
  return true;
}
