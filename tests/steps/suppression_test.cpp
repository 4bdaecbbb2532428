// Suppression lists: what an entry is taken for, the digests against coreutils' own, and the
// step over lists and tables, with its reasons, its notices and every file it cannot use.
#include "steps/suppression.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "list/list_loader.h"
#include "steps/pattern_matcher.h"
#include "support/removed_rows.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

using Texts = std::vector<std::string>;

// Two lower-case hex digits per byte, high nibble first; for example, byte 0xAB gives "ab".
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

TEST(Suppression, EntriesAreTakenForWhatTheyHold) {
  struct Case {
    const char* entry;
    SuppressionKind kind;
    // For Md5 and Sha256, suppressionKindOf writes the raw digest bytes to key, which the loop
    // turns to hex before comparing.
    std::string key;  // as kept (digests in hex)
  };
  const Case cases[] = {
      {"Ann.Lee@Example.COM", SuppressionKind::Address, "ann.lee@example.com"},
      {"  bob+news@x.org\t", SuppressionKind::Address, "bob+news@x.org"},
      {"\"odd\"@x.org", SuppressionKind::Address, "\"odd\"@x.org"},
      {"@Example.com", SuppressionKind::Domain, "example.com"},
      {"mail.example.co.uk", SuppressionKind::Domain, "mail.example.co.uk"},
      {"b\xc3\xbc" "cher.de", SuppressionKind::Domain, "b\xc3\xbc" "cher.de"},
      {"9E107D9D372BB6826BD81D3542A419D6", SuppressionKind::Md5,
       "9e107d9d372bb6826bd81d3542a419d6"},
      {"d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592",
       SuppressionKind::Sha256, "d7a8fbb307d7809469ca9abcb0082e4f8d5651e46d3cdb762d02d0bf37c9e592"},
      // None of these.
      {"Ann Lee", SuppressionKind::None, ""},
      {"Ann Lee <ann@x.org>", SuppressionKind::None, ""},
      {"ann@", SuppressionKind::None, ""},
      {"@", SuppressionKind::None, ""},
      {"localhost", SuppressionKind::None, ""},
      {"x..y", SuppressionKind::None, ""},
      {".example.com", SuppressionKind::None, ""},
      {"9e107d9d372bb6826bd81d3542a419d", SuppressionKind::None, ""},  // 31 digits
      {"zz107d9d372bb6826bd81d3542a419d6", SuppressionKind::None, ""},
      {"", SuppressionKind::None, ""},
  };
  for (const Case& c : cases) {
    std::string key;
    const SuppressionKind kind = suppressionKindOf(c.entry, key);
    EXPECT_EQ(kind, c.kind) << c.entry;
    if (kind == SuppressionKind::Md5 || kind == SuppressionKind::Sha256) key = hex(key);
    // For None the key's content is not checked.
    if (kind != SuppressionKind::None) {
      EXPECT_EQ(key, c.key) << c.entry;
    }
  }
}

