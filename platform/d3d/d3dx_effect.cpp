// Effect creation, handles, techniques and passes: Begin saves what the passes change, a pass sets its
// states, shaders and samplers on the device, End restores. Parameter values: d3dx_effect_params.cpp.
#include <cctype>
#include <cstdio>
#include <cstring>
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/d3d/d3dx_effect_compile.h"
#include "platform/d3d/d3dx_effect_impl.h"
#include "platform/win/files.h"

namespace {

std::string LineError(const std::string& file, int line, const std::string& message) {
  char at[32];
  std::snprintf(at, sizeof at, "(%d): error: ", line);
  return file + at + message;
}

char KindOf(FxType type) {
  switch (type) {
    case FxType::Float: return 'f';
    case FxType::Int: return 'i';
    case FxType::Bool: return 'b';
    case FxType::Struct: return 's';
    default: return 'o';
  }
}

}  // namespace

uint64_t NextEffectSerial() {
  static std::atomic<uint64_t> serial{1};
  return serial++;
}

Effect::Effect(IDirect3DDevice9* device)
    : device_(device), recorder_(dynamic_cast<IRecordingDevice9*>(device)), serial_(NextEffectSerial()),
      constants_(std::make_shared<EffectConstants>()) {
  device_->AddRef();
  if (device_->GetDeviceCaps(&caps_) != D3D_OK) caps_ = D3D9DefaultCaps(D3DDEVTYPE_HAL);
}

Effect::~Effect() {
  if (begun_) End();
  for (EffectParameterValue& v : constants_->parameters)
    if (v.texture) v.texture->Release();
  for (IUnknown* s : shaders_) s->Release();
  device_->Release();
}

ULONG Effect::Release() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

void Effect::AddHandle(const std::string& name, HandleKind kind, int index, int sub) {
  handleNames_.push_back(std::make_unique<std::string>(name));
  handles_[handleNames_.back()->c_str()] = {kind, index, sub};
}

int Effect::ShaderFor(const FxEffectText& text, int compile, std::string* error) {
  if (compile < 0) return -1;
  if (shaderOfCompile_[compile] >= 0) return shaderOfCompile_[compile];
  const FxShaderCompile& c = text.compiles[compile];
  DWORD version = c.pixel ? caps_.PixelShaderVersion : caps_.VertexShaderVersion;
  int major = (int)D3DSHADER_VERSION_MAJOR(version), minor = (int)D3DSHADER_VERSION_MINOR(version);
  if (c.major > major || (c.major == major && c.minor > minor) || c.major < 1 || c.major > 3) {
    *error = LineError(file_, c.line, "profile " + c.profile + " is above the device's shader version " +
                                          std::to_string(major) + "." + std::to_string(minor));
    return -2;
  }
  auto code = std::make_shared<EffectShaderCode>();
  EffectCompileInput input;
  input.effect = &text;
  input.compile = &c;
  input.fileName = file_;
  input.effectSerial = serial_;
  input.preamble = preamble_;
  if (!CompileEffectShader(input, code.get(), error)) return -2;
  if (c.pixel) shaders_.push_back(new EffectPixelShader(code, constants_));
  else shaders_.push_back(new EffectVertexShader(code, constants_));
  shaderIsPixel_.push_back(c.pixel);
  shaderOfCompile_[compile] = (int)shaders_.size() - 1;
  return shaderOfCompile_[compile];
}

