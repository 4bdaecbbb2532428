// Sorting the list in place, ascending or descending by byte order, with the quick sort or the
// bubble sort. Both give the same order; removed markers are sorted like any other text.
#pragma once

#include <cstdint>

#include "core/progress.h"
#include "list/address_list.h"

namespace brisko {

inline constexpr int kBubbleReportEvery = 250;

// Iterative quick sort of entries 0..upper: the last entry of each range is its pivot, the
// larger part waits on a 32-entry range stack while the smaller one is sorted. Never yields.
// On large lists the ranges left by the first partitions are sorted on both cores.
// When a partition splits off no more than a 32nd of its range, the two parts take the
// median of three spread entries as pivot for their next partition, and a range that keeps
// splitting badly is finished by heap sort: lists already in order, reversed or organ-pipe
// shaped sort in n log n time.
void QuickSortList(AddressList& list, int32_t upper, bool descending);
// The same, allowing badSplits bad partitions on any path before heap sort takes over (the
// plain form allows about log2 of the list's size). For tests of the heap-sort finish.
void QuickSortList(AddressList& list, int32_t upper, bool descending, int badSplits);

// Bubble sort of entries 0..upper; each pass ends where the last one swapped. At the end of
// a pass whose end index is divisible by 250, yields and sets the bar to the share of the list
// already in its final place.
void BubbleSortList(AddressList& list, int32_t upper, bool descending, Progress& progress);

}  // namespace brisko
