/*
 * Answers questions about the host's processor, affinity and memory. The processor and affinity
 * queries first look for a replacement source in a global and use the real one when it is empty;
 * the globals must not be replaced while another thread is asking. The memory query has no
 * replacement and reads /proc/meminfo afresh on each call.
 */
#include "platform/win/cpu_id.h"

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {
CpuIdSource g_cpuid_source;
AffinitySource g_affinity_source;

void RealCpuId(int regs[4], int leaf) {
  // Cleared first, so a build for another processor family reports zeros.
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(static_cast<unsigned>(leaf), 0, a, b, c, d);
  regs[0] = static_cast<int>(a);
  regs[1] = static_cast<int>(b);
  regs[2] = static_cast<int>(c);
  regs[3] = static_cast<int>(d);
#endif
}

BOOL RealAffinity(DWORD_PTR* processMask, DWORD_PTR* systemMask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return FALSE;
  DWORD_PTR mask = 0;
  // One bit per processor, as many as DWORD_PTR has: processors 0 and 2 allowed give 5.
  for (unsigned i = 0; i < sizeof(DWORD_PTR) * 8; ++i)
    if (CPU_ISSET(i, &set)) mask |= DWORD_PTR{1} << i;
  // Counts processors from 0, so 4 online give 0xF. When sysconf fails with -1 the loop adds
  // nothing and the process mask stands in.
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  DWORD_PTR system = 0;
  for (long i = 0; i < online && i < static_cast<long>(sizeof(DWORD_PTR) * 8); ++i) system |= DWORD_PTR{1} << i;
  *processMask = mask;
  *systemMask = system ? system : mask;
  return TRUE;
}
}  // namespace

void CpuIdentify(int regs[4], int leaf) {
  if (g_cpuid_source) g_cpuid_source(regs, leaf);
  else RealCpuId(regs, leaf);
}

HANDLE GetCurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

BOOL GetProcessAffinityMask(HANDLE, DWORD_PTR* processMask, DWORD_PTR* systemMask) {
  if (!processMask || !systemMask) return FALSE;
  return g_affinity_source ? g_affinity_source(processMask, systemMask) : RealAffinity(processMask, systemMask);
}

void SetCpuIdSource(CpuIdSource source) { g_cpuid_source = std::move(source); }
void SetAffinitySource(AffinitySource source) { g_affinity_source = std::move(source); }

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  if (!status) return;
  // The fields not read below stay 0, and so does everything but dwLength when the file cannot be
  // opened.
  std::memset(status, 0, sizeof *status);
  status->dwLength = sizeof *status;
  FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemTotal: %llu kB", &kib) == 1) status->dwTotalPhys = static_cast<size_t>(kib * 1024);
    else if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) status->dwAvailPhys = static_cast<size_t>(kib * 1024);
  }
  std::fclose(f);
  // Guards the division when no total was read. With 16 GiB in all and 4 available the load is 100
  // - 25 = 75.
  if (status->dwTotalPhys)
    status->dwMemoryLoad = static_cast<DWORD>(100 - status->dwAvailPhys * 100 / status->dwTotalPhys);
}
