// The bubble sort's passes and report points, beyond the order it shares with the quick sort.
#include <gtest/gtest.h>

#include "steps/sorting.h"
#include "support/recording_progress.h"

namespace brisko {
namespace {

using test::RecordingProgress;
using Texts = std::vector<std::string>;

RecordingProgress bubbleSort(const Texts& in, bool descending) {
  AddressList list = AddressList::fromTexts(in);
  RecordingProgress progress;
  BubbleSortList(list, list.upper(), descending, progress);
  EXPECT_EQ(list.texts(), in);  // every case here is already in order
  return progress;
}

TEST(BubbleSort, DescendingCountsEqualNeighboursAsSwaps) {
  // Ascending, 501 equal entries take one pass (end index 500). Descending, every pass swaps
  // each equal pair, so the bound shrinks by one per pass and passes end at 500 and at 250.
  const Texts same(501, "same@x.com");
  EXPECT_EQ(bubbleSort(same, false).yields.size(), 1u);
  const RecordingProgress descending = bubbleSort(same, true);
  ASSERT_EQ(descending.yields.size(), 2u);
  EXPECT_EQ(descending.value, 50);  // entries 251 to 500 are in place
}

TEST(BubbleSort, YieldsBeforeSettingTheValue) {
  Texts in;
  for (int i = 0; i < 251; ++i) in.push_back("e" + std::to_string(1000 + i));
  const RecordingProgress p = bubbleSort(in, false);  // one pass, ending at 250
  ASSERT_EQ(p.yields.size(), 1u);
  EXPECT_EQ(p.yields[0].value, -1);  // nothing set before the yield
  EXPECT_EQ(p.value, 0);
  EXPECT_EQ(p.statusCount, 0);  // the sort writes no status text
}

TEST(BubbleSort, EachPassEndsAtTheLastSwapOfThePassBefore) {
  // In order but for the pair at 500 and 501: the first pass (bound 1000) swaps only there,
  // so the second pass ends at 500, a report point, and swaps nothing.
  Texts in;
  for (int i = 0; i < 1001; ++i) in.push_back("e" + std::to_string(1000 + i));
  Texts swapped = in;
  std::swap(swapped[500], swapped[501]);
  AddressList list = AddressList::fromTexts(swapped);
  RecordingProgress progress;
  BubbleSortList(list, list.upper(), false, progress);
  EXPECT_EQ(list.texts(), in);
  EXPECT_EQ(progress.yields.size(), 2u);
  EXPECT_EQ(progress.value, 50);
}

TEST(BubbleSort, EmptyListReachesOneReportPoint) {
  const RecordingProgress p = bubbleSort({}, true);
  EXPECT_EQ(p.yields.size(), 1u);
}

}  // namespace
}  // namespace brisko