bool Effect::ResolveState(const FxEffectText& text, const FxState& s, bool inSampler, EffectStateAction* a,
                          std::string* error) {
  const FxStateInfo* info = inSampler ? FindSamplerState(s.name) : FindPassState(s.name);
  if (!info) {
    *error = LineError(file_, s.line, "unknown state '" + s.name + "'");
    return false;
  }
  a->target = info->target;
  a->id = info->id;
  a->isFloat = info->isFloat;
  a->index = s.index < 0 ? 0 : (DWORD)s.index;
  auto parameterOf = [&](const std::string& name) -> int {
    auto found = parameterByName_.find(name);
    return found == parameterByName_.end() ? -1 : found->second;
  };
  switch (info->target) {
    case FxTarget::VertexShader:
    case FxTarget::PixelShader: {
      bool pixel = info->target == FxTarget::PixelShader;
      int compile = -1;
      if (s.kind == FxState::Compile) {
        compile = s.compile;
      } else if (s.kind == FxState::Word) {
        int p = parameterOf(s.word);
        const FxParameter* param = p >= 0 ? &text.parameters[p] : nullptr;
        FxType want = pixel ? FxType::PixelShader : FxType::VertexShader;
        int element = s.wordIndex < 0 ? 0 : s.wordIndex;
        if (!param || param->type != want || element >= (int)param->compiles.size()) {
          *error = LineError(file_, s.line, "'" + s.word + "' is not a shader of the effect");
          return false;
        }
        compile = param->compiles[element];
      } else if (s.kind != FxState::Null) {
        *error = LineError(file_, s.line, "state '" + s.name + "' needs a compiled shader or NULL");
        return false;
      }
      if (compile >= 0 && text.compiles[compile].pixel != pixel) {
        *error = LineError(file_, s.line, "state '" + s.name + "' is given a shader of the other kind");
        return false;
      }
      a->shader = ShaderFor(text, compile, error);
      return a->shader != -2;
    }
    case FxTarget::Texture:
    case FxTarget::Sampler: {
      if (s.kind == FxState::Null) {
        a->parameter = -1;
        return true;
      }
      int p = s.kind == FxState::Word ? parameterOf(s.word) : -1;
      bool wantSampler = info->target == FxTarget::Sampler;
      if (p < 0 || (wantSampler ? !FxIsSampler(text.parameters[p].type) : !FxIsTexture(text.parameters[p].type))) {
        *error = LineError(file_, s.line, "state '" + s.name + "' needs a " + (wantSampler ? "sampler" : "texture") +
                                              " parameter");
        return false;
      }
      a->parameter = p;
      return true;
    }
    case FxTarget::Transform: {
      int p = s.kind == FxState::Word ? parameterOf(s.word) : -1;
      if (p < 0 || text.parameters[p].cls != FxClass::Matrix) {
        *error = LineError(file_, s.line, "state '" + s.name + "' needs a matrix parameter");
        return false;
      }
      a->parameter = p;
      a->id += a->index;
      return true;
    }
    default:
      break;
  }
  if (s.kind == FxState::Numbers) {
    double v = s.numbers[0];
    if (info->isFloat) {
      float f = (float)v;
      std::memcpy(&a->value, &f, 4);
    } else {
      a->value = v < 0 ? (DWORD)(int32_t)v : (DWORD)v;
    }
    return true;
  }
  if (s.kind == FxState::Word) {
    if (FindStateValue(*info, s.word, &a->value)) return true;
    int p = parameterOf(s.word);
    if (p >= 0 && text.parameters[p].cls != FxClass::Object && text.parameters[p].cls != FxClass::Struct) {
      a->parameter = p;
      a->element = s.wordIndex < 0 ? 0 : s.wordIndex;
      return true;
    }
    *error = LineError(file_, s.line, "unknown value '" + s.word + "' of state '" + s.name + "'");
    return false;
  }
  *error = LineError(file_, s.line, "state '" + s.name + "' needs a value");
  return false;
}

