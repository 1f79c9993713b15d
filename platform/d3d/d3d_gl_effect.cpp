// Draws with the effect layer's shaders: a program per pair of shaders (with our fixed stage for the
// missing one, made for the current fixed-function state), uploads of the parameters that changed
// since the program last saw them, the shaders' samplers on the units of their registers, and a
// copy of a texture that is also the render target, for passes that read what they draw on.
#include <epoxy/gl.h>
#include <cstdio>
#include <cstdlib>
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
  int offset = 0;  // where its values begin in the parameter's (a struct member's, an element's)
  uint64_t uploaded = 0;
};

struct EffectProgram {
  unsigned program = 0;
  FfProgram ff;  // the fixed half's uniforms (locations -1 for those it lacks)
  std::vector<EffectUniform> uniforms;
  std::shared_ptr<EffectConstants> keepVs, keepPs;
  std::shared_ptr<const EffectShaderCode> vsCode, psCode;
  int uViewport = -1, uAlphaFunc = -1, uAlphaReference = -1, uRowFlip = -1;
  uint64_t viewportUploaded = 0;
  float rowFlip[2] = {0.0f, 0.0f};  // as uploaded: {0, 0} is never a target's
  int alphaFunc = -1;
  float alphaReference = -1.0f;
};

// The 4-byte values of one element of a uniform of the GL type.
int ComponentsOf(unsigned glType) {
  switch (glType) {
    case GL_FLOAT: case GL_INT: case GL_UNSIGNED_INT: case GL_BOOL: return 1;
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_UNSIGNED_INT_VEC2: case GL_BOOL_VEC2: return 2;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_UNSIGNED_INT_VEC3: case GL_BOOL_VEC3: return 3;
    case GL_FLOAT_VEC4: case GL_INT_VEC4: case GL_UNSIGNED_INT_VEC4: case GL_BOOL_VEC4: case GL_FLOAT_MAT2: return 4;
    case GL_FLOAT_MAT2x3: case GL_FLOAT_MAT3x2: return 6;
    case GL_FLOAT_MAT2x4: case GL_FLOAT_MAT4x2: return 8;
    case GL_FLOAT_MAT3: return 9;
    case GL_FLOAT_MAT3x4: case GL_FLOAT_MAT4x3: return 12;
    case GL_FLOAT_MAT4: return 16;
    default: return 0;
  }
}

