// Processor identification and the process's affinity, both replaceable so tests can play any machine.
#pragma once
#include <functional>

#include "platform/win/win_types.h"

// regs receives EAX, EBX, ECX, EDX of the identification instruction for the leaf.
void CpuIdentify(int regs[4], int leaf);

HANDLE GetCurrentProcess();  // pseudo handle
BOOL GetProcessAffinityMask(HANDLE process, DWORD_PTR* processMask, DWORD_PTR* systemMask);

using CpuIdSource = std::function<void(int regs[4], int leaf)>;
using AffinitySource = std::function<BOOL(DWORD_PTR* processMask, DWORD_PTR* systemMask)>;
void SetCpuIdSource(CpuIdSource source);        // empty restores the real instruction
void SetAffinitySource(AffinitySource source);  // empty restores sched_getaffinity

// Available physical memory in bytes (MemAvailable of the kernel).
struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;
  size_t dwTotalPhys;
  size_t dwAvailPhys;
  size_t dwTotalPageFile;
  size_t dwAvailPageFile;
  size_t dwTotalVirtual;
  size_t dwAvailVirtual;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);
