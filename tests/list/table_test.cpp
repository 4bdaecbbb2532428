// Tables: the header guess, the field rules as one table of cases (RFC 4180's examples and the
// shapes of common exports), and saving the kept rows byte for byte.
#include "list/table.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "list/list_loader.h"
#include "list/list_saver.h"
#include "steps/removal_report.h"
#include "steps/sorting.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

using Texts = std::vector<std::string>;

TEST(Table, HeaderGuess) {
  const struct {
    const char* first;
    std::optional<char> delimiter;  // nothing: no table
    size_t column;
  } cases[] = {
      {"Name,Email,Company\r\nAnn,ann@x.com,X\r\n", ',', 1},
      {"\xEF\xBB\xBF\"First Name\",\"E-mail Address\"\n", ',', 1},
      {"Given Name;Family Name;E-mail 1 - Value;E-mail 2 - Value\n", ';', 2},
      {"email address\tname\n", '\t', 0},
      {"Name , EMAIL\n", ',', 1},
      {"Mail,Phone\n", ',', 0},
      {"name,phone\n", std::nullopt, 0},
      {"ann@gmail.com,bob@example.com\n", std::nullopt, 0},  // a plain list's line
      {"Email\nann@x.com\n", std::nullopt, 0},               // one column: a plain list
      {"", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto guess = guessTable(c.first);
    ASSERT_EQ(guess.has_value(), c.delimiter.has_value()) << c.first;
    if (!guess) continue;
    EXPECT_EQ(guess->delimiter, *c.delimiter) << c.first;
    EXPECT_EQ(guess->column, c.column) << c.first;
  }
  EXPECT_EQ(guessTable("\"E-mail Address\",Name\n")->names, (Texts{"E-mail Address", "Name"}));
}

// The web mail's contacts export puts each "E-mail N - Label" column ("* Work") before its
// "E-mail N - Value" column; a desktop client's has "E-mail Display Name" cells such as
// "Ann Lee (ann@example.com)". The column proposed is the one whose values look like
// addresses, whatever comes first by name.
TEST(Table, TheColumnProposedIsTheOneHoldingAddresses) {
  std::string webMail =
      "First Name,Last Name,E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 - "
      "Value\r\n";
  for (int i = 0; i < 30; ++i) {
    webMail += "Ann,Lee,* Work,ann" + std::to_string(i) + "@example.com,,\r\n";
  }
  webMail += "Bob,Stone,* Home,not an address,* Work,bob@example.com\r\n";
  const auto web = guessTable(webMail);
  ASSERT_TRUE(web);
  EXPECT_EQ(web->column, 3u);
  EXPECT_EQ(web->rowsLooked, 31u);
  EXPECT_EQ(web->looks[3].samples, (Texts{"ann0@example.com", "ann1@example.com"}));
  EXPECT_EQ(web->looks[2].samples, (Texts{"* Work", "* Work"}));
  EXPECT_EQ(addressLikeText(*web, 3), "30 of the first 31 look like addresses.");
  EXPECT_EQ(addressLikeText(*web, 5), "1 of the first 31 looks like an address.");
  EXPECT_EQ(columnLookText(*web, 3),
            "Values such as ann0@example.com and ann1@example.com. 30 of the first 31 look like "
            "addresses.");

  const std::string desktop =
      "\xEF\xBB\xBF\"Title\",\"First Name\",\"E-mail Display Name\",\"E-mail Address\"\r\n"
      "\"\",\"Ann\",\"Ann Lee (ann@example.com)\",\"ann@example.com\"\r\n"
      "\"\",\"Bob\",\"Bob (bob@example.com)\",\"bob@example.com\"\r\n";
  const auto client = guessTable(desktop);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->column, 3u);
  EXPECT_EQ(addressLikeText(*client, 2), "0 of the first 2 look like addresses.");

  // A row cut off by the end of what was read is not looked at; with no rows, the first
  // column named like an address column is proposed.
  const auto cut = guessTable("Name,Email\nAnn,ann@x.com\nBob,bo");
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->rowsLooked, 1u);
  EXPECT_EQ(addressLikeText(*cut, 1), "The first value looks like an address.");
  EXPECT_EQ(guessTable("Mail Label,Mail Value\n")->column, 0u);
  std::string many = "Email\tName\n";
  for (int i = 0; i < 2000; ++i) many += "a" + std::to_string(i) + "@x.com\tA\n";
  EXPECT_EQ(addressLikeText(*guessTable(many), 0), "1,200 of the first 1,200 look like addresses.");
}

