// brisko-clean's command lines, each run through the real executable in a fresh folder: every
// option, standard input and output, the order of steps, keyword files and the stored list,
// the usage and file errors with their texts and exit statuses; and that it links no Qt.
#include "app/clean_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/clean_completion.h"
#include "app/clean_manual.h"
#include "run_clean.h"
#include "steps/current_rules.h"
#include "steps/mail_domains.h"
#include "support/dns_server.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

using test::TempDir;

// The list every case starts from (list.txt), one address per line, CR LF.
const std::vector<std::string> kList = {
    "Bob@Example.com", "carol@junk.net", "bob@example.com", "not-an-address",
    "amy@site.net",    "dave@spam.org",  "zed@site.net",
};

std::string lines(const std::vector<std::string>& texts, const char* end = "\r\n") {
  std::string s;
  for (const auto& t : texts) s += t + end;
  return s;
}

std::string status(const std::vector<std::string>& texts) { return lines(texts, "\n"); }

std::string usageError(const std::string& message) {
  return "brisko-clean: " + message + "\nTry 'brisko-clean --help' for more information.\n";
}

TEST(CleanCommand, EachCommandLineThroughTheRealProgram) {
  const std::string all = lines(kList);
  const std::string loaded = "Loaded 7 addresses.";
  const auto wrote = [](int n) {
    return "Successfully wrote " + std::to_string(n) + " lines of data to file.";
  };
  const std::string csvHeader = "line,address,step,reason\r\n";
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string out;
    std::string err;
    std::map<std::string, std::string> files = {};  // files expected afterwards, by name
    std::string input = "";                         // standard input
    bool storedKeywords = true;                     // the window's keyword file exists
    // Run after the folder is laid out: puts something else in a file's place.
    std::function<void(const TempDir&)> setup = nullptr;
  };
  const std::string config = "../config/brisko/brisko.ini";
  const auto settingsReplacedBy = [](std::function<void(const std::string&)> make) {
    return [make](const TempDir& dir) {
      const std::string ini = dir.file("config/brisko/brisko.ini");
      std::filesystem::remove(ini);
      make(ini);
    };
  };
  const Case cases[] = {
      // No step: loaded and written again.
      {{"list.txt"}, 0, all, status({loaded, wrote(7)})},
      {{"-d", "list.txt"},
       0,
       lines({"Bob@Example.com", "carol@junk.net", "not-an-address", "amy@site.net",
              "dave@spam.org", "zed@site.net"}),
       status({loaded, "Found and removed 1 duplicates.", wrote(6)})},
      {{"list.txt", "--dedupe"},
       0,
       lines({"Bob@Example.com", "carol@junk.net", "not-an-address", "amy@site.net",
              "dave@spam.org", "zed@site.net"}),
       status({loaded, "Found and removed 1 duplicates.", wrote(6)})},
      {{"-V", "list.txt"},
       0,
       lines({"Bob@Example.com", "carol@junk.net", "bob@example.com", "amy@site.net",
              "dave@spam.org", "zed@site.net"}),
       status({loaded, "Removed 1 bad addresses.", wrote(6)})},
      // Keywords: letter case counts in the filter, not in the check of the keyword.
      {{"-k", "junk", "list.txt"},
       0,
       lines({"Bob@Example.com", "bob@example.com", "not-an-address", "amy@site.net",
              "dave@spam.org", "zed@site.net"}),
       status({loaded, "Filtered 1 addresses.", wrote(6)})},
      {{"--keyword=EXAMPLE", "list.txt"},
       0,
       all,
       status({loaded, "Filtered 0 addresses.", wrote(7)})},
      // Keyword options with no other step between them are one step; with one between, two.
      {{"-k", "junk", "--keyword", "spam", "-q", "-k", "zed", "list.txt"},
       0,
       lines({"Bob@Example.com", "bob@example.com", "not-an-address", "amy@site.net"}),
       ""},
      {{"-k", "junk", "-k", "spam", "list.txt"},
       0,
       lines({"Bob@Example.com", "bob@example.com", "not-an-address", "amy@site.net",
              "zed@site.net"}),
       status({loaded, "Filtered 2 addresses.", wrote(5)})},
      {{"-k", "junk", "-d", "-k", "spam", "list.txt"},
       0,
       lines({"Bob@Example.com", "not-an-address", "amy@site.net", "zed@site.net"}),
       status({loaded, "Filtered 1 addresses.", "Found and removed 1 duplicates.",
               "Filtered 1 addresses.", wrote(4)})},
      {{"--keywords", "words.txt", "list.txt"},
       0,
       lines({"Bob@Example.com", "bob@example.com", "not-an-address", "amy@site.net",
              "zed@site.net"}),
       status({loaded, "Filtered 2 addresses.", wrote(5)})},
      {{"--stored-keywords", "-k", "zed", "list.txt"},
       0,
       lines({"Bob@Example.com", "carol@junk.net", "bob@example.com", "not-an-address",
              "amy@site.net"}),
       status({loaded, "Filtered 2 addresses.", wrote(5)})},
      {{"--keywords", "-", "list.txt"},
       0,
       lines({"Bob@Example.com", "bob@example.com", "not-an-address", "amy@site.net",
              "dave@spam.org", "zed@site.net"}),
       status({loaded, "Filtered 1 addresses.", wrote(6)}),
       {},
       "junk\n"},
      // Letter case in keywords: counted, unless the filter ignores it.
      {{"-k", "JUNK", "list.txt"}, 0, all, status({loaded, "Filtered 0 addresses.", wrote(7)})},
      {{"-k", "JUNK", "--ignore-case", "-r", "-", "-o", "out.txt", "list.txt"},
       0,
       csvHeader + "2,carol@junk.net,keywords,\"holds the keyword \"\"JUNK\"\"\"\r\n",
       status({loaded, "Filtered 1 addresses.", wrote(6), "Wrote 1 removed address to file."})},
      {{"--ignore-case", "-d", "list.txt"},
       2,
       "",
       usageError("--ignore-case needs a keyword option: -k, --keywords or --stored-keywords.")},
      // Addresses to keep survive every step, letter case ignored; the status counts them.
      {{"--keep", "keep.txt", "-d", "-k", "junk", "-V", "-r", "-", "-o", "out.txt", "list.txt"},
       0,
       csvHeader + "4,not-an-address,validation,no @\r\n",
       status({loaded, "Found and removed 0 duplicates.", "Filtered 0 addresses.",
               "Removed 1 bad addresses.", "Kept 3 addresses listed in keep.txt.", wrote(6),
               "Wrote 1 removed address to file."}),
       {{"out.txt", lines({"Bob@Example.com", "carol@junk.net", "bob@example.com", "amy@site.net",
                           "dave@spam.org", "zed@site.net"})}}},
      {{"--keep=-", "-q", "-V", "list.txt"},
       0,
       lines({"Bob@Example.com", "carol@junk.net", "bob@example.com", "not-an-address",
              "amy@site.net", "dave@spam.org", "zed@site.net"}),
       "",
       {},
       "NOT-an-address\n"},
      {{"--keep", "-", "-"},
       2,
       "",
       usageError("The input and the file of addresses to keep cannot both be standard input.")},
      {{"--keep", "keep.txt", "--keep", "keep.txt", "list.txt"},
       2,
       "",
       usageError("The file of addresses to keep is given twice.")},
      {{"--keep", "nokeep.txt", "-d", "list.txt"},
       1,
       "",
       "brisko-clean: nokeep.txt: Error 2. No such file or directory\n"},
      // Validation by either rule set; a value only after "=".
      {{"--validate=current", "list.txt"},
       0,
       lines({"Bob@Example.com", "carol@junk.net", "bob@example.com", "amy@site.net",
              "dave@spam.org", "zed@site.net"}),
       status({loaded, "Removed 1 bad addresses.", wrote(6)})},
      {{"--validate=", "list.txt"},
       2,
       "",
       usageError("Option --validate takes classic or current, not ''.")},
      // Sorts, by byte order; the bubble sort gives the same order.
      {{"-s", "asc", "list.txt"},
       0,
       lines({"Bob@Example.com", "amy@site.net", "bob@example.com", "carol@junk.net",
              "dave@spam.org", "not-an-address", "zed@site.net"}),
       status({loaded, "Finished Sorting List.", wrote(7)})},
      {{"--sort=desc", "--bubble", "list.txt"},
       0,
       lines({"zed@site.net", "not-an-address", "dave@spam.org", "carol@junk.net",
              "bob@example.com", "amy@site.net", "Bob@Example.com"}),
       status({loaded, "Finished Sorting List.", wrote(7)})},
      // The order of the steps counts: sorted first, the lower-case duplicate comes first.
      {{"-d", "-s", "desc", "list.txt"},
       0,
       lines({"zed@site.net", "not-an-address", "dave@spam.org", "carol@junk.net", "amy@site.net",
              "Bob@Example.com"}),
       status({loaded, "Found and removed 1 duplicates.", "Finished Sorting List.", wrote(6)})},
      {{"-s", "desc", "-d", "list.txt"},
       0,
       lines({"zed@site.net", "not-an-address", "dave@spam.org", "carol@junk.net",
              "bob@example.com", "amy@site.net"}),
       status({loaded, "Finished Sorting List.", "Found and removed 1 duplicates.", wrote(6)})},
      // Combined short options, a value stuck to its option, LF line ends, quiet.
      {{"-dVqsasc", "--lf", "list.txt"},
       0,
       lines({"Bob@Example.com", "amy@site.net", "carol@junk.net", "dave@spam.org", "zed@site.net"},
             "\n"),
       ""},
      // Standard input and output, in a pipe.
      {{"-d", "-"},
       0,
       lines({"a@site.net", "c@site.net"}),
       status({"Loaded 3 addresses.", "Found and removed 1 duplicates.", wrote(2)}),
       {},
       "a@site.net\nA@SITE.NET\nc@site.net\n"},
      // Files: the list to a file, the removed addresses as CSV to a file or standard output.
      {{"-d", "-k", "junk", "-o", "out.txt", "-r", "removed.csv", "list.txt"},
       0,
       "",
       status({loaded, "Found and removed 1 duplicates.", "Filtered 1 addresses.", wrote(5),
               "Wrote 2 removed addresses to file."}),
       {{"out.txt", lines({"Bob@Example.com", "not-an-address", "amy@site.net", "dave@spam.org",
                           "zed@site.net"})},
        {"removed.csv", csvHeader +
                            "2,carol@junk.net,keywords,\"holds the keyword \"\"junk\"\"\"\r\n"
                            "3,bob@example.com,duplicates,same as line 1\r\n"}}},
      {{"-V", "--output=out.txt", "--removed", "-", "-q", "list.txt"},
       0,
       csvHeader + "4,not-an-address,validation,no @\r\n",
       "",
       {{"out.txt", lines({"Bob@Example.com", "carol@junk.net", "bob@example.com", "amy@site.net",
                           "dave@spam.org", "zed@site.net"})}}},
      // The list may replace its own file.
      {{"-q", "-d", "-k", "site", "-o", "list.txt", "list.txt"},
       0,
       "",
       "",
       {{"list.txt",
         lines({"Bob@Example.com", "carol@junk.net", "not-an-address", "dave@spam.org"})}}},
      // "--" ends the options.
      {{"-d", "--", "-V"}, 1, "", "brisko-clean: -V: Error 2. No such file or directory\n"},
      // File errors: exit status 1, the window's error text naming the file.
      {{"-d", "missing.txt"},
       1,
       "",
       "brisko-clean: missing.txt: Error 2. No such file or directory\n"},
      {{"empty.txt"},
       1,
       "",
       "brisko-clean: empty.txt: Error 61. The file is empty: it holds no addresses.\n"},
      {{"-"},
       1,
       "",
       "brisko-clean: standard input: Error 61. The file is empty: it holds no addresses.\n"},
      {{"--keywords", "nowords.txt", "list.txt"},
       1,
       "",
       "brisko-clean: nowords.txt: Error 2. No such file or directory\n"},
      {{"-o", "nofolder/out.txt", "list.txt"},
       1,
       "",
       status({loaded, "brisko-clean: nofolder/out.txt: Error 2. No such file or directory"})},
      // The removed addresses cannot be written: the list, meant to replace its own file, is
      // not written either.
      {{"-d", "-V", "-o", "list.txt", "-r", "nofolder/r.csv", "list.txt"},
       1,
       "",
       status({loaded, "Found and removed 1 duplicates.", "Removed 1 bad addresses.",
               "brisko-clean: nofolder/r.csv: Error 2. No such file or directory"}),
       {{"list.txt", all}}},
      // A stored keyword file that cannot be read fails before the list is read, and a pipe
      // in its place is not waited on.
      {{"--stored-keywords", "-o", "out.txt", "list.txt"},
       1,
       "",
       "brisko-clean: " + config + ": Error 21. Is a directory\n",
       {},
       "",
       true,
       settingsReplacedBy([](const std::string& ini) { std::filesystem::create_directory(ini); })},
      {{"--stored-keywords", "-o", "out.txt", "list.txt"},
       1,
       "",
       "brisko-clean: " + config +
           ": Error 19. Not a regular file: Brisko reads files, not devices, pipes or sockets.\n",
       {},
       "",
       true,
       settingsReplacedBy(
           [](const std::string& ini) { ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0); })},
      // Control bytes from the command line reach the terminal made visible.
      {{"-d", "missing\x1b]0;owned\x07.txt"},
       1,
       "",
       "brisko-clean: missing\\x1B]0;owned\\x07.txt: Error 2. No such file or directory\n"},
      {{"-k", "\x1b[2Jx", "list.txt"},
       2,
       "",
       usageError("Invalid keyword '\\x1B[2Jx': a keyword holds only letters, digits and the "
                  "characters @ - _ . (as in the window's Add).")},
      {{"--keywords", "escape.txt", "list.txt"},
       2,
       "",
       usageError("escape.txt:1: Invalid keyword 'a\\x1B\\x7Fb': a keyword holds only letters, "
                  "digits and the characters @ - _ . (as in the window's Add).")},
      // The stored keywords come with the window's Ignore letter case, stored beside them.
      {{"--stored-keywords", "-q", "--lf", "-"},
       0,
       "ann@example.com\n",
       "",
       {},
       "ann@example.com\nbob@SPAM.example\n",
       true,
       settingsReplacedBy([](const std::string& ini) {
         std::ofstream(ini) << "[prefs]\nfilters=\"spam,\"\n[filter]\ncase=ignore\n";
       })},
      {{"--stored-keywords", "-q", "--lf", "-"},
       0,
       "ann@example.com\nbob@SPAM.example\n",
       "",
       {},
       "ann@example.com\nbob@SPAM.example\n",
       true,
       settingsReplacedBy([](const std::string& ini) {
         std::ofstream(ini) << "[prefs]\nfilters=\"spam,\"\n[filter]\ncase=\n";
       })},
      // Keyword and keep files are read up to 256 MiB, not until memory runs out; a bad
      // keyword line is quoted cut short.
      {{"--keywords", "/dev/zero", "list.txt"},
       1,
       "",
       "brisko-clean: /dev/zero: Error 27. File too large: Brisko reads keyword, keep and "
       "settings files smaller than 256 MiB.\n"},
      {{"--keep", "/dev/zero", "-d", "list.txt"},
       1,
       "",
       "brisko-clean: /dev/zero: Error 27. File too large: Brisko reads keyword, keep and "
       "settings files smaller than 256 MiB.\n"},
      {{"--keywords", "long.txt", "list.txt"},
       2,
       "",
       usageError("long.txt:2: Invalid keyword '" + std::string(60, 'a') +
                  "... (100001 bytes)': a keyword holds only letters, digits and the characters "
                  "@ - _ . (as in the window's Add)."),
       {},
       "",
       true,
       [](const TempDir& dir) {
         dir.write("work/long.txt", "junk\n" + std::string(100000, 'a') + "!\n");
       }},
      // Tables: each row kept or removed with its address, written as read.
      {{"--column", "Email", "-d", "-V", "-"},
       0,
       "Name,Email,Company\r\nAnn,ann@example.com,\"Acme, "
       "Inc.\"\r\nBob,BOB@example.com,\"a\nb\"\r\n",
       status({"Loaded 4 rows (column \"Email\").", "Found and removed 1 duplicates.",
               "Removed 1 bad addresses.", wrote(2)}),
       {},
       "Name,Email,Company\r\nAnn,ann@example.com,\"Acme, "
       "Inc.\"\r\nBob,BOB@example.com,\"a\nb\"\r\n"
       "Cy,bob@example.com,\r\nDee,not an address,\r\n"},
      // Several columns: each address checked on its own, a row kept while one of its
      // addresses is; a cell's joined addresses are each an address.
      {{"--column", "E-mail 1", "--column", "3", "-d", "-V", "-"},
       0,
       "Name,E-mail 1,E-mail 2\r\nAnn,ann@example.com,ann@home.org\r\nBob,bob@example.com ::: "
       "bob@example.net,\r\nDee,bad,dee@example.org\r\n",
       status({"Loaded 5 rows (columns \"E-mail 1\" and \"E-mail 2\"), 8 addresses.",
               "Found and removed 1 duplicates.", "Removed 2 bad addresses.", wrote(3)}),
       {},
       "Name,E-mail 1,E-mail 2\r\nAnn,ann@example.com,ann@home.org\r\nBob,bob@example.com ::: "
       "bob@example.net,\r\n"
       "Cy,,ann@home.org\r\nDee,bad,dee@example.org\r\nEve,,\r\n"},
      {{"-d", "c.csv"},
       2,
       "",
       usageError("c.csv looks like a table: its first line names columns, and columns "
                  "\"E-mail 1\" and \"E-mail 2\" hold addresses. Give --column \"E-mail 1\" "
                  "--column \"E-mail 2\" to clean it as a table (each row kept while one of its "
                  "addresses is), or --plain to read it as a plain list."),
       {},
       "",
       true,
       [](const TempDir& dir) {
         dir.write("work/c.csv", "Name,E-mail 1,E-mail 2\r\nAnn,ann@x.com,ann@home.org\r\n");
       }},
      {{"--no-header", "--column", "2", "--delimiter", ";", "-V", "-q", "-"},
       0,
       "Ann;ann@example.com\nBob;xavier@yolo.org;1\n",
       "",
       {},
       "Ann;ann@example.com\nBob;xavier@yolo.org;1\nCy\nDee;bad\n"},
      {{"--column", "Phone", "-"},
       1,
       "",
       "brisko-clean: standard input: Error 22. The table has no column named \"Phone\".\n",
       {},
       "Name,Email\nAnn,ann@x.com\n"},
      {{"--delimiter", ";", "list.txt"},
       2,
       "",
       usageError("--delimiter, --no-header and --multiline-fields need --column.")},
      // A table given without --column is refused, not written over with its fields one a
      // line; --plain reads it as a plain list.
      {{"-d", "-V", "-o", "c.csv", "c.csv"},
       2,
       "",
       usageError("c.csv looks like a table: its first line names columns, and column \"Email\" "
                  "holds addresses. Give --column \"Email\" to clean it as a table (each row "
                  "kept or removed with its address), or --plain to read it as a plain list."),
       {{"c.csv", "Name,Email,Phone\r\nAnn,ann@x.com,1\r\n"}},
       "",
       true,
       [](const TempDir& dir) {
         dir.write("work/c.csv", "Name,Email,Phone\r\nAnn,ann@x.com,1\r\n");
       }},
      {{"--plain", "-q", "--lf", "-"},
       0,
       "Name\nEmail\nAnn\nann@x.com\n",
       "",
       {},
       "Name,Email\nAnn,ann@x.com\n"},
      {{"--plain", "--column", "Email", "-"},
       2,
       "",
       usageError("--plain and --column cannot go together.")},
      {{"-d", "--dns-server", "127.0.0.1", "list.txt"},
       2,
       "",
       usageError("--dns-server needs --check-domains: no other step asks DNS servers.")},
      // A stray quote would fold the rows after it into one: refused, naming its line, unless
      // such fields are meant.
      {{"--column", "Email", "-V", "-"},
       1,
       "",
       "brisko-clean: standard input: Error 22. A quoted field opened on line 3 is never "
       "closed: read as a table, the 2 lines after it would be part of one row. Give "
       "--multiline-fields if such fields are meant.\n",
       {},
       "Name,Email\nAnn,ann@x.com\nBob,\"bob@x.com\nCy,cy@x.com\nDee,dee@x.com\n"},
      {{"--column", "Email", "--multiline-fields", "-q", "-"},
       0,
       "Name,Email\nAnn,ann@x.com\nBob,\"bob@x.com\nCy,cy@x.com\nDee,dee@x.com\n",
       "",
       {},
       "Name,Email\nAnn,ann@x.com\nBob,\"bob@x.com\nCy,cy@x.com\nDee,dee@x.com"},
      // A byte-order mark is saved again; a column named twice is asked for by number.
      {{"--column", "email", "-q", "-"},
       0,
       "\xEF\xBB\xBF"
       "Email,Name\r\nann@x.com,Ann\r\n",
       "",
       {},
       "\xEF\xBB\xBF"
       "Email,Name\r\nann@x.com,Ann\r\n"},
      {{"--column", "email", "-"},
       1,
       "",
       "brisko-clean: standard input: Error 22. The table's column \"email\" appears twice; give "
       "its number: 1 or 3.\n",
       {},
       "Email,Name,E Mail\nann@x.com,Ann,a@y.com\n"},
      // A spreadsheet's "Unicode text" export.
      {{"--column", "Email", "-"},
       1,
       "",
       "brisko-clean: standard input: Error 84. The file is in UTF-16 (it starts with the bytes "
       "FF FE), which Brisko does not read. Save it as UTF-8 (in a spreadsheet, as \"CSV "
       "UTF-8\"; in a text editor, with the UTF-8 encoding) and load it again.\n",
       {},
       std::string("\xFF\xFE"
                   "E\0m\0a\0i\0l\0\n\0",
                   14)},
      // In a plain list a quote never reaches past its line, and quotes wrap a whole field or
      // stay: no address is made of pieces.
      {{"-V", "-r", "-", "-o", "out.txt", "-"},
       0,
       "line,address,step,reason\r\n"
       "1,\"ann@example.com, x\",validation,\"character \"\",\"\" not allowed after the @\"\r\n"
       "4,\"\"\"foo\"\"bar@gmail.com\",validation,\"character \"\"\"\"\"\" not allowed before the "
       "@\"\r\n"
       "5,'-bob@example.com,validation,\"character \"\"-\"\" not allowed before the @\"\r\n"
       "6,'=HYPERLINK(1)@x.com,validation,\"character \"\"=\"\" not allowed before the @\"\r\n",
       status({"Loaded 6 addresses.", "Removed 4 bad addresses.",
               "brisko-clean: 1 of them is valid by current standards (a plus tag, an "
               "international address or a newer top-level domain), which would keep it.",
               wrote(2), "Wrote 4 removed addresses to file."}),
       {{"out.txt", "alice@example.com\r\nbob@example.com\r\n"}},
       "\"ann@example.com, x\nalice@example.com\nbob@example.com\n\"foo\"bar@gmail.com\n"
       "-bob@example.com\n=HYPERLINK(1)@x.com\n"},
      {{"--no-header", "--column", "Email", "list.txt"},
       2,
       "",
       usageError("Without a header line, --column takes a number.")},
      {{"--column", "0", "list.txt"}, 2, "", usageError("The column number must be 1 or more.")},
      {{"--column", "2", "--delimiter", "|", "list.txt"},
       2,
       "",
       usageError("The delimiter must be \",\", \";\" or \"tab\".")},
      // Usage errors: exit status 2, the message and the usage, nothing read or written.
      {{"-k", "a b", "-o", "out.txt", "list.txt"},
       2,
       "",
       usageError("Invalid keyword 'a b': a keyword holds only letters, digits and the "
                  "characters @ - _ . (as in the window's Add).")},
      {{"--keywords", "bad.txt", "-o", "out.txt", "list.txt"},
       2,
       "",
       usageError("bad.txt:3: Invalid keyword 'x,y': a keyword holds only letters, digits and "
                  "the characters @ - _ . (as in the window's Add).")},
      {{"--stored-keywords", "-o", "out.txt", "list.txt"},
       2,
       "",
       usageError("The keyword filter has no keywords (none in ../config/brisko/brisko.ini): you "
                  "cannot perform this step until you add some words into the filter."),
       {},
       "",
       false},
      {{"--keywords", "blank.txt", "list.txt"},
       2,
       "",
       usageError("The keyword filter has no keywords (none in blank.txt): you cannot perform "
                  "this step until you add some words into the filter.")},
      {{"--keywords", "-", "-"},
       2,
       "",
       usageError("The input and a keyword file cannot both be standard input.")},
      {{"--frobnicate", "list.txt"}, 2, "", usageError("Unknown option '--frobnicate'.")},
      {{"-dx", "list.txt"}, 2, "", usageError("Unknown option '-x'.")},
      // A long option may be shortened while no other begins the same way.
      {{"--dedup", "list.txt"},
       0,
       lines({"Bob@Example.com", "carol@junk.net", "not-an-address", "amy@site.net",
              "dave@spam.org", "zed@site.net"}),
       status({loaded, "Found and removed 1 duplicates.", wrote(6)})},
      {{"--key", "junk", "list.txt"},
       2,
       "",
       usageError("Option '--key' is ambiguous: --keyword or --keywords.")},
      {{"--lf=yes", "list.txt"}, 2, "", usageError("Option --lf takes no value.")},
      {{"list.txt", "-o"}, 2, "", usageError("Option -o needs a value.")},
      {{"list.txt", "--output"}, 2, "", usageError("Option --output needs a value.")},
      // -V takes its rules only in the long form: -Vd is -V -d, -Vcurrent is refused.
      {{"-Vd", "list.txt"},
       0,
       lines(
           {"Bob@Example.com", "carol@junk.net", "amy@site.net", "dave@spam.org", "zed@site.net"}),
       status({loaded, "Removed 1 bad addresses.", "Found and removed 1 duplicates.", wrote(5)})},
      {{"-Vcurrent", "list.txt"},
       2,
       "",
       usageError("Option -V takes no value after it; give --validate=current.")},
      {{"-dV=current", "list.txt"},
       2,
       "",
       usageError("Option -V takes no value after it; give --validate=current.")},
      {{"list.txt", "-o"}, 2, "", usageError("Option -o needs a value.")},
      {{"--dedupe=yes", "list.txt"}, 2, "", usageError("Option --dedupe takes no value.")},
      {{"-d"}, 2, "", usageError("No input given: name a list file, or - for standard input.")},
      {{"list.txt", ""}, 2, "", usageError("The input file name is empty.")},
      {{"-s", "up", "list.txt"}, 2, "", usageError("Option -s takes asc or desc, not 'up'.")},
      {{"--bubble", "list.txt"}, 2, "", usageError("--bubble needs a sort: -s asc or -s desc.")},
      {{"-r", "-", "list.txt"},
       2,
       "",
       usageError("The list and the removed addresses cannot both go to standard output: name a "
                  "file with -o or -r.")},
      {{"-o", "/dev/stdout", "-r", "-", "list.txt"},
       2,
       "",
       usageError("The list and the removed addresses cannot both go to standard output: name a "
                  "file with -o or -r.")},
      {{"-r", "/dev/stdout", "list.txt"},
       2,
       "",
       usageError("The list and the removed addresses cannot both go to standard output: name a "
                  "file with -o or -r.")},
      {{"-o", "x.txt", "-r", "./x.txt", "list.txt"},
       2,
       "",
       usageError("The list and the removed addresses cannot go to the same file.")},
      {{"-r", "../work/list.txt", "list.txt"},
       2,
       "",
       usageError("The removed addresses would replace the input file.")},
      {{"-o", "a.txt", "-o", "b.txt", "list.txt"}, 2, "", usageError("The output is given twice.")},
      // The report and the summary each go to a file of their own.
      {{"-o", "x.txt", "--report", "./x.txt", "list.txt"},
       2,
       "",
       usageError("The report cannot go to the file of the list or of the removed addresses.")},
      {{"-o", "x.txt", "-r", "r.csv", "--summary", "r.csv", "list.txt"},
       2,
       "",
       usageError("The summary cannot go to the file of the list or of the removed addresses.")},
      {{"--summary", "s.json", "--report", "s.json", "list.txt"},
       2,
       "",
       usageError("The summary and the report cannot go to the same file.")},
      {{"-o", "x.txt", "--report-examples", "list.txt"},
       2,
       "",
       usageError("--report-examples needs --report.")},
      // Help and version, whatever else the line holds.
      {{"--frobnicate", "--help"}, 0, cleanUsage(), ""},
      {{"-h"}, 0, cleanUsage(), ""},
      {{"-qh", "list.txt"}, 0, cleanUsage(), ""},
      {{"-dhV", "list.txt"}, 0, cleanUsage(), ""},
      // An option's value is no option: "-oh" writes the list to the file h.
      {{"-q", "-oh", "list.txt"}, 0, "", "", {{"h", all}}},
      {{"--version", "list.txt"},
       0,
       "brisko-clean " BRISKO_VERSION "\nTop-level domains and public suffixes: " +
           currentRules().listDescription() + ".\n",
       ""},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += " " + a;
    SCOPED_TRACE("brisko-clean" + line);
    TempDir dir;
    const std::string work = dir.file("work");
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(dir.file("config/brisko"));
    if (c.storedKeywords) {
      dir.write("config/brisko/brisko.ini", "[prefs]\nfilters=\"@@x,spam,\"\n");
    }
    dir.write("work/list.txt", all);
    dir.write("work/empty.txt", "");
    dir.write("work/words.txt", "junk\r\n\r\n  \nspam\n");
    // Bob in both his spellings, Carol's junk address, and a name not on the list.
    dir.write("work/keep.txt", "  BOB@example.com\r\n\ncarol@JUNK.net\nnobody@example.com\n");
    dir.write("work/bad.txt", "junk\n\nx,y\n");
    dir.write("work/blank.txt", "\n \r\n");
    dir.write("work/escape.txt",
              "a\x1b\x7f"
              "b\n");
    if (c.setup) c.setup(dir);
    // The stored keyword file's name as the message shows it: relative to the work folder.
    const test::CleanRun run = test::runCleanExecutable(work, c.args, c.input, "../config");
    EXPECT_EQ(run.status, c.exit);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
    for (const auto& [name, bytes] : c.files) {
      EXPECT_EQ(test::readFile(dir.file("work/" + name)), bytes) << name;
    }
    if (c.exit == 2) {
      EXPECT_FALSE(std::filesystem::exists(dir.file("work/out.txt"))) << "written on a usage error";
    }
  }
}