// GL always reads count elements whole: where the parameter holds fewer values (a struct GL lays
// out past what we know of it, an array longer than the parameter), the rest are zeros.
void Upload(const EffectUniform& u, const EffectParameterValue& v) {
  size_t need = (size_t)u.count * (size_t)ComponentsOf(u.glType);
  if (need == 0) return;
  size_t offset = (size_t)u.offset, have = offset < v.data.size() ? v.data.size() - offset : 0;
  std::vector<uint32_t> padded;
  const uint32_t* d = have ? v.data.data() + offset : nullptr;
  if (have < need) {
    padded.assign(need, 0);
    if (have) std::memcpy(padded.data(), d, have * 4);
    d = padded.data();
  }
  GLsizei count = (GLsizei)u.count;
  const GLfloat* f = reinterpret_cast<const GLfloat*>(d);
  const GLint* i = reinterpret_cast<const GLint*>(d);
  const GLuint* b = reinterpret_cast<const GLuint*>(d);
  switch (u.glType) {
    case GL_FLOAT: glUniform1fv(u.location, count, f); break;
    case GL_FLOAT_VEC2: glUniform2fv(u.location, count, f); break;
    case GL_FLOAT_VEC3: glUniform3fv(u.location, count, f); break;
    case GL_FLOAT_VEC4: glUniform4fv(u.location, count, f); break;
    case GL_INT: case GL_BOOL: glUniform1iv(u.location, count, i); break;
    case GL_INT_VEC2: case GL_BOOL_VEC2: glUniform2iv(u.location, count, i); break;
    case GL_INT_VEC3: case GL_BOOL_VEC3: glUniform3iv(u.location, count, i); break;
    case GL_INT_VEC4: case GL_BOOL_VEC4: glUniform4iv(u.location, count, i); break;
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

// "name" or "name[3]": the name and the index (0 without one).
void SplitIndex(const std::string& part, std::string* name, int* index) {
  size_t bracket = part.find('[');
  *name = part.substr(0, bracket);
  *index = bracket == std::string::npos ? 0 : std::atoi(part.c_str() + bracket + 1);
}

// A member uniform of one of the shaders: "qz_params7.p_World[0]", or in a struct parameter
// "qz_params7.p_Lights[1].m_color", "qz_params7.p_S.m_inner.m_weights[0]". Finds its parameter
// and where its values begin.
bool FindMember(const std::string& name, const EffectShaderCode* code, const EffectConstants* constants,
                EffectUniform* u) {
  if (!code || code->block.empty() || name.compare(0, code->block.size() + 1, code->block + ".") != 0) return false;
  std::vector<std::string> parts;
  for (size_t begin = code->block.size() + 1; begin <= name.size();) {
    size_t dot = name.find('.', begin);
    if (dot == std::string::npos) dot = name.size();
    parts.push_back(name.substr(begin, dot - begin));
    begin = dot + 1;
  }
  std::string member;
  int index = 0;
  SplitIndex(parts[0], &member, &index);
  int parameter = -1;
  for (const auto& m : code->members)
    if (m.first == member && m.second >= 0) parameter = m.second;
  if (parameter < 0 || (size_t)parameter >= constants->parameters.size()) return false;
  const EffectParameterValue& v = constants->parameters[(size_t)parameter];
  int offset = parts.size() > 1 ? index * v.size : 0;  // "p_World[0]" names a whole array
  const std::vector<EffectField>* fields = &v.fields;
  for (size_t k = 1; k < parts.size(); ++k) {
    SplitIndex(parts[k], &member, &index);
    if (member.compare(0, 2, "m_") != 0) return false;
    member = member.substr(2);
    const EffectField* field = nullptr;
    for (const EffectField& f : *fields)
      if (f.name == member) field = &f;
    if (!field) return false;
    bool last = k + 1 == parts.size();
    offset += field->offset + (last && field->kind != 's' ? 0 : index * field->size);
    fields = &field->fields;
  }
  u->parameter = parameter;
  u->constants = constants;
  u->offset = offset;
  return true;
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
  GLint feedbackFormat = 0;  // the storage the copy has, kept while the target keeps its size and format
  GLsizei feedbackWidth = 0, feedbackHeight = 0;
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
  const GLsizei width = (GLsizei)level->width, height = (GLsizei)level->height;
  if (e.feedbackFormat == (GLint)info->internalFormat && e.feedbackWidth == width && e.feedbackHeight == height) {
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
  } else {
    glCopyTexImage2D(GL_TEXTURE_2D, 0, info->internalFormat, 0, 0, width, height, 0);
    e.feedbackFormat = (GLint)info->internalFormat;
    e.feedbackWidth = width;
    e.feedbackHeight = height;
  }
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
    TextureStore* store = StoreOf(bindings_.textures[s.unit]);
    targets[s.unit] = GL_TEXTURE_2D;
    if (!store) continue;
    PrepareTexture(*store);
    targets[s.unit] = store->faceCount == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    names[s.unit] = store->glName;
    const Surface* target = bindings_.renderTarget;
    if (target && target->store == store && store->faceCount == 1 && target->mip == 0)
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

// The program of a pair of effect shaders (either may be null) with the fixed stage made for the
// device's key, from the cache or linked now; false when it does not link.
bool GlDevice::SelectEffectProgram(IDirect3DVertexShader9* vertexShader, IDirect3DPixelShader9* pixelShader,
                                   bool pretransformed, std::string* log) {
  if (!effects_) effects_ = new EffectState();
  EffectState& e = *effects_;
  EffectVertexShader* vs = AsEffectVertexShader(vertexShader);
  EffectPixelShader* ps = AsEffectPixelShader(pixelShader);
  const EffectShaderCode* vsCode = vs ? vs->code.get() : nullptr;
  const EffectShaderCode* psCode = ps ? ps->code.get() : nullptr;
  bool usesKey = !vs || !ps;
  uint64_t vsSerial = vsCode ? vsCode->serial : 0, psSerial = psCode ? psCode->serial : 0;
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
      if (!pretransformed) {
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
  if (found != e.programs.end()) {
    e.current = &found->second;
    return e.current->program != 0;
  }
  EffectProgram p;
  std::string vertexSource, fragmentSource, messages;
  AssembleEffectProgram(vsCode, psCode, key, context_.clipControl != 0, &vertexSource, &fragmentSource);
  p.program = LinkGlProgramWithLog(vertexSource, fragmentSource, &messages);
  if (!p.program) {
    std::fprintf(stderr, "graphics device: effect program does not link: %s\n", messages.c_str());
    if (log) *log = messages;
  } else {
    p.ff.program = p.program;
    LocateFfUniforms(&p.ff, key);  // also makes it the current program
    boundProgram_ = p.program;
    p.vsCode = vs ? vs->code : nullptr;
    p.psCode = ps ? ps->code : nullptr;
    p.keepVs = vs ? vs->constants : nullptr;
    p.keepPs = ps ? ps->constants : nullptr;
    p.uViewport = glGetUniformLocation(p.program, "u_viewport");
    p.uAlphaFunc = glGetUniformLocation(p.program, "u_alphaFunc");
    p.uAlphaReference = glGetUniformLocation(p.program, "u_alphaReference");
    p.uRowFlip = glGetUniformLocation(p.program, "u_rowFlip");
    GLint count = 0;
    glGetProgramiv(p.program, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
      char name[256];
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(p.program, (GLuint)i, sizeof name, nullptr, &size, &type, name);
      EffectUniform u{glGetUniformLocation(p.program, name), type, size, -1, nullptr};
      if (FindMember(name, vsCode, p.keepVs.get(), &u) || FindMember(name, psCode, p.keepPs.get(), &u))
        p.uniforms.push_back(u);
    }
    for (const EffectShaderCode* code : {vsCode, psCode})
      if (code)
        for (const EffectSampler& s : code->samplers) {
          GLint location = glGetUniformLocation(p.program, s.glslName.c_str());
          if (location >= 0) glUniform1i(location, s.unit);
        }
  }
  e.current = &e.programs.emplace(id, std::move(p)).first->second;
  return e.current->program != 0;
}

bool LinkEffectProgram(IDirect3DDevice9* device, IDirect3DVertexShader9* vs, IDirect3DPixelShader9* ps,
                       std::string* log) {
  GlDevice* gl = AsGlDevice(device);
  if (!gl || !gl->OnMainThread() || (!vs && !ps)) return true;  // checked at the first draw instead
  gl->context_.MakeCurrent();
  bool linked = gl->SelectEffectProgram(vs, ps, false, log);
  gl->effects_->current = nullptr;  // the next draw picks its program again
  return linked;
}

bool GlDevice::PrepareEffectDraw(const VertexLayout& layout) {
  if (!effects_) effects_ = new EffectState();
  EffectState& e = *effects_;
  EffectVertexShader* vs = AsEffectVertexShader(bindings_.vertexShader);
  EffectPixelShader* ps = AsEffectPixelShader(bindings_.pixelShader);
  if ((bindings_.vertexShader && !vs) || (bindings_.pixelShader && !ps)) return false;  // shaders of another layer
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
    SelectEffectProgram(bindings_.vertexShader, bindings_.pixelShader, layout.pretransformed, nullptr);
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
    // Pixel positions count rows from the top; a target filled bottom first has them the other way.
    float flip[2] = {0.0f, 1.0f};
    if (clipUpperLeft_) flip[0] = (float)bindings_.renderTarget->height() - 1.0f, flip[1] = -1.0f;
    if (p.uRowFlip >= 0 && (flip[0] != p.rowFlip[0] || flip[1] != p.rowFlip[1])) {
      glUniform2f(p.uRowFlip, flip[0], flip[1]);
      p.rowFlip[0] = flip[0];
      p.rowFlip[1] = flip[1];
    }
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