bool Effect::Build(const FxEffectText& text, const std::string& file, const std::string& preamble,
                   std::string* error) {
  file_ = file;
  preamble_ = preamble;
  if (text.techniques.empty()) {
    *error = LineError(file_, 1, "the effect has no technique");
    return false;
  }
  shaderOfCompile_.assign(text.compiles.size(), -1);
  for (size_t i = 0; i < text.parameters.size(); ++i) {
    const FxParameter& p = text.parameters[i];
    if (parameterByName_.count(p.name)) {
      *error = LineError(file_, p.line, "'" + p.name + "' is declared twice");
      return false;
    }
    parameterByName_[p.name] = (int)i;
    EffectParameterInfo info{p.name, p.semantic, p.type, p.cls, p.annotations, p.defaultText, -1};
    EffectParameterValue v;
    v.kind = KindOf(p.type);
    v.rows = p.rows;
    v.cols = p.cols;
    v.elements = p.elements > 0 ? p.elements : 1;
    if (v.kind != 'o' && v.kind != 's') {
      v.data.assign((size_t)v.rows * v.cols * v.elements, 0);
      for (size_t k = 0; k < v.data.size() && k < p.defaults.size(); ++k) {
        float f = p.defaults[k];
        if (v.kind == 'f') std::memcpy(&v.data[k], &f, 4);
        else if (v.kind == 'i') v.data[k] = (uint32_t)(int32_t)f;
        else v.data[k] = f != 0.0f;
      }
    }
    parameters_.push_back(info);
    constants_->parameters.push_back(std::move(v));
    AddHandle(p.name, HandleKind::Parameter, (int)i, 0);
    for (size_t a = 0; a < p.annotations.size(); ++a) AddHandle(p.annotations[a].name, HandleKind::Annotation, (int)i, (int)a);
  }
  // Samplers: their states, with the texture they sample.
  for (size_t i = 0; i < text.parameters.size(); ++i) {
    const FxParameter& p = text.parameters[i];
    if (!FxIsSampler(p.type)) continue;
    EffectSamplerInfo sampler;
    for (const FxState& s : p.samplerStates) {
      EffectStateAction a;
      if (!ResolveState(text, s, true, &a, error)) return false;
      if (a.target == FxTarget::Texture) {
        sampler.hasTexture = true;
        sampler.textureParameter = a.parameter;
      } else {
        sampler.states.push_back(a);
      }
    }
    parameters_[i].sampler = (int)samplers_.size();
    samplers_.push_back(std::move(sampler));
  }
  for (size_t t = 0; t < text.techniques.size(); ++t) {
    const FxTechnique& ft = text.techniques[t];
    EffectTechnique technique{ft.name, ft.annotations, {}};
    for (size_t pi = 0; pi < ft.passes.size(); ++pi) {
      const FxPass& fp = ft.passes[pi];
      EffectPass pass{fp.name, fp.annotations, {}};
      for (const FxState& s : fp.states) {
        EffectStateAction a;
        if (!ResolveState(text, s, false, &a, error)) return false;
        if (a.target == FxTarget::VertexShader) pass.vertexShader = a.shader;
        if (a.target == FxTarget::PixelShader) pass.pixelShader = a.shader;
        pass.states.push_back(a);
      }
      technique.passes.push_back(std::move(pass));
    }
    techniques_.push_back(std::move(technique));
    if (!ft.name.empty()) AddHandle(ft.name, HandleKind::Technique, (int)t, 0);
    for (size_t pi = 0; pi < ft.passes.size(); ++pi)
      AddHandle(ft.passes[pi].name, HandleKind::Pass, (int)t, (int)pi);
  }
  technique_ = 0;
  return true;
}

HRESULT Effect::GetDesc(D3DXEFFECT_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Creator = "qzplayer effect layer";
  desc->Parameters = (UINT)parameters_.size();
  desc->Techniques = (UINT)techniques_.size();
  desc->Functions = 0;
  return D3D_OK;
}

HRESULT Effect::GetDevice(IDirect3DDevice9** device) {
  if (!device) return D3DERR_INVALIDCALL;
  *device = device_;
  device_->AddRef();
  return D3D_OK;
}

int Effect::FindParameter(D3DXHANDLE handle) {
  if (!handle) return -1;
  auto h = handles_.find(handle);
  if (h != handles_.end()) return h->second.kind == HandleKind::Parameter ? h->second.index : -1;
  auto found = parameterByName_.find(handle);
  return found == parameterByName_.end() ? -1 : found->second;
}

int Effect::FindTechnique(D3DXHANDLE handle) {
  if (!handle) return -1;
  auto h = handles_.find(handle);
  if (h != handles_.end()) return h->second.kind == HandleKind::Technique ? h->second.index : -1;
  for (size_t i = 0; i < techniques_.size(); ++i)
    if (techniques_[i].name == handle) return (int)i;
  return -1;
}

const FxAnnotation* Effect::FindAnnotation(D3DXHANDLE handle) {
  auto h = handles_.find(handle);
  if (h == handles_.end() || h->second.kind != HandleKind::Annotation) return nullptr;
  return &parameters_[h->second.index].annotations[h->second.sub];
}

const char* Effect::NameOf(D3DXHANDLE handle) {
  int p = FindParameter(handle);
  return p >= 0 ? parameters_[p].name.c_str() : handle;
}

