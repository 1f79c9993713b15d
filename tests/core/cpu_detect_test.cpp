/*
 * Runs DetectCpu against scripted processors by replacing the two sources it reads, the CPUID
 * registers and the affinity mask. Install sets both, then DetectCpu fills a CpuInfo that the test
 * compares. The fixture puts empty sources back after each test, so no fake reaches the next one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/cpu_detect.h"
#include "platform/win/cpu_id.h"

namespace {

struct FakeCpu {
  const char* vendor;
  unsigned highestLeaf;
  unsigned highestExtended;
  unsigned leaf4Eax;
  unsigned leaf80000008Ecx;
};

void Install(const FakeCpu& cpu, DWORD_PTR processMask) {
  // Captured by value, since the source stays installed after Install returns.
  SetCpuIdSource([cpu](int regs[4], int leaf) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    unsigned l = static_cast<unsigned>(leaf);
    if (l == 0) {
      regs[0] = static_cast<int>(cpu.highestLeaf);
      std::memcpy(&regs[1], cpu.vendor + 0, 4);
      // Leaf 0 gives the vendor text in EBX, EDX, ECX order, so the second four characters go to
      // regs[3]: "Genu", "ineI", "ntel".
      std::memcpy(&regs[3], cpu.vendor + 4, 4);
      std::memcpy(&regs[2], cpu.vendor + 8, 4);
    } else if (l == 4) {
      regs[0] = static_cast<int>(cpu.leaf4Eax);
    } else if (l == 0x80000000u) {
      regs[0] = static_cast<int>(cpu.highestExtended);
    } else if (l == 0x80000008u) {
      regs[2] = static_cast<int>(cpu.leaf80000008Ecx);
    }
  });
  SetAffinitySource([processMask](DWORD_PTR* process, DWORD_PTR* system) {
    *process = processMask;
    *system = processMask;
    return TRUE;
  });
}

class CpuDetectTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetCpuIdSource({});
    SetAffinitySource({});
  }
};

TEST_F(CpuDetectTest, MaskAndVendorRules) {
  struct Case {
    FakeCpu cpu;
    DWORD_PTR mask;
    // Highest set bit's position plus one, gaps included: mask 0x05 has bits 0 and 2 and gives 3,
    // not 2.
    int processors;
    int logical;
  } cases[] = {
      {{"GenuineIntel", 11, 0x80000008u, 7u << 26, 0}, 0x0F, 4, 8},      // leaf 4: EAX >> 26, plus one
      {{"GenuineIntel", 3, 0x80000008u, 7u << 26, 0}, 0x05, 3, 1},       // leaf 4 not offered; mask by highest bit
      {{"AuthenticAMD", 1, 0x80000008u, 0, 0x1203}, 0x01, 1, 4},         // low byte of ECX, plus one
      {{"AuthenticAMD", 1, 0x80000007u, 0, 0x03}, 0x80, 8, 1},           // extended leaf not offered
      {{"CentaurHauls", 11, 0x80000008u, 7u << 26, 0x07}, 0x03, 2, 1},   // other vendors keep 1
  };
  for (const Case& c : cases) {
    Install(c.cpu, c.mask);
    CpuInfo info;
    DetectCpu(&info);
    EXPECT_EQ(info.processorCount, c.processors) << c.cpu.vendor << " mask " << c.mask;
    EXPECT_EQ(info.logicalProcessorsPerPackage, c.logical) << c.cpu.vendor;
  }
}

TEST_F(CpuDetectTest, FailedAffinityKeepsOneProcessor) {
  SetAffinitySource([](DWORD_PTR*, DWORD_PTR*) { return FALSE; });
  CpuInfo info;
  // A stale count that must be overwritten even when the mask query fails.
  info.processorCount = 9;
  DetectCpu(&info);
  EXPECT_EQ(info.processorCount, 1);
}

TEST_F(CpuDetectTest, RealMachineGivesSaneValues) {
  CpuInfo info;
  DetectCpu(&info);
  // Only lower bounds hold here, as the counts depend on the machine running the test.
  EXPECT_GE(info.processorCount, 1);
  EXPECT_GE(info.logicalProcessorsPerPackage, 1);
}

}  // namespace
