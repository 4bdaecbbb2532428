// The pattern matcher: the address pattern's meaning and the keyword entry check.
#include "steps/pattern_matcher.h"

#include <gtest/gtest.h>

namespace brisko {
namespace {

TEST(AddressPattern, IsTheFullTextOf873Characters) {
  EXPECT_EQ(addressPattern().size(), 873u);
  EXPECT_EQ(addressPattern().substr(0, 11), "^[\\w\\d]{1}[");
  EXPECT_EQ(addressPattern().substr(addressPattern().size() - 19), "ye|yt|yu|za|zm|zw)$");
}

struct AddressCase {
  std::string text;
  bool valid;
};

TEST(AddressPattern, AcceptsAndRejects) {
  const AddressCase cases[] = {
      {"john.smith@mail.example.com", true},
      {"JOHN@EXAMPLE.COM", true},
      {"abc@mail.example.org", true},
      {"user@example.com", true},
      {"a_b@ex-ample.co.uk", true},
      {"abc@example.edu", true},  // repeated alternatives
      {"abc@example.biz", true},
      {"abc@example.info", true},
      {"abc@example.museum", true},
      {"abc@example.it", true},  // the alternative split across two pieces
      {"abc@example.jm", true},
      {"ab@example.com", false},  // local part too short
      {"john-smith@example.com", false},
      {"john+tag@example.com", false},
      {"john@x.example.com", false},  // one-character label
      {"john@example.invalid", false},
      {"john@example.com\t", false},
      {"john@example.com\n", false},  // $ is the end of the whole text
      {"john@@example.com", false},
      {"j\xF6rg@example.com", false},  // \w is ASCII only
      {"j\xC3\xB6rg@example.com", false},
      {".john@example.com", false},
      {"john@example.com extra", false},
      {"", false},
      {"**", false},
  };
  PatternMatcher matcher;
  matcher.setIgnoreCase(true);
  matcher.setPattern(addressPattern());
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidAddress(matcher, c.text), c.valid) << c.text;
  }
}

TEST(PatternMatcher, KeywordEntryCheckIgnoresCase) {
  PatternMatcher matcher;
  const char* check = "^[a-z0-9\\-_\\.@]+$";
  for (const char* ok : {"johnsmith", "@unwanteddomain.net", ".info", "Junk", "a-b_c"}) {
    EXPECT_TRUE(MatchesPattern(matcher, check, ok)) << ok;
  }
  for (const char* bad : {"", "two words", "a+b", "a*", "caf\xE9", "x\n", "a,b"}) {
    EXPECT_FALSE(MatchesPattern(matcher, check, bad)) << bad;
  }
  EXPECT_EQ(matcher.pattern(), check);  // the pattern stays installed
  EXPECT_TRUE(matcher.ignoreCase());
}

TEST(PatternMatcher, EachByteIsOneCharacter) {
  PatternMatcher matcher;
  matcher.setPattern("^.$");
  EXPECT_TRUE(matcher.test("\xE9"));
  EXPECT_FALSE(matcher.test("\xC3\xA9"));  // two bytes, two characters
  matcher.setPattern("b");                 // unanchored: contains a match
  EXPECT_TRUE(matcher.test("abc"));
  matcher.setPattern("B");
  EXPECT_FALSE(matcher.test("abc"));
  matcher.setIgnoreCase(true);
  EXPECT_TRUE(matcher.test("abc"));
  matcher.setPattern("(");  // does not compile: matches nothing
  EXPECT_FALSE(matcher.test("("));
}

}  // namespace
}  // namespace brisko