D3DXHANDLE Effect::GetParameter(D3DXHANDLE parent, UINT index) {
  if (parent || index >= parameters_.size()) return nullptr;
  for (auto& h : handles_)
    if (h.second.kind == HandleKind::Parameter && h.second.index == (int)index) return h.first;
  return nullptr;
}

D3DXHANDLE Effect::GetParameterByName(D3DXHANDLE parent, LPCSTR name) {
  if (parent || !name) return nullptr;
  int p = FindParameter(name);
  return p >= 0 ? GetParameter(nullptr, (UINT)p) : nullptr;
}

D3DXHANDLE Effect::GetParameterBySemantic(D3DXHANDLE parent, LPCSTR semantic) {
  if (parent || !semantic) return nullptr;
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (!parameters_[i].semantic.empty() && FxEqualNoCase(parameters_[i].semantic, semantic))
      return GetParameter(nullptr, (UINT)i);
  return nullptr;
}

D3DXHANDLE Effect::GetAnnotationByName(D3DXHANDLE object, LPCSTR name) {
  int p = FindParameter(object);
  if (p < 0 || !name) return nullptr;
  for (auto& h : handles_)
    if (h.second.kind == HandleKind::Annotation && h.second.index == p &&
        parameters_[p].annotations[h.second.sub].name == name)
      return h.first;
  return nullptr;
}

D3DXHANDLE Effect::GetTechnique(UINT index) {
  for (auto& h : handles_)
    if (h.second.kind == HandleKind::Technique && h.second.index == (int)index) return h.first;
  if (index < techniques_.size()) {  // an unnamed technique gets a handle of its own
    AddHandle("", HandleKind::Technique, (int)index, 0);
    return handleNames_.back()->c_str();
  }
  return nullptr;
}

D3DXHANDLE Effect::GetTechniqueByName(LPCSTR name) {
  int t = FindTechnique(name);
  return t >= 0 ? GetTechnique((UINT)t) : nullptr;
}

D3DXHANDLE Effect::GetPass(D3DXHANDLE technique, UINT index) {
  int t = FindTechnique(technique);
  if (t < 0) return nullptr;
  for (auto& h : handles_)
    if (h.second.kind == HandleKind::Pass && h.second.index == t && h.second.sub == (int)index) return h.first;
  return nullptr;
}

void Effect::Record(const char* call, D3DXHANDLE name, const float* values, UINT count, DWORD value) {
  if (recorder_) recorder_->RecordEffectCall(call, name ? NameOf(name) : nullptr, values, count, value);
}

HRESULT Effect::SetTechnique(D3DXHANDLE technique) {
  int t = FindTechnique(technique);
  if (t < 0 || begun_) return D3DERR_INVALIDCALL;
  technique_ = t;
  Record("SetTechnique", techniques_[t].name.c_str());
  return D3D_OK;
}

D3DXHANDLE Effect::GetCurrentTechnique() { return technique_ >= 0 ? GetTechnique((UINT)technique_) : nullptr; }

DWORD Effect::ParameterDword(int parameter, int element, bool asFloat) {
  const EffectParameterValue& v = constants_->parameters[parameter];
  size_t k = (size_t)element < v.data.size() ? (size_t)element : 0;
  if (v.data.empty()) return 0;
  uint32_t bits = v.data[k];
  float f;
  std::memcpy(&f, &bits, 4);
  if (asFloat) {
    if (v.kind == 'f') return bits;
    float g = (float)(int32_t)bits;
    DWORD out;
    std::memcpy(&out, &g, 4);
    return out;
  }
  return v.kind == 'f' ? (DWORD)(int64_t)f : bits;
}

