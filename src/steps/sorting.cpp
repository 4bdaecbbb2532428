// The two sorts.
#include "steps/sorting.h"

#include <array>
#include <cassert>
#include <utility>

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

template <bool Descending>
void quickSort(AddressList& list, int32_t upper) {
  const Order<Descending> O{list};
  Entry* e = list.entries();
  struct Range {
    int32_t lo, hi;
  };
  // Smaller part first: at most log2(n) ranges wait above the bottom one, so 32 suffice for
  // any 32-bit index. Index 0 is unused; depth counts the entries in use.
  std::array<Range, 33> stack{};
  int16_t depth = 1;
  int32_t lo = 0;
  int32_t hi = upper;
  stack[1] = Range{lo, hi};
  for (;;) {
    if (hi > lo) {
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
