// Putting removed entries back: each returns with its loaded text to the slot its marker is
// in, or, in a sorted list, to where the order puts it; its record goes and the others keep
// naming their markers, so that what a later step or the CSV sees is a list as if the entry
// had never been removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "list/list_loader.h"
#include "steps/duplicates.h"
#include "steps/keyword_filter.h"
#include "steps/pattern_matcher.h"
#include "steps/removal_report.h"
#include "steps/sorting.h"
#include "steps/validation.h"
#include "support/fixed_keywords.h"
#include "support/removed_rows.h"

namespace brisko {
namespace {

using test::removedRows;

// The records whose address is text.
std::vector<uint32_t> recordsOf(const AddressList& list, std::string_view text) {
  std::vector<uint32_t> out;
  for (uint32_t r = 0; r < list.removals().size(); ++r) {
    if (list.removedText(list.removals()[r]) == text) out.push_back(r);
  }
  return out;
}

TEST(PutBack, ReturnsEntriesToTheirPlaceInASortedListAndLaterStepsSeeThemAgain) {
  NoProgress none;
  AddressList list = parseListText(
      "bob@example.com\nfree@deals.com\nBOB@example.com\nxyz@y\nann@example.com\n", none);
  RemoveDuplicates(list, none);
  test::FixedKeywords keywords({"free"});
  FilterList(list, keywords, none);
  PatternMatcher matcher;
  ValidateList(list, matcher, none);
  QuickSortList(list, list.upper(), false);  // the three markers come first
  ASSERT_EQ(list.texts(),
            (std::vector<std::string>{"**", "**", "**", "ann@example.com", "bob@example.com"}));

  // The filter's record is the second of three; the validation's then becomes the second.
  const auto free = recordsOf(list, "free@deals.com");
  EXPECT_EQ(list.putBack(free), 1);
  // Not at the top, where its marker was: where the sort puts it.
  EXPECT_EQ(list.texts(), (std::vector<std::string>{"**", "**", "ann@example.com",
                                                    "bob@example.com", "free@deals.com"}));
  EXPECT_EQ(removedRows(list),
            (std::vector<std::string>{"3|BOB@example.com|duplicates|same as line 1",
                                      "4|xyz@y|validation|no \".\" after the @"}));
  // The others' markers were renumbered with them: each can still come back.
  EXPECT_EQ(list.putBack(recordsOf(list, "BOB@example.com")), 1);
  EXPECT_EQ(removedRows(list),
            (std::vector<std::string>{"4|xyz@y|validation|no \".\" after the @"}));
  EXPECT_EQ(list.texts(), (std::vector<std::string>{"BOB@example.com", "**", "ann@example.com",
                                                    "bob@example.com", "free@deals.com"}));

  // A later step examines it like any other entry: in list order it comes before
  // bob@example.com, so it is the one kept.
  EXPECT_EQ(RemoveDuplicates(list, none), 1);
  EXPECT_EQ(removedRows(list),
            (std::vector<std::string>{"1|bob@example.com|duplicates|same as line 3",
                                      "4|xyz@y|validation|no \".\" after the @"}));
  // Records already gone, or past the log, change nothing.
  EXPECT_EQ(list.putBack({7, 100}), 0);
}

// In a list sorted either way, entries put back (many at once, between markers a later step
// left where they stood) go where the order puts them; in a list as loaded, to their slots.
TEST(PutBack, ASortedListStaysSorted) {
  NoProgress none;
  for (const bool descending : {false, true}) {
    AddressList list = parseListText(
        "dee@ex.com\nbad\nann@ex.com\nfree@ex.com\nCyd@ex.com\nbob@ex.com\nzed@ex.com\nno\n", none);
    PatternMatcher matcher;
    ValidateList(list, matcher, none);  // bad, no
    QuickSortList(list, list.upper(), descending);
    test::FixedKeywords keywords({"free", "bob"});
    FilterList(list, keywords, none);  // marks free and bob where they stand
    std::vector<uint32_t> all(list.removals().size());
    for (uint32_t r = 0; r < all.size(); ++r) all[r] = r;
    EXPECT_EQ(list.putBack(all), 4);
    std::vector<std::string> expected = {"Cyd@ex.com", "ann@ex.com",  "bad", "bob@ex.com",
                                         "dee@ex.com", "free@ex.com", "no",  "zed@ex.com"};
    if (descending) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(list.texts(), expected);
  }
  AddressList asLoaded = AddressList::fromTexts({"b@x.com", "a@x.com"});
  asLoaded.markRemoved(0, kByHand, 0);
  asLoaded.putBack({0});
  EXPECT_EQ(asLoaded.texts(), (std::vector<std::string>{"b@x.com", "a@x.com"}));
}

TEST(PutBack, ByHandRemovalsHaveTheirOwnStepAndReason) {
  AddressList list = AddressList::fromTexts({"a@b.com", "c@d.com"});
  list.markRemoved(1, kByHand, 0);
  EXPECT_EQ(removedRows(list),
            (std::vector<std::string>{"2|c@d.com|by hand|removed in the review window"}));
  EXPECT_EQ(list.putBack({0}), 1);
  EXPECT_EQ(list.texts(), (std::vector<std::string>{"a@b.com", "c@d.com"}));
  EXPECT_TRUE(removedRows(list).empty());
}

TEST(PutBack, RandomStepsSortsAndPutBacksKeepEveryEntryAndEveryRecordsMarker) {
  std::mt19937 rng(17);
  NoProgress none;
  PatternMatcher matcher;
  for (int round = 0; round < 40; ++round) {
    std::string text;
    const int n = 1 + static_cast<int>(rng() % 60);
    for (int i = 0; i < n; ++i) {
      // Few distinct texts, so that duplicates are many; some are "**" read from the file.
      static const char* const kTexts[] = {"a@b.com",    "A@B.com", "**",
                                           "free@x.com", "bad",     "c@d.org"};
      text += kTexts[rng() % 6];
      text += '\n';
    }
    AddressList list = parseListText(text, none);
    std::vector<std::string> loaded = list.texts();
    std::sort(loaded.begin(), loaded.end());
    test::FixedKeywords keywords({"free"});
    for (int op = 0; op < 8; ++op) {
      switch (rng() % 5) {
        case 0:
          RemoveDuplicates(list, none);
          break;
        case 1:
          FilterList(list, keywords, none);
          break;
        case 2:
          ValidateList(list, matcher, none);
          break;
        case 3:
          QuickSortList(list, list.upper(), rng() % 2 == 0);
          break;
        default: {
          std::vector<uint32_t> some;
          for (uint32_t r = 0; r < list.removals().size(); ++r) {
            if (rng() % 2) some.push_back(r);
          }
          list.putBack(some);
        }
      }
      // Every record names one marker slot of its own.
      std::vector<uint32_t> all(list.removals().size());
      for (uint32_t r = 0; r < all.size(); ++r) all[r] = r;
      std::vector<int32_t> slots = list.slotsOf(all);
      std::sort(slots.begin(), slots.end());
      ASSERT_TRUE(slots.empty() || slots.front() >= 0) << round;
      ASSERT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end()) << round;
      // The kept entries and the removed ones are, together, the entries loaded; markers read
      // from the file count as kept "**".
      std::vector<std::string> now;
      for (int32_t i = 0; i <= list.upper(); ++i) {
        if (!std::binary_search(slots.begin(), slots.end(), i)) now.emplace_back(list.at(i));
      }
      for (uint32_t r = 0; r < all.size(); ++r)
        now.emplace_back(list.removedText(list.removals()[r]));
      std::sort(now.begin(), now.end());
      ASSERT_EQ(now, loaded) << round;
      // A sorted list's entries left stay in its order, whatever came back.
      if (list.order() != AddressList::Order::None) {
        std::vector<std::string> live;
        for (int32_t i = 0; i <= list.upper(); ++i) {
          if (!list.isRemoved(i)) live.emplace_back(list.at(i));
        }
        if (list.order() == AddressList::Order::Descending) std::reverse(live.begin(), live.end());
        ASSERT_TRUE(std::is_sorted(live.begin(), live.end())) << round;
      }
    }
  }
}

}  // namespace
}  // namespace brisko
