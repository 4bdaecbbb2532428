// The keyword filter and its automaton.
#include "steps/keyword_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/fixed_keywords.h"
#include "support/recording_progress.h"

namespace brisko {
namespace {

using test::FixedKeywords;
using test::RecordingProgress;
using Texts = std::vector<std::string>;

TEST(KeywordFilter, ExactCaseSensitiveSubstrings) {
  FixedKeywords keywords({"Junk", "qq", "zz"});
  AddressList list = AddressList::fromTexts(
      {"bob@Junk.example.com", "bob@junk.example.com", "qqzz@example.com", "**", "", "ok@a.com"});
  NoProgress progress;
  EXPECT_EQ(FilterList(list, keywords, progress), 2);  // an entry with qq and zz counts once
  EXPECT_EQ(list.texts(), (Texts{"**", "bob@junk.example.com", "**", "**", "", "ok@a.com"}));
}

TEST(KeywordFilter, EmptyKeywordMatchesEveryNonEmptyEntry) {
  FixedKeywords keywords({""});
  AddressList list = AddressList::fromTexts({"a", "**", ""});
  NoProgress progress;
  EXPECT_EQ(FilterList(list, keywords, progress), 2);  // the marker counts again
  EXPECT_EQ(list.texts(), (Texts{"**", "**", ""}));
}

TEST(KeywordFilter, ReportsEveryFiveHundredEntries) {
  FixedKeywords keywords({"zzz"});
  AddressList list = AddressList::fromTexts(Texts(1001, "a@b.com"));
  RecordingProgress progress;
  FilterList(list, keywords, progress);
  ASSERT_EQ(progress.yields.size(), 3u);
  EXPECT_EQ(progress.yields[1].status, "Read 500 addresses.");
  EXPECT_EQ(progress.yields[1].value, 50);
  EXPECT_EQ(progress.yields[2].value, 100);

  AddressList one = AddressList::fromTexts({"zzz"});
  RecordingProgress single;
  EXPECT_EQ(FilterList(one, keywords, single), 1);
  EXPECT_EQ(single.yields.at(0).value, 100);
}

TEST(KeywordAutomaton, AgreesWithFindOnRandomKeywordsAndTexts) {
  std::mt19937 rng(11);
  const std::string alphabet = "abAB.@\xE9";
  auto randomText = [&](size_t maxLength) {
    std::string s(rng() % (maxLength + 1), ' ');
    for (auto& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 200; ++round) {
    Texts keywords;
    const int n = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < n; ++k) {
      std::string kw = randomText(4);
      if (kw.empty()) kw = "a";
      keywords.push_back(kw);
    }
    const KeywordAutomaton automaton(keywords);
    for (int t = 0; t < 50; ++t) {
      const std::string text = randomText(16);
      bool expected = false;
      for (const auto& k : keywords) expected = expected || text.find(k) != std::string::npos;
      ASSERT_EQ(automaton.foundIn(text), expected) << text;
    }
  }
  EXPECT_FALSE(KeywordAutomaton({}).foundIn("anything"));
}

// A large set takes the trie form (a full table would be far larger than the keywords): it
// finds what std::string::find finds, the first keyword in the list's order included, letter
// case ignored or not, an empty keyword and repeated ones among them.
TEST(KeywordAutomaton, ALargeSetAgreesWithFind) {
  std::mt19937 rng(12);
  const std::string alphabet = "abcAB.@\xE9";
  auto randomText = [&](size_t minLength, size_t maxLength) {
    std::string s(minLength + rng() % (maxLength - minLength + 1), ' ');
    for (auto& c : s) c = alphabet[rng() % alphabet.size()];
    return s;
  };
  Texts keywords;
  for (int k = 0; k < 40000; ++k) keywords.push_back(randomText(3, 7));
  keywords.push_back(keywords[17]);
  const auto lower = [](std::string s) {
    for (char& c : s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
  };
  for (const bool ignoreCase : {false, true}) {
    SCOPED_TRACE(ignoreCase);
    for (const bool withEmpty : {false, true}) {
      Texts set = keywords;
      if (withEmpty) set.insert(set.begin() + 5000, "");
      const KeywordAutomaton automaton(set, ignoreCase);
      ASSERT_TRUE(automaton.compact());
      for (int t = 0; t < 300; ++t) {
        const std::string text = randomText(0, 12);
        int32_t first = -1;
        for (size_t k = 0; k < set.size() && first < 0; ++k) {
          const bool found = ignoreCase ? lower(text).find(lower(set[k])) != std::string::npos
                                        : text.find(set[k]) != std::string::npos;
          if (found && !(set[k].empty() && text.empty())) first = static_cast<int32_t>(k);
        }
        ASSERT_EQ(automaton.foundIn(text), first >= 0) << text;
        ASSERT_EQ(automaton.firstFoundIn(text), first) << text;
      }
    }
  }
  // Keywords that are each other's suffixes: every byte of the text ends many at once, and the
  // first of them is found in one step a byte.
  Texts nested;
  for (size_t n = 1; n <= 1500; ++n) nested.push_back(std::string(n, 'a'));
  std::reverse(nested.begin(), nested.end());
  const KeywordAutomaton deep(nested);
  ASSERT_TRUE(deep.compact());
  EXPECT_EQ(deep.firstFoundIn(std::string(200000, 'a')), 0);
  EXPECT_EQ(deep.firstFoundIn(std::string(20, 'a')), 1500 - 20);
  // Small sets keep the full table.
  EXPECT_FALSE(KeywordAutomaton(Texts{"junk", "spam"}).compact());
}

TEST(KeywordAutomaton, KeywordsUsingEveryByte) {
  Texts high, all;
  for (int c = 0; c < 256; ++c) {
    all.push_back(std::string(1, static_cast<char>(c)));
    if (c >= 128) high.push_back(std::string(1, static_cast<char>(c)) + "x");
  }
  const KeywordAutomaton everyByte(all);
  EXPECT_TRUE(everyByte.foundIn(std::string(1, '\0')));
  EXPECT_TRUE(everyByte.foundIn("\xFF"));
  EXPECT_FALSE(everyByte.foundIn(""));
  const KeywordAutomaton highBytes(high);
  EXPECT_FALSE(highBytes.foundIn("plain@ascii.com \xFF"));
  EXPECT_TRUE(highBytes.foundIn("caf\xE9x@example.com"));
}

// A keyword list that gains a keyword at the first yield, as when the user adds one while
// the filter runs.
struct GrowingKeywords final : KeywordSource, Progress {
  const Texts& keywords() const override { return list; }
  uint64_t keywordsVersion() const override { return version; }
  void setValue(int) override {}
  void setStatus(const StatusText&) override {}
  void yield() override {
    if (version == 1) {
      list.push_back("late");
      ++version;
    }
  }
  Texts list{"early"};
  uint64_t version = 1;
};

TEST(KeywordFilter, UsesAKeywordAddedWhileItRuns) {
  GrowingKeywords keywords;
  AddressList list = AddressList::fromTexts({"late0@x.com", "late1@x.com", "early@x.com", "ok"});
  EXPECT_EQ(FilterList(list, keywords, keywords), 2);  // entry 0 was read before the yield
  EXPECT_EQ(list.texts(), (Texts{"late0@x.com", "**", "**", "ok"}));

  // A list long enough for a second thread to test entries ahead with the keywords the walk
  // began with: once they change, the new ones count from the next entry on all the same.
  GrowingKeywords growing;
  Texts texts, expected;
  for (int i = 0; i < 40000; ++i) {
    const char* kind = i % 3 == 0 ? "late" : i % 3 == 1 ? "early" : "ok";
    texts.push_back(kind + std::to_string(i) + "@x.com");
    expected.push_back(i > 0 && i % 3 != 2 ? "**" : texts.back());
  }
  AddressList longList = AddressList::fromTexts(texts);
  EXPECT_EQ(FilterList(longList, growing, growing), 26666);
  EXPECT_EQ(longList.texts(), expected);
}

// Ignoring letter case: ASCII letters of the keywords and of the text match in either case;
// every other byte still matches only itself.
TEST(KeywordAutomaton, IgnoringLetterCaseMatchesAsciiLettersInEitherCase) {
  const KeywordAutomaton exact({"junkMail", "\xc9t\xe9"});
  const KeywordAutomaton folded({"junkMail", "\xc9t\xe9"}, true);
  EXPECT_FALSE(exact.foundIn("Promo@JunkMail.com"));
  EXPECT_TRUE(folded.foundIn("Promo@JunkMail.com"));
  EXPECT_TRUE(folded.foundIn("promo@JUNKMAIL.com"));
  EXPECT_EQ(folded.firstFoundIn("x@JUNKMAIL.com"), 0);
  EXPECT_TRUE(folded.foundIn("\xc9T\xe9"));   // the T folds, the Latin-1 bytes stay
  EXPECT_FALSE(folded.foundIn("\xe9t\xe9"));  // \xc9 is no ASCII capital of \xe9
  EXPECT_FALSE(folded.foundIn("junk-mail"));
}

}  // namespace
}  // namespace brisko
