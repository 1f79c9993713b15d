// The effect object behind ID3DXEffect (d3dx_effect.cpp: creation, techniques and passes;
// d3dx_effect_params.cpp: parameter values).
#pragma once
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "platform/d3d/d3d_effect_shader.h"
#include "platform/d3d/d3d_recording_device.h"
#include "platform/d3d/d3dx_effect.h"
#include "platform/d3d/d3dx_effect_parse.h"
#include "platform/d3d/d3dx_effect_states.h"

// A state assignment of a pass or sampler, resolved at creation.
struct EffectStateAction {
  FxTarget target = FxTarget::RenderState;
  DWORD index = 0;         // stage, sampler or transform number
  DWORD id = 0;            // D3DRS_*, D3DTSS_*, D3DSAMP_*, D3DTS_*
  DWORD value = 0;         // a constant value
  bool isFloat = false;
  bool isColor = false;    // a D3DCOLOR: a parameter's r, g, b, a packed when it is applied
  int parameter = -1;      // value read from this parameter when it is applied
  int element = 0;
  int shader = -1;         // VertexShader / PixelShader: index into Effect::shaders_, -1 for null
  std::vector<int> choices;  // VertexShader = (vs[P]): the shaders of vs; parameter P picks one
  std::vector<float> floats;  // lights, the material, constant registers, clip planes
};

struct EffectSamplerInfo {
  std::vector<EffectStateAction> states;  // sampler states (index filled when applied)
  bool hasTexture = false;
  int textureParameter = -1;              // -1 with hasTexture: Texture = NULL
};

struct EffectPass {
  std::string name;
  std::vector<FxAnnotation> annotations;
  std::vector<EffectStateAction> states;
};

struct EffectTechnique {
  std::string name;
  std::vector<FxAnnotation> annotations;
  std::vector<EffectPass> passes;
};

struct EffectParameterInfo {
  std::string name, semantic;
  FxType type;
  FxClass cls;
  std::vector<FxAnnotation> annotations;
  std::string text;  // string parameters
  int sampler = -1;  // index into Effect::samplers_
  char registerClass = 0;  // `: register(c4)`: 'c', 'b' or 'i', with its number
  int registerIndex = -1;
};

