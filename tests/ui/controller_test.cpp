// The controller through a fake window: start-up, command availability, loading, saving,
// each step's window changes, the keyword list, and commands arriving during a yield.
#include "ui/controller.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/controller_rig.h"
#include "support/fake_window.h"
#include "support/sanitizers.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

using test::FakeWindow;
using test::MemoryKeywordStore;
using test::readFile;
using test::TempDir;
using Texts = std::vector<std::string>;

// Fixture that joins gtest with the rig, whose window, store, controller and dir members every
// test below uses; gtest builds a fresh fixture for each test, so no window log, message or
// keyword carries from one test to the next.
class ControllerTest : public ::testing::Test, public test::ControllerRig {
 protected:
  // Tests that seed store.value must do it before start(), since the start-up test shows the combo
  // filled from the store during Form_Load.
  void start() { controller.Form_Load(); }

  bool enabled(Control c) const { return window.isEnabled(c); }

  // The five flags follow the button order Remove Duplicates, Filter, Validate, Sort, Save; each
  // check reports on its own, so a failure names the control that differs.
  void expectSteps(bool dupes, bool filter, bool validate, bool sort, bool save) {
    EXPECT_EQ(enabled(Control::RemoveDupes), dupes);
    EXPECT_EQ(enabled(Control::Filter), filter);
    EXPECT_EQ(enabled(Control::Validate), validate);
    EXPECT_EQ(enabled(Control::Sort), sort);
    EXPECT_EQ(enabled(Control::SaveList), save);
  }

  // The log from the first entry equal to `from` on.
  Texts logFrom(const std::string& from) const {
    // If `from` never appears, find returns end and the result is empty, so comparing it with a
    // non-empty expected list fails instead of reading past the log.
    auto it = std::find(window.log.begin(), window.log.end(), from);
    return Texts(it, window.log.end());
  }
};

// Keywords in the store do not enable any step, because no list is loaded yet.
TEST_F(ControllerTest, StartUpShowsFirstPageWithEveryStepDisabled) {
  store.value = "junk,@junk.example,";
  start();
  EXPECT_EQ(window.title, "Brisko v1.5.34");
  EXPECT_TRUE(window.pageVisible[0]);
  EXPECT_EQ(window.visiblePageCount(), 1);
  EXPECT_EQ(window.selectedTab, 1);
  EXPECT_EQ(controller.currentStep(), 0);
  expectSteps(false, false, false, false, false);  // also with keywords loaded
  EXPECT_TRUE(enabled(Control::TabStep));
  // The stored text splits at commas: "junk,@junk.example," gives two entries, and the trailing
  // comma adds no empty one.
  EXPECT_EQ(window.combo, (Texts{"junk", "@junk.example"}));
  // Nothing is selected in the combo at start-up (-1), which the remove-keyword test relies on.
  EXPECT_EQ(window.comboSelected, -1);
  EXPECT_FALSE(controller.listLoaded());
  // With no list, upper() is -1, one below the first index, as for an empty list.
  EXPECT_EQ(controller.addressList().upper(), -1);
}

TEST_F(ControllerTest, TabsShowOnePageAtATime) {
  start();
  // Tabs are numbered from 1: tab 4 shows pageVisible[3]; clicking tab 1 twice checks that the tab
  // already shown still leaves exactly one page.
  for (int tab : {4, 2, 1, 1}) {
    controller.tabStep_Click(tab);
    EXPECT_TRUE(window.pageVisible[static_cast<size_t>(tab - 1)]);
    EXPECT_EQ(window.visiblePageCount(), 1);
  }
  // currentStep follows the last tab clicked, minus one: tab 1 gives 0 here, and tab 3 gives 2 in
  // the load test further down.
  EXPECT_EQ(controller.currentStep(), 0);
}