// The digest of an address is that of its trimmed, lower-cased text, as md5sum and sha256sum
// give it for the same bytes.
TEST(Suppression, DigestsAreCoreutilsDigestsOfTheTrimmedLowerCasedAddress) {
  test::TempDir dir;
  for (const std::string address : {" Ann.Lee@Example.COM\t", "b\xc3\xbc" "cher@B\xc3\xbc" "CHER.de",
                                    "x"}) {
    // digestForm must hold no space, tab or ASCII capital, and the tools then hash exactly those
    // bytes.
    const std::string form = digestForm(address);
    EXPECT_EQ(form.find_first_of(" \tABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
    const std::string file = dir.write("form", form);
    for (const char* tool : {"md5sum", "sha256sum"}) {
      // Runs the system md5sum and sha256sum through the shell on the written file, so both tools
      // must be on the path.
      FILE* pipe = ::popen((std::string(tool) + " < " + file).c_str(), "r");
      ASSERT_NE(pipe, nullptr);
      char out[128] = {};
      ASSERT_NE(std::fgets(out, sizeof out, pipe), nullptr);
      ::pclose(pipe);
      // The tools print the hex digest and then a space, so the text before the first space is the
      // digest.
      const std::string expected = std::string(out).substr(0, std::string(out).find(' '));
      const auto md5 = md5Of(form);
      const auto sha = sha256Of(form);
      const std::string got =
          std::string(tool) == "md5sum"
              ? hex({reinterpret_cast<const char*>(md5.data()), md5.size()})
              : hex({reinterpret_cast<const char*>(sha.data()), sha.size()});
      EXPECT_EQ(got, expected) << tool << " of " << address;
    }
  }
}

// Each run replaces the list and the notices. dir and keep persist within one test, so a keep list
// set for one run applies to later runs until cleared.
class SuppressionStep : public ::testing::Test {
 protected:
  // Loads text as the list to clean, runs the step over the given files.
  int32_t run(const std::string& text, const std::vector<std::string>& files,
              const std::optional<TableShape>& shape = std::nullopt) {
    LoadResult loaded = loadListFile(dir.write("list.txt", text), progress, FileKinds::Any, shape);
    // gtest builds the streamed message only on failure, so error is dereferenced only when it is
    // set.
    EXPECT_FALSE(loaded.error) << loaded.error->message();
    list = std::move(loaded.list);
    // The keep list is applied before the step, so the step runs on a list that already holds it.
    if (!keep.empty()) list.keepListed(keep);
    StepInput input{.list = list, .progress = progress, .matcher = matcher,
                    .self = kSuppressionStep};
    const int32_t n = RemoveSuppressed(input, files);
    notices = input.notices;
    return n;
  }

  test::TempDir dir;
  NoProgress progress;
  PatternMatcher matcher;
  AddressList list;
  std::vector<std::string> keep;
  std::vector<StepNotice> notices;
};

TEST_F(SuppressionStep, RemovesAddressesDomainsAndDigestsWithTheFileAndLineInTheReason) {
  const std::string md5 = hex(std::string_view(
      reinterpret_cast<const char*>(md5Of("cy@hash.org").data()), 16));
  const std::string sha = [] {
    const auto d = sha256Of("dee@hash.org");
    return hex({reinterpret_cast<const char*>(d.data()), d.size()});
  }();
  const std::string a = dir.write("unsubscribes.csv", "email\nANN@x.org\n\n@gone.example\n");
  const std::string b = dir.write("bounces.txt", md5 + "\r\n" + sha + "\r\nann@x.org\r\n");
  const int32_t n = run(
      "ann@X.ORG\njoann@x.org\nbob@gone.example\nbob@sub.gone.example\nCy@Hash.org\n"
      "dee@hash.org\nann@x.org\n",
      {a, b});
  EXPECT_EQ(n, 5);
  // No notice is raised, so neither the "email" first line nor the blank line is reported as
  // unusable.
  EXPECT_TRUE(notices.empty());
  // Rows are numbered from 1, each as row|text|step|reason.
  EXPECT_EQ(test::removedRows(list),
            (Texts{"1|ann@X.ORG|suppression|on suppression list unsubscribes.csv (line 2)",
                   "3|bob@gone.example|suppression|on suppression list unsubscribes.csv (line 4)",
                   "5|Cy@Hash.org|suppression|on suppression list bounces.txt (line 1)",
                   "6|dee@hash.org|suppression|on suppression list bounces.txt (line 2)",
                   "7|ann@x.org|suppression|on suppression list unsubscribes.csv (line 2)"}));
}

// A suppressed address goes even when the list of addresses to keep names it, and in a table
// with several addresses a row its other addresses go with it.
TEST_F(SuppressionStep, WinsOverTheKeepListAndTakesAWholeRow) {
  const std::string s = dir.write("s.txt", "ann@x.org\n");
  keep = {"ann@x.org", "bob@y.org"};
  EXPECT_EQ(run("ann@x.org\nbob@y.org\n", {s}), 1);
  // The suppressed entry is shown as "**" in the list even though the keep list named it.
  EXPECT_EQ(list.texts(), (Texts{"**", "bob@y.org"}));

  keep.clear();
  TableShape shape;
  // The main address column is 1 and one more address column is 2, both counted from 0, matching
  // the Email and Email 2 headers.
  shape.column = 1;
  shape.more = {ColumnRef{2, std::nullopt}};
  EXPECT_EQ(run("Name,Email,Email 2\nAnn,ann@home.org,ann@x.org\nBob,bob@y.org,\n", {s}, shape),
            2);
  EXPECT_EQ(test::removedRows(list),
            (Texts{"2|ann@home.org|suppression|its row holds an address on suppression list "
                   "s.txt (line 1)",
                   "2|ann@x.org|suppression|on suppression list s.txt (line 1)"}));
}

// An unsubscribe export is a table: its address column is found as the window finds it.
TEST_F(SuppressionStep, ReadsATableByItsAddressColumn) {
  const std::string s = dir.write(
      "export.csv", "Name,Email,Date\n\"Lee, Ann\",ann@x.org,2026-01-02\nBob,bob@y.org,2026-02-03\n");
  EXPECT_EQ(run("bob@y.org\nann@x.org\ncy@z.org\n", {s}), 2);
  EXPECT_EQ(test::removedRows(list),
            (Texts{"1|bob@y.org|suppression|on suppression list export.csv (line 3)",
                   "2|ann@x.org|suppression|on suppression list export.csv (line 2)"}));
}

TEST_F(SuppressionStep, CountsAndNamesTheLinesItCannotUse) {
  const std::string s = dir.write("s.txt", "ann@x.org\nAnn Lee\nnot an address\n");
  EXPECT_EQ(run("ann@x.org\n", {s}), 1);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_FALSE(notices[0].critical);
  EXPECT_EQ(notices[0].text,
            "2 lines in s.txt are not addresses, domains or hashes; they were left out.");
  // One detail per unusable line, giving its line number and text.
  EXPECT_EQ(notices[0].details, (Texts{"line 2: Ann Lee", "line 3: not an address"}));
}

// A file it cannot use stops the step before anything is removed, saying why.
TEST_F(SuppressionStep, AFileItCannotUseRemovesNothing) {
  const std::string good = dir.write("good.txt", "ann@x.org\n");
  const std::string fifo = dir.file("fifo");
  // Opening a FIFO for reading blocks until a writer appears, so this case finishes only if the
  // step refuses the FIFO without reading it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string unreadable = dir.write("locked.txt", "ann@x.org\n");
  // Over the list cap, with no byte written (a sparse file).
  const std::string huge = dir.write("huge.txt", "");
  // A file of exactly kMaxListFileSize bytes must already be refused.
  ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(kMaxListFileSize)), 0);
  ::chmod(unreadable.c_str(), 0);
  struct Case {
    std::string file;
    std::string says;
  };
  const std::vector<Case> cases = {
      {dir.file("missing.txt"), "The suppression list missing.txt cannot be read: Error 2."},
      {dir.write("empty.txt", ""), "The suppression list empty.txt cannot be read:"},
      {dir.path().string(), "cannot be read:"},
      {fifo, "The suppression list fifo cannot be read:"},
      {dir.write("bad.txt", "Ann Lee\nno address\n"),
       "The suppression list bad.txt holds no address, domain or hash: nothing was removed."},
      {dir.write("binary.bin", std::string("\x00\x01\x02\xff\n\x7f", 6)),
       "The suppression list binary.bin holds no address, domain or hash"},
      {huge, "The suppression list huge.txt cannot be read: Error 27. File too large"},
  };
  for (const Case& c : cases) {
    // The usable file comes first, and still nothing is removed. One bad file stops the whole
    // step, with a critical notice as the last one.
    EXPECT_EQ(run("ann@x.org\nbob@y.org\n", {good, c.file}), 0) << c.file;
    EXPECT_EQ(list.texts(), (Texts{"ann@x.org", "bob@y.org"})) << c.file;
    ASSERT_FALSE(notices.empty()) << c.file;
    EXPECT_TRUE(notices.back().critical) << c.file;
    EXPECT_NE(notices.back().text.find(c.says), std::string::npos) << notices.back().text;
  }
  // A mode of 0 stops only non-root users, so the case is checked only then.
  if (::geteuid() != 0) {  // root reads any file
    EXPECT_EQ(run("ann@x.org\n", {unreadable}), 0);
    EXPECT_TRUE(notices.back().critical);
  }
}

