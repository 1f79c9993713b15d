#include "core/engine_records.h"

EngineSceneRecord g_engineScene;
EngineMainRecord g_engineMain;
CapacityRecord g_capacity;
int32_t VertexCapacity = 65000;
int32_t IndexCapacity = 4 * 65000;
