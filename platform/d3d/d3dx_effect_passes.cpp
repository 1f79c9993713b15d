// Techniques and passes: Begin saves what the passes change, a pass sets its states, shaders and
// samplers on the device, End restores.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "platform/d3d/d3dx_effect_impl.h"

namespace {

// Direct3D 9's default light: white, directional along +z.
D3DLIGHT9 DefaultLight() {
  // ApplyLight starts from this when the device has no light at an index, so a pass that sets a
  // single field still hands over a complete light. The fields not set here are zero.
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_DIRECTIONAL;
  l.Diffuse = {1, 1, 1, 0};
  l.Direction = {0, 0, 1};
  return l;
}

// Components the value lacks keep what c held: {1, 0, 0} over a colour with alpha 0.5 changes r, g
// and b and leaves the alpha.
void SetColor(D3DCOLORVALUE* c, const std::vector<float>& f) {
  float v[4] = {c->r, c->g, c->b, c->a};
  for (size_t i = 0; i < 4 && i < f.size(); ++i) v[i] = f[i];
  *c = {v[0], v[1], v[2], v[3]};
}

void SetPoint(D3DVECTOR* d, const std::vector<float>& f) {
  if (f.size() > 0) d->x = f[0];
  if (f.size() > 1) d->y = f[1];
  if (f.size() > 2) d->z = f[2];
}

}  // namespace

// Reads one element of a parameter as the DWORD a device state takes. asFloat asks for the bits of
// a float, for states that carry a float in their DWORD, and asColor packs a float vector into one
// colour. A parameter without data gives 0.
DWORD Effect::ParameterDword(int parameter, int element, bool asFloat, bool asColor) {
  const EffectParameterValue& v = constants_->parameters[(size_t)parameter];
  if (v.data.empty()) return 0;
  if (asColor && v.kind == 'f' && v.data.size() >= 3) {  // r, g, b[, a] from 0 to 1
    std::vector<double> rgba;
    for (size_t i = 0; i < 4 && i < v.data.size(); ++i) rgba.push_back(EffectValueFloat(v, i));
    return FxColorFromFloats(rgba);
  }
  // A negative element becomes a huge size_t, so it falls back to element 0 like one past the end.
  size_t k = (size_t)element < v.data.size() ? (size_t)element : 0;
  uint32_t bits = v.data[k];
  float f;
  std::memcpy(&f, &bits, 4);
  if (asFloat) {
    // A float's bits pass unchanged, while an integer is converted first: 2 becomes 2.0f and
    // returns 0x40000000.
    if (v.kind == 'f') return bits;
    float g = (float)(int32_t)bits;
    DWORD out;
    std::memcpy(&out, &g, 4);
    return out;
  }
  // Going through int64_t keeps values above the int range and lets negative ones wrap: 2.7 gives
  // 2 and -1.0 gives 0xFFFFFFFF. A direct cast of a negative float to an unsigned type is
  // undefined.
  return v.kind == 'f' ? (DWORD)(int64_t)f : bits;
}

void Effect::ParameterFloats(int parameter, std::vector<float>* out) {
  out->clear();
  const EffectParameterValue& v = constants_->parameters[(size_t)parameter];
  for (size_t k = 0; k < v.data.size(); ++k) out->push_back(EffectValueFloat(v, k));
}

// With choices, the state's parameter is the index into a shader array. It is clamped, so with
// three choices 5 picks the last and -1 the first.
int Effect::ChosenShader(const EffectStateAction& a) {
  if (a.choices.empty()) return a.shader;
  int n = (int)a.choices.size();
  int chosen = (int)(int32_t)ParameterDword(a.parameter, 0, false);
  return a.choices[(size_t)std::clamp(chosen, 0, n - 1)];
}

// The last assignment of that kind wins, as it does when ApplyPass runs the states in order. -2
// means the pass assigns none; CodeOf gives null for any negative number.
int Effect::PassShader(const EffectPass& pass, bool pixel) {
  int shader = -2;
  FxTarget want = pixel ? FxTarget::PixelShader : FxTarget::VertexShader;
  for (const EffectStateAction& a : pass.states)
    if (a.target == want) shader = ChosenShader(a);
  return shader;
}

