// The record of removals: what each step records, the reasons validation gives (checked
// against the pattern itself), line numbers in the loaded file, and the CSV file.
#include "steps/removal_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "list/list_loader.h"
#include "steps/duplicates.h"
#include "steps/keyword_filter.h"
#include "steps/pattern_matcher.h"
#include "steps/sorting.h"
#include "steps/validation.h"
#include "support/faulty_file_system.h"
#include "support/fixed_keywords.h"
#include "support/removed_rows.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

using test::FixedKeywords;

using test::removedRows;

AddressList load(std::string_view text) {
  NoProgress none;
  return parseListText(text, none);
}

TEST(InvalidAddressReason, NamesTheFirstBrokenRule) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "empty"},
      {"bob.example.com", "no @"},
      {"bob@x@example.com", "more than one @"},
      {"bob+tag@example.com", "character \"+\" not allowed before the @"},
      {"bo-b@example.com", "character \"-\" not allowed before the @"},
      {"a+@x", "character \"+\" not allowed before the @"},  // characters before length
      {"jos\xE9@example.com", "character 0xE9 not allowed before the @"},
      // In an address of valid UTF-8 a character is named as itself; in any other, a byte.
      {"j\xC3\xB6rg@example.com", "character \"\xC3\xB6\" not allowed before the @"},
      {"anna@m\xC3\xBCller.de", "character \"\xC3\xBC\" not allowed after the @"},
      {"\xE2\x98\x83@example.com", "character \"\xE2\x98\x83\" not allowed before the @"},
      {"j\xC3\xB6rg\xE9@example.com", "character 0xC3 not allowed before the @"},
      {" bob@example.com", "character \" \" not allowed before the @"},
      {"bo@example.com", "part before the @ shorter than 3 characters"},
      {"@example.com", "part before the @ shorter than 3 characters"},
      {".bob@example.com", "part before the @ starts with \".\""},
      {"bob.@example.com", "part before the @ ends with \".\""},
      {"bob@exa!mple.com", "character \"!\" not allowed after the @"},
      {"bob@example.com\n", "character 0x0A not allowed after the @"},
      {"bob@localhost", "no \".\" after the @"},
      {"bob@.example.com", "empty domain label"},
      {"bob@example..com", "empty domain label"},
      {"bob@x.example.com", "domain label \"x\" shorter than 2 characters"},
      {"bob@-ex.com", "domain label \"-ex\" starts with \"-\""},
      {"bob@example.", "domain ends with \".\""},
      {"bob@example.xyz", "top-level domain \".xyz\" is not in the accepted list"},
      {"bob@example.co-m", "top-level domain \".co-m\" is not in the accepted list"},
      {"bob@example.c", "top-level domain \".c\" is not in the accepted list"},
      // Accepted shapes, some of them surprising.
      {"b_b@ex-.COM", ""},
      {"a..b@ex_ample.museum", ""},
      {"123@12.34.uk", ""},
  };
  PatternMatcher matcher;
  matcher.setIgnoreCase(true);
  matcher.setPattern(addressPattern());
  for (const auto& [text, reason] : cases) {
    EXPECT_EQ(invalidAddressReason(text), reason) << text;
    EXPECT_EQ(matcher.test(text), reason.empty()) << text;
  }
}

// Texts near the accepted shape and far from it: valid addresses with a few random edits,
// and random strings over the characters the rules care about. A reason exactly when the
// pattern rejects the text, and the kind of every reason its text without particulars.
TEST(InvalidAddressReason, AgreesWithThePatternOnRandomTexts) {
  PatternMatcher matcher;
  matcher.setIgnoreCase(true);
  matcher.setPattern(addressPattern());
  std::mt19937 rng(20261212);
  const std::string alphabet = "abcxyzABCXYZ019_.-@+! \t\"\xE9\xFF\r\n";
  const std::string tlds[] = {"com", "CoM", "uk", "museum", "xyz", "dev", "c", "", "co-m"};
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  auto word = [&](size_t maxLength) {
    std::string w;
    const size_t n = pick(maxLength + 1);
    for (size_t i = 0; i < n; ++i) w += "abcXYZ019_"[pick(10)];
    return w;
  };
  int valid = 0;
  int invalid = 0;
  for (int round = 0; round < 200000; ++round) {
    std::string text;
    if (round % 4 == 0) {
      const size_t n = pick(24);
      for (size_t i = 0; i < n; ++i) text += alphabet[pick(alphabet.size())];
    } else {
      text = word(6) + (pick(4) == 0 ? "." + word(3) : "") + "@";
      const size_t labels = 1 + pick(3);
      for (size_t i = 0; i < labels; ++i) text += word(5) + (pick(5) == 0 ? "-" : "") + ".";
      text += tlds[pick(std::size(tlds))];
      for (size_t edits = pick(3); edits > 0; --edits) {
        const size_t at = pick(text.size() + 1);
        if (pick(2) == 0 && at < text.size()) {
          text.erase(at, 1);
        } else {
          text.insert(at, 1, alphabet[pick(alphabet.size())]);
        }
      }
    }
    const bool accepted = matcher.test(text);
    const std::string reason = invalidAddressReason(text);
    ASSERT_EQ(reason.empty(), accepted) << '"' << text << "\" gave \"" << reason << '"';
    // The kind the summary counts by is the reason without its particulars; validation's own
    // test of the shape is the pattern's verdict.
    ASSERT_EQ(invalidAddressKind(text), withoutParticulars(reason)) << text;
    ASSERT_EQ(hasAcceptedShape(text), accepted) << text;
    (accepted ? valid : invalid)++;
  }
  // Both sides were well exercised.
  EXPECT_GT(valid, 10000);
  EXPECT_GT(invalid, 20000);
}