void Effect::ApplyAction(const EffectStateAction& a, DWORD index) {
  switch (a.target) {
    case FxTarget::RenderState:
      device_->SetRenderState((D3DRENDERSTATETYPE)a.id, a.parameter >= 0 ? ParameterDword(a.parameter, a.element, a.isFloat) : a.value);
      break;
    case FxTarget::StageState:
      device_->SetTextureStageState(index, (D3DTEXTURESTAGESTATETYPE)a.id,
                                    a.parameter >= 0 ? ParameterDword(a.parameter, a.element, a.isFloat) : a.value);
      break;
    case FxTarget::SamplerState:
      device_->SetSamplerState(index, (D3DSAMPLERSTATETYPE)a.id,
                               a.parameter >= 0 ? ParameterDword(a.parameter, a.element, a.isFloat) : a.value);
      break;
    case FxTarget::Texture:
      device_->SetTexture(index, a.parameter >= 0 ? constants_->parameters[a.parameter].texture : nullptr);
      break;
    case FxTarget::Sampler:
      if (a.parameter >= 0) ApplySampler(parameters_[a.parameter].sampler, index);
      break;
    case FxTarget::VertexShader:
      device_->SetVertexShader(a.shader >= 0 ? static_cast<IDirect3DVertexShader9*>(shaders_[a.shader]) : nullptr);
      break;
    case FxTarget::PixelShader:
      device_->SetPixelShader(a.shader >= 0 ? static_cast<IDirect3DPixelShader9*>(shaders_[a.shader]) : nullptr);
      break;
    case FxTarget::Transform: {
      const EffectParameterValue& v = constants_->parameters[a.parameter];
      D3DMATRIX m = {};
      for (int r = 0; r < v.rows && r < 4; ++r)
        for (int c = 0; c < v.cols && c < 4; ++c) std::memcpy(&m.m[r][c], &v.data[r * v.cols + c], 4);
      device_->SetTransform((D3DTRANSFORMSTATETYPE)a.id, &m);
      break;
    }
  }
}

void Effect::ApplySampler(int sampler, DWORD unit) {
  if (sampler < 0) return;
  const EffectSamplerInfo& s = samplers_[sampler];
  for (const EffectStateAction& a : s.states) ApplyAction(a, unit);
  // A sampler that names no texture reads whatever the device stage of its register holds.
  if (s.hasTexture)
    device_->SetTexture(unit, s.textureParameter >= 0 ? constants_->parameters[s.textureParameter].texture : nullptr);
}

// Applies a pass; with onlyParameter >= 0 only what reads that parameter (a value set during the pass).
void Effect::ApplyPass(const EffectPass& pass, int onlyParameter) {
  for (const EffectStateAction& a : pass.states) {
    if (onlyParameter >= 0) {
      bool reads = a.parameter == onlyParameter;
      if (a.target == FxTarget::Sampler && a.parameter >= 0) {
        const EffectSamplerInfo& s = samplers_[parameters_[a.parameter].sampler];
        reads = reads || s.textureParameter == onlyParameter;
      }
      if (!reads) continue;
    }
    ApplyAction(a, a.index);
  }
  for (int shader : {pass.vertexShader, pass.pixelShader}) {
    if (shader < 0) continue;
    const EffectShaderCode& code = shaderIsPixel_[shader]
                                       ? *static_cast<EffectPixelShader*>(shaders_[shader])->code
                                       : *static_cast<EffectVertexShader*>(shaders_[shader])->code;
    for (const EffectSampler& s : code.samplers) {
      int index = parameters_[s.parameter].sampler;
      if (onlyParameter >= 0 && s.parameter != onlyParameter && samplers_[index].textureParameter != onlyParameter)
        continue;
      ApplySampler(index, (DWORD)s.unit);
    }
  }
}

void Effect::CollectSaved(const EffectTechnique& technique, DWORD flags) {
  saved_.clear();
  auto add = [&](FxTarget target, DWORD index, DWORD id) {
    if ((flags & D3DXFX_DONOTSAVESHADERSTATE) && (target == FxTarget::VertexShader || target == FxTarget::PixelShader))
      return;
    if ((flags & D3DXFX_DONOTSAVESAMPLERSTATE) && (target == FxTarget::SamplerState || target == FxTarget::Texture))
      return;
    for (const SavedState& s : saved_)
      if (s.target == target && s.index == index && s.id == id) return;
    saved_.push_back({target, index, id});
  };
  auto addSampler = [&](int sampler, DWORD unit) {
    for (const EffectStateAction& a : samplers_[sampler].states) add(FxTarget::SamplerState, unit, a.id);
    if (samplers_[sampler].hasTexture) add(FxTarget::Texture, unit, 0);
  };
  for (const EffectPass& pass : technique.passes) {
    for (const EffectStateAction& a : pass.states) {
      if (a.target == FxTarget::Sampler) {
        if (a.parameter >= 0) addSampler(parameters_[a.parameter].sampler, a.index);
        continue;
      }
      add(a.target, a.target == FxTarget::Transform ? 0 : a.index, a.id);
    }
    for (int shader : {pass.vertexShader, pass.pixelShader}) {
      if (shader < 0) continue;
      const EffectShaderCode& code = shaderIsPixel_[shader]
                                         ? *static_cast<EffectPixelShader*>(shaders_[shader])->code
                                         : *static_cast<EffectVertexShader*>(shaders_[shader])->code;
      for (const EffectSampler& s : code.samplers) addSampler(parameters_[s.parameter].sampler, (DWORD)s.unit);
    }
  }
}