// --check-domains against a DNS server the test starts: the checks chosen, the servers given,
// the domains not checked listed (twenty at most), and no server answering ending the run
// before anything is written.
TEST(CleanCommand, CheckDomains) {
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  test::SilentServer silent;
  test::DnsServer liar(test::DnsServer::Options{0, "", false});  // denies every name
  ASSERT_TRUE(liar.ready());
  TempDir dir;
  std::string list =
      "ann@mx.test\nbob@mailinator.com\ninfo@mx.test\ncarl@gmial.com\n"
      "dora@nullmx.test\n";
  for (int i = 0; i < 22; ++i) list += "u@r" + std::to_string(i) + ".refused.test\n";
  std::filesystem::create_directories(dir.file("work"));
  dir.write("work/list.txt", list);
  const std::string work = dir.file("work");
  // Failures: nothing is written.
  const struct {
    std::vector<std::string> args;
    int exit;
    std::string err;
  } failures[] = {
      {{"--check-domains", "--dns-server", silent.address(), "-o", "out.txt", "list.txt"},
       1,
       "Loaded 27 addresses.\n"
       "brisko-clean: No DNS server answered. Check the network connection.\n"},
      {{"--check-domains=mail,spam", "list.txt"},
       2,
       usageError("Option --check-domains takes a comma list of mail, throwaway, roles, typos, "
                  "not 'spam'.")},
      {{"--check-domains", "--dns-server", liar.address(), "-o", "out.txt", "list.txt"},
       1,
       "Loaded 27 addresses.\n"
       "brisko-clean: The DNS server " +
           liar.address() +
           " says gmail.com does not exist. Its answers cannot be trusted, so nothing was "
           "removed.\n"},
  };
  // Server lists are refused before anything is asked, naming the bad item.
  for (const std::string servers :
       {"1.2.3.4/24", "127.0.0.1:0", "127.0.0.1:99999", "localhost", "127.0.0.1,,127.0.0.2"}) {
    const test::CleanRun run = test::runCleanExecutable(
        work, {"--check-domains", "--dns-server", servers, "list.txt"}, "", "../config");
    EXPECT_EQ(run.status, 2) << servers;
    EXPECT_EQ(run.err, usageError(dnsServersError(servers))) << servers;
    EXPECT_NE(run.err.find(servers == "127.0.0.1,,127.0.0.2" ? "''" : "'" + servers + "'"),
              std::string::npos);
  }
  for (const auto& f : failures) {
    const test::CleanRun run = test::runCleanExecutable(work, f.args, "", "../config");
    EXPECT_EQ(run.status, f.exit);
    EXPECT_EQ(run.err, f.err);
    EXPECT_EQ(run.out, "");
  }
  // Roles and typos only: the two found, the server asked about the likely typo alone.
  const test::CleanRun lists = test::runCleanExecutable(
      work, {"--check-domains=roles,typos", "--dns-server", server.address(), "--lf", "list.txt"},
      "", "../config");
  EXPECT_EQ(lists.err.substr(0, lists.err.find('\n', lists.err.find('\n') + 1) + 1),
            "Loaded 27 addresses.\nCheck Domains removed 2 addresses.\n");
  // All four, asking the server: 22 domains refused, twenty of them listed.
  const test::CleanRun all = test::runCleanExecutable(
      work, {"--check-domains", "--dns-server", server.address(), "--lf", "list.txt"}, "",
      "../config");
  EXPECT_EQ(all.out, "ann@mx.test\n" + list.substr(list.find("u@r0")));
  std::string expected =
      "Loaded 27 addresses.\nCheck Domains removed 4 addresses.\n"
      "brisko-clean: 22 domains could not be checked, so their addresses were "
      "kept.\n";
  for (int i = 0; i < 20; ++i) expected += "  r" + std::to_string(i) + ".refused.test\n";
  expected += "  and 2 more\nSuccessfully wrote 23 lines of data to file.\n";
  EXPECT_EQ(all.err, expected);
  EXPECT_FALSE(std::filesystem::exists(dir.file("work/out.txt")));
}

