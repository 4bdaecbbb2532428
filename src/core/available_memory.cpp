// Reading what memory is left, from the kernel's own files, through the file calls in use.
#include "core/available_memory.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/unique_fd.h"

namespace brisko {
namespace {

// The start of a small kernel file (a few kB at most); nothing when it cannot be read.
std::optional<std::string> readSmall(const std::string& path) {
  // The descriptor is closed when fd goes out of scope, including on the early return.
  UniqueFd fd(fileSystem().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
  if (!fd.valid()) return std::nullopt;
  // Reads at most 8192 bytes, so a longer file is cut short. A read error after some bytes returns
  // what was read so far.
  std::string text(8192, '\0');
  size_t size = 0;
  while (size < text.size()) {
    const ssize_t got = fileSystem().read(fd.get(), text.data() + size, text.size() - size);
    // A read interrupted by a signal is retried rather than taken as the end.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size += static_cast<size_t>(got);
  }
  text.resize(size);
  return text;
}

}  // namespace

// Each line has the form "id:controllers:path", and a line with fewer than two colons is skipped.
// "0::/user.slice/x" gives "/sys/fs/cgroup/user.slice/x", and "4:memory:/a" gives
// "/sys/fs/cgroup/memory/a". The controllers must be exactly "memory", so "4:memory,cpu:/a" adds
// nothing. The path is everything after the second colon.
std::vector<MemoryGroup> memoryGroupsOf(std::string_view text) {
  std::vector<MemoryGroup> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    // Past the last line, at goes beyond the size and the loop ends.
    at = end + 1;
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string path(line.substr(second + 1));
    if (line.substr(0, first) == "0" && controllers.empty()) {
      out.push_back({"/sys/fs/cgroup" + path, "/sys/fs/cgroup", "memory.max", "memory.current"});
    } else if (controllers == "memory") {
      out.push_back({"/sys/fs/cgroup/memory" + path, "/sys/fs/cgroup/memory",
                     "memory.limit_in_bytes", "memory.usage_in_bytes"});
    }
  }
  return out;
}

// The key is found by its first occurrence anywhere in text, and leading spaces and tabs are
// skipped. "max" fails to parse and gives nothing. With a key, the number must be followed by "
// kB" and is scaled by 1024, refusing values that would overflow. For example, "MemAvailable:
// 2048 kB" gives 2097152.
std::optional<uint64_t> bytesIn(std::string_view text, std::string_view key) {
  size_t at = 0;
  if (!key.empty()) {
    at = text.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    at += key.size();
  }
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() + at) return std::nullopt;
  if (!key.empty()) {
    if (std::string_view(end, text.data() + text.size() - end).substr(0, 3) != " kB") {
      return std::nullopt;
    }
    if (value > UINT64_MAX / 1024) return std::nullopt;
    value *= 1024;
  }
  return value;
}

std::optional<uint64_t> availableMemory() {
  // When the variable is set, its value alone decides the result: a value that is not a number
  // gives nothing, with no fallback to /proc.
  if (const char* given = std::getenv("BRISKO_AVAILABLE_MEMORY")) return bytesIn(given);
  std::optional<uint64_t> available;
  if (const auto meminfo = readSmall("/proc/meminfo")) available = bytesIn(*meminfo, "MemAvailable:");
  // The group's limit, and those of the groups it lies in: the tightest counts. (v1 says
  // "no limit" with a number near 2^63, which leaves more than any machine has.)
  const auto groups = readSmall("/proc/self/cgroup");
  for (const MemoryGroup& group : memoryGroupsOf(groups.value_or(""))) {
    // Trailing slashes are dropped so the walk up can compare lengths; the root group's
    // "/sys/fs/cgroup/" becomes "/sys/fs/cgroup".
    std::string folder = group.folder;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    // Reads each level, then cuts its last component until it reaches the root. For example,
    // ".../cgroup/user.slice/x" goes to ".../cgroup/user.slice", then to ".../cgroup", which is
    // read and ends the walk.
    for (;;) {
      const auto limitText = readSmall(folder + "/" + group.limit);
      const auto usedText = readSmall(folder + "/" + group.used);
      const auto limit = limitText ? bytesIn(*limitText) : std::nullopt;  // "max": no limit
      const auto used = usedText ? bytesIn(*usedText) : std::nullopt;
      if (limit && used) {
        // Use above the limit counts as nothing left rather than wrapping around below zero.
        const uint64_t left = *limit > *used ? *limit - *used : 0;
        available = available ? std::min(*available, left) : left;
      }
      if (folder.size() <= group.root.size()) break;
      folder.resize(folder.rfind('/'));
    }
  }
  return available;
}

// Uses decimal units (1e6 and 1e9). For example, 50e6 gives "50.0 MB", 512e6 gives "512 MB" and
// 3.2e9 gives "3.2 GB".
std::string sizeText(uint64_t bytes) {
  char buffer[32];
  const double mb = static_cast<double>(bytes) / 1e6;
  const int n = mb < 100    ? std::snprintf(buffer, sizeof buffer, "%.1f MB", mb)
                : mb < 1000 ? std::snprintf(buffer, sizeof buffer, "%.0f MB", mb)
                            : std::snprintf(buffer, sizeof buffer, "%.1f GB", mb / 1000);
  // A failed snprintf (negative n) gives an empty string.
  return std::string(buffer, static_cast<size_t>(std::max(n, 0)));
}

// For example, 100e6 bytes with 1,000,000 entries and duplicates gives 100e6 + 45e6 + 67108864
// bytes, since each entry costs 16 + 16 + 13 = 45 bytes.
uint64_t neededMemory(uint64_t size, uint64_t entries, bool duplicates) {
  return size + entries * (16 + 16 + (duplicates ? 13 : 0)) + (uint64_t{64} << 20);
}

}  // namespace brisko
