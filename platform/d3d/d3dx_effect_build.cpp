// An effect made from its parsed text: parameter values (structs flattened member by member),
// samplers, techniques and passes with their states resolved, every shader compiled and every
// pass's GL program linked, so that whatever does not build fails the creation with its message.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "platform/d3d/d3dx_effect_compile.h"
#include "platform/d3d/d3dx_effect_impl.h"

namespace {

// Whatever is not a float, int or bool becomes 'o', an object with no number values; structs are
// marked 's' by the callers.
char KindOf(FxType type) {
  switch (type) {
    case FxType::Float: return 'f';
    case FxType::Int: return 'i';
    case FxType::Bool: return 'b';
    default: return 'o';
  }
}

// The members of a struct at their offsets in one element of it.
std::vector<EffectField> FieldsOf(const FxEffectText& text, int structIndex) {
  // Offsets and sizes count values, one 32-bit slot each, packed without gaps. For { float3 a;
  // float b[2]; float c; } a is at 0 with size 3, b at 3 with size 1 and 2 elements, and c at 3 +
  // 1 * 2 = 5.
  std::vector<EffectField> fields;
  int offset = 0;
  for (const FxMember& m : text.structs[(size_t)structIndex].members) {
    EffectField f;
    f.name = m.name;
    f.offset = offset;
    FxTypeInfo one = m.type;
    // The array length is taken out so that size covers one element; the line for f.elements puts
    // it back as a count.
    one.elements = 0;
    f.size = FxTypeSize(text, one);
    f.elements = std::max(1, m.elements) * std::max(1, m.type.elements);
    f.kind = m.type.structIndex >= 0 ? 's' : KindOf(m.type.type);
    // Nested fields carry offsets from the start of their own struct, so whoever walks them has to
    // add the outer position, as SlotKinds does.
    if (m.type.structIndex >= 0) f.fields = FieldsOf(text, m.type.structIndex);
    offset += f.size * f.elements;
    fields.push_back(std::move(f));
  }
  return fields;
}

// The kind of every value of one element of a struct.
void SlotKinds(const std::vector<EffectField>& fields, int base, std::vector<char>* kinds) {
  // Walks every element of every field and writes its kind at the absolute slot, recursing into
  // nested structs with their position as the new base. { float2 a; int b; } gives f, f, i. The
  // bound on kinds stops writes past its end.
  for (const EffectField& f : fields)
    for (int e = 0; e < f.elements; ++e) {
      int at = base + f.offset + e * f.size;
      if (f.kind == 's') SlotKinds(f.fields, at, kinds);
      else
        for (int k = 0; k < f.size && at + k < (int)kinds->size(); ++k) (*kinds)[(size_t)(at + k)] = f.kind;
    }
}

// Every value is stored as 32 bits: 1.0 as a float becomes 0x3F800000, a bool becomes 0 or 1, and
// an int drops its fraction, so 2.7 becomes 2 and -1 becomes 0xFFFFFFFF.
uint32_t Bits(char kind, double value) {
  if (kind == 'f') {
    float f = (float)value;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
  }
  if (kind == 'b') return value != 0;
  return (uint32_t)(int64_t)value;
}

DWORD FloatBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

}  // namespace

// Gives an index into shaders_, -1 for a NULL shader, or -2 for a failure with *error set. Callers
// must keep -1 and -2 apart. Each compile is built once and then reused by every state that names
// it.
int Effect::ShaderFor(const FxEffectText& text, int compile, std::string* error) {
  if (compile < 0) return -1;
  if (shaderOfCompile_[compile] >= 0) return shaderOfCompile_[compile];
  const FxShaderCompile& c = text.compiles[compile];
  DWORD version = c.pixel ? caps_.PixelShaderVersion : caps_.VertexShaderVersion;
  int major = (int)D3DSHADER_VERSION_MAJOR(version), minor = (int)D3DSHADER_VERSION_MINOR(version);
  // On a device with version 2.0, profile 3.0 fails by its major number and 2.1 by its minor one,
  // while 1.1 passes.
  if (c.major > major || (c.major == major && c.minor > minor) || c.major < 1 || c.major > 3) {
    *error = FxLineError(c.file, c.line, "profile " + c.profile + " is above the device's shader version " +
                                             std::to_string(major) + "." + std::to_string(minor));
    return -2;
  }
  auto code = std::make_shared<EffectShaderCode>();
  EffectCompileInput input;
  input.effect = &text;
  input.compile = &c;
  input.fileName = c.file;
  input.effectSerial = serial_;
  if (!CompileEffectShader(input, code.get(), error)) return -2;
  code->major = c.major;
  // shaders_ owns the reference made by new, and the destructor releases it. The shader shares
  // constants_ with the effect, so both see the same parameter values.
  if (c.pixel) shaders_.push_back(new EffectPixelShader(code, constants_));
  else shaders_.push_back(new EffectVertexShader(code, constants_));
  // Kept in step with shaders_: the same index must describe the same shader in both.
  shaderIsPixel_.push_back(c.pixel);
  shaderOfCompile_[compile] = (int)shaders_.size() - 1;
  return shaderOfCompile_[compile];
}

