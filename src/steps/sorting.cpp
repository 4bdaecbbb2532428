// The two sorts.
#include "steps/sorting.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cassert>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace brisko {
namespace {

// Both scans of one direction, so the comparisons inline.
template <bool Descending>
struct Order {
  const AddressList& list;
  // Whether a belongs at or after b: a >= b ascending, a <= b descending.
  bool atOrAfter(const Entry& a, const Entry& b) const {
    const int c = list.compare(a, b);
    return Descending ? c <= 0 : c >= 0;
  }
  // Whether a belongs at or before b.
  bool atOrBefore(const Entry& a, const Entry& b) const {
    const int c = list.compare(a, b);
    return Descending ? c >= 0 : c <= 0;
  }
};

// One partition of e[lo..hi] around its last entry; returns the pivot's final index i.
// Entries lo..i-1 belong before it and i+1..hi after it.
template <bool Descending>
int32_t partition(const Order<Descending>& O, Entry* e, int32_t lo, int32_t hi) {
  const Entry pivot = e[hi];
  int32_t i = lo - 1;
  int32_t j = hi;
  do {
    do {
      ++i;
    } while (!O.atOrAfter(e[i], pivot));
    do {
      --j;
    } while (j != lo && !O.atOrBefore(e[j], pivot));
    std::swap(e[i], e[j]);
  } while (j > i);
  // Undo the last swap and put the pivot in its place.
  const Entry kept = e[j];
  e[j] = e[i];
  e[i] = e[hi];
  e[hi] = kept;
  return i;
}

// The iterative quick sort of e[lo..hi] with its range stack.
template <bool Descending>
void sortRange(const Order<Descending>& O, Entry* e, int32_t lo, int32_t hi) {
  struct Range {
    int32_t lo, hi;
  };
  // Smaller part first: at most log2(n) ranges wait above the bottom one, so 32 suffice for
  // any 32-bit index. Index 0 is unused; depth counts the entries in use.
  std::array<Range, 33> stack{};
  int16_t depth = 1;
  stack[1] = Range{lo, hi};
  for (;;) {
    if (hi > lo) {
      const int32_t i = partition(O, e, lo, hi);
      ++depth;
      assert(depth <= 32);
      if (i - lo > hi - i) {
        stack[static_cast<size_t>(depth)] = Range{lo, i - 1};
        lo = i + 1;
      } else {
        stack[static_cast<size_t>(depth)] = Range{i + 1, hi};
        hi = i - 1;
      }
      continue;
    }
    lo = stack[static_cast<size_t>(depth)].lo;
    hi = stack[static_cast<size_t>(depth)].hi;
    --depth;
    if (depth == 0) return;
  }
}

// Large lists use both cores. The ranges that the first partitions leave are independent:
// each is sorted by the same procedure, on whichever core is free, and since two entries
// compare equal only when their texts are identical, the result is the one order there is.
template <bool Descending>
void quickSort(AddressList& list, int32_t upper) {
  const Order<Descending> O{list};
  Entry* e = list.entries();
  constexpr int32_t kParallelFrom = 1 << 16;
  const unsigned cores = std::thread::hardware_concurrency();
  if (upper + 1 < kParallelFrom || cores < 2) {
    sortRange(O, e, 0, upper);
    return;
  }
  struct Range {
    int32_t lo, hi;
    int32_t size() const { return hi - lo + 1; }
  };
  std::vector<Range> ranges{Range{0, upper}};
  while (ranges.size() < 16) {
    auto largest =
        std::max_element(ranges.begin(), ranges.end(),
                         [](const Range& a, const Range& b) { return a.size() < b.size(); });
    if (largest->size() < kParallelFrom) break;
    const Range r = *largest;
    const int32_t i = partition(O, e, r.lo, r.hi);
    *largest = Range{r.lo, i - 1};
    ranges.push_back(Range{i + 1, r.hi});
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.size() > b.size(); });
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t k; (k = next.fetch_add(1)) < ranges.size();) {
      if (ranges[k].hi > ranges[k].lo) sortRange(O, e, ranges[k].lo, ranges[k].hi);
    }
  };
  std::thread helper;
  try {
    helper = std::thread(work);
  } catch (const std::system_error&) {
    // No second thread to be had: this one sorts every range.
  }
  work();
  if (helper.joinable()) helper.join();
}

}  // namespace

void QuickSortList(AddressList& list, int32_t upper, bool descending) {
  if (descending) {
    quickSort<true>(list, upper);
  } else {
    quickSort<false>(list, upper);
  }
}

void BubbleSortList(AddressList& list, int32_t upper, bool descending, Progress& progress) {
  Entry* e = list.entries();
  int32_t bound = upper;
  for (;;) {
    int32_t lastSwap = 0;
    for (int32_t i = 0; i <= bound - 1; ++i) {
      const bool greater = list.compare(e[i], e[i + 1]) > 0;
      if (greater != descending) {
        std::swap(e[i], e[i + 1]);
        lastSwap = i;
      }
    }
    const int32_t endIndex = bound >= 1 ? bound : 0;
    if (endIndex % kBubbleReportEvery == 0) {
      progress.yield();
      // Entries past the pass's end are in their final place.
      progress.setValue(percentage(upper - endIndex, upper));
    }
    if (lastSwap == 0) return;
    bound = lastSwap;
  }
}

}  // namespace brisko
