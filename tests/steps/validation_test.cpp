// Format validation over a list.
#include "steps/validation.h"

#include <gtest/gtest.h>

#include "support/recording_progress.h"

namespace brisko {
namespace {

using test::RecordingProgress;
using Texts = std::vector<std::string>;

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
  EXPECT_EQ(ValidateList(list, matcher, progress), 1);
}

TEST(Validation, ReportsEveryHundredEntries) {
  Texts texts(1000, "someone@example.com");
  AddressList list = AddressList::fromTexts(texts);
  PatternMatcher matcher;
  RecordingProgress progress;
  EXPECT_EQ(ValidateList(list, matcher, progress), 0);
  ASSERT_EQ(progress.yields.size(), 10u);
  for (size_t k = 0; k < 10; ++k) {
    EXPECT_EQ(progress.yields[k].value, static_cast<int>(k * 10));
    EXPECT_EQ(progress.yields[k].status, "Checked " + std::to_string(k * 100) + " addresses.");
  }
}

}  // namespace
}  // namespace brisko
