// Duplicate removal.
#include "steps/duplicates.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>

#include "list/list_loader.h"
#include "support/colliding_list.h"
#include "support/recording_progress.h"

namespace brisko {
namespace {

using test::RecordingProgress;
using Texts = std::vector<std::string>;

TEST(Duplicates, KeepsFirstOccurrenceIgnoringAsciiCase) {
  NoProgress progress;
  AddressList list = AddressList::fromTexts({"a@example.com", "A@Example.com", "a@example.com"});
  EXPECT_EQ(RemoveDuplicates(list, progress), 2);
  EXPECT_EQ(list.texts(), (Texts{"a@example.com", "**", "**"}));
  EXPECT_EQ(RemoveDuplicates(list, progress), 0);  // a second run finds none
}

TEST(Duplicates, ComparesWholeTextsOfAnyLength) {
  NoProgress progress;
  AddressList list = AddressList::fromTexts({
      "a.very.long.local.part@EXAMPLE.COM",
      "A.VERY.LONG.LOCAL.PART@example.com",  // same
      "a.very.long.local.part@example.co",   // a prefix: different
      "\xC9@x.com",
      "\xE9@x.com",  // non-ASCII letters are not folded
      "[@x.com",
      "{@x.com",  // neighbours of the letters
      "",
      "",  // empty entries are keys too
      "**",
      "**",  // removed: never keyed, never counted
      std::string("a\0b", 3),
      std::string("a\0B", 3),
  });
  EXPECT_EQ(RemoveDuplicates(list, progress), 3);
  EXPECT_EQ(list.texts(),
            (Texts{"a.very.long.local.part@EXAMPLE.COM", "**", "a.very.long.local.part@example.co",
                   "\xC9@x.com", "\xE9@x.com", "[@x.com", "{@x.com", "", "**", "**", "**",
                   std::string("a\0b", 3), "**"}));
}

TEST(Duplicates, StatusShowsTheCountBeforeTheEntryIsMarked) {
  Texts texts;
  for (int i = 0; i < 500; ++i) texts.push_back("u" + std::to_string(i));
  texts.push_back("U0");  // index 500, a duplicate, at a yield
  AddressList list = AddressList::fromTexts(texts);
  RecordingProgress progress;
  EXPECT_EQ(RemoveDuplicates(list, progress), 1);
  EXPECT_EQ(progress.valueCount, 501);  // every entry reports
  ASSERT_EQ(progress.yields.size(), 2u);
  EXPECT_EQ(progress.yields[1].status, "0 duplicates found.");
  EXPECT_EQ(progress.yields[1].value, 100);
  EXPECT_EQ(progress.status, "0 duplicates found.");
}

TEST(Duplicates, OneEntryList) {
  RecordingProgress progress;
  AddressList list = AddressList::fromTexts({"a@x.com"});
  EXPECT_EQ(RemoveDuplicates(list, progress), 0);
  EXPECT_EQ(progress.value, 100);
  EXPECT_EQ(list.texts(), (Texts{"a@x.com"}));
}

TEST(Duplicates, AgreesWithALowerCasedSetOnRandomLists) {
  std::mt19937 rng(7);
  const std::string alphabet = "aAbBzZ09.@-";
  Texts texts;
  for (int i = 0; i < 20000; ++i) {
    std::string s(1 + rng() % 12, ' ');
    for (auto& c : s) c = alphabet[rng() % alphabet.size()];
    texts.push_back(s);
  }
  std::unordered_set<std::string> seen;
  Texts expected;
  int expectedCount = 0;
  for (const auto& t : texts) {
    std::string key = t;
    for (auto& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (seen.insert(key).second) {
      expected.push_back(t);
    } else {
      expected.push_back("**");
      ++expectedCount;
    }
  }
  // Both widths of the key set's slots (lists this small take the narrow ones), with room for
  // every entry at once and with a set that starts small and doubles many times on the way.
  for (const bool wideSlots : {false, true}) {
    for (const size_t startKeys : {kDuplicatesStartKeys, size_t{1}, size_t{100}}) {
      AddressList list = AddressList::fromTexts(texts);
      NoProgress progress;
      EXPECT_EQ(RemoveDuplicates(list, progress, wideSlots, startKeys), expectedCount)
          << wideSlots << " " << startKeys;
      EXPECT_EQ(list.texts(), expected) << wideSlots << " " << startKeys;
    }
  }
}

TEST(Duplicates, FoldsExactlyTheLettersAToZAtEveryPosition) {
  // For each position (first and last byte of the leading eight, first and last byte of a
  // later block of eight, a short tail), the 256 texts that differ only in the byte there:
  // 'a' to 'z' are duplicates of 'A' to 'Z' and every other byte is kept, '@' and '`' included.
  NoProgress progress;
  for (size_t length : {size_t{8}, size_t{16}, size_t{19}}) {
    for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{15}, size_t{18}}) {
      if (at >= length) continue;
      Texts texts, expected;
      for (int b = 0; b < 256; ++b) {
        std::string t(length, 'q');
        t[at] = static_cast<char>(b);
        texts.push_back(t);
        expected.push_back(b >= 'a' && b <= 'z' ? "**" : t);
      }
      AddressList list = AddressList::fromTexts(texts);
      EXPECT_EQ(RemoveDuplicates(list, progress), 26) << length << " " << at;
      EXPECT_EQ(list.texts(), expected) << length << " " << at;
    }
  }
}

TEST(Duplicates, ReportsTheIndexShareOfEachEntry) {
  RecordingProgress progress;
  AddressList list = AddressList::fromTexts({"a", "b", "c"});
  EXPECT_EQ(RemoveDuplicates(list, progress), 0);
  ASSERT_EQ(progress.yields.size(), 1u);
  EXPECT_EQ(progress.yields[0].value, 0);  // index 0 of upper index 2
  EXPECT_EQ(progress.value, 100);
  EXPECT_EQ(progress.valueCount, 3);
}

TEST(Duplicates, TextsWithTheSameHeadAndSetSlotAreComparedWhole) {
  // Each pair has the same length and the same first eight bytes, and was picked so that
  // both land on the same slot of the key set with the same hash tag: only comparing the
  // bytes after the head tells them apart (a short tail, then a whole second block of eight).
  NoProgress progress;
  for (const Texts& pair :
       {Texts{"someone@cmw4", "someone@d9cu"}, Texts{"someone@hmkv.com", "someone@jrf5.com"}}) {
    for (const bool wideSlots : {false, true}) {
      AddressList list = AddressList::fromTexts(pair);
      EXPECT_EQ(RemoveDuplicates(list, progress, wideSlots), 0) << pair[1];
      EXPECT_EQ(list.texts(), pair);
    }
  }
}

// The hash is keyed afresh for each run: texts made to share their hash's low bits under a
// fixed hash spread out under any key, texts equal but for letter case still meet, and two runs
// file the same text differently.
TEST(Duplicates, HashIsKeyedPerRunSoNoListCanPileUpItsEntries) {
  const std::string crafted = test::generateCollidingList(4096);
  const DuplicateHashKey key = freshDuplicateHashKey();
  std::unordered_set<uint64_t> lowBits;
  for (size_t at = 0; at + 9 <= crafted.size(); at += 9) {
    lowBits.insert(duplicateHash(std::string_view(crafted).substr(at, 8), key) & 0xFFFFFF);
  }
  EXPECT_GT(lowBits.size(), 4000u);  // about 4095 for a hash that spreads them

  EXPECT_EQ(duplicateHash("Someone@Example.COM", key), duplicateHash("someone@example.com", key));
  const DuplicateHashKey other = freshDuplicateHashKey();
  EXPECT_NE(duplicateHash("someone@example.com", key), duplicateHash("someone@example.com", other));

  // And the crafted list is deduplicated like any other: every entry kept.
  NoProgress progress;
  AddressList list = parseListText(crafted, progress);
  EXPECT_EQ(RemoveDuplicates(list, progress), 0);
  EXPECT_EQ(list.size(), 4096);
}

}  // namespace
}  // namespace brisko
