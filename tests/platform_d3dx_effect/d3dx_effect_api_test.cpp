#include "tests/platform_d3dx_effect/effect_test_util.h"