// Suppression lists through the real program: the addresses they name go (even those --keep
// lists), the reasons name file and line; a file it cannot use fails the run before anything
// is written, and standard input is no suppression list.
TEST(CleanCommand, SuppressionLists) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("work"));
  const std::string work = dir.file("work");
  dir.write("work/list.txt", "ann@x.org\nbob@gone.example\ncy@z.org\ndee@z.org\n");
  dir.write("work/unsub.csv", "email\nANN@x.org\n");
  dir.write("work/bounces.txt", "@gone.example\nAnn Lee\n");
  dir.write("work/keep.txt", "ann@x.org\ncy@z.org\n");
  dir.write("work/bad.txt", "Ann Lee\n");
  dir.write("work/empty.txt", "");

  const test::CleanRun ok = test::runCleanExecutable(
      work,
      {"--suppress", "unsub.csv", "--suppress=bounces.txt", "--keep", "keep.txt", "-r",
       "removed.csv", "-o", "out.txt", "list.txt"},
      "", "../config");
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(test::readFile(dir.file("work/out.txt")), "cy@z.org\r\ndee@z.org\r\n");
  EXPECT_EQ(test::readFile(dir.file("work/removed.csv")),
            "line,address,step,reason\r\n"
            "1,ann@x.org,suppression,on suppression list unsub.csv (line 2)\r\n"
            "2,bob@gone.example,suppression,on suppression list bounces.txt (line 1)\r\n");
  EXPECT_NE(ok.err.find("Removed 2 suppressed addresses.\n"
                        "brisko-clean: 1 line in bounces.txt is not an address, a domain or a "
                        "hash; it was left out.\n  line 2: Ann Lee\n"),
            std::string::npos)
      << ok.err;

  const struct {
    std::vector<std::string> args;
    int exit;
    std::string err;
  } failures[] = {
      {{"--suppress", "missing.txt", "-o", "never.txt", "list.txt"}, 1,
       "brisko-clean: The suppression list missing.txt cannot be read: Error 2. No such file or "
       "directory\n"},
      {{"--suppress", "empty.txt", "-o", "never.txt", "list.txt"}, 1,
       "brisko-clean: The suppression list empty.txt cannot be read: "},
      {{"--suppress", "bad.txt", "-o", "never.txt", "list.txt"}, 1,
       "brisko-clean: The suppression list bad.txt holds no address, domain or hash: nothing was "
       "removed.\n"},
      {{"--suppress", "-", "list.txt"}, 2,
       usageError("A suppression list cannot come from standard input (the list may): name a "
                  "file.")},
      {{"--suppress=", "list.txt"}, 2, usageError("The suppression file name is empty.")},
  };
  for (const auto& f : failures) {
    const test::CleanRun run = test::runCleanExecutable(work, f.args, "", "../config");
    EXPECT_EQ(run.status, f.exit) << f.args[1];
    EXPECT_NE(run.err.find(f.err), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("work/never.txt"))) << f.args[1];
  }
}

