// The effect interface: parameters by name, semantic and default, conversions, the implicit commit
// of values set during a pass, Begin / End saving and restoring device state, nesting, and the
// calls the recording device records.
#include "platform/d3d/d3d_recording_device.h"
#include "tests/platform_d3dx_effect/effect_test_util.h"

namespace {

// Effects are compiled from the HLSL strings held here, then driven through ID3DXEffect while the
// tests look at the results from three sides: parameter getters, device state and rendered pixels,
// or recorded calls. A typical run sets parameters, calls Begin, applies a pass, draws, and closes
// with End, which must put back the device state found at Begin. EffectApiTest supplies a device
// and the kParameters effect; the nesting and colour tests compile smaller effects of their own.
// The recording test uses its own device instead of the fixture.
const char kParameters[] = R"(
float4x4 World : WORLD < string UIName = "world matrix"; float UIMin = -2.5; >;
float4 Diffuse : MATERIALDIFFUSE = {0.25, 0.5, 0.75, 1.0};
float Scale = 2.0;
int Count = 3;
bool TexFlag = true;
float3 Light = float3(1, -2, 3);
float Weights[3] = {0.5, 0.25, 0.125};
texture Tex1;
sampler Samp1 = sampler_state { Texture = <Tex1>; AddressU = CLAMP; AddressV = CLAMP; MinFilter = LINEAR; };
float4 VS(float4 p : POSITION) : POSITION { return mul(p, World) * Scale * Weights[Count - 1]; }
float4 PS(float2 uv : TEXCOORD0) : COLOR {
  return TexFlag ? tex2D(Samp1, uv) * Diffuse : float4(Light, 1);
}
technique First { pass P0 { CullMode = NONE; ZEnable = FALSE; AlphaBlendEnable = TRUE; SrcBlend = SRCALPHA;
                            DestBlend = INVSRCALPHA; VertexShader = compile vs_2_0 VS(); PixelShader = compile ps_2_0 PS(); } }
technique Second { pass A { FillMode = WIREFRAME; } pass B { FillMode = POINT; } }
)";

