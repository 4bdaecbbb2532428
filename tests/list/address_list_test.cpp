// The address list: slots, the removed marker, the byte order and percentages.
#include "list/address_list.h"

#include <gtest/gtest.h>

#include "core/progress.h"

namespace brisko {
namespace {

// A new list has no slots, so upper(), the highest index, is -1; two texts give 1, and a reset
// leaves a single empty slot at index 0 that is not marked removed.
TEST(AddressList, StartsWithoutSlotsAndResetsToOneEmptySlot) {
  AddressList list;
  EXPECT_EQ(list.upper(), -1);
  list = AddressList::fromTexts({"a@example.com", "b@example.com"});
  EXPECT_EQ(list.upper(), 1);
  list.resetToOneEmptySlot();
  ASSERT_EQ(list.upper(), 0);
  EXPECT_EQ(list.at(0), "");
  EXPECT_FALSE(list.isRemoved(0));
}

TEST(AddressList, MarkerIsExactlyTwoStars) {
  // Only the exact two bytes "**" are the marker: one star, three stars and a trailing space are
  // not.
  AddressList list = AddressList::fromTexts({"**", "*", "***", "** ", "x@example.com", ""});
  EXPECT_TRUE(list.isRemoved(0));  // a marker read from the file counts as removed
  for (int i = 1; i <= 5; ++i) EXPECT_FALSE(list.isRemoved(i)) << i;
  list.markRemoved(4);
  EXPECT_TRUE(list.isRemoved(4));
  EXPECT_EQ(list.at(4), "**");
  // Writing any other text over a marked slot clears the mark.
  list.setText(4, "back@example.com");
  EXPECT_EQ(list.at(4), "back@example.com");
  EXPECT_FALSE(list.isRemoved(4));
}

TEST(AddressList, ComparesByUnsignedBytesWithPrefixFirst) {
  struct Case {
    std::string a, b;
    int sign;
  };
  // Bytes compare unsigned, so 'B' (0x42) sorts before 'a' (0x61); a prefix sorts first, which
  // puts "a\0" after "a".
  const Case cases[] = {
      {"", "", 0},
      {"", "**", -1},
      {"**", "0", -1},
      {"B", "a", -1},
      {"a", "ab", -1},
      {"abcd", "abcde", -1},
      {"abcdx", "abcdy", -1},
      {"abcdefgh", "abcdefgh", 0},
      {"z", "\xE9", -1},  // 0xE9 above 'z'
      {std::string("a\0", 2), "a", 1},
      {"!", "**", -1},
  };
  // Each pair is compared both ways, so swapping the arguments must flip the sign.
  for (const auto& c : cases) {
    AddressList list = AddressList::fromTexts({c.a, c.b});
    const int got = list.compare(list.entries()[0], list.entries()[1]);
    // (got > 0) - (got < 0) turns any result into -1, 0 or 1.
    EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
    const int back = list.compare(list.entries()[1], list.entries()[0]);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(Percentage, RoundsHalfToEvenAndTreatsZeroWholeAsDone) {
  EXPECT_EQ(percentage(0, 999), 0);
  EXPECT_EQ(percentage(100, 999), 10);
  EXPECT_EQ(percentage(900, 999), 90);
  EXPECT_EQ(percentage(1, 200), 0);  // 0.5 rounds to 0
  EXPECT_EQ(percentage(3, 200), 2);  // 1.5 rounds to 2
  EXPECT_EQ(percentage(5, 200), 2);  // 2.5 rounds to 2
  EXPECT_EQ(percentage(0, 0), 100);
  // A part above the whole, 1501 of 1500, still gives 100.
  EXPECT_EQ(percentage(1501, 1500), 100);
}

TEST(AddressList, StarsFollowedByNulBytesAreNotTheMarker) {
  // The marker's head is "**" padded with zero bytes, so only the size tells these apart.
  const AddressList list =
      AddressList::fromTexts({std::string("**\0", 3), std::string("**\0\0\0\0\0\0", 8),
                              std::string("**\0\0\0\0\0\0x", 9)});
  for (int i = 0; i <= list.upper(); ++i) EXPECT_FALSE(list.isRemoved(i)) << i;
}

}  // namespace
}  // namespace brisko
