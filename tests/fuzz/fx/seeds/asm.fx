float4 Color = {1, 1, 1, 1};
technique T {
  pass P0 {
    VertexShader = asm {
      vs_1_1
      dcl_position v0
      def c4, 1.0f, 0.5f, 0, 1
      m4x4 oPos, v0, c0
      mov oD0, c4
    };
  }
}