// Long lists take the walk that fetches ahead (addresses and domains) and the one with a
// helper thread (digests): both remove exactly what a plain set says, in any block.
TEST_F(SuppressionStep, LongListsAgreeWithAPlainSet) {
  std::string text, addresses, digests;
  std::vector<bool> expected;
  // There are 20003 entries. Every 11th is at the listed domain, and those with i % 7 == 3 are
  // listed by address or by digest. Each even-indexed entry starts with a capital "U", so matching
  // must fold case.
  for (int i = 0; i < 20003; ++i) {
    const std::string a = "user" + std::to_string(i) + (i % 11 == 0 ? "@gone.example" : "@x.org");
    text += (i % 2 ? a : lowerAscii(a) == a ? std::string("U") + a.substr(1) : a) + "\n";
    const bool listed = i % 7 == 3;
    if (listed) {
      addresses += a + "\n";
      digests += hex({reinterpret_cast<const char*>(md5Of(digestForm(a)).data()), 16}) + "\n";
    }
    expected.push_back(listed || i % 11 == 0);
  }
  // Only the address file lists the domain. The digest run therefore expects only i % 7 == 3
  // removed.
  addresses += "@gone.example\n";
  const std::vector<bool> byDigest = [&] {
    std::vector<bool> out;
    for (int i = 0; i < 20003; ++i) out.push_back(i % 7 == 3);
    return out;
  }();
  for (const auto& [file, want] :
       {std::pair{dir.write("a.txt", addresses), expected},
        std::pair{dir.write("d.txt", digests), byDigest}}) {
    const int32_t n = run(text, {file});
    int32_t count = 0;
    for (int32_t i = 0; i < 20003; ++i) {
      // isRemoved takes the entry's index from 0.
      ASSERT_EQ(list.isRemoved(i), want[static_cast<size_t>(i)]) << file << " " << i;
      count += want[static_cast<size_t>(i)];
    }
    EXPECT_EQ(n, count);
  }
}