// Works in two steps: the state's form is turned into a list of compile indexes, with -1 for NULL,
// and then each is compiled through ShaderFor into the action's choices.
bool Effect::ResolveShader(const FxEffectText& text, const FxState& s, bool pixel, EffectStateAction* a,
                           std::string* error) {
  auto parameterOf = [&](const std::string& name) {
    auto found = parameterByName_.find(name);
    return found == parameterByName_.end() ? -1 : found->second;
  };
  std::vector<int> compiles;
  if (s.kind == FxState::Compile) {
    compiles.push_back(s.compile);
  } else if (s.kind == FxState::Word) {
    int p = parameterOf(s.word);
    const FxParameter* param = p >= 0 ? &text.parameters[(size_t)p] : nullptr;
    FxType want = pixel ? FxType::PixelShader : FxType::VertexShader;
    int element = s.wordIndex < 0 ? 0 : s.wordIndex;
    // A constant index is checked against the array here; an index held in a parameter has no
    // value to check yet.
    if (!param || param->type != want || param->compiles.empty() ||
        (s.indexParameter.empty() && element >= (int)param->compiles.size())) {
      *error = FxLineError(s.file, s.line, "'" + s.word + "' is not a shader of the effect");
      return false;
    }
    if (s.indexParameter.empty()) {
      compiles.push_back(param->compiles[(size_t)element]);
    } else {
      // For a shader action, parameter holds the one that supplies the array index, not a shader
      // parameter.
      a->parameter = parameterOf(s.indexParameter);
      if (a->parameter < 0 || (text.parameters[(size_t)a->parameter].type != FxType::Int &&
                               text.parameters[(size_t)a->parameter].type != FxType::Float &&
                               text.parameters[(size_t)a->parameter].type != FxType::Bool)) {
        *error = FxLineError(s.file, s.line, "'" + s.indexParameter + "' is not a number parameter");
        return false;
      }
      compiles = param->compiles;  // every element, chosen when the pass is applied
    }
  } else if (s.kind == FxState::Numbers && s.numbers.size() == 1 && s.numbers[0] == 0) {
    compiles.push_back(-1);  // 0 stands for NULL
  } else if (s.kind != FxState::Null) {
    *error = FxLineError(s.file, s.line, "state '" + s.name + "' needs a compiled shader or NULL");
    return false;
  } else {
    compiles.push_back(-1);
  }
  for (int compile : compiles) {
    // Checked before compiling, so a pixel shader given to a vertex shader state is reported at
    // the state's own line.
    if (compile >= 0 && text.compiles[(size_t)compile].pixel != pixel) {
      *error = FxLineError(s.file, s.line, "state '" + s.name + "' is given a shader of the other kind");
      return false;
    }
    int shader = ShaderFor(text, compile, error);
    if (shader == -2) return false;
    a->choices.push_back(shader);
  }
  // The list is never empty here, as each branch above adds an entry or uses an array already
  // tested for one.
  a->shader = a->choices[0];
  // Choices remain only when a parameter picks among them, so an empty list means that shader
  // alone counts; LinkPasses relies on this.
  if (a->parameter < 0) a->choices.clear();
  return true;
}

