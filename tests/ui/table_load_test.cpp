// Tables through the controller and the fake window: the "Load Table" question for a file
// whose first line looks like a header, each of its answers, the status line, steps counting
// rows, and Save File proposing a CSV file that keeps every column.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "list/list_loader.h"
#include "support/contact_exports.h"
#include "support/controller_rig.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

using Texts = std::vector<std::string>;

const char* const kExport =
    "Name,Email,Company\r\n"
    "Ann,ann@example.com,\"Acme, Inc.\"\r\n"
    "Bob,BOB@example.com,Acme\r\n"
    "Cy,bob@example.com,\"Widgets\r\nand more\"\r\n"
    "Dee,not an address,None\r\n";

class TableLoadTest : public ::testing::Test, public test::ControllerRig {
 protected:
  TableLoadTest() { controller.Form_Load(); }
  std::string load(const std::string& name, const std::string& text) {
    return ControllerRig::load(text, name);
  }
  std::string fileText(const std::string& path) { return test::readFile(path); }
};

TEST_F(TableLoadTest, CleanAsTableKeepsEveryColumn) {
  window.tableAnswers.push_back(TableAnswer{TableChoice::Table, 1, {}});
  const std::string path = load("contacts.csv", kExport);
  ASSERT_EQ(window.tableQuestions.size(), 1u);
  EXPECT_EQ(window.tableQuestions[0].columns, (Texts{"Name", "Email", "Company"}));
  EXPECT_EQ(window.tableQuestions[0].detected, 1u);
  EXPECT_EQ(window.statusText, "Loaded 4 rows (column \"Email\").");
  EXPECT_EQ(controller.addressList().texts(),
            (Texts{"ann@example.com", "BOB@example.com", "bob@example.com", "not an address"}));

  controller.cmdRemoveDupes_Click();
  EXPECT_EQ(window.statusText, "Found and removed 1 duplicates.");
  controller.cmdValidate_Click();

  window.saveAnswers.push_back(dir.file("contacts-clean.csv"));
  controller.cmdSaveList_Click();
  ASSERT_EQ(window.saveRequests.size(), 1u);
  EXPECT_EQ(window.saveRequests[0].fileName, dir.file("contacts-clean.csv"));
  EXPECT_EQ(window.saveRequests[0].filter, "CSV Files (*.csv)|*.csv");
  EXPECT_EQ(window.lastMessage(), "Successfully wrote 2 lines of data to file.");
  EXPECT_EQ(fileText(dir.file("contacts-clean.csv")),
            "Name,Email,Company\r\n"
            "Ann,ann@example.com,\"Acme, Inc.\"\r\n"
            "Bob,BOB@example.com,Acme\r\n");
  EXPECT_EQ(fileText(path), kExport);  // the export itself untouched
}

TEST_F(TableLoadTest, PlainListAndCancelAnswers) {
  window.tableAnswers.push_back(TableAnswer{TableChoice::PlainList, 0, {}});
  load("contacts.csv", kExport);
  NoProgress none;
  const int32_t fields = parseListText(kExport, none).size();  // every field an entry
  const std::string loaded = "Loaded " + std::to_string(fields) + " addresses.";
  EXPECT_EQ(window.statusText, loaded);
  EXPECT_EQ(controller.addressList().table(), nullptr);

  // Cancel loads nothing: the list loaded before stays, with its path.
  window.answers.push_back(Answer::Ok);  // "Are you sure you wish to load a new file?"
  window.tableAnswers.push_back(TableAnswer{TableChoice::Cancel, 0, {}});
  load("other.csv", "Email,Name\nx@example.com,X\n");
  EXPECT_EQ(controller.addressList().size(), fields);
  EXPECT_EQ(window.fileLoc, dir.file("contacts.csv"));
  EXPECT_EQ(window.statusText, loaded);
  EXPECT_TRUE(window.isEnabled(Control::Validate));
}

// A stray quote would swallow the rows after it: the window says where and asks. Cancel loads
// nothing, Load as Plain List loads the lines as a list, Load Anyway takes the long field.
TEST_F(TableLoadTest, ALongFieldIsAskedAbout) {
  std::string text = "Name,Email,Phone\nAnn,ann@example.com,1\nBob,\"bob@example.com,2\n";
  for (int i = 0; i < 5; ++i)
    text += "U" + std::to_string(i) + ",u" + std::to_string(i) + "@x.com,3\n";
  const std::string path = dir.write("stray.csv", text);
  const std::string asked =
      "A quoted field opened on line 3 is never closed: read as a table, the 5 lines after it "
      "would be part of one row.";
  struct Case {
    TableChoice answer;
    std::string status;  // then
    size_t entries;
  };
  const Case cases[] = {
      {TableChoice::Cancel, "", 0},
      {TableChoice::PlainList, "Loaded 23 addresses.", 23},
      {TableChoice::Table, "Loaded 2 rows (column \"Email\").", 2},
  };
  for (const Case& c : cases) {
    test::FakeWindow fresh;
    MainController ui(fresh, store, AppInfo{1, 5, 34, "/opt/brisko"}, {});
    ui.Form_Load();
    fresh.tableAnswers.push_back(TableAnswer{TableChoice::Table, 1, {}});
    fresh.longFieldAnswers.push_back(c.answer);
    fresh.openAnswers.push_back(path);
    fresh.log.clear();
    ui.cmdBrowse_Click();
    EXPECT_EQ(fresh.longFieldQuestions, Texts{asked});
    // Asked once the table was read, before anything is enabled.
    EXPECT_EQ(Texts(fresh.log.begin(), fresh.log.begin() + std::min<size_t>(3, fresh.log.size())),
              (Texts{"open dialog", "table dialog", "long field question"}));
    EXPECT_EQ(fresh.statusText, c.status);
    EXPECT_EQ(ui.addressList().size(), static_cast<int32_t>(c.entries));
    EXPECT_EQ(ui.listLoaded(), c.entries > 0);
    EXPECT_EQ(fresh.fileLoc, c.entries > 0 ? path : "");
  }
}

