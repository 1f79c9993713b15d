// Processor count and logical processors per package, measured once at start-up.
#pragma once
#include <cstdint>

struct CpuInfo {
  int16_t processorCount = 1;            // highest set bit of the process affinity mask, plus one
  int16_t logicalProcessorsPerPackage = 1;
};

void DetectCpu(CpuInfo* info);