// The keys' table against a plain set: every key added is found (letters folded), nothing
// else is, and the first of equal keys keeps its origin, through the table's growth.
TEST(SuppressionKeys, FindsWhatWasAddedThroughGrowth) {
  const DuplicateHashKey key = freshDuplicateHashKey();
  // The 5000 adds hold 4000 distinct keys. For i below 1000, the add with i + 4000 repeats key i
  // and must leave its first origin, line i + 1, in place.
  SuppressionKeys keys(&duplicateHash, true, key);
  for (uint32_t i = 0; i < 5000; ++i) {
    keys.add("user" + std::to_string(i % 4000) + "@x.org", {i + 1, 0});
  }
  EXPECT_EQ(keys.size(), 4000u);
  for (uint32_t i = 0; i < 4000; ++i) {
    // Lookups in upper case find the lower-case keys added.
    const auto o = keys.find("USER" + std::to_string(i) + "@X.org");
    ASSERT_TRUE(o.has_value()) << i;
    EXPECT_EQ(o->line, i + 1);
  }
  EXPECT_FALSE(keys.find("user4000@x.org").has_value());
  // A text that only shares its start with a key is not found.
  EXPECT_FALSE(keys.find("user1@x.or").has_value());
}

}  // namespace
}  // namespace brisko