const EffectShaderCode* Effect::CodeOf(int shader) const {
  if (shader < 0) return nullptr;
  // The static_cast relies on shaderIsPixel_ running parallel to shaders_; a flag that disagrees
  // with its entry would read the object as the wrong class.
  return shaderIsPixel_[(size_t)shader] ? static_cast<EffectPixelShader*>(shaders_[(size_t)shader])->code.get()
                                        : static_cast<EffectVertexShader*>(shaders_[(size_t)shader])->code.get();
}

// Each light state sets one field, so the light is read, changed and written back. Several states
// on the same index thus build up one light.
void Effect::ApplyLight(const EffectStateAction& a, DWORD index) {
  D3DLIGHT9 l;
  if (device_->GetLight(index, &l) != D3D_OK) l = DefaultLight();
  std::vector<float> f = a.floats;
  if (a.parameter >= 0) ParameterFloats(a.parameter, &f);
  float first = f.empty() ? 0.0f : f[0];
  switch (a.id) {
    // A literal type comes from a.value, not from the floats the other fields use; a parameter's
    // type arrives as a float and is converted.
    case kLightType: l.Type = (D3DLIGHTTYPE)(a.parameter >= 0 ? (DWORD)first : a.value); break;
    case kLightDiffuse: SetColor(&l.Diffuse, f); break;
    case kLightSpecular: SetColor(&l.Specular, f); break;
    case kLightAmbient: SetColor(&l.Ambient, f); break;
    case kLightPosition: SetPoint(&l.Position, f); break;
    case kLightDirection: SetPoint(&l.Direction, f); break;
    case kLightRange: l.Range = first; break;
    case kLightFalloff: l.Falloff = first; break;
    case kLightAttenuation0: l.Attenuation0 = first; break;
    case kLightAttenuation1: l.Attenuation1 = first; break;
    case kLightAttenuation2: l.Attenuation2 = first; break;
    case kLightTheta: l.Theta = first; break;
    case kLightPhi: l.Phi = first; break;
    default: break;
  }
  device_->SetLight(index, &l);
}

// Reads, changes and writes back the whole material, as ApplyLight does, so fields set by earlier
// states survive.
void Effect::ApplyMaterial(const EffectStateAction& a) {
  D3DMATERIAL9 m{};
  device_->GetMaterial(&m);
  std::vector<float> f = a.floats;
  if (a.parameter >= 0) ParameterFloats(a.parameter, &f);
  switch (a.id) {
    case kMaterialDiffuse: SetColor(&m.Diffuse, f); break;
    case kMaterialAmbient: SetColor(&m.Ambient, f); break;
    case kMaterialSpecular: SetColor(&m.Specular, f); break;
    case kMaterialEmissive: SetColor(&m.Emissive, f); break;
    case kMaterialPower: m.Power = f.empty() ? 0.0f : f[0]; break;
    default: break;
  }
  device_->SetMaterial(&m);
}

