#include"common\light.FXH"
#include<Shared.fxh>
TINT\
