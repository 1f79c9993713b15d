// Effect creation and handles: the file read as works store it (CP932 or UTF-8, CR LF), one
// preprocessor run over it with its headers, our front end, then the effect built (d3dx_effect_build.cpp).
// Passes: d3dx_effect_passes.cpp; parameter values: d3dx_effect_params.cpp.
#include <cctype>
#include <cstdio>
#include <cstring>
#include "platform/d3d/d3d_test_hooks.h"
#include "platform/d3d/d3dx_effect_impl.h"
#include "platform/d3d/d3dx_effect_preprocess.h"
#include "platform/d3d/d3dx_effect_text.h"
#include "platform/win/files.h"

// Counting starts at 1 and the increment is atomic, so effects made on different threads get
// different numbers; ShaderFor passes the number on with every shader it compiles.
uint64_t NextEffectSerial() {
  static std::atomic<uint64_t> serial{1};
  return serial++;
}

// Holds a reference to the device for the effect's whole life. The recorder is null when the
// device does not record, and Record tests for that. If the device cannot report its caps, default
// ones take their place, because ShaderFor checks profiles against them.
Effect::Effect(IDirect3DDevice9* device, const std::string& file)
    : device_(device), recorder_(dynamic_cast<IRecordingDevice9*>(device)), file_(file), serial_(NextEffectSerial()),
      constants_(std::make_shared<EffectConstants>()) {
  device_->AddRef();
  if (device_->GetDeviceCaps(&caps_) != D3D_OK) caps_ = D3D9DefaultCaps(D3DDEVTYPE_HAL);
}

// An open Begin is ended first, while textures, shaders and device are all still held; the device
// reference goes last.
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

// A handle is the address of a heap copy of the name. The copy sits behind a unique_ptr, so the
// address given to callers stays valid when handleNames_ grows, and the handle still reads as the
// name.
void Effect::AddHandle(const std::string& name, HandleKind kind, int index, int sub) {
  handleNames_.push_back(std::make_unique<std::string>(name));
  handles_[handleNames_.back()->c_str()] = {kind, index, sub};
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

// Tries the pointer as a handle first, then its text as a name. A handle of another kind gives -1
// at once and is not retried as a name, so a pass called like a parameter is not mistaken for it.
int Effect::FindParameter(D3DXHANDLE handle) {
  if (!handle) return -1;
  auto h = handles_.find(handle);
  if (h != handles_.end()) return h->second.kind == HandleKind::Parameter ? h->second.index : -1;
  auto found = parameterByName_.find(handle);
  return found == parameterByName_.end() ? -1 : found->second;
}

// Same order as FindParameter; by name, the first technique declared wins when two share one.
int Effect::FindTechnique(D3DXHANDLE handle) {
  if (!handle) return -1;
  auto h = handles_.find(handle);
  if (h != handles_.end()) return h->second.kind == HandleKind::Technique ? h->second.index : -1;
  for (size_t i = 0; i < techniques_.size(); ++i)
    if (techniques_[i].name == handle) return (int)i;
  return -1;
}

// Accepts handles only, as the same annotation name may occur on many parameters. The handle's
// index is the parameter and its sub the place among that parameter's annotations.
const FxAnnotation* Effect::FindAnnotation(D3DXHANDLE handle) {
  auto h = handles_.find(handle);
  if (h == handles_.end() || h->second.kind != HandleKind::Annotation) return nullptr;
  return &parameters_[h->second.index].annotations[h->second.sub];
}

// Text that matches no parameter comes back unchanged, which is right for the technique names
// SetTechnique records.
const char* Effect::NameOf(D3DXHANDLE handle) {
  int p = FindParameter(handle);
  return p >= 0 ? parameters_[p].name.c_str() : handle;
}

// Only top-level parameters have handles, so a parent gives null. The handle is found by scanning
// the table for the index.
D3DXHANDLE Effect::GetParameter(D3DXHANDLE parent, UINT index) {
  if (parent || index >= parameters_.size()) return nullptr;
  for (auto& h : handles_)
    if (h.second.kind == HandleKind::Parameter && h.second.index == (int)index) return h.first;
  return nullptr;
}

// The caller's own pointer is never returned as such: the name is resolved to an index and the
// index to the handle kept by the effect, which outlives the caller's string.
D3DXHANDLE Effect::GetParameterByName(D3DXHANDLE parent, LPCSTR name) {
  if (parent || !name) return nullptr;
  int p = FindParameter(name);
  return p >= 0 ? GetParameter(nullptr, (UINT)p) : nullptr;
}

D3DXHANDLE Effect::GetParameterBySemantic(D3DXHANDLE parent, LPCSTR semantic) {
  if (parent || !semantic) return nullptr;
  // The first match in declaration order wins. Parameters without a semantic are skipped, so an
  // empty request finds nothing.
  for (size_t i = 0; i < parameters_.size(); ++i)
    if (!parameters_[i].semantic.empty() && FxEqualNoCase(parameters_[i].semantic, semantic))
      return GetParameter(nullptr, (UINT)i);
  return nullptr;
}

// Only parameters are accepted as the object: techniques and passes keep their annotations but get
// no handles for them. The name must match in case.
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
    // The new entry goes into the table, so the next call finds it in the loop above and returns
    // the same handle.
    AddHandle("", HandleKind::Technique, (int)index, 0);
    return handleNames_.back()->c_str();
  }
  return nullptr;
}