void Effect::Save(SavedState* s) {
  switch (s->target) {
    case FxTarget::RenderState: device_->GetRenderState((D3DRENDERSTATETYPE)s->id, &s->value); break;
    case FxTarget::StageState: device_->GetTextureStageState(s->index, (D3DTEXTURESTAGESTATETYPE)s->id, &s->value); break;
    case FxTarget::SamplerState: device_->GetSamplerState(s->index, (D3DSAMPLERSTATETYPE)s->id, &s->value); break;
    case FxTarget::Texture: {
      IDirect3DBaseTexture9* t = nullptr;
      device_->GetTexture(s->index, &t);
      s->object = t;
      break;
    }
    case FxTarget::VertexShader: {
      IDirect3DVertexShader9* v = nullptr;
      device_->GetVertexShader(&v);
      s->object = v;
      break;
    }
    case FxTarget::PixelShader: {
      IDirect3DPixelShader9* p = nullptr;
      device_->GetPixelShader(&p);
      s->object = p;
      break;
    }
    case FxTarget::Transform: device_->GetTransform((D3DTRANSFORMSTATETYPE)s->id, &s->matrix); break;
    case FxTarget::Sampler: break;
  }
}

void Effect::Restore(SavedState& s) {
  switch (s.target) {
    case FxTarget::RenderState: device_->SetRenderState((D3DRENDERSTATETYPE)s.id, s.value); break;
    case FxTarget::StageState: device_->SetTextureStageState(s.index, (D3DTEXTURESTAGESTATETYPE)s.id, s.value); break;
    case FxTarget::SamplerState: device_->SetSamplerState(s.index, (D3DSAMPLERSTATETYPE)s.id, s.value); break;
    case FxTarget::Texture: device_->SetTexture(s.index, static_cast<IDirect3DBaseTexture9*>(s.object)); break;
    case FxTarget::VertexShader: device_->SetVertexShader(static_cast<IDirect3DVertexShader9*>(s.object)); break;
    case FxTarget::PixelShader: device_->SetPixelShader(static_cast<IDirect3DPixelShader9*>(s.object)); break;
    case FxTarget::Transform: device_->SetTransform((D3DTRANSFORMSTATETYPE)s.id, &s.matrix); break;
    case FxTarget::Sampler: break;
  }
  if (s.object) s.object->Release();
  s.object = nullptr;
}

HRESULT Effect::Begin(UINT* passes, DWORD flags) {
  if (begun_ || technique_ < 0) return D3DERR_INVALIDCALL;
  const EffectTechnique& technique = techniques_[technique_];
  Record("Begin", techniques_[technique_].name.c_str(), nullptr, 0, flags);
  saved_.clear();
  if (!(flags & D3DXFX_DONOTSAVESTATE)) {
    CollectSaved(technique, flags);
    for (SavedState& s : saved_) Save(&s);
  }
  if (passes) *passes = (UINT)technique.passes.size();
  begun_ = true;
  activePass_ = -1;
  return D3D_OK;
}

HRESULT Effect::BeginPass(UINT pass) {
  if (!begun_ || activePass_ >= 0 || pass >= techniques_[technique_].passes.size()) return D3DERR_INVALIDCALL;
  Record("BeginPass", techniques_[technique_].name.c_str(), nullptr, 0, pass);
  activePass_ = (int)pass;
  ApplyPass(techniques_[technique_].passes[pass], -1);
  return D3D_OK;
}

