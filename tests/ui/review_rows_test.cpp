// The review window's rows without a screen: what each table holds, the search and the step
// filter, the orders, and the removed rows read exactly as the removed-address file has them.
#include "ui/review_rows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "list/list_loader.h"
#include "list/table.h"
#include "steps/duplicates.h"
#include "steps/keyword_filter.h"
#include "steps/pattern_matcher.h"
#include "steps/sorting.h"
#include "steps/validation.h"
#include "support/fixed_keywords.h"
#include "support/removed_rows.h"

namespace brisko {
namespace {

using Table = ListReview::Table;
using Texts = std::vector<std::string>;

// The shown rows, each as its cells joined by "|".
Texts shownRows(ListReview& review, Table t) {
  Texts out;
  for (size_t row = 0; row < review.shown(t); ++row) {
    std::string line;
    for (int c = 0; c < review.columnCount(t); ++c) {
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
  EXPECT_EQ(shownRows(review, Table::Removed), test::removedRows(list));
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

// A search typed in the window stands for its UTF-8 and its Latin-1 bytes: "müller" finds the
// UTF-8 entries and the Latin-1 ones.
TEST(ReviewRows, ASearchFindsEitherSpelling) {
  NoProgress none;
  AddressList list =
      parseListText("anna@m\xC3\xBCller.de\nbob@M\xFCller.de\ncarl@mueller.de\n", none);
  ListReview review;
  review.setList(&list);
  ASSERT_TRUE(review.setFilterAnyOf(Table::Kept,
                                    std::vector<std::string>{"m\xC3\xBCller", "m\xFCller"}, {}));
  ASSERT_EQ(review.shown(Table::Kept), 2u);
  EXPECT_EQ(review.cell(Table::Kept, 0, ListReview::kAddress), "anna@m\xC3\xBCller.de");
  EXPECT_EQ(review.cell(Table::Kept, 1, ListReview::kAddress), "bob@M\xFCller.de");
  ASSERT_TRUE(review.setFilterAnyOf(Table::Kept, std::nullopt, {}));
  EXPECT_EQ(review.shown(Table::Kept), 0u);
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

// A table's rows show their other columns too, under the header's names, and sort by them.
TEST(ReviewRowsTable, OtherColumnsShowAndSort) {
  NoProgress none;
  TableParse parsed = parseTableText(
      "Name,Email,City\nZoe,zoe@example.com,\"Oslo, NO\"\nAl,alan@example.com\nBo,bad,Rome\n",
      TableShape{',', true, 1, std::nullopt, false, {}}, none);
  AddressList& list = parsed.list;
  PatternMatcher matcher;
  ValidateList(list, matcher, none);
  ListReview review;
  review.setList(&list);
  ASSERT_EQ(review.columnCount(Table::Kept), 5);
  EXPECT_EQ(review.columnTitle(Table::Kept, 2), "Name");
  EXPECT_EQ(review.columnTitle(Table::Removed, 6), "City");
  EXPECT_EQ(shownRows(review, Table::Kept), (Texts{"2|zoe@example.com|Zoe|zoe@example.com|Oslo, NO",
                                                   "3|alan@example.com|Al|alan@example.com|"}));
  EXPECT_EQ(shownRows(review, Table::Removed), (Texts{"4|bad|validation|no @|Bo|bad|Rome"}));
  review.sortBy(Table::Kept, 2, false);  // by Name
  EXPECT_EQ(shownRows(review, Table::Kept),
            (Texts{"3|alan@example.com|Al|alan@example.com|",
                   "2|zoe@example.com|Zoe|zoe@example.com|Oslo, NO"}));
  // A plain list next: the order by "Name" goes, back to list order.
  AddressList plain = AddressList::fromTexts({"b@example.com", "a@example.com"});
  review.setList(&plain);
  EXPECT_EQ(review.sortColumn(Table::Kept), -1);
  EXPECT_EQ(shownRows(review, Table::Kept), (Texts{"1|b@example.com", "2|a@example.com"}));
}

// With several address columns, a removed address whose row stays says so, as the
// removed-address file does, and a search finds it by those words.
TEST(ReviewRowsTable, AnAddressRemovedFromARowKeptSaysSo) {
  NoProgress none;
  TableParse parsed = parseTableText(
      "Name,Email,Email 2\nZoe,zoe@example.com,bad\nBo,worse,\n",
      TableShape{',', true, 1, std::nullopt, false, {ColumnRef{2, std::nullopt}}}, none);
  AddressList& list = parsed.list;
  PatternMatcher matcher;
  ValidateList(list, matcher, none);
  ListReview review;
  review.setList(&list);
  EXPECT_EQ(shownRows(review, Table::Removed),
            (Texts{"2|bad|validation|no @ (row kept)|Zoe|zoe@example.com|bad",
                   "3|worse|validation|no @|Bo|worse|"}));
  review.setFilter(Table::Removed, std::string("row kept"), std::nullopt);
  EXPECT_EQ(review.shown(Table::Removed), 1u);
}

}  // namespace
}  // namespace brisko

namespace brisko {
namespace {

// Large tables take the two-thread paths: a search that reads reasons, and a sort of over a
// million rows; both must give what one thread gives.
TEST(ReviewRowsLarge, TwoThreadSearchAndSortAgreeWithTheRecords) {
  std::string text;
  constexpr int kEntries = 1'100'000;
  for (int i = 0; i < kEntries; ++i)
    text += "u" + std::to_string((int64_t{i} * 7919) % 400'000) + "@x.org\n";
  NoProgress none;
  AddressList list = parseListText(text, none);
  RemoveDuplicates(list, none);
  ListReview review;
  review.setList(&list);
  ASSERT_GT(review.total(Table::Removed), size_t{1} << 18);
  // Every removed row whose reason holds "line 1", by the records themselves.
  size_t expected = 0;
  forEachRemoved(list, [&](const RemovedRow& r) {
    expected += r.reason.find("line 1") != std::string::npos ||
                r.address.find("line 1") != std::string_view::npos;
  });
  ASSERT_TRUE(review.setFilter(Table::Removed, "LINE 1", {}));
  EXPECT_EQ(review.shown(Table::Removed), expected);
  for (size_t row = 1; row < review.shown(Table::Removed); ++row) {
    ASSERT_LT(review.indexAt(Table::Removed, row - 1), review.indexAt(Table::Removed, row));
  }

  review.sortBy(Table::Kept, ListReview::kAddress, true);
  ASSERT_EQ(review.shown(Table::Kept), 400'000u);
  review.sortBy(Table::Removed, ListReview::kAddress, false);
  ASSERT_EQ(review.shown(Table::Removed), expected);
  review.setFilter(Table::Removed, "", {});
  std::vector<std::string> addresses;
  for (size_t row = 0; row < review.shown(Table::Removed); ++row) {
    addresses.push_back(review.cell(Table::Removed, row, ListReview::kAddress));
  }
  EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end()));
  EXPECT_EQ(addresses.size(), static_cast<size_t>(kEntries - 400'000));
}

}  // namespace
}  // namespace brisko
