/*
 * Gives storage and starting values to the engine-wide records and capacities.
 */
#include "core/engine_records.h"

EngineSceneRecord g_engineScene;
EngineMainRecord g_engineMain;
CapacityRecord g_capacity;
int32_t g_vertexCapacity = 65000;
int32_t g_indexCapacity = 4 * 65000;
