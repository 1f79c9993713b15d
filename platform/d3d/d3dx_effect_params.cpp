// Parameter values of an effect. Every Set converts to the parameter's own type (bool, int or float,
// as D3DX does) and moves its version on, so the next draw uploads it; unknown names fail quietly.
#include <algorithm>
#include <cstring>
#include "platform/d3d/d3dx_effect_impl.h"

// Writes count values (floats or ints) from element offset on; more than the parameter holds is cut.
HRESULT Effect::Write(int parameter, const float* floats, const int* ints, UINT count, UINT offset) {
  // A negative index is what a failed FindParameter gives, so the setters below can pass its
  // result straight in and leave the check to this line.
  if (parameter < 0) return D3DERR_INVALIDCALL;
  EffectParameterValue& v = constants_->parameters[parameter];
  // Besides refusing the kinds that hold no numbers here, this keeps the subtraction below from
  // wrapping: offset is less than the size, so at least one slot is left. An empty data array is
  // refused too.
  if (v.kind == 'o' || v.kind == 's' || offset >= v.data.size()) return D3DERR_INVALIDCALL;
  size_t n = std::min<size_t>(count, v.data.size() - offset);
  for (size_t i = 0; i < n; ++i) {
    uint32_t& out = v.data[offset + i];
    if (v.kind == 'f') {
      float f = floats ? floats[i] : (float)ints[i];
      // Slots are 32-bit words whatever the kind, so a float goes in as its bit pattern, not as a
      // converted integer. An int slot given 2.7f stores 2, and a bool slot stores 1.
      std::memcpy(&out, &f, 4);
    } else if (v.kind == 'i') {
      out = (uint32_t)(floats ? (int32_t)floats[i] : ints[i]);
    } else {
      out = floats ? floats[i] != 0.0f : ints[i] != 0;
    }
  }
  Changed(parameter);
  return D3D_OK;
}

HRESULT Effect::SetValue(D3DXHANDLE handle, const void* data, UINT bytes) {
  int p = FindParameter(handle);
  if (p < 0 || !data) return D3DERR_INVALIDCALL;
  EffectParameterValue& v = constants_->parameters[p];
  // An object value is a texture pointer. It goes through SetTexture because a raw copy would skip
  // the type check and the reference counting; that call also does its own Record and Changed.
  if (v.kind == 'o') {
    if (bytes < sizeof(void*)) return D3DERR_INVALIDCALL;
    IDirect3DBaseTexture9* texture;
    std::memcpy(&texture, data, sizeof texture);
    return SetTexture(handle, texture);
  }
  // Raw values: a struct's members in order, each in its own type, as the caller's struct holds them.
  std::memcpy(v.data.data(), data, std::min<size_t>(bytes, v.data.size() * 4));
  Record("SetValue", handle, nullptr, 0, bytes);
  Changed(p);
  return D3D_OK;
}

HRESULT Effect::SetBool(D3DXHANDLE handle, BOOL value) {
  // Any non-zero BOOL is brought to 1 first, so a float parameter receives 1.0 and an int
  // parameter 1, whatever the caller passed.
  int i = value ? 1 : 0;
  float f = (float)i;
  Record("SetBool", handle, &f, 1, (DWORD)i);
  return Write(FindParameter(handle), nullptr, &i, 1);
}

HRESULT Effect::SetInt(D3DXHANDLE handle, INT value) {
  float f = (float)value;
  // The float copy is for the record alone. Write gets the integer itself, so an int parameter
  // keeps 16777217 exactly, which a float would round to 16777216.
  Record("SetInt", handle, &f, 1, (DWORD)value);
  return Write(FindParameter(handle), nullptr, &value, 1);
}

HRESULT Effect::SetFloat(D3DXHANDLE handle, FLOAT value) {
  Record("SetFloat", handle, &value, 1);
  return Write(FindParameter(handle), &value, nullptr, 1);
}

