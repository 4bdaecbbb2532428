// Loading list files: the field rules, progress reports and every way a file can fail.
#include "list/list_loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <tuple>

#include "core/byte_scan.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

using test::RecordingProgress;
using test::TempDir;
using Texts = std::vector<std::string>;

struct FieldCase {
  const char* name;
  std::string input;
  Texts expected;
};

class FieldRules : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldRules, SplitIntoEntries) {
  NoProgress progress;
  const auto& c = GetParam();
  EXPECT_EQ(parseListText(c.input, progress).texts(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, FieldRules,
    ::testing::Values(
        FieldCase{"lf",
                  "a@example.com\n c@example.com \ne@example.com\n",
                  {"a@example.com", "c@example.com", "e@example.com"}},
        FieldCase{"crlf", "a@x.com\r\nb@x.com\r\n", {"a@x.com", "b@x.com"}},
        FieldCase{"cr", "a@x.com\rb@x.com\r", {"a@x.com", "b@x.com"}},
        FieldCase{"no_final_line_end", "a@x.com\nb@x.com", {"a@x.com", "b@x.com"}},
        FieldCase{"empty_line_is_empty_entry", "a@x.com\n\nb@x.com\n", {"a@x.com", "", "b@x.com"}},
        FieldCase{"empty_crlf_line", "a\r\n\r\nb\r\n", {"a", "", "b"}},
        FieldCase{
            "comma_splits", "a@example.com, c@example.com\n", {"a@example.com", "c@example.com"}},
        FieldCase{"comma_before_line_end", "a,\nb\n", {"a", "", "b"}},
        FieldCase{"comma_at_end_of_file", "a,", {"a"}},
        FieldCase{"quotes_dropped", "\"a@example.com\"\n", {"a@example.com"}},
        FieldCase{"quoted_comma_kept", "\"Smith, John\",j@x.com\n", {"Smith, John", "j@x.com"}},
        FieldCase{"spaces_inside_quotes_trimmed", "\" a@x.com \"\n", {"a@x.com"}},
        FieldCase{"spaces_after_closing_quote", "\"a@x.com\"  ,b\n", {"a@x.com", "b"}},
        // Quotes never join pieces into an address the file does not hold.
        FieldCase{"text_after_closing_quote_kept_as_is",
                  "\"foo\"bar@gmail.com,\"test\"test@iana.org\n",
                  {"\"foo\"bar@gmail.com", "\"test\"test@iana.org"}},
        FieldCase{"display_name_kept_whole",
                  "\"Kim, Flo\" <flo.kim@example.com>,b\n",
                  {"\"Kim, Flo\" <flo.kim@example.com>", "b"}},
        FieldCase{"unclosed_quote_runs_to_line_end", "\"a@x.com, b\nc\n", {"a@x.com, b", "c"}},
        // A quote never crosses a line end: the lines after a stray quote stay entries.
        FieldCase{"stray_quote_stops_at_its_line",
                  "\"ann@example.com\nalice@example.com\nbob@example.com\ncy\"@example.com\n"
                  "dee@example.com\neve@example.com\n",
                  {"ann@example.com", "alice@example.com", "bob@example.com", "cy\"@example.com",
                   "dee@example.com", "eve@example.com"}},
        FieldCase{"quoted_line_break_not_kept", "\"a\nb\"\nc\n", {"a", "b\"", "c"}},
        FieldCase{"tabs_kept", "\ta@x.com\t\n", {"\ta@x.com\t"}},
        FieldCase{"spaces_only_line", "   \nb\n", {"", "b"}},
        FieldCase{"latin1_bytes", "j\xF6rg@x.de\n", {"j\xF6rg@x.de"}},
        FieldCase{"utf8_bytes", "j\xC3\xB6rg@x.de\n", {"j\xC3\xB6rg@x.de"}},
        FieldCase{"utf8_bom_skipped",
                  "\xEF\xBB\xBF"
                  "a@x.com\n",
                  {"a@x.com"}},
        FieldCase{"bom_only_inside_first_field",
                  "a\n\xEF\xBB\xBF"
                  "b\n",
                  {"a",
                   "\xEF\xBB\xBF"
                   "b"}},
        FieldCase{"nul_bytes_kept", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
        FieldCase{"marker_line", "**\n", {"**"}}, FieldCase{"empty", "", {}},
        FieldCase{
            "spaces_before_quote", "  \"Smith, John\" ,j@x.com\n", {"Smith, John", "j@x.com"}},
        FieldCase{"quoted_field_then_crlf", "\"a\"\r\n\"b\"\r\nc\r\n", {"a", "b", "c"}},
        FieldCase{"unclosed_quote_runs_to_cr", "\"a, b\rc\r", {"a, b", "c"}},
        FieldCase{"quote_closing_at_end_of_file", "a,\"b@x.com\"", {"a", "b@x.com"}},
        FieldCase{"partial_bom_kept", "\xEF\xBBx@y.com\n", {"\xEF\xBBx@y.com"}},
        // Delimiters at the last byte of a 16-byte block, CR LF split across blocks, fields
        // longer than one block.
        FieldCase{"fields_straddling_16_byte_blocks",
                  std::string(15, 'a') + "," + std::string(15, 'b') + "\r\n" +
                      std::string(30, 'c') + "\r" + std::string(40, 'd') + "\n" + "eee",
                  {std::string(15, 'a'), std::string(15, 'b'), std::string(30, 'c'),
                   std::string(40, 'd'), "eee"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Loader, FieldsAtEveryPlaceOfA64ByteScanBlock) {
  // The loader works out delimiters 64 bytes at a time. Shifting one tail through every
  // alignment puts each comma, CR, LF and CR LF (split or not), a quoted field with a comma
  // and text after its closing quote (spanning blocks or not), trailing spaces and an unclosed
  // quote at every place of a block, and at its last byte.
  const std::string tail = "a,b\r\n\"q,r\"s ,  t \r\"u\n" + std::string(70, 'v') + ",w";
  for (size_t shift = 0; shift <= 130; ++shift) {
    const std::string pad(shift, 'x');
    NoProgress progress;
    const AddressList list = parseListText(pad + tail, progress);
    EXPECT_EQ(list.texts(),
              (Texts{pad + "a", "b", "\"q,r\"s", "t", "u", std::string(70, 'v'), "w"}))
        << "shift " << shift;
    for (int32_t i = 0; i < list.size(); ++i) {
      const Entry& e = list.entries()[i];
      EXPECT_EQ(e.head, packHead(list.data(e), list.sizeOf(e)));
    }
  }
}

TEST(Loader, ReportsAtFirstAndFifteenHundredthEntryOfEachChunk) {
  std::string text;
  for (int i = 0; i < 4001; ++i) text += "user" + std::to_string(i) + "@example.com\n";
  RecordingProgress progress;
  const AddressList list = parseListText(text, progress);
  EXPECT_EQ(list.upper(), 4000);
  ASSERT_EQ(progress.yields.size(), 5u);
  const int counts[] = {1, 1500, 2001, 3500, 4001};
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(progress.yields[k].status,
              "Loaded " + std::to_string(counts[k]) + " lines from file.");
  }
  EXPECT_EQ(progress.yields.back().value, 100);
  EXPECT_EQ(progress.yields[1].value, percentage(text.find("user1500@"), text.size()));
}

TEST(Loader, LoadsAFileWhole) {
  TempDir dir;
  RecordingProgress progress;
  const auto result = loadListFile(dir.write("list.txt", "a@x.com\r\nb@x.com\r\n"), progress);
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.list.texts(), (Texts{"a@x.com", "b@x.com"}));
}

TEST(Loader, LoadsALargeFileWhileASecondCoreFaultsInItsMemory) {
  // Files of several megabytes are read while a helper thread faults in the buffer's back
  // half and the slots; every entry must come out as if they were not (under the sanitizers,
  // this run also checks the helper's lifetime).
  TempDir dir;
  std::string text;
  Texts expected;
  for (int i = 0; text.size() < (size_t{24} << 20); ++i) {
    if (i % 1000 == 0) {
      // Kept whole: text follows the closing quote.
      expected.push_back("\"Smith, " + std::to_string(i) + "\" <s" + std::to_string(i) + "@x.com>");
      text += expected.back() + "\r\n";
    } else {
      text += "user" + std::to_string(i) + "@example.com\n";
      expected.push_back("user" + std::to_string(i) + "@example.com");
    }
  }
  NoProgress progress;
  const auto result = loadListFile(dir.write("large.txt", text), progress);
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.list.texts(), expected);
}

// The field ends counted block by block as the file is read are those of the whole file,
// whatever falls on the blocks' edges: a CR LF split between two blocks ends one field, a CR
// with no LF after it one, a comma one; and the file's last byte, a lone CR.
TEST(Loader, FieldEndsCountedWhileReadingAreTheWholeFilesCount) {
  constexpr size_t kBlock = size_t{4} << 20;  // what the reader takes at a time
  TempDir dir;
  for (const std::string edge : {"\r\n", "\rx", ",x", "x\r"}) {
    std::string text(kBlock - 1, 'a');
    for (size_t k = 100; k < text.size(); k += 97) text[k] = k % 3 == 0 ? '\n' : ',';
    text += edge + std::string(kBlock, 'b') + "\r";
    const std::string path = dir.write("edge.txt", text);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ListBytes read = readListBytes(fd, FileKinds::Any);
    ::close(fd);
    ASSERT_FALSE(read.error);
    ASSERT_TRUE(read.fieldEnds);
    read.buffer[read.size] = 0;
    EXPECT_EQ(*read.fieldEnds, countFieldEnds(read.buffer.get(), read.size, ','))
        << "edge " << (edge[0] == '\r' ? "CR" : edge.substr(0, 1));
  }
}

TEST(Loader, RefusesWhatCannotBeLoadedWithAClearError) {
  TempDir dir;
  RecordingProgress progress;
  struct Case {
    std::string path;
    int number;
  };
  const std::string regular = dir.write("plain.txt", "a\n");
  const Case cases[] = {
      {dir.write("empty.txt", ""), ENODATA},
      {dir.write("bom.txt", "\xEF\xBB\xBF"), ENODATA},
      {dir.path().string(), EISDIR},
      {dir.file("missing.txt"), ENOENT},
      {regular + "/under-a-file.txt", ENOTDIR},
      {"/proc/self/mem", EIO},  // opens, then fails to read, even for root
      // A spreadsheet's "Unicode text": two bytes a character, NULs between the letters.
      {dir.write("utf16.txt", std::string("\xFF\xFE"
                                          "a\0@\0b\0.\0c\0o\0",
                                          12)),
       EILSEQ},
      {dir.write("utf16be.txt", std::string("\xFE\xFF\0a", 4)), EILSEQ},
      {dir.write("utf32.txt", std::string("\xFF\xFE\0\0a\0\0\0", 8)), EILSEQ},
  };
  for (const auto& c : cases) {
    const auto result = loadListFile(c.path, progress);
    ASSERT_TRUE(result.error) << c.path;
    EXPECT_EQ(result.error->number, c.number) << c.path;
    EXPECT_FALSE(result.error->description.empty());
    EXPECT_EQ(result.error->message().rfind("Error " + std::to_string(c.number) + ". ", 0), 0u);
    EXPECT_EQ(result.list.upper(), -1);
  }
  // Too large: the window's lists stay under 2 GiB; the command line's under what the list's
  // places reach. Neither is read (the files are holes).
  for (const auto& [size, kinds, text] :
       {std::tuple{kMaxListFileSize, FileKinds::RegularOnly, "2 GiB"},
        std::tuple{size_t{Entry::kMaxLoaded}, FileKinds::Any, "512 GiB"}}) {
    const std::string sparse = dir.file("huge.txt");
    { std::ofstream(sparse) << ""; }
    ASSERT_EQ(::truncate(sparse.c_str(), static_cast<off_t>(size)), 0);
    const auto result = loadListFile(sparse, progress, kinds);
    ASSERT_TRUE(result.error) << text;
    EXPECT_EQ(result.error->message(),
              std::string("Error 27. File too large: Brisko reads list files smaller than ") +
                  text + ".");
  }
  // The encoding is named, and how to save the file so that it loads; a table the same.
  const TableShape table{',', true, 0, std::string("email"), false, {}};
  const auto utf16 = loadListFile(dir.file("utf16.txt"), progress, FileKinds::Any, table);
  ASSERT_TRUE(utf16.error);
  EXPECT_EQ(utf16.error->message(),
            "Error 84. The file is in UTF-16 (it starts with the bytes FF FE), which Brisko does "
            "not read. Save it as UTF-8 (in a spreadsheet, as \"CSV UTF-8\"; in a text editor, "
            "with the UTF-8 encoding) and load it again.");
  EXPECT_EQ(loadListFile(dir.file("utf32.txt"), progress).error->description.substr(0, 26),
            "The file is in UTF-32 (it ");
}

TEST(Loader, AbandonedLoadLeavesNothingBehind) {
  // A yield that throws (the window closing) unwinds through the loader.
  test::ThrowingProgress progress;
  TempDir dir;
  EXPECT_THROW(loadListFile(dir.write("list.txt", "a\nb\n"), progress),
               test::ThrowingProgress::Abandoned);
}

TEST(Loader, ReportsTheShareOfTheFileReadUpToTheNextField) {
  // After the first field and its CR LF the next read starts at byte 5 of 8: 62.5 %, which
  // rounds to 62.
  RecordingProgress progress;
  const AddressList list = parseListText("abc\r\ndef", progress);
  EXPECT_EQ(list.upper(), 1);
  ASSERT_EQ(progress.yields.size(), 1u);
  EXPECT_EQ(progress.yields[0].value, 62);
  EXPECT_EQ(progress.yields[0].status, "Loaded 1 lines from file.");
}

TEST(Loader, ReadsAPipeLongerThanTheFirstBuffer) {
  // A pipe has no size to go by: the loader grows its buffer as the bytes arrive.
  TempDir dir;
  const std::string fifo = dir.file("list.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Texts expected;
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    expected.push_back("user" + std::to_string(i) + "@example.com");
    text += expected.back() + "\r\n";
  }
  ASSERT_GT(text.size(), size_t{4} << 16);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
  NoProgress progress;
  const auto result = loadListFile(fifo, progress);
  writer.join();
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.list.texts(), expected);
}

}  // namespace
}  // namespace brisko
