// Format validation over a list.
#include "steps/validation.h"

#include <gtest/gtest.h>

#include "support/recording_progress.h"

namespace brisko {
namespace {

using test::RecordingProgress;
using Texts = std::vector<std::string>;

// ValidateList returns how many entries it removed and turns each removed text into "**"; the
// one-entry and empty lists check the loop bounds at both extremes.
TEST(Validation, ExaminesEveryEntryTheLastIncluded) {
  PatternMatcher matcher;
  NoProgress progress;
  AddressList list = AddressList::fromTexts({"bad", "good@example.com", "bad2"});
  EXPECT_EQ(ValidateList(list, matcher, progress), 2);
  EXPECT_EQ(list.texts(), (Texts{"**", "good@example.com", "**"}));

  AddressList one = AddressList::fromTexts({"bad"});
  EXPECT_EQ(ValidateList(one, matcher, progress), 1);
  AddressList none;
  EXPECT_EQ(ValidateList(none, matcher, progress), 0);
}

TEST(Validation, SkipsRemovedEntries) {
  PatternMatcher matcher;
  NoProgress progress;
  AddressList list = AddressList::fromTexts({"**", "x", "**"});
  // Entries already "**" are passed over uncounted, so only "x" adds to the result of 1.
  EXPECT_EQ(ValidateList(list, matcher, progress), 1);
}

TEST(Validation, ReportsEveryHundredEntries) {
  Texts texts(1000, "someone@example.com");
  AddressList list = AddressList::fromTexts(texts);
  PatternMatcher matcher;
  RecordingProgress progress;
  EXPECT_EQ(ValidateList(list, matcher, progress), 0);
  // A report comes at indexes 0, 100, …, 900, giving 10 for 1000 entries; the value is the percent
  // walked, so index 300 gives 300 * 100 / 1000 = 30.
  ASSERT_EQ(progress.yields.size(), 10u);
  for (size_t k = 0; k < 10; ++k) {
    EXPECT_EQ(progress.yields[k].value, static_cast<int>(k * 10));
    EXPECT_EQ(progress.yields[k].status, "Checked " + std::to_string(k * 100) + " addresses.");
  }
}

TEST(Validation, LargeListsGiveTheResultAndReportsOfTheWalkAlone) {
  Texts texts;
  for (int i = 0; i < 50000; ++i) {
    switch (i % 5) {
      case 0:
        texts.push_back("user" + std::to_string(i) + "@example.com");
        break;
      case 1:
        texts.push_back("u" + std::to_string(i % 10) + "@example.com");
        break;
      case 2:
        texts.push_back("**");
        break;
      case 3:
        texts.push_back("name" + std::to_string(i) + "@x.example.org");
        break;
      default:
        // For i % 5 == 4, i alternates parity: i = 4 gives the text with no @, and i = 9 gives the
        // mixed-case address.
        texts.push_back(i % 2 ? "Person.Name@Mail.Example.DE" : "no.at.sign.example.de");
        break;
    }
  }
  PatternMatcher single;
  single.setIgnoreCase(true);
  // This separate matcher, set up by hand, gives an expected result that does not depend on how
  // ValidateList configures its own matcher.
  single.setPattern(addressPattern());
  // The removed that the current rules take are counted too, as their reasons tell.
  Texts expected = texts;
  int32_t expectedCount = 0, expectedByCurrent = 0;
  for (auto& t : expected) {
    if (t != "**" && !IsValidAddress(single, t)) {
      expectedByCurrent += currentRules().accepts(t);
      t = "**";
      ++expectedCount;
    }
  }
  // Both bounds must hold, so the count of removed entries the current rules accept is exercised
  // with some accepted and some not.
  ASSERT_GT(expectedByCurrent, 0);
  ASSERT_LT(expectedByCurrent, expectedCount);
  AddressList list = AddressList::fromTexts(texts);
  PatternMatcher matcher;
  RecordingProgress progress;
  int32_t validByCurrent = 0;
  EXPECT_EQ(ValidateList(list, matcher, progress, &currentRules(), &validByCurrent), expectedCount);
  EXPECT_EQ(validByCurrent, expectedByCurrent);
  EXPECT_EQ(list.texts(), expected);
  // 50000 entries at one report per 100 gives 500 reports; report 250 is at index 25000, which is
  // 50 percent.
  ASSERT_EQ(progress.yields.size(), 500u);
  EXPECT_EQ(progress.yields[250].status, "Checked 25000 addresses.");
  EXPECT_EQ(progress.yields[250].value, 50);
}

// Installs the keyword entry check in the matcher at every yield, as a keyword added while
// validation runs does.
class KeywordCheckOnYield final : public Progress {
 public:
  explicit KeywordCheckOnYield(PatternMatcher& m) : matcher(m) {}
  void setValue(int) override {}
  void setStatus(const StatusText&) override {}
  // Each yield leaves the keyword pattern installed in the shared matcher, so ValidateList has to
  // set its own pattern again before checking the next entry.
  void yield() override { MatchesPattern(matcher, "^[a-z0-9\\-_\\.@]+$", "junk"); }
  PatternMatcher& matcher;
};

TEST(Validation, KeepsTheAddressPatternWhenAnotherIsInstalledAtAYield) {
  PatternMatcher matcher;
  KeywordCheckOnYield progress(matcher);
  // "bad" passes the keyword check but is no address.
  AddressList list = AddressList::fromTexts({"first@example.com", "bad", "last@example.com"});
  // The report at index 0 has already swapped the pattern before "bad" is checked, so a count of 1
  // shows the address pattern was used.
  EXPECT_EQ(ValidateList(list, matcher, progress), 1);
  EXPECT_EQ(list.texts(), (Texts{"first@example.com", "**", "last@example.com"}));
}

TEST(Validation, ListOfWholeBlocksChecksEveryBlockEdge) {
  // 16384 entries, exactly four blocks of 4096: the smallest list tested ahead on a second
  // thread. The entries on both sides of each block edge are bad.
  constexpr int kSize = 4 * 4096;
  Texts texts(kSize, "someone@example.com");
  Texts expected = texts;
  for (int i : {0, 4095, 4096, 8191, 8192, 12287, 12288, kSize - 1}) {
    texts[static_cast<size_t>(i)] = "bad" + std::to_string(i);
    expected[static_cast<size_t>(i)] = "**";
  }
  // Entry 1 is already removed, so it stays "**" and is not among the 8 counted.
  texts[1] = "**";
  expected[1] = "**";
  AddressList list = AddressList::fromTexts(texts);
  PatternMatcher matcher;
  RecordingProgress progress;
  EXPECT_EQ(ValidateList(list, matcher, progress), 8);
  EXPECT_EQ(list.texts(), expected);
  // The number of reports depends only on the list size: indexes 0 through 16300 in steps of 100
  // gives 164.
  EXPECT_EQ(progress.yields.size(), 164u);  // indexes 0, 100, ..., 16300
}

}  // namespace
}  // namespace brisko