HRESULT Effect::SetFloatArray(D3DXHANDLE handle, const FLOAT* values, UINT count) {
  if (!values) return D3DERR_INVALIDCALL;
  Record("SetFloatArray", handle, values, count);
  return Write(FindParameter(handle), values, nullptr, count);
}

HRESULT Effect::SetVector(D3DXHANDLE handle, const D3DXVECTOR4* vector) {
  int p = FindParameter(handle);
  if (!vector) return D3DERR_INVALIDCALL;
  Record("SetVector", handle, &vector->x, 4);
  if (p < 0 || parameters_[p].cls == FxClass::Matrix) return D3DERR_INVALIDCALL;
  const EffectParameterValue& v = constants_->parameters[p];
  // A float3 takes x, y and z, and a scalar takes x. For an array of vectors only the first
  // element is written.
  return Write(p, &vector->x, nullptr, (UINT)std::min(v.cols, 4));
}

HRESULT Effect::SetMatrix(D3DXHANDLE handle, const D3DXMATRIX* matrix) {
  return SetMatrixArray(handle, matrix, 1);
}

// Each matrix gives the parameter's rows x cols upper-left corner (three columns of a float4x3).
HRESULT Effect::SetMatrixArray(D3DXHANDLE handle, const D3DXMATRIX* matrices, UINT count) {
  int p = FindParameter(handle);
  if (!matrices) return D3DERR_INVALIDCALL;
  // This reads count * 16 floats from _11 on, relying on the matrices lying back to back, so the
  // null check has to come first. The call is recorded even when the parameter is then refused.
  Record(count == 1 ? "SetMatrix" : "SetMatrixArray", handle, &matrices[0]._11, count * 16, count);
  if (p < 0 || parameters_[p].cls != FxClass::Matrix) return D3DERR_INVALIDCALL;
  EffectParameterValue& v = constants_->parameters[p];
  UINT n = std::min<UINT>(count, (UINT)v.elements);
  float values[16];
  for (UINT e = 0; e < n; ++e) {
    // Elements are packed row by row without padding. For a float4x3, k ends at 12, so element 1
    // starts at data[12] and its fourth source column is dropped.
    int k = 0;
    for (int r = 0; r < v.rows; ++r)
      for (int c = 0; c < v.cols; ++c) values[k++] = matrices[e].m[r][c];
    for (int i = 0; i < k; ++i) std::memcpy(&v.data[e * k + i], &values[i], 4);
  }
  // The loop above stored float bits for each kind. Int and bool parameters are now converted in
  // place, over just the n matrices written; bits left as they were would read as huge integers.
  if (v.kind != 'f') {
    for (UINT i = 0; i < n * (UINT)(v.rows * v.cols); ++i) {
      float f;
      std::memcpy(&f, &v.data[i], 4);
      v.data[i] = v.kind == 'i' ? (uint32_t)(int32_t)f : f != 0.0f;
    }
  }
  Changed(p);
  return D3D_OK;
}

HRESULT Effect::SetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9* texture) {
  int p = FindParameter(handle);
  Record("SetTexture", handle, nullptr, 0, (DWORD)(uintptr_t)texture);
  if (p < 0 || !FxIsTexture(parameters_[p].type)) return D3DERR_INVALIDCALL;
  EffectParameterValue& v = constants_->parameters[p];
  // Setting the same texture again leaves the version alone, so it causes no new upload.
  if (v.texture == texture) return D3D_OK;
  // The parameter owns one reference to its texture. The new one is taken before the old one is
  // given up; null just clears the slot.
  if (texture) texture->AddRef();
  if (v.texture) v.texture->Release();
  v.texture = texture;
  Changed(p);
  return D3D_OK;
}

HRESULT Effect::GetBool(D3DXHANDLE handle, BOOL* value) {
  float f;
  HRESULT hr = GetFloatArray(handle, &f, 1);
  // The value is read as a float and tested against zero. A null pointer ends in
  // D3DERR_INVALIDCALL, even where the read itself succeeded.
  if (hr == D3D_OK && value) *value = f != 0.0f;
  return value ? hr : D3DERR_INVALIDCALL;
}