TableShape shapeOf(char delimiter, size_t column, bool header = true) {
  return TableShape{delimiter, header, column, std::nullopt, false, {}};
}

struct Loaded {
  AddressList list;
  const LoadedTable& table() const { return *list.table(); }
  Texts rows() const {
    Texts out;
    for (uint32_t r = 0; r < table().rows(); ++r) {
      out.emplace_back(table().rowText(r, list.loadedBytes()));
    }
    return out;
  }
};

Loaded load(std::string_view text, const TableShape& shape) {
  NoProgress none;
  TableParse parsed = parseTableText(text, shape, none);
  EXPECT_FALSE(parsed.error) << text;
  return Loaded{std::move(parsed.list)};
}

// The field rules: each case's addresses (one per row) and rows as loaded.
TEST(Table, FieldRules) {
  const struct {
    const char* what;
    std::string text;
    TableShape shape;
    Texts addresses;
    Texts rows;
    std::string lineEnd;
  } cases[] = {
      {"CR LF rows",
       "name,email\r\nAnn,ann@x.com\r\nBob,bob@y.org\r\n",
       shapeOf(',', 1),
       {"ann@x.com", "bob@y.org"},
       {"Ann,ann@x.com", "Bob,bob@y.org"},
       "\r\n"},
      {"LF, no last line end",
       "email\nann@x.com\nbob@y.org",
       shapeOf(',', 0),
       {"ann@x.com", "bob@y.org"},
       {"ann@x.com", "bob@y.org"},
       "\n"},
      {"quoted delimiter and line break",
       "name,email\n\"Smith, Ann\",\"ann@x.com\"\n\"one\r\ntwo\",bob@y.org\n",
       shapeOf(',', 1),
       {"ann@x.com", "bob@y.org"},
       {"\"Smith, Ann\",\"ann@x.com\"", "\"one\r\ntwo\",bob@y.org"},
       "\n"},
      {"doubled quotes",
       "email,n\n\"a\"\"b@x.com\",1\n",
       shapeOf(',', 0),
       {"a\"b@x.com"},
       {"\"a\"\"b@x.com\",1"},
       "\n"},
      {"text after the closing quote",
       "email\n\"ann\"@x.com\n",
       shapeOf(',', 0),
       {"ann@x.com"},
       {"\"ann\"@x.com"},
       "\n"},
      {"a quote inside an unquoted field",
       "email,n\nan\"n@x.com,1\n",
       shapeOf(',', 0),
       {"an\"n@x.com"},
       {"an\"n@x.com,1"},
       "\n"},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "Email,n\nann@x.com,1\n",
       shapeOf(',', 0),
       {"ann@x.com"},
       {"ann@x.com,1"},
       "\n"},
      {"rows shorter and longer than the header",
       "name,email,phone\nAnn\nBob,bob@x.com,1,extra\n",
       shapeOf(',', 1),
       {"", "bob@x.com"},
       {"Ann", "Bob,bob@x.com,1,extra"},
       "\n"},
      {"spaces trimmed from the address",
       "name,email\nAnn,  ann@x.com  \nBob,\" b@x.com \"\n",
       shapeOf(',', 1),
       {"ann@x.com", "b@x.com"},
       {"Ann,  ann@x.com  ", "Bob,\" b@x.com \""},
       "\n"},
      {"semicolons",
       "Name;E-mail Address\nAnn;ann@x.com\n",
       shapeOf(';', 1),
       {"ann@x.com"},
       {"Ann;ann@x.com"},
       "\n"},
      {"tabs",
       "Email\tName\r\nann@x.com\tAnn, B.\r\n",
       shapeOf('\t', 0),
       {"ann@x.com"},
       {"ann@x.com\tAnn, B."},
       "\r\n"},
      {"no header",
       "ann@x.com,Ann\nbob@x.com,Bob\n",
       shapeOf(',', 0, false),
       {"ann@x.com", "bob@x.com"},
       {"ann@x.com,Ann", "bob@x.com,Bob"},
       "\n"},
      {"a blank line is a row with no address",
       "n,email\n\n1,a@x.com\n",
       shapeOf(',', 1),
       {"", "a@x.com"},
       {"", "1,a@x.com"},
       "\n"},
      {"bytes stay bytes",
       "n,email\n\xE9,j\xC3\xB6rg@x.de\n",
       shapeOf(',', 1),
       {"j\xC3\xB6rg@x.de"},
       {"\xE9,j\xC3\xB6rg@x.de"},
       "\n"},
      {"a quote that never closes runs to the end, when such fields are allowed",
       "email\n\"ann@x.com\nbob@x.com\n",
       TableShape{',', true, 0, std::nullopt, true, {}},
       {"ann@x.com\nbob@x.com\n"},
       {"\"ann@x.com\nbob@x.com\n"},
       "\n"},
      {"delimiter from the first line",
       "Name;Email\nA, B;ann@x.com\n",
       shapeOf(0, 1),
       {"ann@x.com"},
       {"A, B;ann@x.com"},
       "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded loaded = load(c.text, c.shape);
    EXPECT_EQ(loaded.list.texts(), c.addresses);
    EXPECT_EQ(loaded.rows(), c.rows);
    EXPECT_EQ(loaded.table().lineEnd, c.lineEnd);
    // Every entry lies in its own row.
    for (int32_t i = 0; i < loaded.list.size(); ++i) {
      EXPECT_EQ(loaded.table().rowOf(loaded.list.entries()[i].place()), static_cast<uint32_t>(i));
    }
  }
}