// The link opens the user guide installed beside the program (share/brisko/usage.md next to
// its bin folder), or, run from the build folder, the source tree's.
TEST_F(ControllerTest, LinkOpensTheUserGuide) {
  // bin and share/brisko are made side by side so that the guide is found next to the bin folder
  // passed in.
  std::filesystem::create_directories(dir.path() / "bin");
  std::filesystem::create_directories(dir.path() / "share" / "brisko");
  const std::string installed = dir.write("share/brisko/usage.md", "# Using Brisko\n");
  EXPECT_EQ(userGuideFor(dir.file("bin")), installed);
  // A bin folder with no share folder beside it falls back to BRISKO_SOURCE_GUIDE.
  EXPECT_EQ(userGuideFor(dir.file("elsewhere/bin")), BRISKO_SOURCE_GUIDE);
  const AppInfo info = builtAppInfo(dir.file("bin"));
  EXPECT_EQ(info.guideUrl, "file://" + installed);
  // A second controller built with this info, so the link uses the guide found in the temporary
  // folder; the click hands the URL to the window and shows no message.
  MainController linked(window, store, info, {});
  linked.Form_Load();
  linked.lblUrl_Click();
  EXPECT_EQ(window.urls, (Texts{"file://" + installed}));
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(ControllerTest, LoadingEnablesTheStepsButNotSave) {
  start();
  load("a@example.com\n c@example.com \ne@example.com\n");
  // The filter holds description and pattern pairs separated by "|", with patterns inside a pair
  // joined by ";".
  ASSERT_EQ(window.openRequests.size(), 1u);
  EXPECT_EQ(window.openRequests[0].filter,
            "Lists and tables (*.txt *.csv *.tsv)|*.txt;*.csv;*.tsv|All Files (*.*)|*.*");
  EXPECT_EQ(window.openRequests[0].initialDir, "/opt/brisko");
  // The four first steps in their old order, then Check Domains and Remove Suppressed.
  EXPECT_EQ(
      logFrom("enable cmdValidate"),
      (Texts{"enable cmdValidate", "enable cmdRemoveDupes", "enable cmdFilter", "enable cmdSort",
             "enable cmdCheckDomains", "enable cmdSuppress", "enable cmdAddList"}));
  // Save stays off after a load: only a step turns it on, as the Remove Duplicates test shows.
  expectSteps(true, true, true, true, false);
  EXPECT_TRUE(controller.listLoaded());
  EXPECT_EQ(controller.addressList().texts(),
            (Texts{"a@example.com", "c@example.com", "e@example.com"}));
  EXPECT_EQ(window.statusText, "Loaded 3 addresses.");
  EXPECT_EQ(window.progressValue, 0);
  EXPECT_EQ(window.fileLoc, dir.file("list.txt"));
  EXPECT_FALSE(window.busy);
}

// A nullopt answer stands for a cancelled open dialog; with no list loaded there is no question
// and no reset to run first.
TEST_F(ControllerTest, CancellingTheFirstOpenDialogChangesNothing) {
  start();
  window.openAnswers.push_back(std::nullopt);
  controller.cmdBrowse_Click();
  EXPECT_FALSE(controller.listLoaded());
  expectSteps(false, false, false, false, false);
  EXPECT_TRUE(window.messages.empty());
}

// With a list loaded, Browse... asks first; Cancel stops before the open dialog, so the list and
// the enabled steps stay as the load left them.
TEST_F(ControllerTest, SecondLoadAsksFirstAndCancelKeepsTheList) {
  start();
  load("a@x.com\n");
  window.answers.push_back(Answer::Cancel);
  controller.cmdBrowse_Click();
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "Are you sure you wish to load a new file?  Changes to current file will be lost.");
  EXPECT_EQ(window.messages[0].title, "Question");
  EXPECT_EQ(window.messages[0].icon, Icon::Question);
  EXPECT_EQ(window.messages[0].buttons, Buttons::OkCancel);
  EXPECT_EQ(window.openRequests.size(), 1u);  // no second dialog
  EXPECT_EQ(controller.addressList().texts(), (Texts{"a@x.com"}));
  expectSteps(true, true, true, true, false);
}

TEST_F(ControllerTest, ResetRunsBeforeTheDialogAndSurvivesItsCancel) {
  store.value = "junk,";
  start();
  load("a@x.com\nb@x.com\n");
  controller.cmdRemoveDupes_Click();
  controller.tabStep_Click(4);
  window.openAnswers.push_back(std::nullopt);
  // The hook runs while the dialog is open, so it sees what the reset did: first page shown, and
  // Sort the only step still enabled.
  window.onOpenDialog = [&] {  // the state the user sees behind the dialog
    EXPECT_TRUE(window.pageVisible[0]);
    EXPECT_EQ(window.visiblePageCount(), 1);
    EXPECT_EQ(window.selectedTab, 1);
    expectSteps(false, false, false, true, false);
  };
  controller.cmdBrowse_Click();
  // After the cancel the list is a single empty entry and still counts as loaded; it is not
  // restored to the two addresses.
  EXPECT_EQ(controller.addressList().texts(), (Texts{""}));
  EXPECT_TRUE(controller.listLoaded());
  EXPECT_EQ(controller.currentStep(), 0);
  EXPECT_EQ(controller.keywordList(), (Texts{"junk"}));  // the reset does not reload keywords
  window.onOpenDialog = nullptr;
  // Sort List is still enabled over the single empty slot, and sorting it is harmless.
  controller.cmdSort_Click();
  EXPECT_EQ(controller.addressList().texts(), (Texts{""}));
}