// Value k of a parameter as a float (ints and bools converted).
inline float EffectValueFloat(const EffectParameterValue& v, size_t k) {
  uint32_t bits = v.data[k];
  if (v.kind != 'f') return (float)(int32_t)bits;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// One device state that a Begin saved, with its value.
struct SavedState {
  FxTarget target;
  DWORD index, id;
  DWORD value = 0;
  D3DMATRIX matrix{};
  IUnknown* object = nullptr;  // texture or shader, one reference
  D3DLIGHT9 light{};
  BOOL lightKnown = FALSE;     // GetLight found the light
  D3DMATERIAL9 material{};
  std::vector<uint32_t> values;  // a parameter that constant registers were written into
};

class Effect final : public ID3DXEffect {
 public:
  Effect(IDirect3DDevice9* device, const std::string& file);  // file: UTF-8, for messages
  ~Effect() override;
  bool Build(const FxEffectText& text, std::string* error);

  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override;
  HRESULT GetDesc(D3DXEFFECT_DESC* desc) override;
  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) override;
  D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) override;
  D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, LPCSTR semantic) override;
  D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, LPCSTR name) override;
  D3DXHANDLE GetTechnique(UINT index) override;
  D3DXHANDLE GetTechniqueByName(LPCSTR name) override;
  D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) override;

  HRESULT SetValue(D3DXHANDLE parameter, const void* data, UINT bytes) override;
  HRESULT SetBool(D3DXHANDLE parameter, BOOL value) override;
  HRESULT SetInt(D3DXHANDLE parameter, INT value) override;
  HRESULT SetFloat(D3DXHANDLE parameter, FLOAT value) override;
  HRESULT SetFloatArray(D3DXHANDLE parameter, const FLOAT* values, UINT count) override;
  HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) override;
  HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) override;
  HRESULT SetMatrixArray(D3DXHANDLE parameter, const D3DXMATRIX* matrices, UINT count) override;
  HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) override;
  HRESULT GetBool(D3DXHANDLE parameter, BOOL* value) override;
  HRESULT GetInt(D3DXHANDLE parameter, INT* value) override;
  HRESULT GetFloat(D3DXHANDLE parameter, FLOAT* value) override;
  HRESULT GetFloatArray(D3DXHANDLE parameter, FLOAT* values, UINT count) override;
  HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) override;
  HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) override;
  HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) override;
  HRESULT GetString(D3DXHANDLE parameter, LPCSTR* text) override;

  HRESULT SetTechnique(D3DXHANDLE technique) override;
  D3DXHANDLE GetCurrentTechnique() override;
  HRESULT Begin(UINT* passes, DWORD flags) override;
  HRESULT BeginPass(UINT pass) override;
  HRESULT Pass(UINT pass) override;
  HRESULT CommitChanges() override;
  HRESULT EndPass() override;
  HRESULT End() override;
  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }

 private:
  // Handles.
  enum class HandleKind { Parameter, Annotation, Technique, Pass };
  struct HandleTarget {
    HandleKind kind;
    int index, sub;
  };
  void AddHandle(const std::string& name, HandleKind kind, int index, int sub);
  int FindParameter(D3DXHANDLE handle);  // -1 when it names none
  int FindTechnique(D3DXHANDLE handle);
  const FxAnnotation* FindAnnotation(D3DXHANDLE handle);

  // Creation (d3dx_effect_build.cpp).
  bool BuildParameter(const FxEffectText& text, const FxParameter& p, std::string* error);
  bool ResolveState(const FxEffectText& text, const FxState& state, bool inSampler,
                    std::vector<EffectStateAction>* actions, std::string* error);
  bool ResolveShader(const FxEffectText& text, const FxState& s, bool pixel, EffectStateAction* a, std::string* error);
  bool ResolveValue(const FxEffectText& text, const FxState& s, const FxStateInfo& info, EffectStateAction* a,
                    std::string* error);
  int ShaderFor(const FxEffectText& text, int compile, std::string* error);
  bool LinkPasses(std::string* error);

  // Values.
  HRESULT Write(int parameter, const float* floats, const int* ints, UINT count, UINT offset = 0);
  void Changed(int parameter);
  DWORD ParameterDword(int parameter, int element, bool asFloat, bool asColor = false);
  void Record(const char* call, D3DXHANDLE name, const float* values = nullptr, UINT count = 0, DWORD value = 0);
  const char* NameOf(D3DXHANDLE handle);

  // Passes (d3dx_effect_passes.cpp).
  int ChosenShader(const EffectStateAction& action);
  int PassShader(const EffectPass& pass, bool pixel);  // -2 when the pass sets none
  const EffectShaderCode* CodeOf(int shader) const;
  void ParameterFloats(int parameter, std::vector<float>* out);
  void ApplyAction(const EffectStateAction& action, DWORD index);
  void ApplyLight(const EffectStateAction& action, DWORD index);
  void ApplyMaterial(const EffectStateAction& action);
  void ApplyConstants(const EffectStateAction& action, DWORD index);
  void ApplySampler(int sampler, DWORD unit);
  void ApplyPass(const EffectPass& pass, int onlyParameter);
  void CollectSaved(const EffectTechnique& technique, DWORD flags);
  void Save(SavedState* s);
  void Restore(SavedState& s);

  std::atomic<ULONG> refs_{1};
  IDirect3DDevice9* device_;
  IRecordingDevice9* recorder_;
  D3DCAPS9 caps_{};
  std::string file_;
  uint64_t serial_;
  std::vector<EffectParameterInfo> parameters_;
  std::shared_ptr<EffectConstants> constants_;
  std::vector<EffectSamplerInfo> samplers_;
  std::vector<EffectTechnique> techniques_;
  std::vector<IUnknown*> shaders_;          // EffectVertexShader or EffectPixelShader
  std::vector<bool> shaderIsPixel_;
  std::vector<int> shaderOfCompile_;        // compile index -> shaders_ index
  std::unordered_map<const char*, HandleTarget> handles_;
  std::vector<std::unique_ptr<std::string>> handleNames_;  // storage of the handles
  std::unordered_map<std::string, int> parameterByName_;
  int technique_ = -1;
  bool begun_ = false;
  int activePass_ = -1;
  std::vector<SavedState> saved_;
};