// Long tables are read on two cores, the second from the first line start after the middle;
// where that line end lies inside a quoted field, the second core's rows are dropped. Either
// way the rows and addresses are those one core reads, unquotings in place included. The
// arrays are sized from the rows of each part's first megabyte: a table whose first rows are
// long has more rows than that guess, one whose first rows are empty far fewer.
TEST(Table, LongTablesReadOnTwoCoresAsOnOne) {
  enum Shape { kRowsOnly, kQuotedAcrossTheMiddle, kLongRowsFirst, kEmptyRowsFirst };
  for (const Shape shape : {kRowsOnly, kQuotedAcrossTheMiddle, kLongRowsFirst, kEmptyRowsFirst}) {
    const bool quotedAcrossTheMiddle = shape == kQuotedAcrossTheMiddle;
    SCOPED_TRACE(shape == kRowsOnly        ? "rows only"
                 : quotedAcrossTheMiddle   ? "a quoted field across the middle"
                 : shape == kLongRowsFirst ? "long rows first"
                                           : "empty rows first");
    std::string text = "Name,Email,Note\r\n";
    Texts addresses, rows;
    bool longFieldWritten = false;
    constexpr size_t kSize = size_t{20} << 20;
    for (size_t i = 0; text.size() < kSize; ++i) {
      if (shape == kEmptyRowsFirst && text.size() < (size_t{1} << 20)) {
        text += "\r\n";  // a row of one empty field: an empty address
        addresses.emplace_back();
        rows.emplace_back();
        continue;
      }
      std::string address = "user" + std::to_string(i) + "@example.com";
      std::string row = "n" + std::to_string(i) + ",";
      if (i % 1000 == 7) {
        row += "\"q\"\"" + address + "\"";  // unquoted in place
        address = "q\"" + address;
      } else {
        row += address;
      }
      if (quotedAcrossTheMiddle && !longFieldWritten &&
          text.size() > kSize / 2 - (size_t{1} << 20)) {
        longFieldWritten = true;
        row += ",\"long";
        for (int k = 0; k < 300000; ++k) row += "\r\nline";
        row += "\"";
      } else if (shape == kLongRowsFirst &&
                 (text.size() < (size_t{3} << 20) ||
                  (text.size() > kSize / 2 && text.size() < kSize / 2 + (size_t{3} << 20)))) {
        row += "," + std::string(2000, 'x');
      } else {
        row += ",x";
      }
      text += row + "\r\n";
      addresses.push_back(address);
      rows.push_back(row);
    }
    NoProgress none;
    TableParse parsed = parseTableText(text, shapeOf(',', 1), none);
    ASSERT_FALSE(parsed.error);
    if (std::thread::hardware_concurrency() >= 2) {
      EXPECT_EQ(parsed.parts, quotedAcrossTheMiddle ? 1 : 2);
    }
    EXPECT_EQ(parsed.list.texts(), addresses);
    const Loaded loaded{std::move(parsed.list)};
    EXPECT_EQ(loaded.rows(), rows);
  }
}