TEST_F(ControllerTest, LoadFailuresShowFileAccessErrorAndKeepTheList) {
  start();
  load("keep@x.com\n");
  struct Case {
    std::string path;
    std::string message;
  };
  std::filesystem::create_directory(dir.path() / "folder");
  // Each text is "Error N." and a reason; 2 and 21 go with the usual system texts for a missing
  // file and a directory.
  const Case cases[] = {
      {dir.file("folder"), "Error 21. Is a directory"},
      {dir.write("empty.txt", ""), "Error 61. The file is empty: it holds no addresses."},
      {dir.file("missing.txt"), "Error 2. No such file or directory"},
  };
  for (const auto& c : cases) {
    window.messages.clear();
    // A fresh Ok is needed every round: after the reset the list still counts as loaded, so each
    // Browse... asks the question again.
    window.answers.push_back(Answer::Ok);  // to the question before a second load
    window.openAnswers.push_back(c.path);
    controller.cmdBrowse_Click();
    // messages[0] is that question and messages[1] the error, hence exactly two.
    ASSERT_EQ(window.messages.size(), 2u) << c.path;
    EXPECT_EQ(window.messages[1].text, c.message);
    EXPECT_EQ(window.messages[1].title, "File Access Error");
    EXPECT_EQ(window.messages[1].icon, Icon::Critical);
    // The reset clears the path shown, and the failed load sets none.
    EXPECT_EQ(window.fileLoc, "");
    // As the reset left it: one empty slot, never a partial list.
    EXPECT_EQ(controller.addressList().texts(), (Texts{""}));
    expectSteps(false, false, false, true, false);
  }
}

// An empty file on a first load: no list was loaded, so no reset ran and the list stays at upper
// -1, unlike the one empty slot a failed second load leaves.
TEST_F(ControllerTest, FailedFirstLoadLeavesNoList) {
  start();
  load("");
  EXPECT_EQ(controller.addressList().upper(), -1);
  EXPECT_FALSE(controller.listLoaded());
  expectSteps(false, false, false, false, false);
}

TEST_F(ControllerTest, SaveWritesSurvivorsAndReportsDone) {
  start();
  // Two equal addresses and one other: Remove Duplicates turns the second x into "**".
  load("x@example.com\nx@example.com\ny@example.com\n");
  controller.cmdRemoveDupes_Click();
  const std::string out = dir.file("out.txt");
  window.saveAnswers.push_back(out);
  controller.cmdSaveList_Click();
  ASSERT_EQ(window.saveRequests.size(), 1u);
  EXPECT_EQ(window.saveRequests[0].filter, "Text Files (*.txt)|*.txt");
  EXPECT_TRUE(window.saveRequests[0].confirmOverwrite);
  // A new name beside the loaded file, never the loaded file itself.
  EXPECT_EQ(window.saveRequests[0].fileName, dir.file("list-clean.txt"));
  // Entries marked "**" are not written, so 3 loaded lines give 2 written lines, each ending in
  // CRLF.
  EXPECT_EQ(readFile(out), "x@example.com\r\ny@example.com\r\n");
  ASSERT_FALSE(window.messages.empty());
  EXPECT_EQ(window.messages.back().text, "Successfully wrote 2 lines of data to file.");
  EXPECT_EQ(window.messages.back().title, "Done");
  EXPECT_EQ(window.messages.back().icon, Icon::None);
  // The hourglass covers only the write, and the message comes after the pointer is restored.
  EXPECT_EQ(logFrom("save dialog"), (Texts{"save dialog", "hourglass", "default pointer",
                                           "message Successfully wrote 2 lines of data to file."}));
  // Saving clears the status line.
  EXPECT_EQ(window.statusText, "");
  EXPECT_TRUE(enabled(Control::SaveList));  // saving can be repeated
}

