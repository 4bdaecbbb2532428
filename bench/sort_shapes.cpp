// The quick sort on lists in the orders users hand it: already sorted, reversed, organ-pipe
// (rising then falling) and valley (falling then rising), in either direction, each against
// a random list of the same size. Prints the median time of each and its ratio to random.
//
//   sort_shapes [SIZE...]   (default 1000000 10000000; runs from BRISKO_BENCH_RUNS, default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/progress.h"
#include "list/list_loader.h"
#include "list_generator.h"
#include "steps/sorting.h"

namespace {

using namespace brisko;

enum class Shape { Random, Sorted, Reversed, OrganPipe, Valley };
constexpr Shape kShapes[] = {Shape::Random, Shape::Sorted, Shape::Reversed, Shape::OrganPipe,
                             Shape::Valley};

const char* name(Shape s) {
  switch (s) {
    case Shape::Random:
      return "random";
    case Shape::Sorted:
      return "sorted";
    case Shape::Reversed:
      return "reversed";
    case Shape::OrganPipe:
      return "organ-pipe";
    case Shape::Valley:
      return "valley";
  }
  return "?";
}

// The list file's text with its lines put in the given order.
std::string shapedText(const std::vector<std::string_view>& sortedLines,
                       const std::string& randomText, Shape shape) {
  if (shape == Shape::Random) return randomText;
  std::vector<std::string_view> lines;
  lines.reserve(sortedLines.size());
  const size_t n = sortedLines.size();
  switch (shape) {
    case Shape::Sorted:
      lines = sortedLines;
      break;
    case Shape::Reversed:
      lines.assign(sortedLines.rbegin(), sortedLines.rend());
      break;
    case Shape::OrganPipe:  // even ranks rising, then odd ranks falling
    case Shape::Valley:     // the same, reversed
      for (size_t i = 0; i < n; i += 2) lines.push_back(sortedLines[i]);
      for (size_t i = n - 1 - (n % 2 == 0 ? 0 : 1); i < n; i -= 2) lines.push_back(sortedLines[i]);
      if (shape == Shape::Valley) std::reverse(lines.begin(), lines.end());
      break;
    case Shape::Random:
      break;
  }
  std::string out;
  out.reserve(randomText.size());
  for (auto l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {1000000, 10000000};
  const char* runsEnv = std::getenv("BRISKO_BENCH_RUNS");
  const int runs = std::max(1, runsEnv ? std::atoi(runsEnv) : 5);

  std::printf("quick sort by input order, seconds, median of %d (min-max); target: <= 2x random\n",
              runs);
  std::printf("%-10s %-10s %-5s %22s %7s\n", "entries", "order", "dir", "time", "ratio");
  bool allMet = true;
  for (size_t size : sizes) {
    const std::string randomText = bench::generateList(size, 20261212);
    NoProgress none;
    // The loaded entries in ascending byte order, as the shapes' building blocks.
    std::vector<std::string_view> sortedLines;
    for (size_t at = 0; at < randomText.size();) {
      const size_t end = randomText.find('\n', at);
      sortedLines.emplace_back(randomText.data() + at, end - at);
      at = end + 1;
    }
    std::sort(sortedLines.begin(), sortedLines.end());
    for (bool descending : {false, true}) {
      double randomMedian = 0;
      for (Shape shape : kShapes) {
        const std::string text = shapedText(sortedLines, randomText, shape);
        std::vector<double> times;
        for (int r = 0; r < runs; ++r) {
          AddressList list = parseListText(text, none);
          const auto start = std::chrono::steady_clock::now();
          QuickSortList(list, list.upper(), descending);
          times.push_back(
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        const double m = median(times);
        if (shape == Shape::Random) randomMedian = m;
        const double ratio = m / randomMedian;
        const bool met = ratio <= 2.0;
        allMet = allMet && met;
        std::printf("%-10zu %-10s %-5s %8.3f (%.3f-%.3f) %7.2f%s\n", size, name(shape),
                    descending ? "desc" : "asc", m, *std::min_element(times.begin(), times.end()),
                    *std::max_element(times.begin(), times.end()), ratio, met ? "" : "  MISSED");
        std::fflush(stdout);
      }
    }
  }
  return allMet ? 0 : 1;
}