// A contacts table of n rows ("Name,Email,Notes"), each row on its own line.
std::string contacts(size_t n) {
  std::string text = "Name,Email,Notes\n";
  for (size_t i = 0; i < n; ++i) {
    text += "User " + std::to_string(i) + ",user" + std::to_string(i) + "@example.com,none\n";
  }
  return text;
}

// Line k (from 1) of text replaced.
std::string withLine(std::string text, size_t k, const std::string& line) {
  size_t start = 0;
  for (size_t i = 1; i < k; ++i) start = text.find('\n', start) + 1;
  return text.replace(start, text.find('\n', start) - start, line);
}

// A quoted field that never closes, or that runs over lines looking like rows, fails the load
// naming its line and the lines it takes in, unless such fields are allowed; notes of a few
// lines load as they did.
TEST(Table, LongFieldsAreRefusedUnlessAllowed) {
  std::string notes = "Name,Email,Notes\nAnn,ann@example.com,\"Met at the fair.\n";
  for (int k = 2; k <= 11; ++k)
    notes += "Call bob@x.com or dee@y.org, line " + std::to_string(k) + "\n";
  notes += "Last line\"\nBob,bob@example.com,none\n";
  const struct {
    const char* what;
    std::string text;
    std::optional<LongField> refused;
    size_t rowsAllowed;  // the rows loaded when long fields are allowed
  } cases[] = {
      {"a stray quote in the address swallows 100,000 rows",
       withLine(contacts(100001), 3, "User 1,\"user1@example.com,none"), LongField{3, 99999, true},
       2},
      {"a stray quote in another column",
       withLine(contacts(10), 4, "User 2,user2@example.com,\"oops"), LongField{4, 7, true}, 3},
      {"a notes field of 12 lines", notes, std::nullopt, 2},
      {"an unclosed quote at the very end", contacts(3) + "Zed,\"zed@example.com",
       LongField{5, 0, true}, 4},
      {"an unclosed quote on the last line", contacts(3) + "Zed,zed@example.com,\"note\n",
       LongField{5, 0, true}, 4},
      {"a quote closed 5,000 lines later",
       withLine(withLine(contacts(6000), 4, "User 2,user2@example.com,\"2"), 5004,
                "User 5002,user5002@example.com,5002\""),
       LongField{4, 5000, false}, 1000},
      {"a table of semicolons", "Name;Email\nAnn;\"ann@x.com\nBob;bob@x.com\n\"\n",
       LongField{2, 2, false}, 1},
      {"a stray quote in the header", "Email,\"Notes\nann@x.com,hi\nbob@x.com,yo\n",
       LongField{1, 2, true}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NoProgress none;
    const TableParse refused = parseTableText(c.text, shapeOf(0, 1), none);
    ASSERT_EQ(refused.longField.has_value(), c.refused.has_value());
    if (c.refused) {
      ASSERT_TRUE(refused.error);
      EXPECT_EQ(refused.error->description, longFieldText(*c.refused));
      EXPECT_EQ(refused.longField->line, c.refused->line);
      EXPECT_EQ(refused.longField->lines, c.refused->lines);
      EXPECT_EQ(refused.longField->unclosed, c.refused->unclosed);
    } else {
      EXPECT_FALSE(refused.error);
    }
    TableShape allowed = shapeOf(0, 1);
    allowed.multilineFields = true;
    const TableParse parsed = parseTableText(c.text, allowed, none);
    ASSERT_FALSE(parsed.error);
    EXPECT_EQ(parsed.list.size(), static_cast<int32_t>(c.rowsAllowed));
  }
  EXPECT_EQ(longFieldText(LongField{3, 99999, true}),
            "A quoted field opened on line 3 is never closed: read as a table, the 99999 lines "
            "after it would be part of one row.");
  EXPECT_EQ(longFieldText(LongField{3, 1, true}),
            "A quoted field opened on line 3 is never closed: read as a table, the line after it "
            "would be part of one row.");
  EXPECT_EQ(longFieldText(LongField{5, 0, true}),
            "A quoted field opened on line 5 is never closed: it runs to the end of the file.");
  EXPECT_EQ(longFieldText(LongField{4, 5000, false}),
            "A quoted field opened on line 4 runs on over the next 5000 lines, some of which look "
            "like rows of their own: read as a table, they would all be part of one row.");
  EXPECT_EQ(longFieldText(LongField{4, 1, false}),
            "A quoted field opened on line 4 runs on over the next line, which looks like a row "
            "of its own: read as a table, it would be part of line 4's row.");
}

// A long table is read on two cores: a long field in the second half is found there, and one
// before the middle that runs across it is found by the first core.
TEST(Table, LongFieldsAreFoundOnEitherCore) {
  const std::string text = contacts(700000);  // about 26 MB
  ASSERT_GT(text.size(), size_t{16} << 20);
  for (const size_t line : {size_t{600000}, size_t{349000}, size_t{5}}) {
    SCOPED_TRACE(line);
    const std::string stray = withLine(withLine(text, line, "User,\"user@example.com,x"),
                                       line + 3000, "User,u@x.com,x\"");
    NoProgress none;
    const TableParse parsed = parseTableText(stray, shapeOf(',', 1), none);
    ASSERT_TRUE(parsed.longField);
    EXPECT_EQ(parsed.longField->line, line);
    EXPECT_EQ(parsed.longField->lines, 3000u);
  }
}

// A table that began with a UTF-8 byte-order mark is saved with it (spreadsheets read UTF-8 by
// it); the header's name asked for twice is refused, naming the columns.
TEST(Table, AByteOrderMarkIsSavedAndAColumnNamedTwiceIsRefused) {
  test::TempDir dir;
  NoProgress none;
  for (const std::string& start : {std::string("\xEF\xBB\xBF"), std::string()}) {
    Loaded loaded = load(start + "Email,Name\r\nann@x.com,Ann\r\n", shapeOf(',', 0));
    const std::string out = dir.file("clean.csv");
    ASSERT_FALSE(saveListFile(out, loaded.list, none).error);
    EXPECT_EQ(test::readFile(out), start + "Email,Name\r\nann@x.com,Ann\r\n");
  }
  TableShape byName = shapeOf(',', 0);
  byName.name = "email";
  const TableParse twice =
      parseTableText("Email,Name,E-mail,EMAIL\nann@x.com,Ann,a@y.com,b@z.com\n", byName, none);
  ASSERT_TRUE(twice.error);
  EXPECT_EQ(twice.error->description,
            "The table's column \"email\" appears twice; give its number: 1 or 4.");
  EXPECT_EQ(columnsNamedAlike({"Email", "E mail", " EMAIL", "Name"}, 0),
            (std::vector<size_t>{0, 1, 2}));  // letter case and spaces ignored
}

// An address unquoted in place keeps the file's line ends: the lines of later rows (in the
// removed-address file, the review) are the file's.
TEST(Table, UnquotingInPlaceKeepsLineNumbers) {
  Loaded loaded = load("email\n\"a\"\"\n\"\nb@x.com\n", shapeOf(',', 0));
  ASSERT_EQ(loaded.list.texts(), (Texts{"a\"\n", "b@x.com"}));
  EXPECT_EQ(loaded.list.linesOf({loaded.list.entries()[0].place(), loaded.list.entries()[1].place()}),
            (std::vector<uint32_t>{2, 4}));
  EXPECT_EQ(loaded.rows(), (Texts{"\"a\"\"\n\"", "b@x.com"}));
}

TEST(Table, ColumnByNameAndMissingColumns) {
  NoProgress none;
  TableShape byName = shapeOf(',', 0);
  byName.name = "e-mail address";
  TableParse parsed = parseTableText("Name,E-Mail Address\nAnn,ann@x.com\n", byName, none);
  ASSERT_FALSE(parsed.error);
  EXPECT_EQ(parsed.list.texts(), Texts{"ann@x.com"});
  EXPECT_EQ(parsed.list.table()->columnsText(), "column \"E-Mail Address\"");

  byName.name = "Email";
  parsed = parseTableText("Name,Phone\nAnn,1\n", byName, none);
  ASSERT_TRUE(parsed.error);
  EXPECT_EQ(parsed.error->description, "The table has no column named \"Email\".");
  parsed = parseTableText("Name,Phone\nAnn,1\n", shapeOf(',', 2), none);
  ASSERT_TRUE(parsed.error);
  EXPECT_EQ(parsed.error->description, "The table has no column 3: its first line has 2.");
  // Without a header any column may be asked for; rows without it have no address.
  parsed = parseTableText("a,b\nc,d,e@x.com\n", shapeOf(',', 2, false), none);
  ASSERT_FALSE(parsed.error);
  EXPECT_EQ(parsed.list.texts(), (Texts{"", "e@x.com"}));
  EXPECT_EQ(parsed.list.table()->names, (Texts{"column 1", "column 2", "column 3"}));
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What Save File and the removed-address file write for a list, and the rows saved.
struct Saved {
  std::string list, removed;
  int32_t written = 0;
};
Saved saveBoth(const AddressList& list) {
  test::TempDir dir;
  NoProgress none;
  Saved saved;
  const SaveResult result = saveListFile(dir.file("clean.csv"), list, none);
  EXPECT_FALSE(result.error);
  saved.written = result.written;
  saved.list = fileText(dir.file("clean.csv"));
  EXPECT_FALSE(saveRemovedFile(dir.file("removed.csv"), list).error);
  saved.removed = fileText(dir.file("removed.csv"));
  return saved;
}

// Save File writes the header and every kept row as loaded, with the file's line end, in the
// list's order; the removed-address file adds each removed row's fields under the header's
// names.
TEST(Table, SavesKeptRowsAsLoaded) {
  const std::string text =
      "Name,Email,Note\r\n"
      "\"Smith, Ann\",ann@x.com,\"two\nlines\"\r\n"
      "Bob,\"b\"\"ob@y.org\",1\r\n"
      "Cy,cy@a.org\r\n"
      "Dee,dee@b.org,\"say \"\"hi\"\"\"\r\n";
  Loaded loaded = load(text, shapeOf(',', 1));
  AddressList& list = loaded.list;
  ASSERT_EQ(list.texts(), (Texts{"ann@x.com", "b\"ob@y.org", "cy@a.org", "dee@b.org"}));
  list.markRemoved(2, kByHand, 0);
  QuickSortList(list, list.upper(), true);  // descending: dee, b"ob, ann; the marker last
  const Saved saved = saveBoth(list);
  EXPECT_EQ(saved.list,
            "Name,Email,Note\r\n"
            "Dee,dee@b.org,\"say \"\"hi\"\"\"\r\n"
            "Bob,\"b\"\"ob@y.org\",1\r\n"
            "\"Smith, Ann\",ann@x.com,\"two\nlines\"\r\n");
  EXPECT_EQ(saved.removed,
            "line,address,step,reason,Name,Email,Note\r\n"
            "5,cy@a.org,by hand,removed in the review window,Cy,cy@a.org\r\n");
}

// An export with several e-mail columns, and cells that join two addresses with " ::: ":
// every address is an entry of its own lying in its row, a row with none has one empty entry,
// and a row is saved, once and as loaded, while one of its addresses is kept. The
// removed-address file says "row kept" of an address whose row stays.
TEST(Table, SeveralAddressColumnsAndJoinedCells) {
  const std::string text =
      "Name,E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 - Value\r\n"
      "Ann,* Work,ann@x.com,* Home,ann@home.org\r\n"
      "Bob,* Work,bob@x.com ::: bobby@y.org,,\r\n"
      "Cy,,,* Home,cy@z.org\r\n"
      "Dee,* Work,,,\r\n"
      "Eve,* Work,\"eve\"\"q@x.com\",* Home, ann@x.com \r\n";
  const auto guess = guessTable(text);
  ASSERT_TRUE(guess);
  EXPECT_EQ(guess->column, 2u);
  EXPECT_EQ(guess->more, (std::vector<size_t>{4}));
  EXPECT_EQ(addressLikeText(*guess, 2), "3 of the first 5 look like addresses.");

  TableShape shape = shapeOf(',', 0);
  shape.name = "e-mail 1 - value";
  shape.more = {ColumnRef{4, std::nullopt}, ColumnRef{2, std::nullopt}};  // the first again
  Loaded loaded = load(text, shape);
  AddressList& list = loaded.list;
  ASSERT_EQ(list.texts(), (Texts{"ann@x.com", "ann@home.org", "bob@x.com", "bobby@y.org",
                                 "cy@z.org", "", "eve\"q@x.com", "ann@x.com"}));
  EXPECT_TRUE(loaded.table().severalPerRow);
  EXPECT_EQ(loaded.table().more, (std::vector<size_t>{4}));
  EXPECT_EQ(loaded.table().columnsText(), "columns \"E-mail 1 - Value\" and \"E-mail 2 - Value\"");
  EXPECT_EQ(loadedStatusText(list),
            "Loaded 5 rows (columns \"E-mail 1 - Value\" and \"E-mail 2 - Value\"), 8 addresses.");
  const std::vector<uint32_t> rowOfEntry{0, 0, 1, 1, 2, 3, 4, 4};
  for (int32_t i = 0; i <= list.upper(); ++i) {
    EXPECT_EQ(loaded.table().rowOf(list.entries()[i].place()), rowOfEntry[static_cast<size_t>(i)]);
  }

  // Ann keeps her second address; Dee's row has none; both of Eve's go.
  for (const int32_t i : {0, 5, 6, 7}) list.markRemoved(i, kByHand, 0);
  QuickSortList(list, list.upper(), true);  // descending: cy, bobby, bob, ann@home
  EXPECT_EQ(rowsKept(list), (std::vector<bool>{true, true, true, false, false}));
  const Saved saved = saveBoth(list);
  EXPECT_EQ(saved.written, 3);
  EXPECT_EQ(saved.list,
            "Name,E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 - Value\r\n"
            "Cy,,,* Home,cy@z.org\r\n"
            "Bob,* Work,bob@x.com ::: bobby@y.org,,\r\n"
            "Ann,* Work,ann@x.com,* Home,ann@home.org\r\n");
  EXPECT_EQ(saved.removed,
            "line,address,step,reason,Name,E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,"
            "E-mail 2 - Value\r\n"
            "2,ann@x.com,by hand,removed in the review window (row kept),Ann,* Work,ann@x.com,* "
            "Home,ann@home.org\r\n"
            "5,,by hand,removed in the review window,Dee,* Work,,,\r\n"
            "6,\"eve\"\"q@x.com\",by hand,removed in the review window,Eve,* Work,"
            "\"eve\"\"q@x.com\",* Home, ann@x.com \r\n"
            "6,ann@x.com,by hand,removed in the review window,Eve,* Work,\"eve\"\"q@x.com\",* "
            "Home, ann@x.com \r\n");

  // A joined cell is split in a single column too, on either core.
  std::string many = "Email,Name\n";
  for (int i = 0; i < 600000; ++i) {
    many += "a" + std::to_string(i) + "@x.com" + (i % 100000 == 7 ? " ::: b@y.org" : "") +
            ",Someone with a longer name than most\n";
  }
  NoProgress quiet;
  const TableParse both = parseTableText(many, shapeOf(',', 0), quiet);
  ASSERT_FALSE(both.error);
  EXPECT_EQ(both.parts, std::thread::hardware_concurrency() < 2 ? 1 : 2);
  EXPECT_EQ(both.list.size(), 600006);
  EXPECT_EQ(both.list.at(8), "b@y.org");
  EXPECT_EQ(both.list.at(both.list.upper() - 99992), "b@y.org");
  EXPECT_EQ(both.list.table()->rows(), 600000u);
}

// Texts of 16 MiB or more keep their sizes aside: a joined cell whose first address is that
// long splits into parts of their own sizes, and a long cell left whole keeps its own.
TEST(Table, LongCellsKeepTheirSizesWhenSplit) {
  const std::string longText(size_t{17} << 20, 'a');
  const std::string text = "Email,Name\n" + longText + "@x.com ::: b@y.org,Ann\n" + longText +
                           "@z.com,Bob\nc@x.com,Cy\n";
  NoProgress quiet;
  const TableParse parsed = parseTableText(text, shapeOf(',', 0), quiet);
  ASSERT_FALSE(parsed.error);
  ASSERT_EQ(parsed.list.size(), 4);
  EXPECT_EQ(parsed.list.at(0), longText + "@x.com");
  EXPECT_EQ(parsed.list.at(1), "b@y.org");
  EXPECT_EQ(parsed.list.at(2), longText + "@z.com");
  EXPECT_EQ(parsed.list.at(3), "c@x.com");
}

}  // namespace
}  // namespace brisko