TEST_F(ControllerTest, CancelledSaveWritesNothing) {
  start();
  load("a@x.com\n");
  controller.cmdRemoveDupes_Click();
  window.saveAnswers.push_back(std::nullopt);
  controller.cmdSaveList_Click();
  EXPECT_TRUE(window.messages.empty());
  // Only list.txt, written by load, is in the folder, so the cancel wrote no file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(ControllerTest, SaveFailureShowsFileErrorAndKeepsEverything) {
  start();
  load("a@x.com\n");
  controller.cmdRemoveDupes_Click();
  // Writing to /dev/full fails with no space left (error 28), so the write error path runs.
  window.saveAnswers.push_back("/dev/full");
  controller.cmdSaveList_Click();
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "Error 28. No space left on device");
  // Save errors have the title "File Error", unlike the "File Access Error" of loads.
  EXPECT_EQ(window.messages[0].title, "File Error");
  EXPECT_EQ(window.messages[0].icon, Icon::Critical);
  EXPECT_FALSE(window.busy);
  EXPECT_EQ(controller.addressList().texts(), (Texts{"a@x.com"}));
}

TEST_F(ControllerTest, RemoveDuplicatesStep) {
  start();
  // The second address differs only in case and still counts as a duplicate: 3 lines, 2 removed.
  load("a@example.com\nA@Example.com\na@example.com\n");
  window.log.clear();
  controller.cmdRemoveDupes_Click();
  // Its own button goes off before the hourglass, the tab strip is off only while the work runs,
  // and Save comes on last.
  EXPECT_EQ(window.log, (Texts{"disable cmdRemoveDupes", "hourglass", "disable tabStep",
                               "enable tabStep", "default pointer", "enable cmdSaveList"}));
  EXPECT_EQ(window.statusText, "Found and removed 2 duplicates.");
  EXPECT_EQ(window.progressValue, 0);
  // Duplicates become "**" in place, so the list keeps its length and the first copy keeps index
  // 0.
  EXPECT_EQ(controller.addressList().texts(), (Texts{"a@example.com", "**", "**"}));
  EXPECT_TRUE(window.messages.empty());
  expectSteps(false, true, true, true, true);
}

TEST_F(ControllerTest, ValidateStepChecksEveryEntryAndEnablesSaveAfterItsMessage) {
  start();
  load("bad\ngood@example.com\nbad2\n");
  window.log.clear();
  controller.cmdValidate_Click();
  // The message comes before Save is enabled, and Validate turns off only its own button.
  EXPECT_EQ(window.log,
            (Texts{"disable cmdValidate", "hourglass", "disable tabStep", "enable tabStep",
                   "default pointer", "message Removed 2 bad addresses.", "enable cmdSaveList"}));
  EXPECT_EQ(window.messages.back().title, "Validated");
  EXPECT_EQ(window.messages.back().icon, Icon::Information);
  // Bad entries are marked "**" in place, like duplicates.
  EXPECT_EQ(controller.addressList().texts(), (Texts{"**", "good@example.com", "**"}));
  EXPECT_EQ(window.statusText, "");
  expectSteps(true, true, false, true, true);
}

TEST_F(ControllerTest, FilterStepNeedsKeywords) {
  start();
  load("bob@Junk.example.com\nbob@junk.example.com\n");
  window.log.clear();
  controller.cmdFilter_Click();
  // With no keywords the step shows only this message: no hourglass, no change to the status line.
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "You cannot perform this step until you add some words into the filter.");
  EXPECT_EQ(window.messages[0].title, "Missing Data");
  EXPECT_EQ(window.log.size(), 1u);  // the message only
  EXPECT_EQ(window.statusText, "Loaded 2 addresses.");

  // Each queued input answers the next keyword prompt.
  window.inputs.push_back("Junk");
  controller.cmdAddToFilter_Click();
  window.log.clear();
  controller.cmdFilter_Click();
  // This step shows the hourglass before disabling the tab strip and its button, an order unlike
  // the other steps.
  EXPECT_EQ(window.log, (Texts{"hourglass", "disable tabStep", "disable cmdFilter",
                               "default pointer", "enable tabStep", "enable cmdSaveList"}));
  EXPECT_EQ(window.statusText, "Filtered 1 addresses.");
  // The keyword "Junk" removes only the entry with the same capitals, so the match here is
  // case-sensitive; the status counts the one removed.
  EXPECT_EQ(controller.addressList().texts(), (Texts{"**", "bob@junk.example.com"}));
  EXPECT_FALSE(enabled(Control::Filter));
  window.inputs.push_back("x");  // a keyword added brings the filter back
  controller.cmdAddToFilter_Click();
  EXPECT_TRUE(enabled(Control::Filter));
}