// A plain value: numbers (a colour from floats, float bits, a DWORD), a value name, or a parameter
// read when the pass is applied.
bool Effect::ResolveValue(const FxEffectText& text, const FxState& s, const FxStateInfo& info, EffectStateAction* a,
                          std::string* error) {
  // These targets take the whole list of numbers as floats; the others take a single DWORD.
  bool vectorTarget = info.target == FxTarget::Light || info.target == FxTarget::Material ||
                      info.target == FxTarget::ShaderConstant || info.target == FxTarget::ClipPlane;
  if (s.kind == FxState::Numbers) {
    if (vectorTarget) {
      for (double v : s.numbers) a->floats.push_back((float)v);
      // The light type is also kept as a DWORD, next to its float form.
      if (info.target == FxTarget::Light && info.id == kLightType) a->value = (DWORD)s.numbers[0];
      if (!info.isFloat && info.target == FxTarget::ShaderConstant)  // B and I registers hold integers
        for (float& f : a->floats) f = std::trunc(f);
    } else if (info.isColor && s.numbers.size() >= 3) {
      // Three or more numbers are colour components. One or two fall through, so a colour written
      // as a single number is taken as the DWORD itself.
      a->value = FxColorFromFloats(s.numbers);
    } else if (info.isFloat) {
      a->value = FloatBits((float)s.numbers[0]);
    } else {
      double v = s.numbers[0];
      // The sign decides the path, as converting a negative double straight to unsigned is
      // undefined: -1 goes through int32_t to 0xFFFFFFFF, while 0xFF000000, too large for int32_t,
      // goes through the 64-bit type and keeps its bits.
      a->value = v < 0 ? (DWORD)(int32_t)v : (DWORD)(uint32_t)(uint64_t)v;
    }
    return true;
  }
  if (s.kind == FxState::Word) {
    // The state's own value names come first, so a parameter with the same name as one is not
    // reached from here.
    if (FindStateValue(info, s.word, &a->value)) return true;
    auto found = parameterByName_.find(s.word);
    int p = found == parameterByName_.end() ? -1 : found->second;
    // Only the parameter's index and element are stored, as its value may change before the pass
    // is applied. Objects and structs cannot supply a plain state value.
    if (p >= 0 && text.parameters[(size_t)p].cls != FxClass::Object && text.parameters[(size_t)p].cls != FxClass::Struct) {
      a->parameter = p;
      a->element = s.wordIndex < 0 ? 0 : s.wordIndex;
      return true;
    }
    *error = FxLineError(s.file, s.line, "unknown value '" + s.word + "' of state '" + s.name + "'");
    return false;
  }
  *error = FxLineError(s.file, s.line, "state '" + s.name + "' needs a value");
  return false;
}

// Looks the state up by name, in the sampler or the pass table, and appends its actions in order.
// The target decides what the value may be: a shader, an object, a matrix, a filter or a plain
// value. On false, *error is set and creation fails.
bool Effect::ResolveState(const FxEffectText& text, const FxState& s, bool inSampler,
                          std::vector<EffectStateAction>* actions, std::string* error) {
  const FxStateInfo* info = inSampler ? FindSamplerState(s.name) : FindPassState(s.name);
  if (!info) {
    *error = FxLineError(s.file, s.line, "unknown state '" + s.name + "'");
    return false;
  }
  EffectStateAction a;
  a.target = info->target;
  a.id = info->id;
  a.isFloat = info->isFloat;
  a.isColor = info->isColor;
  // A state written without an index acts on index 0.
  a.index = s.index < 0 ? 0 : (DWORD)s.index;
  auto parameterOf = [&](const std::string& name) {
    auto found = parameterByName_.find(name);
    return found == parameterByName_.end() ? -1 : found->second;
  };
  switch (info->target) {
    case FxTarget::VertexShader:
    case FxTarget::PixelShader:
      if (!ResolveShader(text, s, info->target == FxTarget::PixelShader, &a, error)) return false;
      actions->push_back(a);
      return true;
    case FxTarget::Texture:
    case FxTarget::Sampler: {
      if (s.kind == FxState::Null) {
        // An action with parameter -1 sets no texture or sampler, which differs from having no
        // action at all.
        a.parameter = -1;
        actions->push_back(a);
        return true;
      }
      int p = s.kind == FxState::Word ? parameterOf(s.word) : -1;
      bool wantSampler = info->target == FxTarget::Sampler;
      if (p < 0 ||
          (wantSampler ? !FxIsSampler(text.parameters[(size_t)p].type) : !FxIsTexture(text.parameters[(size_t)p].type))) {
        *error = FxLineError(s.file, s.line,
                             "state '" + s.name + "' needs a " + (wantSampler ? "sampler" : "texture") + " parameter");
        return false;
      }
      a.parameter = p;
      actions->push_back(a);
      return true;
    }
    case FxTarget::Transform: {
      int p = s.kind == FxState::Word ? parameterOf(s.word) : -1;
      if (p < 0 || text.parameters[(size_t)p].cls != FxClass::Matrix) {
        *error = FxLineError(s.file, s.line, "state '" + s.name + "' needs a matrix parameter");
        return false;
      }
      a.parameter = p;
      // The index is folded into the id, so a transform state with index 2 addresses the id two
      // above the base one.
      a.id += a.index;
      actions->push_back(a);
      return true;
    }
    case FxTarget::Filter: {  // one state for the three filters
      if (!ResolveValue(text, s, *info, &a, error)) return false;
      // The value is split into three below, at creation, so it has to be known now and cannot
      // come from a parameter.
      if (a.parameter >= 0) {
        *error = FxLineError(s.file, s.line, "state '" + s.name + "' needs a filter name");
        return false;
      }
      const DWORD ids[3] = {D3DSAMP_MINFILTER, D3DSAMP_MAGFILTER, D3DSAMP_MIPFILTER};
      for (int k = 0; k < 3; ++k) {
        EffectStateAction one = a;
        one.target = FxTarget::SamplerState;
        one.id = ids[k];
        // Each filter has a byte of the value, lowest first: 0x010202 gives 2 for MINFILTER, 2 for
        // MAGFILTER and 1 for MIPFILTER.
        one.value = (a.value >> (8 * k)) & 0xFF;
        actions->push_back(one);
      }
      return true;
    }
    default:
      break;
  }
  if (!ResolveValue(text, s, *info, &a, error)) return false;
  actions->push_back(a);
  return true;
}

