// The summary's figures: reasons without their particulars, the counts by step and kind of a
// list the steps went over, and their JSON.
#include "steps/removal_summary.h"

#include <gtest/gtest.h>

#include "core/progress.h"
#include "steps/duplicates.h"
#include "steps/pattern_matcher.h"
#include "steps/removal_report.h"
#include "steps/validation.h"
#include "support/removed_rows.h"

namespace brisko {
namespace {

// Particulars are the quoted text, the hex byte or the parenthesised part; the third case quotes a
// double quote, so the particular cannot end at the next quote mark.
TEST(RemovalSummary, KindsLeaveTheParticularsOut) {
  const std::pair<const char*, const char*> cases[] = {
      {"no @", "no @"},
      {"character \"+\" not allowed before the @", "character not allowed before the @"},
      {"character \"\"\" not allowed before the @", "character not allowed before the @"},
      {"character 0xE9 not allowed after the @", "character not allowed after the @"},
      {"domain label \"x\" shorter than 2 characters", "domain label shorter than 2 characters"},
      {"top-level domain \".xyz\" is not in the accepted list",
       "top-level domain is not in the accepted list"},
      {"format character U+200B (ZERO WIDTH SPACE) not allowed", "format character not allowed"},
      {"role address (info@)", "role address"},
  };
  for (const auto& [reason, kind] : cases) EXPECT_EQ(withoutParticulars(reason), kind) << reason;
}

TEST(RemovalSummary, CountsByStepAndKindAndWritesThemAsJson) {
  AddressList list = AddressList::fromTexts({"ann@example.com", "ANN@example.com", "no-at-sign",
                                             "bo@example.com", "xavier@y.com", "carl@example.com"});
  NoProgress progress;
  PatternMatcher matcher;
  RemoveDuplicates(list, progress);
  ValidateList(list, matcher, progress);
  const RemovalSummary summary = summarizeRemovals(list);
  EXPECT_EQ(summary.entries, 6);
  EXPECT_EQ(summary.kept, 2);
  EXPECT_EQ(summary.removed, 4);
  std::vector<std::string> kinds;
  for (const auto& k : summary.kinds) {
    // Joining step, kind and count into one string lets the whole list, order included, be
    // compared at once.
    kinds.push_back(k.step + "|" + k.kind + "|" + std::to_string(k.count));
  }
  EXPECT_EQ(kinds,
            (std::vector<std::string>{
                "duplicates|duplicate|1", "validation|domain label shorter than 2 characters|1",
                "validation|no @|1", "validation|part before the @ shorter than 3 characters|1"}));
  EXPECT_EQ(
      summaryJson(summary, {"l\xe9st.txt"}, {{"duplicates", 1, 0.5}}, "1.2.3"),
      "{\n"
      "  \"program\": \"brisko-clean\",\n"
      "  \"version\": \"1.2.3\",\n"
      "  \"inputs\": [\"l\\u00e9st.txt\"],\n"
      "  \"entries\": 6,\n"
      "  \"kept\": 2,\n"
      "  \"removed\": 4,\n"
      "  \"put_back\": 0,\n"
      "  \"steps\": [\n"
      "    {\"step\": \"duplicates\", \"options\": \"\", \"count\": 1, \"seconds\": 0.5}\n"
      "  ],\n"
      "  \"kinds\": [\n"
      "    {\"step\": \"duplicates\", \"kind\": \"duplicate\", \"count\": 1, \"share\": "
      "0.166667},\n"
      "    {\"step\": \"validation\", \"kind\": \"domain label shorter than 2 characters\", "
      "\"count\": 1, \"share\": 0.166667},\n"
      "    {\"step\": \"validation\", \"kind\": \"no @\", \"count\": 1, \"share\": 0.166667},\n"
      "    {\"step\": \"validation\", \"kind\": \"part before the @ shorter than 3 "
      "characters\", \"count\": 1, \"share\": 0.166667}\n"
      "  ]\n"
      "}\n");
}

// An entry put back in the review window is counted and carries that in its verdict; one
// removed by hand says so too.
TEST(RemovalSummary, PutBackAndRemovedByHandShowInFiguresAndVerdicts) {
  AddressList list = AddressList::fromTexts(
      {"ann@example.com", "ann@example.com", "bob@example.com", "ann@example.com"});
  NoProgress progress;
  RemoveDuplicates(list, progress);
  ASSERT_EQ(list.removals().size(), 2u);
  ASSERT_EQ(list.putBack({0}), 1);
  ASSERT_TRUE(list.markRemoved(2, kByHand, 0));
  const RemovalSummary summary = summarizeRemovals(list);
  EXPECT_EQ(summary.kept, 2);
  EXPECT_EQ(summary.removed, 2);
  EXPECT_EQ(summary.putBack, 1);
  ASSERT_EQ(summary.kinds.size(), 2u);
  EXPECT_EQ(summary.kinds[1].step + "|" + summary.kinds[1].kind, "by hand|removed by hand");

  EXPECT_EQ(test::savedText(saveVerdictsTo, list),
            "line,address,status,step,reason,suggestion\r\n"
            "1,ann@example.com,kept,,,\r\n"
            "2,ann@example.com,kept,by hand,put back in the review window,\r\n"
            "3,bob@example.com,removed,by hand,removed in the review window,\r\n"
            "4,ann@example.com,removed,duplicates,same as line 1,\r\n");
}

}  // namespace
}  // namespace brisko