TEST_F(ControllerTest, SortStepLeavesSaveAndStatusAsTheyWere) {
  start();
  load("b\nB\na\nA\n**\n");
  window.optShort = true;
  window.descending = true;
  window.log.clear();
  controller.cmdSort_Click();
  // With these options the order comes out b, a, B, A, and the "**" entry stays last.
  EXPECT_EQ(controller.addressList().texts(), (Texts{"b", "a", "B", "A", "**"}));
  EXPECT_EQ(window.log, (Texts{"hourglass", "disable tabStep", "disable cmdSort", "enable tabStep",
                               "default pointer", "message Finished Sorting List."}));
  EXPECT_EQ(window.messages.back().title, "Sort");
  // Sort writes no status, so the load's count, which includes the "**" line, stays.
  EXPECT_EQ(window.statusText, "Loaded 5 addresses.");
  // Sorting alone does not turn Save on.
  expectSteps(true, true, true, false, false);
}

TEST_F(ControllerTest, KeywordEntryCheckAndSelection) {
  start();
  // Letters of both cases, digits, "@", "-", "_" and "." pass the entry check.
  const char* accepted[] = {"johnsmith", "@unwanteddomain.net", ".info", "A-Z_09"};
  for (const char* k : accepted) {
    window.inputs.push_back(k);
    controller.cmdAddToFilter_Click();
  }
  EXPECT_EQ(window.combo, (Texts{"johnsmith", "@unwanteddomain.net", ".info", "A-Z_09"}));
  EXPECT_EQ(window.comboSelected, 0);      // the first keyword, not the one just added
  EXPECT_FALSE(enabled(Control::Filter));  // no list loaded yet
  // The fake records the prompt text and its title joined by "|".
  EXPECT_EQ(window.prompts[0], "Enter a keyword to add.  (a-z0-9@-_.) are valid:|Enter keyword");

  // A space, "+", "*", a byte outside ASCII and a newline are each refused with a message.
  for (const char* k : {"two words", "a+b", "a*", "caf\xE9", "x\n"}) {
    window.inputs.push_back(k);
    controller.cmdAddToFilter_Click();
    ASSERT_FALSE(window.messages.empty());
    EXPECT_EQ(window.messages.back().text, "Invalid Entry") << k;
    EXPECT_EQ(window.messages.back().title, "Error");
  }
  // An empty answer counts as a cancel: no message and no keyword, so four remain.
  window.inputs.push_back("");  // cancelled prompt
  controller.cmdAddToFilter_Click();
  EXPECT_EQ(controller.keywordList().size(), 4u);
}

TEST_F(ControllerTest, RemovingKeywords) {
  start();
  load("a@x.com\n");
  // Remove with nothing selected only shows a message.
  controller.cmdRmvFromFilter_Click();
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "Invalid Item/No Item Selected");
  window.inputs = {"one", "two"};
  controller.cmdAddToFilter_Click();
  controller.cmdAddToFilter_Click();
  // Index 1 is "two", the second added.
  window.comboSelected = 1;
  controller.cmdRmvFromFilter_Click();
  EXPECT_EQ(controller.keywordList(), (Texts{"one"}));
  // Filter stays enabled while a list is loaded and at least one keyword remains, and turns off
  // with the last one.
  EXPECT_TRUE(enabled(Control::Filter));
  window.comboSelected = 0;
  controller.cmdRmvFromFilter_Click();
  EXPECT_TRUE(controller.keywordList().empty());
  EXPECT_FALSE(enabled(Control::Filter));
}