// Adds one entry each to parameters_ and constants_->parameters, so one index serves both. As
// Build calls this in the order of text.parameters, the index fits that list too, which the
// Resolve methods depend on.
bool Effect::BuildParameter(const FxEffectText& text, const FxParameter& p, std::string* error) {
  if (parameterByName_.count(p.name)) {
    *error = FxLineError(p.file, p.line, "'" + p.name + "' is declared twice");
    return false;
  }
  int index = (int)parameters_.size();
  parameterByName_[p.name] = index;
  EffectParameterInfo info{p.name, p.semantic, p.type, p.cls, p.annotations, p.defaultText, -1, p.registerClass,
                           p.registerIndex};
  EffectParameterValue v;
  v.kind = p.structIndex >= 0 ? 's' : KindOf(p.type);
  v.rows = p.rows;
  v.cols = p.cols;
  v.elements = p.elements > 0 ? p.elements : 1;
  if (v.kind == 's') {
    v.fields = FieldsOf(text, p.structIndex);
    FxTypeInfo type;
    type.structIndex = p.structIndex;
    v.size = FxTypeSize(text, type);
  } else if (v.kind != 'o') {
    v.size = v.rows * v.cols;
  }
  // Holds the kinds for one element; the modulo below repeats them across an array.
  std::vector<char> kinds((size_t)v.size, v.kind);
  if (v.kind == 's') SlotKinds(v.fields, 0, &kinds);
  v.data.assign((size_t)v.size * (size_t)v.elements, 0);
  // Missing defaults stay 0 and surplus ones are ignored. For two elements of { float a; int b; }
  // the kinds are f, i, so default 3 uses 3 % 2 = 1 and is stored as an int. With no data the loop
  // does not run, which avoids a modulo by zero.
  for (size_t k = 0; k < v.data.size() && k < p.defaults.size(); ++k)
    v.data[k] = Bits(kinds[k % kinds.size()], p.defaults[k]);
  parameters_.push_back(info);
  constants_->parameters.push_back(std::move(v));
  AddHandle(p.name, HandleKind::Parameter, index, 0);
  // Annotation handles carry the parameter's index and their own position, the pair FindAnnotation
  // reads back.
  for (size_t a = 0; a < p.annotations.size(); ++a)
    AddHandle(p.annotations[a].name, HandleKind::Annotation, index, (int)a);
  return true;
}

