// Reading what memory is left from the kernel's texts, and saying sizes.
#include "core/available_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brisko {
namespace {

TEST(AvailableMemory, ReadsTheKernelsTexts) {
  const struct {
    const char* text;
    const char* key;
    std::optional<uint64_t> bytes;
  } cases[] = {
      {"MemTotal:       24576000 kB\nMemFree:  100 kB\nMemAvailable:   23000000 kB\n",
       "MemAvailable:", uint64_t{23000000} * 1024},
      {"MemTotal:       24576000 kB\n", "MemAvailable:", std::nullopt},  // an old kernel
      {"MemAvailable: lots\n", "MemAvailable:", std::nullopt},
      {"MemAvailable: 12\n", "MemAvailable:", std::nullopt},  // no unit
      {"MemAvailable: 99999999999999999999 kB\n", "MemAvailable:", std::nullopt},
      {"2147483648\n", "", uint64_t{2147483648}},  // memory.max, memory.current
      {"max\n", "", std::nullopt},                 // no limit
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(bytesIn(c.text, c.key), c.bytes) << c.text;
}

TEST(AvailableMemory, FindsTheGroupsOfEitherHierarchy) {
  const auto unified = memoryGroupsOf("0::/user.slice/user-1000.slice/session-2.scope\n");
  ASSERT_EQ(unified.size(), 1u);
  EXPECT_EQ(unified[0].folder, "/sys/fs/cgroup/user.slice/user-1000.slice/session-2.scope");
  EXPECT_EQ(unified[0].root, "/sys/fs/cgroup");
  EXPECT_STREQ(unified[0].limit, "memory.max");
  const auto hybrid = memoryGroupsOf(
      "9:name=systemd:/\n4:memory:/jobs/a1\n3:cpuset:/\n10:cpu,cpuacct:/\n0::/\n");
  ASSERT_EQ(hybrid.size(), 2u);
  EXPECT_EQ(hybrid[0].folder, "/sys/fs/cgroup/memory/jobs/a1");
  EXPECT_EQ(hybrid[0].root, "/sys/fs/cgroup/memory");
  EXPECT_STREQ(hybrid[0].used, "memory.usage_in_bytes");
  EXPECT_EQ(hybrid[1].folder, "/sys/fs/cgroup/");
  EXPECT_TRUE(memoryGroupsOf("").empty());
  EXPECT_TRUE(memoryGroupsOf("garbage\n1:cpu\n").empty());
}

TEST(AvailableMemory, TheSystemsFiguresOrTheTestsOwn) {
  ::unsetenv("BRISKO_AVAILABLE_MEMORY");
  const auto system = availableMemory();
  ASSERT_TRUE(system.has_value());  // Linux gives MemAvailable
  EXPECT_GT(*system, 0u);
  ::setenv("BRISKO_AVAILABLE_MEMORY", "123456", 1);
  EXPECT_EQ(availableMemory(), uint64_t{123456});
  ::unsetenv("BRISKO_AVAILABLE_MEMORY");
}

TEST(AvailableMemory, SizesAndNeeds) {
  EXPECT_EQ(sizeText(70'400'000), "70.4 MB");
  EXPECT_EQ(sizeText(512'000'000), "512 MB");
  EXPECT_EQ(sizeText(3'210'000'000), "3.2 GB");
  // A 10M-address list of 231 MB with duplicate removal: 231 MB, 450 MB of slots, records and
  // key set, and the program's 64 MiB: more than the 530 MB measured, never less.
  EXPECT_EQ(neededMemory(231'000'000, 10'000'000, true), 231'000'000 + 450'000'000 + (64 << 20));
}

}  // namespace
}  // namespace brisko
