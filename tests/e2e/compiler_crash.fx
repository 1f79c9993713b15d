float4 VS():POSITION{return float4(0++);}technique T{pass P{VertexShader=compile vs_3_0 VS();}}