HRESULT Effect::Pass(UINT pass) {
  if (!begun_ || pass >= techniques_[technique_].passes.size()) return D3DERR_INVALIDCALL;
  Record("Pass", techniques_[technique_].name.c_str(), nullptr, 0, pass);
  activePass_ = (int)pass;
  ApplyPass(techniques_[technique_].passes[pass], -1);
  return D3D_OK;
}

// Values reach the shaders at the next draw by themselves; states and samplers that read parameters
// are set again as they change, so this has nothing left to do.
HRESULT Effect::CommitChanges() {
  if (!begun_ || activePass_ < 0) return D3DERR_INVALIDCALL;
  Record("CommitChanges", nullptr);
  return D3D_OK;
}

HRESULT Effect::EndPass() {
  if (!begun_ || activePass_ < 0) return D3DERR_INVALIDCALL;
  Record("EndPass", nullptr);
  activePass_ = -1;
  return D3D_OK;
}

HRESULT Effect::End() {
  if (!begun_) return D3DERR_INVALIDCALL;
  Record("End", nullptr);
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Restore(*it);
  saved_.clear();
  begun_ = false;
  activePass_ = -1;
  return D3D_OK;
}

void Effect::Changed(int parameter) {
  constants_->parameters[parameter].version = NextEffectSerial();
  if (begun_ && activePass_ >= 0) ApplyPass(techniques_[technique_].passes[activePass_], parameter);
}

namespace {

HRESULT Fail(const std::string& message, LPD3DXBUFFER* errors, HRESULT result) {
  if (errors) *errors = D3DXMakeTextBuffer(message.c_str());
  return result;
}

HRESULT CreateFromText(IDirect3DDevice9* device, const std::string& bytes, const std::string& file,
                       const D3DXMACRO* defines, LPD3DXEFFECT* effect, LPD3DXBUFFER* errors) {
  // A compiled effect (.fxo) begins with the fx_2_0 version word; text has no zero bytes.
  static const unsigned char kCompiled[4] = {0x01, 0x09, 0xFF, 0xFE};
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), kCompiled, 4) == 0)
    return Fail(file + ": error: compiled effects (.fxo) are not supported", errors, D3DXERR_INVALIDDATA);
  if (bytes.find('\0') != std::string::npos)
    return Fail(file + ": error: the file is not effect text", errors, D3DXERR_INVALIDDATA);
  std::string text = bytes;
  if (text.size() >= 3 && (unsigned char)text[0] == 0xEF && (unsigned char)text[1] == 0xBB && (unsigned char)text[2] == 0xBF)
    text.replace(0, 3, "   ");
  std::vector<FxDefine> macros;
  std::string preamble;
  for (const D3DXMACRO* m = defines; m && m->Name; ++m) {
    macros.push_back({m->Name, m->Definition ? m->Definition : ""});
    preamble += std::string("#define ") + m->Name + " " + (m->Definition ? m->Definition : "") + "\n";
  }
  FxEffectText parsed;
  std::string error;
  if (!ParseEffectText(text, file, macros, &parsed, &error)) return Fail(error, errors, D3DXERR_INVALIDDATA);
  Effect* made = new Effect(device);
  if (!made->Build(parsed, file, preamble, &error)) {
    made->Release();
    return Fail(error, errors, D3DXERR_INVALIDDATA);
  }
  *effect = made;
  return D3D_OK;
}

}  // namespace

HRESULT D3DXCreateEffect(IDirect3DDevice9* device, const void* data, UINT bytes, const D3DXMACRO* defines,
                         LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                         LPD3DXBUFFER* errors) {
  if (errors) *errors = nullptr;
  if (!device || !effect || (!data && bytes)) return D3DERR_INVALIDCALL;
  *effect = nullptr;
  std::string text(static_cast<const char*>(data), bytes);
  return CreateFromText(device, text, "memory", defines, effect, errors);
}

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO* defines,
                                  LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                                  LPD3DXBUFFER* errors) {
  if (errors) *errors = nullptr;
  if (!device || !file || !effect) return D3DERR_INVALIDCALL;
  *effect = nullptr;
  FILE* f = FileOpen(file, "rb");
  if (!f) return D3DERR_NOTFOUND;  // no messages: the caller shows the path
  std::string bytes;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
  std::fclose(f);
  return CreateFromText(device, bytes, file, defines, effect, errors);
}
