// What the plain benchmark programs share: wall-clock seconds, medians, and the folder of
// generated bench files (BRISKO_BENCH_DATA_DIR, made on first use).
#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace brisko::bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline std::filesystem::path dataDir() {
  const std::filesystem::path dir = BRISKO_BENCH_DATA_DIR;
  std::filesystem::create_directories(dir);
  return dir;
}

}  // namespace brisko::bench