D3DXHANDLE Effect::GetTechniqueByName(LPCSTR name) {
  int t = FindTechnique(name);
  return t >= 0 ? GetTechnique((UINT)t) : nullptr;
}

// Build gives each pass a handle, named or not, so a miss here means the index is past the
// technique's last pass.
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
  // The technique cannot change while begun_ is set, since the open Begin belongs to the current
  // one.
  if (t < 0 || begun_) return D3DERR_INVALIDCALL;
  technique_ = t;
  Record("SetTechnique", techniques_[t].name.c_str());
  return D3D_OK;
}

D3DXHANDLE Effect::GetCurrentTechnique() { return technique_ >= 0 ? GetTechnique((UINT)technique_) : nullptr; }

namespace {

// Messages are made in UTF-8; the engine shows them as CP932 text.
HRESULT Fail(const std::string& message, LPD3DXBUFFER* errors, HRESULT result) {
  // The caller owns the new buffer's single reference; without an errors pointer the message is
  // dropped.
  if (errors) *errors = D3DXMakeTextBuffer(EffectUtf8ToCp932(message).c_str());
  return result;
}

// A string annotation or parameter as the engine reads it: CP932.
void StringsToCp932(FxEffectText* text) {
  // Only text values are converted. Names of parameters, techniques and passes stay as parsed.
  for (FxParameter& p : text->parameters) {
    p.defaultText = EffectUtf8ToCp932(p.defaultText);
    for (FxAnnotation& a : p.annotations) a.text = EffectUtf8ToCp932(a.text);
  }
  for (FxTechnique& t : text->techniques) {
    for (FxAnnotation& a : t.annotations) a.text = EffectUtf8ToCp932(a.text);
    for (FxPass& pass : t.passes)
      for (FxAnnotation& a : pass.annotations) a.text = EffectUtf8ToCp932(a.text);
  }
}

// file is the CP932 name the caller gave ("memory" for text in memory); folder is where headers are
// looked for after the including file's own folder.
HRESULT CreateFromText(IDirect3DDevice9* device, const std::string& bytes, const std::string& file,
                       const std::string& folder, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                       LPD3DXEFFECT* effect, LPD3DXBUFFER* errors) {
  // A compiled effect (.fxo) begins with the fx_2_0 version word; text has no zero bytes.
  static const unsigned char kCompiled[4] = {0x01, 0x09, 0xFF, 0xFE};
  std::string name = EffectCp932ToUtf8(file);
  // Tested before the search for zero bytes, so a compiled effect gets its own message; the size
  // test keeps memcmp inside short input.
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), kCompiled, 4) == 0)
    return Fail(name + ": error: compiled effects (.fxo) are not supported", errors, D3DXERR_INVALIDDATA);
  if (bytes.find('\0') != std::string::npos)
    return Fail(name + ": error: the file is not effect text", errors, D3DXERR_INVALIDDATA);
  std::vector<FxDefine> macros;
  // The list ends at the entry whose Name is null. A null Definition becomes an empty one.
  for (const D3DXMACRO* m = defines; m && m->Name; ++m)
    macros.push_back({EffectCp932ToUtf8(m->Name), m->Definition ? EffectCp932ToUtf8(m->Definition) : ""});
  EffectIncludes includes;
  includes.handler = include;
  includes.effectFolder = EffectCp932ToUtf8(folder);
  std::string expanded, error;
  if (!PreprocessEffect(DecodeEffectText(bytes), name, macros, includes, &expanded, &error))
    return Fail(error, errors, D3DXERR_INVALIDDATA);
  FxEffectText parsed;
  if (!ParseEffectText(expanded, name, &parsed, &error)) return Fail(error, errors, D3DXERR_INVALIDDATA);
  // Must come before Build, which copies the annotations and default texts into the effect.
  StringsToCp932(&parsed);
  Effect* made = new Effect(device, name);
  if (!made->Build(parsed, &error)) {
    // The effect starts with one reference, so this deletes it and releases whatever Build had
    // made before it failed.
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
  // Cleared before the arguments are checked, so the caller can test *errors after every kind of
  // failure.
  if (errors) *errors = nullptr;
  if (!device || !effect || (!data && bytes)) return D3DERR_INVALIDCALL;
  *effect = nullptr;
  std::string text(static_cast<const char*>(data), bytes);
  return CreateFromText(device, text, "memory", std::string(), defines, include, effect, errors);
}

HRESULT D3DXCreateEffectFromFileA(IDirect3DDevice9* device, LPCSTR file, const D3DXMACRO* defines,
                                  LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                                  LPD3DXBUFFER* errors) {
  if (errors) *errors = nullptr;
  if (!device || !file || !effect) return D3DERR_INVALIDCALL;
  *effect = nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadFileBytes(file, &bytes)) return D3DERR_NOTFOUND;  // no messages: the caller shows the path
  // The folder is cut from the decoded path: a CP932 trail byte 0x5C is no separator.
  std::string folder = EffectUtf8ToCp932(EffectFolderOf(EffectCp932ToUtf8(file)));
  return CreateFromText(device, std::string(bytes.begin(), bytes.end()), file, folder, defines, include, effect,
                        errors);
}