// Constant registers: our shaders read parameters by name, so the registers a pass writes reach
// the parameters declared `: register(cN)` over them. A matrix fills one register per column, as
// the compiler packs matrices by default.
void Effect::ApplyConstants(const EffectStateAction& a, DWORD first) {
  // Works in two steps: lay the value out as registers of four floats starting at register
  // `first`, then copy each register that overlaps a parameter's own range into that parameter.
  std::vector<float> registers = a.floats;
  if (a.parameter >= 0) {
    const EffectParameterValue& v = constants_->parameters[(size_t)a.parameter];
    std::vector<float> f;
    ParameterFloats(a.parameter, &f);
    registers.clear();
    // A value of kind 's' is laid out as one row of all its components.
    int rows = v.kind == 's' ? 1 : v.rows, cols = v.kind == 's' ? v.size : v.cols;
    for (int e = 0; e < v.elements; ++e) {
      const float* m = f.data() + (size_t)e * v.size;
      if (rows > 1) {
        for (int c = 0; c < cols; ++c)
          for (int r = 0; r < 4; ++r) registers.push_back(r < rows ? m[r * cols + c] : 0.0f);
      } else {
        // Each element starts a new register, so it is padded to a multiple of four: 2 components
        // take 4 floats, 5 take 8.
        for (int c = 0; c < ((cols + 3) / 4) * 4; ++c) registers.push_back(c < cols ? m[c] : 0.0f);
      }
    }
  }
  char wanted = a.isFloat ? 'c' : 'i';
  // Literal floats may end in the middle of a register; the rest of it is written as 0.
  size_t count = (registers.size() + 3) / 4;
  registers.resize(count * 4, 0.0f);
  for (size_t p = 0; p < parameters_.size(); ++p) {
    const EffectParameterInfo& info = parameters_[p];
    // Writes that are not float reach parameters in both the 'i' and the 'b' class.
    if (info.registerIndex < 0 || (info.registerClass != wanted && !(wanted == 'i' && info.registerClass == 'b')))
      continue;
    EffectParameterValue& v = constants_->parameters[p];
    if (v.kind == 'o' || v.kind == 's') continue;
    bool matrix = info.cls == FxClass::Matrix;
    int perElement = matrix ? v.cols : 1;  // registers of one element
    int taken = perElement * v.elements;
    bool changed = false;
    for (int reg = 0; reg < taken; ++reg) {
      // With a matrix at c4 to c7 and a pass writing two registers from c6, reg 0 to 3 give -2,
      // -1, 0 and 1. Only columns 2 and 3 are written and the others keep their values. The signed
      // type is needed for the negative results.
      long index = (long)info.registerIndex + reg - (long)first;
      if (index < 0 || index >= (long)count) continue;
      int e = reg / perElement, column = reg % perElement;
      const float* value = registers.data() + index * 4;
      for (int k = 0; k < (matrix ? v.rows : v.cols); ++k) {
        // Turns a register back into row order: in a 4x4 matrix, row k = 1 of column 2 is slot 1 *
        // 4 + 2 = 6 of its element.
        size_t slot = (size_t)e * v.size + (matrix ? (size_t)(k * v.cols + column) : (size_t)k);
        float x = value[k];
        // The data holds raw 32-bit values: float bits are copied, a bool becomes 0 or 1, and an
        // integer is truncated from the float.
        if (v.kind == 'f') std::memcpy(&v.data[slot], &x, 4);
        else v.data[slot] = v.kind == 'b' ? x != 0.0f : (uint32_t)(int32_t)x;
      }
      changed = true;
    }
    // Only parameters the registers really reached get a new version. This does not go through
    // Changed, so no second ApplyPass starts inside the running one.
    if (changed) constants_->parameters[p].version = NextEffectSerial();
  }
}

