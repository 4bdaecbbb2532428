// The review window's rows without a screen: what each table holds, the search and the step
// filter, the orders, and the removed rows read exactly as the removed-address file has them.
#include "ui/review_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "list/list_loader.h"
#include "steps/duplicates.h"
#include "steps/keyword_filter.h"
#include "steps/pattern_matcher.h"
#include "steps/sorting.h"
#include "steps/validation.h"
#include "support/fixed_keywords.h"

namespace brisko {
namespace {

using Table = ListReview::Table;
using Texts = std::vector<std::string>;

// The shown rows, each as its cells joined by "|".
Texts shownRows(ListReview& review, Table t) {
  Texts out;
  for (size_t row = 0; row < review.shown(t); ++row) {
    std::string line;
    for (int c = 0; c < ListReview::columnCount(t); ++c) {
      if (c) line += "|";
      line += review.cell(t, row, c);
    }
    out.push_back(line);
  }
  return out;
}

class ReviewRowsTest : public ::testing::Test {
 protected:
  ReviewRowsTest() {
    NoProgress none;
    list = parseListText(
        "Zed@Example.com\n"
        "free@deals.com, zed@example.com\r\n"
        "xyz@y\n"
        "Ann@Example.org\n",
        none);
    RemoveDuplicates(list, none);
    test::FixedKeywords keywords({"free"});
    FilterList(list, keywords, none);
    PatternMatcher matcher;
    ValidateList(list, matcher, none);
    review.setList(&list);
  }
  AddressList list;
  ListReview review;
};

TEST_F(ReviewRowsTest, TablesHoldTheKeptEntriesAndTheRecordsAsTheFileHasThem) {
  EXPECT_EQ(shownRows(review, Table::Kept), (Texts{"1|Zed@Example.com", "4|Ann@Example.org"}));
  EXPECT_EQ(shownRows(review, Table::Removed),
            (Texts{"2|free@deals.com|keywords|holds the keyword \"free\"",
                   "2|zed@example.com|duplicates|same as line 1",
                   "3|xyz@y|validation|no \".\" after the @"}));
  // The same rows as the removed-address file, in the same order.
  Texts csv;
  forEachRemoved(list, [&](const RemovedRow& r) {
    csv.push_back(std::to_string(r.line) + "|" + std::string(r.address) + "|" +
                  std::string(stepName(r.step)) + "|" + r.reason);
  });
  EXPECT_EQ(shownRows(review, Table::Removed), csv);
  EXPECT_EQ(review.stepsPresent(),
            (std::vector<StepId>{kDuplicatesStep, kKeywordsStep, kValidationStep}));
}

TEST_F(ReviewRowsTest, SearchIgnoresLetterCaseAndReadsReasonsAndTheStepFilterNarrows) {
  const struct {
    Table table;
    std::optional<std::string> search;
    std::optional<StepId> step;
    Texts addresses;
  } cases[] = {
      {Table::Kept, "ZED@", {}, {"Zed@Example.com"}},
      {Table::Kept, "example", {}, {"Zed@Example.com", "Ann@Example.org"}},
      {Table::Kept, std::nullopt, {}, {}},                  // a character no byte stands for
      {Table::Removed, "LINE 1", {}, {"zed@example.com"}},  // in the reason only
      {Table::Removed, "example", kValidationStep, {}},
      {Table::Removed, "", kKeywordsStep, {"free@deals.com"}},
      {Table::Removed, "@", {}, {"free@deals.com", "zed@example.com", "xyz@y"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(review.setFilter(c.table, c.search, c.step));
    Texts addresses;
    for (size_t row = 0; row < review.shown(c.table); ++row) {
      addresses.push_back(review.cell(c.table, row, ListReview::kAddress));
    }
    EXPECT_EQ(addresses, c.addresses) << c.search.value_or("(none)");
    EXPECT_EQ(review.total(c.table), c.table == Table::Kept ? 2u : 3u);
  }
  // A search given up leaves the rows it found before.
  std::string big;
  for (int i = 0; i < 200000; ++i) big += "u" + std::to_string(i) + "@example.com\n";
  NoProgress none;
  AddressList large = parseListText(big, none);
  ListReview many;
  many.setList(&large);
  EXPECT_FALSE(many.setFilter(Table::Kept, "u1", {}, [](int) { return false; }));
  EXPECT_EQ(many.shown(Table::Kept), 200000u);
  EXPECT_TRUE(many.setFilter(Table::Kept, "u1999", {}));
  EXPECT_EQ(many.shown(Table::Kept), 111u);  // u1999, u19990 to u19999, u199900 to u199999
}

TEST_F(ReviewRowsTest, EveryColumnSortsBothWaysAndTheFilterKeepsTheOrder) {
  const auto column = [&](Table t, int c) {
    Texts out;
    for (size_t row = 0; row < review.shown(t); ++row) out.push_back(review.cell(t, row, c));
    return out;
  };
  review.sortBy(Table::Removed, ListReview::kAddress, false);
  EXPECT_EQ(column(Table::Removed, ListReview::kAddress),
            (Texts{"free@deals.com", "xyz@y", "zed@example.com"}));
  review.sortBy(Table::Removed, ListReview::kStep, true);
  EXPECT_EQ(column(Table::Removed, ListReview::kStep),
            (Texts{"validation", "keywords", "duplicates"}));
  review.sortBy(Table::Removed, ListReview::kReason, false);
  EXPECT_EQ(column(Table::Removed, ListReview::kAddress),
            (Texts{"free@deals.com", "xyz@y", "zed@example.com"}));
  review.setFilter(Table::Removed, "com", {});
  EXPECT_EQ(column(Table::Removed, ListReview::kAddress),
            (Texts{"free@deals.com", "zed@example.com"}));
  review.sortBy(Table::Kept, ListReview::kAddress, false);
  EXPECT_EQ(column(Table::Kept, ListReview::kAddress),
            (Texts{"Ann@Example.org", "Zed@Example.com"}));
  review.sortBy(Table::Kept, ListReview::kLine, true);
  EXPECT_EQ(column(Table::Kept, ListReview::kLine), (Texts{"4", "1"}));

  // After a sort of the list, Kept in list order follows it; a new list keeps the choices.
  NoProgress none;
  QuickSortList(list, list.upper(), false);
  review.sortBy(Table::Kept, -1, false);
  review.setList(&list);
  EXPECT_EQ(column(Table::Kept, ListReview::kAddress),
            (Texts{"Ann@Example.org", "Zed@Example.com"}));
  EXPECT_EQ(column(Table::Removed, ListReview::kAddress),
            (Texts{"free@deals.com", "zed@example.com"}));
  review.setList(nullptr);
  EXPECT_EQ(review.total(Table::Kept), 0u);
  EXPECT_EQ(review.shown(Table::Removed), 0u);
}

}  // namespace
}  // namespace brisko
