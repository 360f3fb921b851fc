#include "platform/physical_memory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The kernel's own count of the machine's memory, from /proc/meminfo's
// MemTotal (the memory the system manages, not what is free now).
TEST(PhysicalMemory, IsTheMemoryTheKernelCounts) {
  std::ifstream meminfo("/proc/meminfo");
  if (!meminfo) GTEST_SKIP() << "no /proc/meminfo";
  std::string key, unit;
  double kib = 0;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemTotal:") break;
  }
  ASSERT_EQ(key, "MemTotal:");
  EXPECT_EQ(physical_memory_bytes(), kib * 1024);
}

}  // namespace