// Several inputs are one list, in the order given: duplicates keep the first by file, then
// line; the removed file names each file, its lines counted in it; tables join only under
// the first one's header.
TEST(CleanCommand, SeveralInputsAreOneList) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("work"));
  const std::string work = dir.file("work");
  dir.write("work/a.txt", "ann@x.org\nbob@y.org");  // no line end at the end
  dir.write("work/b.txt", "\xEF\xBB\xBF" "cy@z.org\nANN@x.org\n");
  dir.write("work/a.csv", "Name,Email\nAnn,ann@x.org\n");
  dir.write("work/b.csv", "Name,Email\nBob,bob@y.org\nAnn2,ANN@x.org\n");
  dir.write("work/c.csv", "Name,Mail\nCy,cy@z.org\n");

  const test::CleanRun plain = test::runCleanExecutable(
      work, {"-d", "-r", "removed.csv", "-o", "out.txt", "a.txt", "b.txt"}, "", "../config");
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err.substr(0, plain.err.find('\n')), "Loaded 4 addresses from 2 files.");
  EXPECT_EQ(test::readFile(dir.file("work/out.txt")), "ann@x.org\r\nbob@y.org\r\ncy@z.org\r\n");
  EXPECT_EQ(test::readFile(dir.file("work/removed.csv")),
            "file,line,address,step,reason\r\n"
            "b.txt,2,ANN@x.org,duplicates,same as line 1 of a.txt\r\n");

  const test::CleanRun tables = test::runCleanExecutable(
      work, {"--column", "Email", "-d", "-r", "removed.csv", "-o", "out.csv", "a.csv", "b.csv"},
      "", "../config");
  EXPECT_EQ(tables.status, 0) << tables.err;
  EXPECT_EQ(test::readFile(dir.file("work/out.csv")),
            "Name,Email\nAnn,ann@x.org\nBob,bob@y.org\n");
  EXPECT_EQ(test::readFile(dir.file("work/removed.csv")),
            "file,line,address,step,reason,Name,Email\r\n"
            "b.csv,3,ANN@x.org,duplicates,same as line 2 of a.csv,Ann2,ANN@x.org\r\n");

  const struct {
    std::vector<std::string> args;
    int exit;
    std::string err;
  } failures[] = {
      {{"--column", "Email", "-o", "never.csv", "a.csv", "c.csv"}, 1,
       "brisko-clean: c.csv: Error 22. The file cannot join the others: its columns differ from "
       "the first file's: column 2 is \"Mail\" there, \"Email\" in the first.\n"},
      {{"-o", "never.txt", "a.txt", "b.csv"}, 2, "b.csv looks like a table"},
      {{"-o", "never.txt", "a.txt", "missing.txt"}, 1,
       "brisko-clean: missing.txt: Error 2. No such file or directory\n"},
      {{"-", "a.txt", "-"}, 2, usageError("Standard input can be read only once.")},
      {{"-r", "a.txt", "-o", "never.txt", "b.txt", "a.txt"}, 2,
       usageError("The removed addresses would replace the input file.")},
  };
  for (const auto& f : failures) {
    const test::CleanRun run = test::runCleanExecutable(work, f.args, "", "../config");
    EXPECT_EQ(run.status, f.exit) << f.args.back();
    EXPECT_NE(run.err.find(f.err), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("work/never.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("work/never.csv")));
  }
}

// A run that would need more memory than is left stops before it loads anything, with the
// file's error, and leaves the output as it was; standard input, whose size is not known
// before, stops as it outgrows the memory left. BRISKO_AVAILABLE_MEMORY stands in for the
// machine's memory, so small files take the paths of huge ones.
TEST(CleanCommand, NotEnoughMemoryStopsBeforeTheList) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("work"));
  std::string list;
  for (int i = 0; i < 50000; ++i) list += "user" + std::to_string(i) + "@example.com\n";
  dir.write("work/big.txt", list);
  const std::string exe = BRISKO_CLEAN_EXE;
  const struct {
    const char* available;
    const char* command;  // run by the shell in work/
    int exit;
    const char* says;
  } cases[] = {
      {"1000000", "-d -o out.txt big.txt", 1,
       "brisko-clean: big.txt: Error 12. Not enough memory for this run: it needs about 70.4 MB, "
       "and 1.0 MB is available.\n"},
      {"1000000", "-d -o out.txt - < big.txt", 1,
       "brisko-clean: standard input: Error 12. Not enough memory for this run: it needs about "
       "70.4 MB, and 1.0 MB is available.\n"},
      {"40000000", "-d -o out.txt - < /dev/zero", 1, "Not enough memory for this run"},
      {"40000000", "-d -o out.txt -", 1,  // a pipe, whose size is known only once read
       "brisko-clean: standard input: Error 12. Not enough memory for this run: it needs about"},
      {"1000000000", "-d -o out.txt big.txt", 0, "Loaded 50000 addresses."},
      {"1000000000", "-d -o out.txt - < big.txt", 0, "Loaded 50000 addresses."},
      {"1000000000", "-d -o out.txt -", 0, "Loaded 50000 addresses."},
  };
  for (const auto& c : cases) {
    dir.write("work/out.txt", "the old list\n");
    const std::string pipe = std::string(c.command).ends_with(" -") ? "cat big.txt | " : "";
    const std::string command = "cd " + dir.file("work") + " && " + pipe +
                                "BRISKO_AVAILABLE_MEMORY=" + c.available + " " + exe + " " +
                                c.command + " 2> err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.command;
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.command;
    const std::string err = test::readFile(dir.file("work/err.txt"));
    EXPECT_NE(err.find(c.says), std::string::npos) << c.command << ": " << err;
    EXPECT_EQ(test::readFile(dir.file("work/out.txt")) == "the old list\n", c.exit != 0)
        << c.command;
  }
}