// The keyword list is kept as it changes, not only when the window closes: a crash or a logout
// before then loses nothing.
TEST_F(ControllerTest, KeywordsAreKeptAsTheyChange) {
  start();
  window.inputs = {"one", "two"};
  controller.cmdAddToFilter_Click();
  // Each change rewrites the whole list as text with a comma after every keyword.
  EXPECT_EQ(store.value, "one,");
  controller.cmdAddToFilter_Click();
  EXPECT_EQ(store.value, "one,two,");
  window.comboSelected = 0;
  controller.cmdRmvFromFilter_Click();
  EXPECT_EQ(store.value, "two,");
  window.inputs = {"bad word"};
  // writes counts store updates; a refused entry leaves it unchanged.
  const int writes = store.writes;
  controller.cmdAddToFilter_Click();  // refused: nothing to keep
  EXPECT_EQ(store.writes, writes);
}

TEST_F(ControllerTest, KeywordsSurviveARestartInComboOrder) {
  // The empty piece between the two commas is skipped on load.
  store.value = "a,,b,";
  start();
  EXPECT_EQ(controller.keywordList(), (Texts{"a", "b"}));  // the empty piece is skipped
  window.inputs.push_back("a");
  // A keyword already listed is added again, giving "a,b,a," on unload.
  controller.cmdAddToFilter_Click();
  // Closing writes the keywords and asks the window to quit.
  controller.Form_Unload();
  EXPECT_EQ(store.value, "a,b,a,");
  EXPECT_TRUE(window.quitCalled);

  FakeWindow second;
  // A second controller on the same store, standing for a restart, reads the list back in the same
  // order.
  MainController next(second, store, AppInfo{1, 5, 34, ""}, {});
  next.Form_Load();
  EXPECT_EQ(second.combo, (Texts{"a", "b", "a"}));
}

TEST_F(ControllerTest, EmptyKeywordListIsStoredAsEmptyText) {
  store.value = "x,";
  start();
  window.comboSelected = 0;
  controller.cmdRmvFromFilter_Click();
  controller.Form_Unload();
  // An empty list is kept as "", not ",".
  EXPECT_EQ(store.value, "");
}

TEST_F(ControllerTest, CommandsDuringALoadAreIgnoredButKeywordsStayLive) {
  start();
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "u" + std::to_string(i) + "@example.com\n";
  int clicks = 0;
  // The hook runs when the controller yields during the load; the counter lets the burst of
  // commands run only on the first yield.
  window.onProcessEvents = [&] {
    if (clicks++ > 0) return;
    controller.cmdBrowse_Click();
    controller.cmdSaveList_Click();
    controller.cmdSort_Click();
    controller.tabStep_Click(3);
    window.inputs.push_back("kw");
    controller.cmdAddToFilter_Click();
  };
  load(text);
  // Browse... and Save were ignored while busy: no second open dialog, no save dialog, no message.
  EXPECT_EQ(window.openRequests.size(), 1u);
  EXPECT_TRUE(window.saveRequests.empty());
  EXPECT_TRUE(window.messages.empty());
  // The load still brings in all 5000 lines.
  EXPECT_EQ(controller.addressList().size(), 5000);
  EXPECT_EQ(controller.currentStep(), 2);  // the tab strip stays live while loading
  EXPECT_EQ(controller.keywordList(), (Texts{"kw"}));
}

TEST_F(ControllerTest, KeywordAddedDuringTheFilterIsUsedForTheRest) {
  start();
  std::string text;
  for (int i = 0; i < 1500; ++i) text += (i < 750 ? "old" : "new") + std::to_string(i) + "@x.com\n";
  load(text);
  window.inputs = {"old"};
  controller.cmdAddToFilter_Click();
  // The count restarts after the load so that the yield numbers refer to the filter alone.
  window.processEventsCount = 0;
  window.onProcessEvents = [&] {
    if (window.processEventsCount == 2) {  // the yield at index 500
      window.inputs.push_back("new");
      controller.cmdAddToFilter_Click();
    }
  };
  controller.cmdFilter_Click();
  // 750 "old" and 750 "new" entries are removed: the "new" ones all sit at index 750 or later,
  // after the keyword was added, so the filter reads the keyword list as it runs.
  EXPECT_EQ(window.statusText, "Filtered 1500 addresses.");
}