TEST(RemovalRecords, EachStepRecordsItsReasonAndRowsComeInFileOrder) {
  // Line 2 holds two fields and ends in CR LF, a quoted field on line 4 holds a comma and is
  // kept as it stands, and line 5 ends in a lone CR.
  AddressList list = load(
      "Bob@Example.com\n"
      "free@deals.com, bob@example.com\r\n"
      "xyz@y\r\n"
      "\"carol, free\"@example.com\n"
      "bob@EXAMPLE.com\r"
      "carol@example.xyz\n"
      "dave@example.org\n");
  ASSERT_EQ(list.size(), 8);
  NoProgress none;
  QuickSortList(list, list.upper(), false);  // rows still come in file order
  EXPECT_EQ(RemoveDuplicates(list, none), 2);
  FixedKeywords keywords({"zzz", "free", "ee"});
  EXPECT_EQ(FilterList(list, keywords, none), 2);
  PatternMatcher matcher;
  EXPECT_EQ(ValidateList(list, matcher, none), 2);
  EXPECT_EQ(removedRows(list),
            (std::vector<std::string>{
                "2|free@deals.com|keywords|holds the keyword \"free\"",
                "2|bob@example.com|duplicates|same as line 1",
                "3|xyz@y|validation|no \".\" after the @",
                "4|\"carol, free\"@example.com|keywords|holds the keyword \"free\"",
                "5|bob@EXAMPLE.com|duplicates|same as line 1",
                "6|carol@example.xyz|validation|top-level domain \".xyz\" is not in "
                "the accepted list",
            }));
}

TEST(RemovalRecords, DuplicateNamesTheEntryKeptEvenAfterASort) {
  AddressList list = AddressList::fromTexts({"b@x.com", "a@x.com", "A@X.com", "B@x.com"});
  NoProgress none;
  QuickSortList(list, list.upper(), false);  // A@X.com, B@x.com, a@x.com, b@x.com
  RemoveDuplicates(list, none);
  // The first in list order is kept, whatever line it came from.
  EXPECT_EQ(removedRows(list), (std::vector<std::string>{"1|b@x.com|duplicates|same as line 4",
                                                         "2|a@x.com|duplicates|same as line 3"}));
}

TEST(RemovalRecords, AMarkerAlreadyWrittenIsNotRecordedAgain) {
  // The filter tests removed entries too and counts them again; the record stays the first.
  AddressList list = AddressList::fromTexts({"a@b.com", "a@b.com", "**"});
  NoProgress none;
  RemoveDuplicates(list, none);
  FixedKeywords keywords({"*", "a"});
  EXPECT_EQ(FilterList(list, keywords, none), 3);
  EXPECT_EQ(removedRows(list),
            (std::vector<std::string>{"1|a@b.com|keywords|holds the keyword \"a\"",
                                      "2|a@b.com|duplicates|same as line 1",
                                      "3|**|keywords|holds the keyword \"*\""}));
}

TEST(RemovalRecords, KeywordIsTheFirstInListOrderNotTheFirstFound) {
  // "ab" is found first in the text, but "zz" and "b" come before it in the list; "b" is the
  // first listed keyword the text holds. Keywords may overlap as suffixes.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"zz", "b", "ab"}, "b"}, {{"ab", "b"}, "ab"},    {{"xx", "b", "cab"}, "b"},
      {{"d@e", "ab"}, "d@e"},   {{"xx", "", "ab"}, ""},
  };
  for (const auto& [words, expected] : cases) {
    AddressList list = AddressList::fromTexts({"cab.d@e.com"});
    FixedKeywords keywords(words);
    NoProgress none;
    ASSERT_EQ(FilterList(list, keywords, none), 1);
    EXPECT_EQ(
        removedRows(list),
        (std::vector<std::string>{"1|cab.d@e.com|keywords|holds the keyword \"" + expected + "\""}))
        << words.size();
  }
}

TEST(RemovalRecords, NewListForgetsTheOldRecords) {
  AddressList list = AddressList::fromTexts({"x", "x"});
  NoProgress none;
  RemoveDuplicates(list, none);
  ASSERT_EQ(list.removals().size(), 1u);
  list.resetToOneEmptySlot();
  EXPECT_TRUE(list.removals().empty());
}