// --summary: what the steps found as JSON, to a file or to standard output when the list goes
// to a file, never sharing standard output with it.
TEST(CleanCommand, SummaryAsJson) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("work"));
  const std::string work = dir.file("work");
  dir.write("work/list.txt", "ann@example.com\nANN@example.com\nno-at-sign\ncarl@example.com\n");
  const test::CleanRun run = test::runCleanExecutable(
      work, {"-q", "-d", "-V", "-o", "out.txt", "--summary", "-", "list.txt"}, "", "../config");
  EXPECT_EQ(run.status, 0) << run.err;
  for (const char* part :
       {"\"inputs\": [\"list.txt\"],\n", "\"entries\": 4,\n", "\"kept\": 2,\n",
        "\"removed\": 2,\n", "\"put_back\": 0,\n",
        "{\"step\": \"duplicates\", \"options\": \"\", \"count\": 1, \"seconds\": ",
        "{\"step\": \"validation\", \"options\": \"Classic rules\", \"count\": 1, ",
        "{\"step\": \"validation\", \"kind\": \"no @\", \"count\": 1, \"share\": 0.25}"}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
  }
  // Every field written is one docs/usage.md describes in its table of the summary's fields.
  const std::string usage = test::readFile(BRISKO_SOURCE_DIR "/docs/usage.md");
  const size_t table = usage.find("| `program`, `version` |");
  ASSERT_NE(table, std::string::npos);
  const std::string fields = usage.substr(table, usage.find("\n- ", table) - table);
  const std::regex key("\"([a-z_]+)\": ");
  for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), key);
       it != std::sregex_iterator(); ++it) {
    EXPECT_NE(fields.find("`" + (*it)[1].str() + "`"), std::string::npos)
        << (*it)[1].str() << " is not described in docs/usage.md";
  }
  const test::CleanRun toFile = test::runCleanExecutable(
      work, {"-q", "-d", "--summary", "found.json", "list.txt"}, "", "../config");
  EXPECT_EQ(toFile.status, 0);
  EXPECT_NE(test::readFile(dir.file("work/found.json")).find("\"kept\": 3,"), std::string::npos);
  const test::CleanRun shared =
      test::runCleanExecutable(work, {"--summary", "-", "list.txt"}, "", "../config");
  EXPECT_EQ(shared.status, 2);
  EXPECT_EQ(shared.err, usageError("The summary cannot share standard output with the list or "
                                   "the removed addresses: name a file with -o, -r or --summary."));
}