// A column whose name the header gives twice: which one is meant is asked.
TEST_F(TableLoadTest, AColumnNamedTwiceIsAskedAbout) {
  const char* const text = "Email,Name,email\nann@x.com,Ann,ann@work.example\n";
  window.tableAnswers.push_back(TableAnswer{TableChoice::Table, 2, {}});
  window.answers.push_back(Answer::Cancel);
  load("twice.csv", text);
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "The header names the column \"email\" twice (columns 1 and 3). Clean the addresses "
            "of column 3?");
  EXPECT_EQ(window.messages[0].title, "Load Table");
  EXPECT_FALSE(controller.listLoaded());

  window.tableAnswers.push_back(TableAnswer{TableChoice::Table, 2, {}});
  window.answers.push_back(Answer::Ok);
  load("twice.csv", text);
  EXPECT_EQ(controller.addressList().texts(), Texts{"ann@work.example"});
}

// Rows with no address are no duplicates of one another: validation removes them, with its
// reason.
TEST_F(TableLoadTest, RowsWithNoAddressAreNoDuplicates) {
  window.tableAnswers.push_back(TableAnswer{TableChoice::Table, 1, {}});
  load("gaps.csv", "Name,Email\nAnn,ann@example.com\nBob,\nCy,\nDee,ANN@example.com\nEve\n");
  controller.cmdRemoveDupes_Click();
  EXPECT_EQ(window.statusText, "Found and removed 1 duplicates.");
  EXPECT_EQ(controller.addressList().texts(), (Texts{"ann@example.com", "", "", "**", ""}));
}

// The web mail's contacts export (38 columns, CR LF): every "E-mail N - Label" column comes
// before its "E-mail N - Value" column, some contacts have only a second address, and some
// cells join two. The dialog proposes the column of addresses, with two of its values and how
// many look like addresses, and the second e-mail column with it; read together, no contact
// is lost: duplicates remove the four repeats and validation nothing.
TEST_F(TableLoadTest, AWebMailExportProposesItsAddressColumns) {
  const test::ContactExport contacts = test::webMailExport();
  window.tableAnswers.push_back(TableAnswer{TableChoice::Table, 18, {20}});
  load("contacts.csv", contacts.text);
  ASSERT_EQ(window.tableQuestions.size(), 1u);
  const TableGuess& asked = window.tableQuestions[0].guess;
  EXPECT_EQ(asked.names.size(), 38u);
  EXPECT_EQ(asked.column, 18u);
  EXPECT_EQ(asked.more, (std::vector<size_t>{20}));
  EXPECT_EQ(columnLookText(asked, 18),
            "Values such as contact0@example.com and contact0@example.com. 1,177 of the first "
            "1,200 look like addresses.");
  EXPECT_EQ(columnLookText(asked, 17),
            "Values such as * Work and * Work. 0 of the first 1,200 look like addresses.");
  EXPECT_EQ(window.statusText,
            "Loaded 1200 rows (columns \"E-mail 1 - Value\" and \"E-mail 2 - Value\"), 1218 "
            "addresses.");
  controller.cmdRemoveDupes_Click();
  EXPECT_EQ(window.statusText, "Found and removed 4 duplicates.");
  controller.cmdValidate_Click();
  EXPECT_EQ(window.messages.back().text, "Removed 0 bad addresses.");
  window.saveAnswers.push_back(dir.file("contacts-clean.csv"));
  controller.cmdSaveList_Click();
  EXPECT_EQ(fileText(dir.file("contacts-clean.csv")), contacts.keptText(false));
}

TEST_F(TableLoadTest, OnlyFilesThatLookLikeTablesAsk) {
  load("list.txt", "ann@gmail.com,bob@example.com\ncy@example.com\n");
  load("list2.txt", "email\nann@example.com\n");
  EXPECT_TRUE(window.tableQuestions.empty());
}

}  // namespace
}  // namespace brisko