// index is passed apart from a.index because a sampler's states are applied to whatever unit the
// sampler is bound to, through ApplySampler.
void Effect::ApplyAction(const EffectStateAction& a, DWORD index) {
  // Reads the parameter at the moment the state is set, so each call uses its current value;
  // without a parameter the value is the literal.
  auto dword = [&] { return a.parameter >= 0 ? ParameterDword(a.parameter, a.element, a.isFloat, a.isColor) : a.value; };
  switch (a.target) {
    case FxTarget::RenderState: device_->SetRenderState((D3DRENDERSTATETYPE)a.id, dword()); break;
    case FxTarget::StageState: device_->SetTextureStageState(index, (D3DTEXTURESTAGESTATETYPE)a.id, dword()); break;
    case FxTarget::SamplerState: device_->SetSamplerState(index, (D3DSAMPLERSTATETYPE)a.id, dword()); break;
    case FxTarget::Texture:
      device_->SetTexture(index, a.parameter >= 0 ? constants_->parameters[(size_t)a.parameter].texture : nullptr);
      break;
    case FxTarget::Sampler:
      if (a.parameter >= 0) ApplySampler(parameters_[(size_t)a.parameter].sampler, index);
      break;
    case FxTarget::VertexShader: {
      int shader = ChosenShader(a);
      device_->SetVertexShader(shader >= 0 ? static_cast<IDirect3DVertexShader9*>(shaders_[(size_t)shader]) : nullptr);
      break;
    }
    case FxTarget::PixelShader: {
      int shader = ChosenShader(a);
      device_->SetPixelShader(shader >= 0 ? static_cast<IDirect3DPixelShader9*>(shaders_[(size_t)shader]) : nullptr);
      break;
    }
    case FxTarget::Transform: {
      // Needs a.parameter >= 0. The matrix is copied row by row without transposing, and places
      // beyond the parameter's rows and columns stay 0.
      const EffectParameterValue& v = constants_->parameters[(size_t)a.parameter];
      D3DMATRIX m = {};
      for (int r = 0; r < v.rows && r < 4; ++r)
        for (int c = 0; c < v.cols && c < 4; ++c) std::memcpy(&m.m[r][c], &v.data[(size_t)(r * v.cols + c)], 4);
      device_->SetTransform((D3DTRANSFORMSTATETYPE)a.id, &m);
      break;
    }
    case FxTarget::LightEnable: device_->LightEnable(index, dword() != 0); break;
    case FxTarget::Light: ApplyLight(a, index); break;
    case FxTarget::Material: ApplyMaterial(a); break;
    case FxTarget::ShaderConstant: ApplyConstants(a, index); break;
    case FxTarget::ClipPlane: break;  // the device has no user clip planes (MaxUserClipPlanes 0)
    case FxTarget::Filter: break;     // resolved into the three filter states
  }
}

void Effect::ApplySampler(int sampler, DWORD unit) {
  if (sampler < 0) return;
  const EffectSamplerInfo& s = samplers_[(size_t)sampler];
  // The sampler's states come back through ApplyAction with this unit as their index, so they may
  // read parameters like any other state.
  for (const EffectStateAction& a : s.states) ApplyAction(a, unit);
  // A sampler that names no texture reads whatever the device stage of its register holds.
  if (s.hasTexture)
    device_->SetTexture(unit, s.textureParameter >= 0 ? constants_->parameters[(size_t)s.textureParameter].texture : nullptr);
}

// Applies a pass; with onlyParameter >= 0 only what reads that parameter (a value set during the pass).
void Effect::ApplyPass(const EffectPass& pass, int onlyParameter) {
  bool shaderChosen = false;  // a shader array's element changed with the parameter
  for (const EffectStateAction& a : pass.states) {
    if (onlyParameter >= 0) {
      bool reads = a.parameter == onlyParameter;
      if (a.target == FxTarget::Sampler && a.parameter >= 0) {
        const EffectSamplerInfo& s = samplers_[(size_t)parameters_[(size_t)a.parameter].sampler];
        // A sampler state also depends on the texture its sampler names, so setting that texture
        // applies the sampler again.
        reads = reads || s.textureParameter == onlyParameter;
      }
      if (!reads) continue;
      shaderChosen |= a.target == FxTarget::VertexShader || a.target == FxTarget::PixelShader;
    }
    ApplyAction(a, a.index);
  }
  // Binds the samplers that the pass's shaders use, on the units the shaders expect. It comes
  // after the states, so on a shared unit these settings replace those of an explicit sampler
  // state.
  for (bool pixel : {false, true}) {
    const EffectShaderCode* code = CodeOf(PassShader(pass, pixel));
    if (!code) continue;
    for (const EffectSampler& s : code->samplers) {
      int index = parameters_[(size_t)s.parameter].sampler;
      // When the parameter picked another shader, all samplers of the pass's shaders are set,
      // since the new one may use other samplers or units. Otherwise only those that are, or whose
      // texture is, the changed parameter are set.
      if (onlyParameter >= 0 && !shaderChosen && s.parameter != onlyParameter &&
          samplers_[(size_t)index].textureParameter != onlyParameter)
        continue;
      ApplySampler(index, (DWORD)s.unit);
    }
  }
}