class EffectApiTest : public DeviceTest {
 protected:
  void SetUp() override {
    // The base setup comes first because the effect is compiled against its device.
    DeviceTest::SetUp();
    effect = MakeEffect(device, kParameters);
    ASSERT_NE(effect, nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an ASSERT in SetUp failed, so effect may still be null.
    // It is released before the base class tears down, while the device it was made on is still
    // there.
    if (effect) effect->Release();
    DeviceTest::TearDown();
  }
  std::vector<float> Floats(const char* name, UINT count) {
    // The -99 filler makes entries that the getter did not write stand out in the comparison.
    std::vector<float> v(count, -99.0f);
    EXPECT_EQ(effect->GetFloatArray(name, v.data(), count), D3D_OK) << name;
    return v;
  }
  ID3DXEffect* effect = nullptr;
};

TEST_F(EffectApiTest, ParametersByNameSemanticAndTheirDefaults) {
  D3DXHANDLE world = effect->GetParameterByName(nullptr, "World");
  ASSERT_NE(world, nullptr);
  EXPECT_EQ(effect->GetParameterBySemantic(nullptr, "world"), world);  // semantics ignore case
  EXPECT_EQ(effect->GetParameterBySemantic(nullptr, "MaterialDiffuse"), effect->GetParameterByName(nullptr, "Diffuse"));
  EXPECT_EQ(effect->GetParameterByName(nullptr, "Missing"), nullptr);
  EXPECT_EQ(effect->GetParameterBySemantic(nullptr, "NOSUCH"), nullptr);
  EXPECT_EQ(Floats("Diffuse", 4), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(Floats("Light", 3), (std::vector<float>{1, -2, 3}));
  EXPECT_EQ(Floats("Weights", 3), (std::vector<float>{0.5f, 0.25f, 0.125f}));
  INT count = 0;
  BOOL flag = FALSE;
  FLOAT scale = 0;
  EXPECT_EQ(effect->GetInt("Count", &count), D3D_OK);
  EXPECT_EQ(effect->GetBool("TexFlag", &flag), D3D_OK);
  EXPECT_EQ(effect->GetFloat(world ? "Scale" : "", &scale), D3D_OK);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(flag, TRUE);
  EXPECT_EQ(scale, 2.0f);
  // Annotations.
  D3DXHANDLE uiName = effect->GetAnnotationByName(world, "UIName");
  LPCSTR text = nullptr;
  ASSERT_EQ(effect->GetString(uiName, &text), D3D_OK);
  EXPECT_STREQ(text, "world matrix");
  FLOAT uiMin = 0;
  EXPECT_EQ(effect->GetFloat(effect->GetAnnotationByName(world, "UIMin"), &uiMin), D3D_OK);
  EXPECT_EQ(uiMin, -2.5f);
  // A handle and the name itself address the same parameter.
  D3DXMATRIX m;
  // Sixteen different values, stored through the consecutive matrix members, reveal a transposed
  // or shifted copy. Small integers are exact in float, so memcmp is a fair comparison.
  for (int i = 0; i < 16; ++i) (&m._11)[i] = (float)i;
  ASSERT_EQ(effect->SetMatrix(world, &m), D3D_OK);
  D3DXMATRIX back;
  ASSERT_EQ(effect->GetMatrix("World", &back), D3D_OK);
  EXPECT_EQ(std::memcmp(&m, &back, sizeof m), 0);
}

TEST_F(EffectApiTest, SetsConvertToTheParameterTypeAndUnknownNamesFailQuietly) {
  EXPECT_EQ(effect->SetFloat("TexFlag", 0.0f), D3D_OK);
  BOOL flag = TRUE;
  effect->GetBool("TexFlag", &flag);
  EXPECT_EQ(flag, FALSE);
  EXPECT_EQ(effect->SetBool("Scale", TRUE), D3D_OK);
  EXPECT_EQ(Floats("Scale", 1)[0], 1.0f);
  // Conversion to an int parameter drops the fraction: 7.9 becomes 7, not 8.
  EXPECT_EQ(effect->SetFloat("Count", 7.9f), D3D_OK);
  INT count = 0;
  effect->GetInt("Count", &count);
  EXPECT_EQ(count, 7);
  D3DXVECTOR4 v(9, 8, 7, 6);
  EXPECT_EQ(effect->SetVector("Light", &v), D3D_OK);  // a float3 takes the first three
  EXPECT_EQ(Floats("Light", 3), (std::vector<float>{9, 8, 7}));
  float many[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(effect->SetFloatArray("Weights", many, 5), D3D_OK);  // cut to the three it holds
  EXPECT_EQ(Floats("Weights", 3), (std::vector<float>{1, 2, 3}));
  D3DMATRIX identity = Identity();
  // A matrix does not convert to a float3. Unlike the overlong array above, which is cut to size,
  // this mismatch is an error.
  EXPECT_EQ(effect->SetMatrix("Light", (const D3DXMATRIX*)&identity), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetFloat("NoSuchName", 1.0f), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetMatrix("NoSuchName", (const D3DXMATRIX*)&identity), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetTexture("NoSuchName", nullptr), D3DERR_INVALIDCALL);
  // Here the name exists but belongs to a float, so the refusal comes from the type and not from
  // the lookup.
  EXPECT_EQ(effect->SetTexture("Scale", nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->SetTechnique("NoSuchTechnique"), D3DERR_INVALIDCALL);
}

TEST_F(EffectApiTest, EndRestoresWhatThePassesChangedAndBeginCountsPasses) {
  // These starting values differ from what the passes set, otherwise a missing restore would go
  // unnoticed.
  device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  device->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
  IDirect3DTexture9* before = MakeTexture(1, 1, {0xFF00FF00});
  IDirect3DTexture9* tex = MakeTexture(1, 1, {0xFFFF0000});
  device->SetTexture(0, before);
  effect->SetTexture("Tex1", tex);
  UINT passes = 0;
  // Flags of 0 ask the effect to save the device state now and restore it in End.
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(passes, 1u);
  ASSERT_EQ(effect->BeginPass(0), D3D_OK);
  DWORD cull = 0, address = 0;
  device->GetRenderState(D3DRS_CULLMODE, &cull);
  device->GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
  EXPECT_EQ(cull, (DWORD)D3DCULL_NONE);
  // The clamp comes from the sampler_state block of Samp1, which the pixel shader uses, and not
  // from a state written in the pass.
  EXPECT_EQ(address, (DWORD)D3DTADDRESS_CLAMP);
  IDirect3DBaseTexture9* bound = nullptr;
  IDirect3DVertexShader9* shader = nullptr;
  device->GetTexture(0, &bound);
  device->GetVertexShader(&shader);
  EXPECT_EQ(bound, tex);
  EXPECT_NE(shader, nullptr);
  // GetTexture and GetVertexShader add a reference to what they return, so the test must give it
  // back.
  if (bound) bound->Release();
  if (shader) shader->Release();
  ASSERT_EQ(effect->EndPass(), D3D_OK);
  ASSERT_EQ(effect->End(), D3D_OK);
  DWORD z = 0;
  device->GetRenderState(D3DRS_CULLMODE, &cull);
  device->GetRenderState(D3DRS_ZENABLE, &z);
  device->GetSamplerState(0, D3DSAMP_ADDRESSU, &address);
  device->GetTexture(0, &bound);
  device->GetVertexShader(&shader);
  EXPECT_EQ(cull, (DWORD)D3DCULL_CW);
  EXPECT_EQ(z, (DWORD)D3DZB_TRUE);
  // The test never set this address mode. WRAP is the device default, so End also restores states
  // that the caller left alone.
  EXPECT_EQ(address, (DWORD)D3DTADDRESS_WRAP);
  EXPECT_EQ(bound, before);
  // No vertex shader was bound before Begin, so restoring means unbinding the effect's shader.
  // That leaves nothing to release for shader here.
  EXPECT_EQ(shader, nullptr);
  if (bound) bound->Release();
  // The other technique has two passes; End without Begin and a pass out of range fail.
  ASSERT_EQ(effect->SetTechnique(effect->GetTechniqueByName("Second")), D3D_OK);
  ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
  EXPECT_EQ(passes, 2u);
  // Passes count from 0, so with two passes index 2 is the first one out of range. The failed call
  // must leave the effect usable, since pass 1 is applied next.
  EXPECT_EQ(effect->BeginPass(2), D3DERR_INVALIDCALL);
  EXPECT_EQ(effect->Pass(1), D3D_OK);  // the older call applies pass 1 as well
  DWORD fill = 0;
  device->GetRenderState(D3DRS_FILLMODE, &fill);
  EXPECT_EQ(fill, (DWORD)D3DFILL_POINT);
  // Pass has no matching EndPass, so End alone closes the sequence and brings back solid fill.
  ASSERT_EQ(effect->End(), D3D_OK);
  device->GetRenderState(D3DRS_FILLMODE, &fill);
  EXPECT_EQ(fill, (DWORD)D3DFILL_SOLID);
  // The effect is no longer between Begin and End, so a second End is rejected.
  EXPECT_EQ(effect->End(), D3DERR_INVALIDCALL);
  // The device gets the texture unbound before the test drops its own references.
  device->SetTexture(0, nullptr);
  before->Release();
  tex->Release();
}

const char kColour[] = R"(
float4 Color = {1, 0, 0, 1};
float4 PS() : COLOR { return Color; }
technique T { pass P0 { CullMode = NONE; PixelShader = compile ps_2_0 PS(); } }
)";

// A value set after the pass began reaches the next draw of the pass without CommitChanges.
TEST_F(EffectApiTest, ValuesSetDuringAPassReachTheNextDraw) {
  ID3DXEffect* colour = MakeEffect(device, kColour);
  ASSERT_NE(colour, nullptr);
  device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(colour->Begin(nullptr, 0), D3D_OK);
  ASSERT_EQ(colour->Pass(0), D3D_OK);
  // The left half is drawn with the default red, the right half after the change to green. The
  // first half must keep its colour, which shows that the new value applies only to later draws.
  DrawScreenQuad(0, 0, 32, kSize, 0xFFFFFFFF);
  D3DXVECTOR4 green(0, 1, 0, 1);
  ASSERT_EQ(colour->SetVector("Color", &green), D3D_OK);
  DrawScreenQuad(32, 0, kSize, kSize, 0xFFFFFFFF);
  ASSERT_EQ(colour->End(), D3D_OK);
  ReadBack();
  EXPECT_TRUE(Near(Pixel(10, 10), Rgba{255, 0, 0, 255}, 1)) << Pixel(10, 10);
  // x = 50 lies in the right half, which starts at 32. A red pixel here would mean that the value
  // set during the pass never reached the shader.
  EXPECT_TRUE(Near(Pixel(50, 10), Rgba{0, 255, 0, 255}, 1)) << Pixel(50, 10);
  colour->Release();
}

// The outer and inner effects disagree on culling, depth test and colour, so leftovers of the
// inner one are visible in both the states and the pixels.
const char kOuter[] = R"(
float4 PS() : COLOR { return float4(0, 0, 1, 1); }
technique T { pass P0 { CullMode = NONE; ZEnable = FALSE; PixelShader = compile ps_2_0 PS(); } }
)";
const char kInner[] = R"(
float4 PS() : COLOR { return float4(1, 1, 0, 1); }
technique T { pass P0 { CullMode = CCW; ZEnable = TRUE; PixelShader = compile ps_2_0 PS(); } }
)";

// An effect inside another effect's pass gives back the outer pass's states at its End.
TEST_F(EffectApiTest, EffectsNestInsideAnotherEffectsPass) {
  ID3DXEffect* outer = MakeEffect(device, kOuter);
  ID3DXEffect* inner = MakeEffect(device, kInner);
  ASSERT_TRUE(outer && inner);
  device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(outer->Begin(nullptr, 0), D3D_OK);
  ASSERT_EQ(outer->BeginPass(0), D3D_OK);
  IDirect3DPixelShader9* outerShader = nullptr;
  // The outer pass's shader is remembered so that its pointer can be compared after the inner
  // effect has finished.
  device->GetPixelShader(&outerShader);
  RunPasses(inner, [&] { DrawScreenQuad(0, 0, 32, kSize, 0xFFFFFFFF); });
  DWORD cull = 0, z = 0;
  device->GetRenderState(D3DRS_CULLMODE, &cull);
  device->GetRenderState(D3DRS_ZENABLE, &z);
  // These are the values of the outer pass, NONE and FALSE, not the inner CCW and TRUE and not
  // whatever the device had before the outer Begin.
  EXPECT_EQ(cull, (DWORD)D3DCULL_NONE);
  EXPECT_EQ(z, (DWORD)FALSE);
  IDirect3DPixelShader9* now = nullptr;
  device->GetPixelShader(&now);
  EXPECT_EQ(now, outerShader);
  // The outer pass is not applied again before this draw. A blue right half proves that its shader
  // is really active once more.
  DrawScreenQuad(32, 0, kSize, kSize, 0xFFFFFFFF);
  ASSERT_EQ(outer->EndPass(), D3D_OK);
  ASSERT_EQ(outer->End(), D3D_OK);
  ReadBack();
  EXPECT_TRUE(Near(Pixel(10, 10), Rgba{255, 255, 0, 255}, 1)) << Pixel(10, 10);
  EXPECT_TRUE(Near(Pixel(50, 10), Rgba{0, 0, 255, 255}, 1)) << Pixel(50, 10);
  // Both pointers came from GetPixelShader, and each call added a reference even if they name the
  // same shader.
  if (now) now->Release();
  if (outerShader) outerShader->Release();
  inner->Release();
  outer->Release();
}

TEST(EffectRecordingTest, TheRecordingDeviceRecordsEffectCallsAndTheStatesTheyApply) {
  IRecordingDevice9* device = CreateRecordingDevice(64, 64);
  ID3DXEffect* effect = MakeEffect(device, kParameters);
  ASSERT_NE(effect, nullptr);
  // Records made while the effect was being created are dropped, so the counts and the call list
  // below start at SetTechnique.
  device->ClearRecords();
  D3DXMATRIX m;
  for (int i = 0; i < 16; ++i) (&m._11)[i] = (float)i;
  effect->SetTechnique("First");
  effect->SetMatrix("World", &m);
  effect->SetFloat("Scale", 0.5f);
  UINT passes = 0;
  effect->Begin(&passes, 0);
  effect->BeginPass(0);
  // One triangle needs 3 vertices of 40 bytes, 120 bytes in all, which is exactly 30 floats. The
  // temporary vector lives until the end of the statement, long enough for the call.
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, std::vector<float>(30).data(), 40);
  effect->EndPass();
  effect->End();
  std::vector<std::string> calls;
  const D3DRecord* setMatrix = nullptr;
  for (const D3DRecord& r : device->Records())
    if (r.kind == RecordKind::EffectCall) {
      // The name is appended only where there is one; EndPass and End are recorded without a name
      // and so stay single words.
      calls.push_back(r.call + (r.name.empty() ? "" : " " + r.name));
      if (r.call == "SetMatrix") setMatrix = &r;
    }
  // The draw is not an effect call and is filtered out, so it does not appear between BeginPass
  // and EndPass. The order of the list is part of the check.
  EXPECT_EQ(calls, (std::vector<std::string>{"SetTechnique First", "SetMatrix World", "SetFloat Scale", "Begin First",
                                             "BeginPass First", "EndPass", "End"}));
  ASSERT_NE(setMatrix, nullptr);
  // The record must hold the sixteen floats in memory order, _11 to _44, without a transpose.
  EXPECT_EQ(setMatrix->values, std::vector<float>(&m._11, &m._11 + 16));
  EXPECT_EQ(device->Count(RecordKind::VertexShader), 2u);  // the pass's shader, then the one End restores
  EXPECT_EQ(device->Count(RecordKind::PixelShader), 2u);
  bool culled = false;
  // A single matching record is enough; where it falls in the sequence is not checked.
  for (const D3DRecord& r : device->Records())
    culled |= r.kind == RecordKind::RenderState && r.state == D3DRS_CULLMODE && r.value == D3DCULL_NONE;
  EXPECT_TRUE(culled);
  effect->Release();
  // Release returns the remaining reference count. Zero requires the effect to have given up its
  // references, so it is released first.
  EXPECT_EQ(device->Release(), 0u);
}

}  // namespace
