// How much more memory this process can take before the system or its control group refuses
// it: what a long run checks before it starts, so that it stops with a message instead of
// being killed half-way.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

// The smaller of the system's available memory (MemAvailable in /proc/meminfo) and what the
// process's control group, and each group it lies in, leaves under its limit (cgroup v2:
// memory.max less memory.current);
// nothing when neither can be read. BRISKO_AVAILABLE_MEMORY (bytes) stands in for both, so
// that tests can try the paths of a tight machine on small files.
std::optional<uint64_t> availableMemory();

// The number of bytes a /proc or /sys text gives after key ("MemAvailable:" in kB, or a bare
// number of bytes when key is empty); nothing for "max" or text that is not a number.
std::optional<uint64_t> bytesIn(std::string_view text, std::string_view key = {});

// Where a control group keeps its memory limit and use, from /proc/self/cgroup's text: cgroup
// v2's unified hierarchy ("0::/user.slice/...": memory.max, memory.current) and v1's memory
// controller ("4:memory:/...": memory.limit_in_bytes, memory.usage_in_bytes); the groups it
// lies in, up to root, count as well.
struct MemoryGroup {
  std::string folder;  // "/sys/fs/cgroup/user.slice/..."
  std::string root;    // the hierarchy's own folder
  const char* limit;
  const char* used;
};
std::vector<MemoryGroup> memoryGroupsOf(std::string_view text);

// A size as people read it: "512 MB", "3.2 GB".
std::string sizeText(uint64_t bytes);

// What a run over a list of size bytes and about entries entries needs at its peak: the bytes,
// a 16-byte slot for each entry and at most a 16-byte record of its removal, duplicate
// removal's key set while it runs (up to 13 bytes an entry), and 64 MiB for the program.
uint64_t neededMemory(uint64_t size, uint64_t entries, bool duplicates);

}  // namespace brisko