// --mark: every entry with its verdict, read back by Python's csv module: the removed ones
// are exactly those the removed-address file lists, a likely typo says what it was meant to
// be, and a cell that would run as a formula is written as text.
TEST(CleanCommand, VerdictsReadBackByPythonsCsv) {
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  TempDir dir;
  std::filesystem::create_directories(dir.file("work"));
  const std::string work = dir.file("work");
  dir.write("work/list.txt",
            "ann@example.com\nANN@example.com\nbad\ncarl@gmial.com\n=cmd@x.org\n");
  const test::CleanRun run = test::runCleanExecutable(
      work,
      {"-q", "-d", "-V", "--check-domains=typos", "--dns-server", server.address(), "--mark",
       "-o", "verdicts.csv", "-r", "removed.csv", "list.txt"},
      "", "../config");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string script =
      "import csv,sys\n"
      "rows=list(csv.DictReader(open(sys.argv[1],newline='')))\n"
      "removed=list(csv.DictReader(open(sys.argv[2],newline='')))\n"
      "for r in rows: print('|'.join([r['line'],r['address'],r['status'],r['step'],"
      "r['suggestion']]))\n"
      "gone=[(r['line'],r['address']) for r in rows if r['status']=='removed']\n"
      "print(gone==[(r['line'],r['address']) for r in removed])\n";
  const std::string scriptFile = dir.write("read.py", script);
  FILE* pipe = ::popen(("python3 " + scriptFile + " " + dir.file("work/verdicts.csv") + " " +
                        dir.file("work/removed.csv"))
                           .c_str(),
                       "r");
  ASSERT_NE(pipe, nullptr);
  std::string printed;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
  ASSERT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(printed,
            "1|ann@example.com|kept||\n"
            "2|ANN@example.com|removed|duplicates|\n"
            "3|bad|removed|validation|\n"
            "4|carl@gmial.com|removed|domains|gmail.com\n"
            "5|'=cmd@x.org|removed|validation|\n"
            "True\n");
}