// Lists what any pass of the technique may change, not only the first, because saving happens once
// in Begin. A new target in ApplyAction needs an entry here, in Save and in Restore, or it
// outlives End.
void Effect::CollectSaved(const EffectTechnique& technique, DWORD flags) {
  saved_.clear();
  auto add = [&](FxTarget target, DWORD index, DWORD id) {
    if ((flags & D3DXFX_DONOTSAVESHADERSTATE) && (target == FxTarget::VertexShader || target == FxTarget::PixelShader))
      return;
    if ((flags & D3DXFX_DONOTSAVESAMPLERSTATE) && (target == FxTarget::SamplerState || target == FxTarget::Texture))
      return;
    // Passes often set the same state; one entry for each target, index and id is enough, since
    // all are read before the first pass runs.
    for (const SavedState& s : saved_)
      if (s.target == target && s.index == index && s.id == id) return;
    SavedState s;
    s.target = target;
    s.index = index;
    s.id = id;
    saved_.push_back(s);
  };
  auto addSampler = [&](int sampler, DWORD unit) {
    for (const EffectStateAction& a : samplers_[(size_t)sampler].states) add(FxTarget::SamplerState, unit, a.id);
    if (samplers_[(size_t)sampler].hasTexture) add(FxTarget::Texture, unit, 0);
  };
  for (const EffectPass& pass : technique.passes) {
    for (const EffectStateAction& a : pass.states) {
      switch (a.target) {
        case FxTarget::Sampler:
          if (a.parameter >= 0) addSampler(parameters_[(size_t)a.parameter].sampler, a.index);
          break;
        case FxTarget::LightEnable:
        // Enabling a light and setting its fields share one entry, because Save keeps both the
        // light and its enabled flag under this target.
        case FxTarget::Light: add(FxTarget::Light, a.index, 0); break;
        case FxTarget::Material: add(FxTarget::Material, 0, 0); break;
        case FxTarget::ShaderConstant:  // the parameters its registers reach
          // Takes each parameter with a register, whether or not this write overlaps it. The
          // entry's index is the parameter's number here, not a register.
          for (size_t p = 0; p < parameters_.size(); ++p)
            if (parameters_[p].registerIndex >= 0) add(FxTarget::ShaderConstant, (DWORD)p, 0);
          break;
        case FxTarget::ClipPlane:
        case FxTarget::Filter: break;
        // A transform is identified by its id alone, so its index is set to 0 and repeated
        // assignments share one entry.
        default: add(a.target, a.target == FxTarget::Transform ? 0 : a.index, a.id);
      }
      if (a.target != FxTarget::VertexShader && a.target != FxTarget::PixelShader) continue;
      // All shaders of an array count, not just the current choice: the index parameter may change
      // during the pass and bring in the samplers of another one.
      for (int shader : a.choices.empty() ? std::vector<int>{a.shader} : a.choices)
        if (const EffectShaderCode* code = CodeOf(shader))
          for (const EffectSampler& s : code->samplers)
            addSampler(parameters_[(size_t)s.parameter].sampler, (DWORD)s.unit);
    }
  }
}

// The Get calls for textures and shaders add a reference, which the entry holds until Restore
// releases it. This keeps the object alive even if the application drops it in between.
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
    case FxTarget::Light: {
      // GetLight fails for a light that was never set. Restore then leaves its fields as the pass
      // set them and only puts back the enabled flag.
      s->lightKnown = device_->GetLight(s->index, &s->light) == D3D_OK;
      BOOL enabled = FALSE;
      device_->GetLightEnable(s->index, &enabled);
      s->value = (DWORD)enabled;
      break;
    }
    case FxTarget::Material: device_->GetMaterial(&s->material); break;
    case FxTarget::ShaderConstant: s->values = constants_->parameters[s->index].data; break;
    default: break;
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
    case FxTarget::Light:
      if (s.lightKnown) device_->SetLight(s.index, &s.light);
      device_->LightEnable(s.index, s.value != 0);
      break;
    case FxTarget::Material: device_->SetMaterial(&s.material); break;
    case FxTarget::ShaderConstant: {
      EffectParameterValue& v = constants_->parameters[s.index];
      // Data that is still the same keeps its version, so an untouched parameter does not count as
      // changed.
      if (v.data != s.values) {
        v.data = s.values;
        v.version = NextEffectSerial();
      }
      break;
    }
    default: break;
  }
  // The reference taken in Save is released only after the object is set on the device again,
  // which takes its own. Clearing the pointer prevents a second release.
  if (s.object) s.object->Release();
  s.object = nullptr;
}

