static const float DLHigh = 0.5;
static const int N = 2;
float A = 1.0/512;
float3 B = normalize(float3(1, 0, 1));
float C = DLHigh + 0.25;
int E = 7 / 2;
float4x4 H = { 1, 0, 0, 0,  0, 1, 0, 0,  0, 0, 1, 0,  1, 2, 3, 1 };
bool J = 1 < 2 && !false;
float K[N * 2] = { 1, 2, 3, 4 };
float L[] = { 0.5, 0.25 };
DWORD Mask = 0x00FF00FF;
vector<half, 3> Hv = {0.5, 0.25, 1};
matrix<half, 2, 2> Hm = {1, 0, 0, 1};
int CurNumBones = 2;
float4x3 Palette[26];
float4 Skin(float4 Pos : POSITION, uniform int bones) : POSITION {
  float3 p = 0;
  for (int b = 0; b < bones; b++) p += mul(Pos, Palette[b]);
  return float4(p, 1);
}
VertexShader VSArray[3] = { compile vs_2_0 Skin(1), compile vs_2_0 Skin(2), compile vs_2_0 Skin(3) };
float4 PS() : COLOR { return float4(A * 512 * C, K[3] / 4, Hv.x * Hm[0][0], J ? 1 : 0); }
technique T {
  pass P0 {
    VertexShader = (VSArray[CurNumBones]);
    PixelShader = compile ps_2_0 PS();
    FogEnable = TRUE; FogColor = (float4(0, 1, 0, 1)); TextureFactor = 0x80FF0000;
  }
}
