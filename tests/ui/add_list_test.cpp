// Add List...: another list file appended to the loaded one through the controller: its
// entries after the list's, what was removed kept, every step available again, lines counted
// in each file; a table takes only a table with its header, a plain list only a plain list.
#include <gtest/gtest.h>

#include "list/list_saver.h"
#include "steps/removal_report.h"
#include "steps/step_catalogue.h"
#include "support/controller_rig.h"
#include "support/removed_rows.h"

namespace brisko {
namespace {

using Texts = std::vector<std::string>;

class AddListTest : public ::testing::Test, public test::ControllerRig {
 protected:
  void SetUp() override { controller.Form_Load(); }
  void addList(const std::string& name, const std::string& text) {
    window.openAnswers.push_back(dir.write(name, text));
    controller.cmdAddList_Click();
  }
};

TEST_F(AddListTest, AppendsAPlainListAndKeepsWhatWasRemoved) {
  load("ann@example.org\nbad\nbob@example.org", "a.txt");  // no line end at the end
  controller.cmdValidate_Click();
  ASSERT_EQ(controller.addressList().texts(), (Texts{"ann@example.org", "**", "bob@example.org"}));
  EXPECT_FALSE(window.isEnabled(stepButton(kValidationStep)));
  window.log.clear();
  addList("b.txt",
          "\xEF\xBB\xBF"
          "cy@example.org\nANN@example.org\n");
  EXPECT_EQ(window.statusText, "Loaded 5 addresses from 2 files.");
  EXPECT_EQ(controller.addressList().texts(), (Texts{"ann@example.org", "**", "bob@example.org",
                                                     "cy@example.org", "ANN@example.org"}));
  // Every step again, the new entries with the old.
  EXPECT_TRUE(window.isEnabled(stepButton(kValidationStep)));
  controller.cmdRemoveDupes_Click();
  EXPECT_EQ(test::removedRows(controller.addressList()),
            (Texts{"2|bad|validation|no @",
                   "2|ANN@example.org|duplicates|same as line 1 of " + dir.file("a.txt")}));
  // Saved as one list, under the first file's name.
  window.saveAnswers.push_back(dir.file("out.txt"));
  controller.cmdSaveList_Click();
  EXPECT_EQ(test::readFile(dir.file("out.txt")),
            "ann@example.org\r\nbob@example.org\r\ncy@example.org\r\n");
  EXPECT_EQ(window.saveRequests.back().fileName, dir.file("a-clean.txt"));
}

TEST_F(AddListTest, ATableTakesOnlyATableWithItsHeader) {
  window.tableAnswers.push_back(TableAnswer{TableChoice::Table, 1, {}});
  load("Name,Email\nAnn,ann@x.org\n", "a.csv");
  ASSERT_NE(controller.addressList().table(), nullptr);
  addList("b.csv", "Name,Email\nBob,bob@y.org\nAnn2,ANN@x.org\n");
  EXPECT_EQ(window.statusText, "Loaded 3 rows (column \"Email\") from 2 files.");
  EXPECT_EQ(controller.addressList().texts(), (Texts{"ann@x.org", "bob@y.org", "ANN@x.org"}));
  // Lines counted in each file, its header line 1.
  controller.cmdRemoveDupes_Click();
  EXPECT_EQ(test::removedRows(controller.addressList()),
            Texts{"3|ANN@x.org|duplicates|same as line 2 of " + dir.file("a.csv")});
  addList("c.csv", "Name,Mail\nCy,cy@z.org\n");
  EXPECT_EQ(window.lastMessage(),
            "The file's columns differ from the table's: column 2 is \"Mail\" there, "
            "\"Email\" in the table. Nothing was added.");
  EXPECT_EQ(controller.addressList().size(), 3);
  window.saveAnswers.push_back(dir.file("out.csv"));
  controller.cmdSaveList_Click();
  EXPECT_EQ(test::readFile(dir.file("out.csv")), "Name,Email\nAnn,ann@x.org\nBob,bob@y.org\n");
}

TEST_F(AddListTest, APlainListTakesNoTableAndNothingIsAddedBeforeALoad) {
  addList("early.txt", "ann@x.org\n");  // no list yet: nothing asked, nothing added
  EXPECT_TRUE(window.openAnswers.size() == 1 && !controller.listLoaded());
  window.openAnswers.clear();
  load("ann@x.org\n");
  addList("t.csv", "Name,Email\nBob,bob@y.org\n");
  EXPECT_EQ(window.lastMessage(),
            "The file looks like a table, and the list loaded is a plain list: nothing was "
            "added.");
  EXPECT_EQ(controller.addressList().texts(), Texts{"ann@x.org"});
}

}  // namespace
}  // namespace brisko
