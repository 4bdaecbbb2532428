// Reading what memory is left, from the kernel's own files, through the file calls in use.
#include "core/available_memory.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/file_system.h"
#include "core/unique_fd.h"

namespace brisko {
namespace {

// The start of a small kernel file (a few kB at most); nothing when it cannot be read.
std::optional<std::string> readSmall(const std::string& path) {
  UniqueFd fd(fileSystem().open(path.c_str(), O_RDONLY | O_CLOEXEC, 0));
  if (!fd.valid()) return std::nullopt;
  std::string text(8192, '\0');
  size_t size = 0;
  while (size < text.size()) {
    const ssize_t got = fileSystem().read(fd.get(), text.data() + size, text.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    size += static_cast<size_t>(got);
  }
  text.resize(size);
  return text;
}

// The control group of this process under cgroup v2 ("0::/user.slice/..."), as a folder.
std::optional<std::string> cgroupFolder() {
  const auto text = readSmall("/proc/self/cgroup");
  if (!text) return std::nullopt;
  const size_t at = text->find("0::");
  if (at == std::string::npos) return std::nullopt;
  const size_t end = text->find('\n', at);
  return "/sys/fs/cgroup" + text->substr(at + 3, end == std::string::npos ? end : end - at - 3);
}

}  // namespace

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
  if (const char* given = std::getenv("BRISKO_AVAILABLE_MEMORY")) return bytesIn(given);
  std::optional<uint64_t> available;
  if (const auto meminfo = readSmall("/proc/meminfo")) available = bytesIn(*meminfo, "MemAvailable:");
  if (const auto folder = cgroupFolder()) {
    const auto limitText = readSmall(*folder + "/memory.max");
    const auto usedText = readSmall(*folder + "/memory.current");
    const auto limit = limitText ? bytesIn(*limitText) : std::nullopt;  // "max": no limit
    const auto used = usedText ? bytesIn(*usedText) : std::nullopt;
    if (limit && used) {
      const uint64_t left = *limit > *used ? *limit - *used : 0;
      available = available ? std::min(*available, left) : left;
    }
  }
  return available;
}

std::string sizeText(uint64_t bytes) {
  char buffer[32];
  const double mb = static_cast<double>(bytes) / 1e6;
  const int n = mb < 100    ? std::snprintf(buffer, sizeof buffer, "%.1f MB", mb)
                : mb < 1000 ? std::snprintf(buffer, sizeof buffer, "%.0f MB", mb)
                            : std::snprintf(buffer, sizeof buffer, "%.1f GB", mb / 1000);
  return std::string(buffer, static_cast<size_t>(std::max(n, 0)));
}

uint64_t neededMemory(uint64_t size, uint64_t entries, bool duplicates) {
  return size + entries * (16 + 16 + (duplicates ? 13 : 0)) + (uint64_t{64} << 20);
}

}  // namespace brisko