// --mark on a table: every row as loaded, the verdict's columns after its own (named apart
// from the table's), a kept row of several addresses naming its removed one; read back by
// Python's csv module.
TEST(CleanCommand, TableVerdictsKeepEveryRow) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("work"));
  const std::string work = dir.file("work");
  const std::string table =
      "Name,Email,Email 2,Status\r\n"
      "Ann,ann@example.com,,a\r\n"
      "\"Lee, Bob\",bob@example.com,ANN@example.com,b\r\n"
      "Cy,\"c\"\"y\"\"@x.org\",,c\r\n"
      "Dee,bad,,=1+1\r\n";
  dir.write("work/t.csv", table);
  const test::CleanRun run = test::runCleanExecutable(
      work,
      {"-q", "-d", "-V", "--column", "Email", "--column", "Email 2", "--mark", "-o", "v.csv",
       "t.csv"},
      "", "../config");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string written = test::readFile(dir.file("work/v.csv"));
  // The rows as loaded, the quoted one too.
  EXPECT_NE(written.find("\r\nCy,\"c\"\"y\"\"@x.org\",,c,removed,"), std::string::npos) << written;
  const std::string script =
      "import csv,sys\n"
      "for r in csv.reader(open(sys.argv[1],newline='')): print('|'.join(r))\n";
  const std::string scriptFile = dir.write("read.py", script);
  FILE* pipe = ::popen(("python3 " + scriptFile + " " + dir.file("work/v.csv")).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string printed;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) printed += buffer;
  ASSERT_EQ(::pclose(pipe), 0);
  EXPECT_EQ(printed,
            "Name|Email|Email 2|Status|brisko status|step|reason|suggestion\n"
            "Ann|ann@example.com||a|kept|||\n"
            "Lee, Bob|bob@example.com|ANN@example.com|b|kept|duplicates|same as line 2|\n"
            "Cy|c\"y\"@x.org||c|removed|validation|character \"\"\" not allowed before the @|\n"
            "Dee|bad||=1+1|removed|validation|no @|\n");
}