TEST(RemovedCsv, QuotesOnlyWhatNeedsIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain@example.com", "plain@example.com"},
      {"", ""},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rlf\r\n", "\"cr\rlf\r\n\""},
      {"jos\xE9 ", "jos\xE9 "},  // bytes as they are; spaces are data
      {"\"", "\"\"\"\""},
  };
  for (const auto& [field, csv] : cases) {
    std::string out;
    appendCsvField(out, field);
    EXPECT_EQ(out, csv) << field;
  }
}

TEST(RemovedCsv, WritesHeaderAndRowsAndKeepsTheOldFileOnFailure) {
  test::TempDir dir;
  const std::string path = dir.write("removed.csv", "old contents");
  // Line 2 is kept as it stands, quotes and comma included: text follows its closing quote.
  AddressList list = load("abc@bb.com\n\"x,\"\"y\"@bb.com\njos\xE9@bb.com\nabc@bb.com\n");
  NoProgress none;
  RemoveDuplicates(list, none);
  PatternMatcher matcher;
  ValidateList(list, matcher, none);

  {
    test::FaultyFileSystem fs;
    fs.fail(test::FsCall::Write, ENOSPC, 20);
    const SaveResult failed = saveRemovedFile(path, list);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->number, ENOSPC);
  }
  EXPECT_EQ(test::readFile(path), "old contents");

  const SaveResult saved = saveRemovedFile(path, list);
  ASSERT_FALSE(saved.error) << saved.error->message();
  EXPECT_EQ(saved.written, 3);
  EXPECT_EQ(
      test::readFile(path),
      "line,address,step,reason\r\n"
      "2,\"\"\"x,\"\"\"\"y\"\"@bb.com\",validation,\"character \"\"\"\"\"\" not allowed before the "
      "@\"\r\n"
      "3,jos\xE9@bb.com,validation,character 0xE9 not allowed before the @\r\n"
      "4,abc@bb.com,duplicates,same as line 1\r\n");
}

// A list long enough that its verdicts are made a block at a time on two threads, each block
// counting lines from its own first line: every row's line is its own, and the removed rows
// are, in order, those of the removed-address file.
TEST(VerdictsCsv, ALongListAgreesWithTheRemovedFileRowForRow) {
  std::string text;
  constexpr int kEntries = 300000;
  for (int i = 0; i < kEntries; ++i) {
    if (i % 7 == 3) {
      text += "u" + std::to_string(i - 3) + "@example.com";
    } else if (i % 11 == 5) {
      text += "bad" + std::to_string(i);
    } else {
      text += "u" + std::to_string(i) + "@example.com";
    }
    text += i % 5 == 0 ? "\r\n" : "\n";
  }
  AddressList list = load(text);
  NoProgress none;
  PatternMatcher matcher;
  RemoveDuplicates(list, none);
  ValidateList(list, matcher, none);
  const auto written = [&](SaveResult (*save)(int, const AddressList&)) {
    const std::string bytes = test::savedText(save, list);
    std::vector<std::string> rows;
    for (size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
      rows.push_back(bytes.substr(at, end - at));
    }
    return rows;
  };
  const std::vector<std::string> verdicts = written(saveVerdictsTo);
  const std::vector<std::string> removed = written(saveRemovedTo);
  ASSERT_EQ(verdicts.size(), size_t{kEntries} + 1);
  size_t next = 1;  // the removed file's next row
  for (size_t k = 1; k < verdicts.size(); ++k) {
    const std::string& row = verdicts[k];
    ASSERT_EQ(row.substr(0, row.find(',')), std::to_string(k)) << row;
    const size_t status = row.find(",removed,");
    if (status == std::string::npos) {
      ASSERT_NE(row.find(",kept,,,"), std::string::npos) << row;
      continue;
    }
    // line,address,removed,step,reason, against line,address,step,reason.
    ASSERT_LT(next, removed.size());
    ASSERT_EQ(row.substr(0, status) + "," + row.substr(status + 9, row.size() - status - 10),
              removed[next++]);
  }
  EXPECT_EQ(next, removed.size());
  EXPECT_GT(removed.size(), size_t{60000});
}

// A kept address whose domain is written in full-width letters suggests the domain as mail
// software reads it; an ASCII one suggests nothing.
TEST(VerdictsCsv, AKeptDomainInCompatibilityCharactersSuggestsItsUsualForm) {
  const AddressList list = load("ann@\xEF\xBD\x85xample.com\nbob@example.com\n");
  EXPECT_EQ(test::savedText(saveVerdictsTo, list),
            "line,address,status,step,reason,suggestion\r\n"
            "1,ann@\xEF\xBD\x85xample.com,kept,,,example.com\r\n"
            "2,bob@example.com,kept,,,\r\n");
}

}  // namespace
}  // namespace brisko