// The order matters: all parameters are entered first, since states refer to them by name; then
// samplers, techniques with their shaders, and finally the linking. A false return leaves the
// effect half built, and the caller must release it.
bool Effect::Build(const FxEffectText& text, std::string* error) {
  if (text.techniques.empty()) {
    *error = FxLineError(file_, 1, "the effect has no technique");
    return false;
  }
  // Here -1 means not compiled yet.
  shaderOfCompile_.assign(text.compiles.size(), -1);
  for (const FxParameter& p : text.parameters)
    if (!BuildParameter(text, p, error)) return false;
  // Samplers: their states, with the texture they sample.
  for (size_t i = 0; i < text.parameters.size(); ++i) {
    // A second loop over the parameters, so a sampler may name a texture declared after it.
    const FxParameter& p = text.parameters[i];
    if (!FxIsSampler(p.type)) continue;
    EffectSamplerInfo sampler;
    for (const FxState& s : p.samplerStates) {
      std::vector<EffectStateAction> actions;
      if (!ResolveState(text, s, true, &actions, error)) return false;
      for (const EffectStateAction& a : actions) {
        // The texture is kept apart from the other states; if a sampler sets it twice, the last
        // one stays.
        if (a.target == FxTarget::Texture) {
          sampler.hasTexture = true;
          sampler.textureParameter = a.parameter;
        } else {
          sampler.states.push_back(a);
        }
      }
    }
    // Links the parameter to its entry in samplers_, which holds samplers only and so has its own
    // numbering.
    parameters_[i].sampler = (int)samplers_.size();
    samplers_.push_back(std::move(sampler));
  }
  for (size_t t = 0; t < text.techniques.size(); ++t) {
    const FxTechnique& ft = text.techniques[t];
    EffectTechnique technique{ft.name, ft.annotations, {}};
    for (const FxPass& fp : ft.passes) {
      EffectPass pass{fp.name, fp.annotations, {}};
      for (const FxState& s : fp.states)
        if (!ResolveState(text, s, false, &pass.states, error)) return false;
      technique.passes.push_back(std::move(pass));
    }
    techniques_.push_back(std::move(technique));
    // An unnamed technique gets its handle when GetTechnique first asks for it; passes get theirs
    // now even without a name, as GetPass adds none.
    if (!ft.name.empty()) AddHandle(ft.name, HandleKind::Technique, (int)t, 0);
    for (size_t pi = 0; pi < ft.passes.size(); ++pi) AddHandle(ft.passes[pi].name, HandleKind::Pass, (int)t, (int)pi);
  }
  // The first technique is current until SetTechnique picks another.
  technique_ = 0;
  return LinkPasses(error);
}

// Every pair of shaders a pass can set (each choice of a shader array), linked now.
bool Effect::LinkPasses(std::string* error) {
  // Shared by all techniques, so a pair used in several passes is linked once.
  std::vector<std::pair<int, int>> linked;
  for (size_t t = 0; t < techniques_.size(); ++t)
    for (size_t pi = 0; pi < techniques_[t].passes.size(); ++pi) {
      const EffectPass& pass = techniques_[t].passes[pi];
      // A pass that sets no shader of a kind counts as -1, meaning none.
      std::vector<int> vertex{-1}, pixel{-1};
      for (const EffectStateAction& a : pass.states) {
        if (a.target != FxTarget::VertexShader && a.target != FxTarget::PixelShader) continue;
        std::vector<int>& list = a.target == FxTarget::VertexShader ? vertex : pixel;
        // Replaces the list, so the last state of that kind in the pass wins. With an array of 3
        // vertex shaders and 1 pixel shader, 3 programs are linked.
        list = a.choices.empty() ? std::vector<int>{a.shader} : a.choices;
      }
      for (int vs : vertex)
        for (int ps : pixel) {
          // With neither shader there is no program to link.
          if ((vs < 0 && ps < 0) || std::find(linked.begin(), linked.end(), std::make_pair(vs, ps)) != linked.end())
            continue;
          linked.push_back({vs, ps});
          std::string log;
          auto* v = vs >= 0 ? static_cast<IDirect3DVertexShader9*>(shaders_[(size_t)vs]) : nullptr;
          auto* p = ps >= 0 ? static_cast<IDirect3DPixelShader9*>(shaders_[(size_t)ps]) : nullptr;
          if (LinkEffectProgram(device_, v, p, &log)) continue;
          // An unnamed technique is reported by its number; techniques and passes count from 0.
          std::string where = techniques_[t].name.empty() ? "technique " + std::to_string(t) : techniques_[t].name;
          *error = file_ + ": error: the program of " + where + ", pass " + std::to_string(pi) +
                   " does not link: " + log;
          return false;
        }
    }
  return true;
}