TEST_F(ControllerTest, KeywordCheckDuringValidationDoesNotChangeItsPattern) {
  start();
  // Bad addresses that the keyword entry check would accept; the larger list is tested on
  // two threads.
  for (int size : {300, 30000}) {
    std::string text;
    for (int i = 0; i < size; ++i) text += "bad" + std::to_string(i) + "\n";
    // An Ok is queued each round for the question a load over a loaded list asks.
    window.answers.push_back(Answer::Ok);
    load(text);
    window.processEventsCount = 0;
    window.onProcessEvents = [&] {
      if (window.processEventsCount == 1) {
        window.inputs.push_back("kw");
        controller.cmdAddToFilter_Click();
      }
    };
    controller.cmdValidate_Click();
    // Cleared so that the hook does not fire during the next round's load.
    window.onProcessEvents = nullptr;
    // Every line is still counted bad, so adding a keyword mid-run did not change what validation
    // accepts.
    EXPECT_EQ(window.messages.back().text, "Removed " + std::to_string(size) + " bad addresses.");
  }
}

TEST_F(ControllerTest, ClosingDuringASaveKeepsTheOldFileAndEnds) {
  store.value = "kw,";
  start();
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "u" + std::to_string(i) + "@example.com\n";
  load(text);
  controller.cmdRemoveDupes_Click();
  const std::string out = dir.write("out.txt", "precious\n");
  window.saveAnswers.push_back(out);
  // The stored keywords are emptied, so the later check shows that the close wrote "kw," again.
  store.value.reset();
  // Closing during the save's yield ends the save.
  window.onProcessEvents = [&] { controller.Form_Unload(); };
  controller.cmdSaveList_Click();
  EXPECT_TRUE(window.quitCalled);
  EXPECT_EQ(store.value, "kw,");
  // The file already there keeps its old content.
  EXPECT_EQ(readFile(out), "precious\n");
  // Only list.txt and out.txt remain, so the cut-short save left no other file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
  EXPECT_FALSE(controller.busy());
  EXPECT_TRUE(window.messages.empty());
}

TEST_F(ControllerTest, RunningOutOfMemoryInAStepLeavesTheProgramUsable) {
  BRISKO_SKIP_UNDER_SANITIZER(
      "the sanitizer reserves terabytes of address space for its shadow memory, so the "
      "address-space limit this test sets cannot be met, and its allocator deadlocks when "
      "the limit is hit");
  start();
  // The duplicate set of six million entries needs 64 MB, more than any memory freed
  // earlier in this process can hold, so it must be mapped afresh.
  constexpr int kEntries = 6000000;
  std::string text;
  text.reserve(kEntries * 24);
  for (int i = 0; i < kEntries; ++i) text += "user" + std::to_string(i) + "@example.com\n";
  load(text);
  text.clear();
  text.shrink_to_fit();
  // Leave a megabyte of address space.
  long pages = 0;
  // The first number in statm is the process size in pages.
  std::ifstream("/proc/self/statm") >> pages;
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &old), 0);
  rlimit tight = old;
  // The limit is that size at 4096 bytes per page plus 1 MiB; for 100000 pages, 409600000 +
  // 1048576 bytes.
  tight.rlim_cur = static_cast<rlim_t>(pages) * 4096 + (1u << 20);
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
  controller.cmdRemoveDupes_Click();
  ::setrlimit(RLIMIT_AS, &old);
  ASSERT_FALSE(window.messages.empty());
  EXPECT_EQ(window.messages.back().text, "Error 12. Cannot allocate memory");
  EXPECT_EQ(window.messages.back().icon, Icon::Critical);
  EXPECT_TRUE(enabled(Control::TabStep));
  EXPECT_FALSE(window.busy);
  EXPECT_FALSE(controller.busy());
  // The list is unchanged: no entry was marked, and the first one is still in place.
  EXPECT_EQ(controller.addressList().size(), kEntries);
  EXPECT_EQ(controller.addressList().at(0), "user0@example.com");
  controller.cmdValidate_Click();  // and the program goes on
  EXPECT_EQ(window.messages.back().text, "Removed 0 bad addresses.");
}

TEST_F(ControllerTest, ClosingDuringAStepEndsWithoutItsMessage) {
  start();
  load("bad\nworse\n");
  window.onProcessEvents = [&] { controller.Form_Unload(); };
  // Closing at the first yield ends validation before its "Removed" message.
  controller.cmdValidate_Click();
  EXPECT_TRUE(window.quitCalled);
  EXPECT_TRUE(window.messages.empty());
}

}  // namespace
}  // namespace brisko