HRESULT Effect::GetInt(D3DXHANDLE handle, INT* value) {
  float f;
  HRESULT hr = GetFloatArray(handle, &f, 1);
  // The cast drops the fraction: a float parameter of 2.7 reads as 2 and -2.7 as -2.
  if (hr == D3D_OK && value) *value = (INT)f;
  return value ? hr : D3DERR_INVALIDCALL;
}

HRESULT Effect::GetFloat(D3DXHANDLE handle, FLOAT* value) { return GetFloatArray(handle, value, 1); }

HRESULT Effect::GetFloatArray(D3DXHANDLE handle, FLOAT* values, UINT count) {
  if (!values) return D3DERR_INVALIDCALL;
  // Annotation handles are tried before parameters. In both cases values past the stored count are
  // left untouched, so a caller asking for more must preset them, as GetVector does.
  if (const FxAnnotation* a = FindAnnotation(handle)) {
    if (a->numbers.empty()) return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < count && i < a->numbers.size(); ++i) values[i] = a->numbers[i];
    return D3D_OK;
  }
  int p = FindParameter(handle);
  if (p < 0) return D3DERR_INVALIDCALL;
  const EffectParameterValue& v = constants_->parameters[p];
  if (v.kind == 'o' || v.kind == 's') return D3DERR_INVALIDCALL;
  for (UINT i = 0; i < count && i < v.data.size(); ++i) values[i] = EffectValueFloat(v, i);
  return D3D_OK;
}

HRESULT Effect::GetVector(D3DXHANDLE handle, D3DXVECTOR4* vector) {
  if (!vector) return D3DERR_INVALIDCALL;
  float f[4] = {0, 0, 0, 0};
  int p = FindParameter(handle);
  // A float3 asks for three values and keeps the preset 0 in w. An annotation has no parameter
  // index, so it asks for four and GetFloatArray stops at what there is.
  UINT n = p >= 0 ? (UINT)std::min<size_t>(4, constants_->parameters[p].data.size()) : 4;
  HRESULT hr = GetFloatArray(handle, f, n);
  if (hr == D3D_OK) *vector = D3DXVECTOR4(f);
  return hr;
}

HRESULT Effect::GetMatrix(D3DXHANDLE handle, D3DXMATRIX* matrix) {
  int p = FindParameter(handle);
  if (!matrix || p < 0 || parameters_[p].cls != FxClass::Matrix) return D3DERR_INVALIDCALL;
  const EffectParameterValue& v = constants_->parameters[p];
  // Cells outside the parameter's shape read as 0, not as identity: a float4x3 comes back with a
  // zero fourth column. For an array, the first matrix is returned.
  std::memset(matrix, 0, sizeof *matrix);
  for (int r = 0; r < v.rows; ++r)
    for (int c = 0; c < v.cols; ++c) matrix->m[r][c] = EffectValueFloat(v, (size_t)(r * v.cols + c));
  return D3D_OK;
}

HRESULT Effect::GetTexture(D3DXHANDLE handle, IDirect3DBaseTexture9** texture) {
  int p = FindParameter(handle);
  if (!texture || p < 0 || !FxIsTexture(parameters_[p].type)) return D3DERR_INVALIDCALL;
  *texture = constants_->parameters[p].texture;
  // The caller gets a reference of its own and has to release it. A parameter without a texture
  // gives null with D3D_OK.
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT Effect::GetString(D3DXHANDLE handle, LPCSTR* text) {
  if (!text) return D3DERR_INVALIDCALL;
  // The returned pointer leads into the stored string, not to a copy, so it is good only as long
  // as that string lives unchanged. The caller must not free it.
  if (const FxAnnotation* a = FindAnnotation(handle)) {
    if (a->type != FxType::String) return D3DERR_INVALIDCALL;
    *text = a->text.c_str();
    return D3D_OK;
  }
  int p = FindParameter(handle);
  if (p < 0 || parameters_[p].type != FxType::String) return D3DERR_INVALIDCALL;
  *text = parameters_[p].text.c_str();
  return D3D_OK;
}
