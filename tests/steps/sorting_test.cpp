// The quick sort and the bubble sort.
#include "steps/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/recording_progress.h"

namespace brisko {
namespace {

using test::RecordingProgress;
using Texts = std::vector<std::string>;

Texts sorted(const Texts& in, bool descending, bool bubble) {
  AddressList list = AddressList::fromTexts(in);
  NoProgress progress;
  if (bubble) {
    BubbleSortList(list, list.upper(), descending, progress);
  } else {
    QuickSortList(list, list.upper(), descending);
  }
  return list.texts();
}

class BothSorts : public ::testing::TestWithParam<bool> {};

TEST_P(BothSorts, OrderByByteValue) {
  const bool bubble = GetParam();
  const Texts in{"b", "B", "a", "A", "**"};
  EXPECT_EQ(sorted(in, false, bubble), (Texts{"**", "A", "B", "a", "b"}));
  EXPECT_EQ(sorted(in, true, bubble), (Texts{"b", "a", "B", "A", "**"}));
  const Texts markers{"a", "**", "", "!x", "0", "**", "\xE9"};
  EXPECT_EQ(sorted(markers, false, bubble), (Texts{"", "!x", "**", "**", "0", "a", "\xE9"}));
  EXPECT_EQ(sorted(markers, true, bubble), (Texts{"\xE9", "a", "0", "**", "**", "!x", ""}));
}

TEST_P(BothSorts, SmallAndDegenerateLists) {
  const bool bubble = GetParam();
  for (bool descending : {false, true}) {
    EXPECT_EQ(sorted({}, descending, bubble), Texts{});
    EXPECT_EQ(sorted({"x"}, descending, bubble), Texts{"x"});
    EXPECT_EQ(sorted(Texts(10, "same"), descending, bubble), Texts(10, "same"));
    EXPECT_EQ(sorted({"a", "b", "c"}, descending, bubble),
              descending ? (Texts{"c", "b", "a"}) : (Texts{"a", "b", "c"}));
  }
}

TEST_P(BothSorts, AgreeWithStdSortOnRandomLists) {
  const bool bubble = GetParam();
  std::mt19937 rng(3);
  const std::string alphabet = "aAzZ0.@*\xE9";
  for (int round = 0; round < 4; ++round) {
    Texts in;
    for (int i = 0; i < (bubble ? 800 : 5000); ++i) {
      std::string s(rng() % 9, ' ');
      for (auto& c : s) c = alphabet[rng() % alphabet.size()];
      in.push_back(rng() % 10 == 0 ? "**" : s);
    }
    for (bool descending : {false, true}) {
      Texts expected = in;
      std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
              return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
      });
      if (descending) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(sorted(in, descending, bubble), expected);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sorting, BothSorts, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bubble" : "Quick"; });

TEST(QuickSort, LargeListsSortedOnBothCoresGiveTheSameOrder) {
  std::mt19937 rng(5);
  Texts in;
  for (int i = 0; i < 300000; ++i) {
    in.push_back(i % 7 == 0 ? "**" : "u" + std::to_string(rng() % 100000) + "@x.com");
  }
  for (bool descending : {false, true}) {
    Texts expected = in;
    std::sort(expected.begin(), expected.end());
    if (descending) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(sorted(in, descending, false), expected);
  }
}

TEST(QuickSort, HandlesLongRunsOfEqualAndOrderedEntries) {
  Texts in(20000, "**");
  for (int i = 0; i < 2000; ++i) in[static_cast<size_t>(i) * 10] = "k" + std::to_string(i);
  Texts expected = in;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(sorted(in, false, false), expected);
}

TEST(BubbleSort, ReportsAtPassEndsDivisibleBy250) {
  auto reports = [](int n) {
    Texts in;
    for (int i = n; i > 0; --i) in.push_back("e" + std::to_string(100000 + i));
    AddressList list = AddressList::fromTexts(in);
    RecordingProgress progress;
    BubbleSortList(list, list.upper(), false, progress);
    return progress;
  };
  EXPECT_EQ(reports(1).yields.size(), 1u);  // one pass comparing nothing, end index 0
  EXPECT_EQ(reports(1).value, 100);
  EXPECT_EQ(reports(2).yields.size(), 0u);
  EXPECT_EQ(reports(250).yields.size(), 0u);
  const RecordingProgress p = reports(251);  // the first pass ends at 250
  ASSERT_GE(p.yields.size(), 1u);
  EXPECT_EQ(p.value, 0);
  const RecordingProgress big = reports(1001);
  ASSERT_EQ(big.yields.size(), 4u);  // pass bounds 1000, 750, 500 and 250; the last pass ends at 1
  EXPECT_EQ(big.value, 75);
}

}  // namespace
}  // namespace brisko