// Fails when already begun or without a technique. The order from here is BeginPass and EndPass
// for each pass, then End; Pass can stand in for the pair.
HRESULT Effect::Begin(UINT* passes, DWORD flags) {
  if (begun_ || technique_ < 0) return D3DERR_INVALIDCALL;
  const EffectTechnique& technique = techniques_[(size_t)technique_];
  Record("Begin", technique.name.c_str(), nullptr, 0, flags);
  saved_.clear();
  // With D3DXFX_DONOTSAVESTATE saved_ stays empty, so End restores nothing and the passes' states
  // remain on the device.
  if (!(flags & D3DXFX_DONOTSAVESTATE)) {
    CollectSaved(technique, flags);
    for (SavedState& s : saved_) Save(&s);
  }
  if (passes) *passes = (UINT)technique.passes.size();
  begun_ = true;
  activePass_ = -1;
  return D3D_OK;
}

// A pass that is still active must be ended first. The -1 makes ApplyPass set everything rather
// than what reads one parameter.
HRESULT Effect::BeginPass(UINT pass) {
  if (!begun_ || activePass_ >= 0 || pass >= techniques_[(size_t)technique_].passes.size()) return D3DERR_INVALIDCALL;
  Record("BeginPass", techniques_[(size_t)technique_].name.c_str(), nullptr, 0, pass);
  activePass_ = (int)pass;
  ApplyPass(techniques_[(size_t)technique_].passes[pass], -1);
  return D3D_OK;
}

// Unlike BeginPass, this may follow an active pass without EndPass. States the new pass does not
// set keep their values from the previous one.
HRESULT Effect::Pass(UINT pass) {
  if (!begun_ || pass >= techniques_[(size_t)technique_].passes.size()) return D3DERR_INVALIDCALL;
  Record("Pass", techniques_[(size_t)technique_].name.c_str(), nullptr, 0, pass);
  activePass_ = (int)pass;
  ApplyPass(techniques_[(size_t)technique_].passes[pass], -1);
  return D3D_OK;
}

// Values reach the shaders at the next draw by themselves; states and samplers that read parameters
// are set again as they change, so this has nothing left to do.
HRESULT Effect::CommitChanges() {
  if (!begun_ || activePass_ < 0) return D3DERR_INVALIDCALL;
  Record("CommitChanges", nullptr);
  return D3D_OK;
}

// The device keeps the pass's states; only End restores them. Clearing activePass_ stops Changed
// from applying later values to the device.
HRESULT Effect::EndPass() {
  if (!begun_ || activePass_ < 0) return D3DERR_INVALIDCALL;
  Record("EndPass", nullptr);
  activePass_ = -1;
  return D3D_OK;
}

// Also valid while a pass is active. Restoring gives up the references held in saved_, so it must
// come before the clear.
HRESULT Effect::End() {
  if (!begun_) return D3DERR_INVALIDCALL;
  Record("End", nullptr);
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) Restore(*it);
  saved_.clear();
  begun_ = false;
  activePass_ = -1;
  return D3D_OK;
}

// The caller must store the new value first, because ApplyPass reads it back from constants_.
// Outside an active pass only the version moves, and the next BeginPass or Pass applies the value.
void Effect::Changed(int parameter) {
  constants_->parameters[(size_t)parameter].version = NextEffectSerial();
  if (begun_ && activePass_ >= 0) ApplyPass(techniques_[(size_t)technique_].passes[(size_t)activePass_], parameter);
}