// A word that picks an option button clears the others of its page, as the window's do.
TEST(CleanCommand, OptionsOfARunAreThoseOfThePage) {
  const auto optionsOf = [](const std::vector<std::string>& args) {
    const CleanOptions options = readCleanCommandLine(args);
    EXPECT_EQ(options.action, CleanOptions::Run) << options.error;
    return options.steps.at(0).options;
  };
  EXPECT_EQ(optionsOf({"-V", "x"}), (std::vector<bool>{true, false}));
  EXPECT_EQ(optionsOf({"--validate=classic", "x"}), (std::vector<bool>{true, false}));
  EXPECT_EQ(optionsOf({"--validate=current", "x"}), (std::vector<bool>{false, true}));
  EXPECT_EQ(optionsOf({"-s", "asc", "x"}), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(optionsOf({"--bubble", "-s", "desc", "x"}), (std::vector<bool>{true, false, true}));
}

TEST(CleanCommand, LinksNoQt) {
  FILE* pipe = ::popen("ldd " BRISKO_CLEAN_EXE, "r");
  ASSERT_NE(pipe, nullptr);
  std::string libraries;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) libraries.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << libraries;
  EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("Qt"), std::string::npos) << libraries;
}

// The help's copy in docs/usage.md and the options the manual page describes are the
// program's own: a new option, or a changed help line, fails here until both are brought in
// step (the copy is what `brisko-clean --help` prints).
TEST(CleanCommand, UsageNotesAndManualPageMatchTheHelp) {
  const std::string usage = test::readFile(BRISKO_SOURCE_DIR "/docs/usage.md");
  const std::string begin = "<!-- brisko-clean --help -->\n```text\n";
  const std::string end = "```\n<!-- end of brisko-clean --help -->";
  const size_t from = usage.find(begin);
  ASSERT_NE(from, std::string::npos);
  const size_t to = usage.find(end, from);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(usage.substr(from + begin.size(), to - from - begin.size()), cleanUsage())
      << "docs/usage.md's copy of the help differs from brisko-clean --help";

  // The manual page names every option as the tables do, and describes each.
  const std::string page = test::readFile(BRISKO_SOURCE_DIR "/data/brisko-clean.1");
  EXPECT_EQ(manualPage(page), page)
      << "data/brisko-clean.1 differs from the tables: run scripts/refresh-usage-help";
  EXPECT_THROW(manualPage(".SH STEPS\n.TP\n.B \\-\\-no\\-such\\-option\n"),
               std::invalid_argument);
}

// Over the steps' table: every word of every row is in the help and in the bash completion,
// and the command line reads it into a run of its row.
TEST(CleanCommand, EveryStepWordIsInTheHelpTheCompletionAndTheLine) {
  const std::string usage = cleanUsage();
  const std::string completion = bashCompletion();
  const auto& steps = stepCatalogue();
  for (size_t i = 0; i < steps.size(); ++i) {
    for (const CommandWord& word : steps[i].words) {
      const std::string name = "--" + word.longName;
      EXPECT_NE(usage.find(name), std::string::npos) << name;
      EXPECT_NE(completion.find(" " + name + " "), std::string::npos) << name;
      if (word.what == CommandWord::Modifier || word.what == CommandWord::Value) continue;
      std::vector<std::string> line{name};
      if (!word.valueName.empty() && !word.optionalValue) {
        line.push_back(word.what == CommandWord::KeywordFile ? "words.txt"
                       : word.choices.empty()                ? "junk"
                                                             : word.choices.front());
      }
      line.push_back("list.txt");
      const CleanOptions options = readCleanCommandLine(line);
      ASSERT_EQ(options.action, CleanOptions::Run) << name << ": " << options.error;
      ASSERT_EQ(options.steps.size(), 1u) << name;
      EXPECT_EQ(options.steps[0].step, i) << name;
    }
  }
}

}  // namespace
}  // namespace brisko
