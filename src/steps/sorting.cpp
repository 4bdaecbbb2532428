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

// A range still to be sorted, with what the partitions so far have shown of it.
struct Range {
  int32_t lo, hi;
  // Bad splits the range may still take before it is finished by heap sort.
  uint8_t badLeft;
  // Set when the partition that made this range split badly: the input may have a shape
  // (ordered, reversed, organ-pipe...) that defeats the last entry as pivot, so the next
  // partition takes the median of three spread entries as its pivot instead.
  bool medianPivot;
  int32_t size() const { return hi - lo + 1; }
};

// Moves the median of the entries at a quarter, half and three quarters of e[lo..hi] to hi.
template <bool Descending>
void moveMedianToEnd(const Order<Descending>& O, Entry* e, int32_t lo, int32_t hi) {
  const int32_t quarter = (hi - lo) / 4;
  int32_t a = lo + quarter, b = lo + (hi - lo) / 2, c = hi - quarter;
  // Order a, b, c so that b is the median.
  if (O.atOrBefore(e[b], e[a])) std::swap(a, b);
  if (O.atOrBefore(e[c], e[b])) {
    std::swap(b, c);
    if (O.atOrBefore(e[b], e[a])) std::swap(a, b);
  }
  std::swap(e[b], e[hi]);
}

// Whether a partition of r that put the pivot at i split it badly: the smaller part holds at
// most a 32nd of the range (for ranges under 64 entries: nothing but the pivot split off).
// A random list rarely splits so badly, so it keeps the last entry as pivot nearly everywhere.
inline bool splitBadly(const Range& r, int32_t i) {
  constexpr int32_t kWatchedFrom = 16;
  const int32_t smaller = std::min(i - r.lo, r.hi - i);
  return r.size() >= kWatchedFrom && smaller <= r.size() / 32;
}

// Partitions r into left and right, the parts before and after the pivot, each carrying
// what the partition showed.
template <bool Descending>
inline void split(const Order<Descending>& O, Entry* e, const Range& r, Range& left, Range& right) {
  if (r.medianPivot) moveMedianToEnd(O, e, r.lo, r.hi);
  const int32_t i = partition(O, e, r.lo, r.hi);
  const bool bad = splitBadly(r, i);
  const auto badLeft = static_cast<uint8_t>(r.badLeft - (bad ? 1 : 0));
  left = Range{r.lo, i - 1, badLeft, bad};
  right = Range{i + 1, r.hi, badLeft, bad};
}

// Heap sort of e[lo..hi]: the guaranteed finish for a range that keeps splitting badly.
template <bool Descending>
void heapSort(const Order<Descending>& O, Entry* e, int32_t lo, int32_t hi) {
  auto before = [&O](const Entry& a, const Entry& b) { return !O.atOrAfter(a, b); };
  std::make_heap(e + lo, e + hi + 1, before);
  std::sort_heap(e + lo, e + hi + 1, before);
}

// How many bad splits a range of n entries may take: about log2(n).
inline uint8_t badSplitsAllowed(int32_t n) {
  uint8_t k = 1;
  while (n > 1) {
    n >>= 1;
    ++k;
  }
  return k;
}

// The iterative quick sort of one range with its range stack. The last entry is the pivot
// until the range shows a shape that defeats it; a range that keeps splitting badly even with
// the median as pivot is finished by heap sort, so no input takes time growing with the
// square of its size. Since two entries compare equal only when their texts are identical,
// every way of sorting gives the same order.
template <bool Descending>
void sortRange(const Order<Descending>& O, Entry* e, Range r) {
  // Smaller part first: at most log2(n) ranges wait above the bottom one, so 32 suffice for
  // any 32-bit index. Index 0 is unused; depth counts the entries in use.
  std::array<Range, 33> stack{};
  int16_t depth = 1;
  stack[1] = r;
  for (;;) {
    if (r.hi > r.lo) {
      if (r.badLeft == 0) {
        heapSort(O, e, r.lo, r.hi);
      } else {
        Range left, right;
        split(O, e, r, left, right);
        ++depth;
        assert(depth <= 32);
        if (left.size() > right.size()) {
          stack[static_cast<size_t>(depth)] = left;
          r = right;
        } else {
          stack[static_cast<size_t>(depth)] = right;
          r = left;
        }
        continue;
      }
    }
    r = stack[static_cast<size_t>(depth)];
    --depth;
    if (depth == 0) return;
  }
}

// Large lists use both cores. The ranges that the first partitions leave are independent:
// each is sorted by the same procedure, on whichever core is free, and since two entries
// compare equal only when their texts are identical, the result is the one order there is.
template <bool Descending>
void quickSort(AddressList& list, int32_t upper, int badSplits) {
  const Order<Descending> O{list};
  Entry* e = list.entries();
  const Range whole{0, upper, static_cast<uint8_t>(std::clamp(badSplits, 0, 255)), false};
  constexpr int32_t kParallelFrom = 1 << 16;
  const unsigned cores = std::thread::hardware_concurrency();
  if (upper + 1 < kParallelFrom || cores < 2) {
    sortRange(O, e, whole);
    return;
  }
  std::vector<Range> ranges{whole};
  while (ranges.size() < 16) {
    auto largest =
        std::max_element(ranges.begin(), ranges.end(),
                         [](const Range& a, const Range& b) { return a.size() < b.size(); });
    if (largest->size() < kParallelFrom || largest->badLeft == 0) break;
    Range left, right;
    split(O, e, *largest, left, right);
    *largest = left;
    ranges.push_back(right);
  }
  std::sort(ranges.begin(), ranges.end(),
            [](const Range& a, const Range& b) { return a.size() > b.size(); });
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t k; (k = next.fetch_add(1)) < ranges.size();) {
      if (ranges[k].hi > ranges[k].lo) sortRange(O, e, ranges[k]);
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
  QuickSortList(list, upper, descending, badSplitsAllowed(upper + 1));
}

void QuickSortList(AddressList& list, int32_t upper, bool descending, int badSplits) {
  list.setOrder(AddressList::Order::None);
  if (descending) {
    quickSort<true>(list, upper, badSplits);
  } else {
    quickSort<false>(list, upper, badSplits);
  }
  if (upper == list.upper()) {
    list.setOrder(descending ? AddressList::Order::Descending : AddressList::Order::Ascending);
  }
}

void BubbleSortList(AddressList& list, int32_t upper, bool descending, Progress& progress) {
  list.setOrder(AddressList::Order::None);  // until the sort is done: Stop may leave it halfway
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
    if (lastSwap == 0) {
      if (upper == list.upper()) {
        list.setOrder(descending ? AddressList::Order::Descending : AddressList::Order::Ascending);
      }
      return;
    }
    bound = lastSwap;
  }
}

}  // namespace brisko
