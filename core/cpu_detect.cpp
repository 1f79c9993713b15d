/*
 * Fills the caller's record from the process affinity mask and from CPUID, whose vendor text and
 * highest supported leaf decide which leaf gives the package count.
 */
#include "core/cpu_detect.h"

#include <cstring>

#include "platform/win/cpu_id.h"

void DetectCpu(CpuInfo* info) {
  // Each value stays 1 when its own query below fails or does not apply.
  info->processorCount = 1;
  info->logicalProcessorsPerPackage = 1;

  DWORD_PTR processMask = 0, systemMask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) {
    // The highest set bit decides, not the number of set bits: a mask of 0x05 means 3.
    int highest = -1;
    for (int bit = 0; bit < static_cast<int>(sizeof(DWORD_PTR) * 8); ++bit)
      if (processMask & (DWORD_PTR{1} << bit)) highest = bit;
    // An empty mask leaves highest at -1, which gives 1.
    info->processorCount = static_cast<int16_t>(highest + 1 > 0 ? highest + 1 : 1);
  }

  int regs[4];
  CpuIdentify(regs, 0);
  int highestLeaf = regs[0];
  char vendor[13];
  std::memcpy(vendor + 0, &regs[1], 4);  // EBX
  std::memcpy(vendor + 4, &regs[3], 4);  // EDX
  std::memcpy(vendor + 8, &regs[2], 4);  // ECX
  vendor[12] = '\0';
  bool intel = std::strcmp(vendor, "GenuineIntel") == 0;
  bool amd = std::strcmp(vendor, "AuthenticAMD") == 0;

  CpuIdentify(regs, static_cast<int>(0x80000000u));
  unsigned highestExtended = static_cast<unsigned>(regs[0]);

  if (intel && highestLeaf > 3) {
    CpuIdentify(regs, 4);
    // The top six bits hold the count minus one; the unsigned shift keeps bit 31 from spreading,
    // so 0xFC000000 gives 63 + 1 = 64.
    info->logicalProcessorsPerPackage = static_cast<int16_t>((static_cast<unsigned>(regs[0]) >> 26) + 1);
  } else if (amd && highestExtended > 0x80000007u) {
    CpuIdentify(regs, static_cast<int>(0x80000008u));
    info->logicalProcessorsPerPackage = static_cast<int16_t>((regs[2] & 0xff) + 1);
  }
}
