// The controller's part of Stop and of the review window: what a stopped load, save or step
// leaves, and putting back and removing by hand, through the fake window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "steps/removal_report.h"
#include "support/controller_rig.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

using test::FakeWindow;
using test::readFile;
using Texts = std::vector<std::string>;

class StopTest : public ::testing::Test, public test::ControllerRig {
 protected:
  StopTest() {
    // The keyword list is set before Form_Load, so the keywords step has "spam" to filter by in
    // the entries that mixedList makes.
    store.value = "spam,";
    controller.Form_Load();
  }
  // Presses Stop at the operation's yield number `at`.
  void stopAtYield(int at) {
    // The counter restarts here, so the yield number counts from the operation that follows this
    // call rather than from earlier ones.
    yields = 0;
    window.onProcessEvents = [this, at] {
      // Only the yield numbered `at` presses Stop; later yields count past it and press nothing,
      // so one operation is stopped once while the handler stays installed.
      if (++yields == at) controller.cmdStop_Click();
    };
  }
  // Every third entry a repeat, every fifth holding "spam", every seventh badly formed.
  static std::string mixedList(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) {
      if (i % 3 == 2)
        text += "user" + std::to_string(i - 1) + "@example.com\n";
      else if (i % 5 == 4)
        text += "spam" + std::to_string(i) + "@example.com\n";
      else if (i % 7 == 6)
        text += "bad" + std::to_string(i) + "\n";
      else
        text += "user" + std::to_string(i) + "@example.com\n";
    }
    return text;
  }
  // Counts the entries of the temporary folder, so a test can tell whether an operation left an
  // extra file there.
  size_t filesInDir() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
  }

  // Counted up by the onProcessEvents handler that stopAtYield installs.
  int yields = 0;
};

// Pairs a removal step's name with its button and a pointer to its click handler, so one loop can
// drive every step the same way.
struct StepCase {
  const char* name;
  Control button;
  void (MainController::*click)();
};

TEST_F(StopTest, AStoppedRemovalStepKeepsWhatItRemovedAndRunsAgainToTheSameEnd) {
  const StepCase cases[] = {
      {"duplicates", Control::RemoveDupes, &MainController::cmdRemoveDupes_Click},
      {"keywords", Control::Filter, &MainController::cmdFilter_Click},
      {"validation", Control::Validate, &MainController::cmdValidate_Click}};
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The whole run, for comparison.
    load(mixedList(6000));
    (controller.*c.click)();
    // The list after an unstopped run: the stopped run must differ from it, and the rerun must
    // reach it.
    const Texts whole = controller.addressList().texts();

    // The same list is loaded again, so the stopped run starts from the state the whole run had.
    load(mixedList(6000));
    window.messages.clear();
    stopAtYield(3);
    (controller.*c.click)();
    // A stop at the third yield comes after some work, so removals made before it are expected to
    // stay.
    const size_t removed = controller.addressList().removals().size();
    EXPECT_GT(removed, 0u);
    EXPECT_EQ(window.statusText,
              "Stopped: " + std::to_string(removed) + " addresses removed so far.");
    EXPECT_TRUE(window.messages.empty());
    EXPECT_TRUE(window.isEnabled(c.button));  // it can run again
    EXPECT_TRUE(window.isEnabled(Control::SaveList));
    EXPECT_TRUE(window.isEnabled(Control::TabStep));
    EXPECT_FALSE(window.busy);
    EXPECT_FALSE(controller.busy());
    EXPECT_FALSE(window.running);
    // The review window is told the list changed even though the step ended early.
    EXPECT_EQ(window.reviewLog.back(), "list changed");
    EXPECT_NE(controller.addressList().texts(), whole);

    // Stop is not kept for the next run, which finishes what the first began.
    window.onProcessEvents = nullptr;
    // Stop with nothing running must not carry over; the rerun then reaches `whole` and leaves the
    // button disabled, as after a finished run.
    controller.cmdStop_Click();  // nothing runs: nothing to stop
    (controller.*c.click)();
    EXPECT_EQ(controller.addressList().texts(), whole);
    EXPECT_FALSE(window.isEnabled(c.button));
  }
}

// The names run from u12999 down to u10000, so no prefix is sorted by chance; sorting both copies
// and comparing shows that no entry was lost or doubled.
TEST_F(StopTest, AStoppedBubbleSortLeavesAPermutation) {
  std::string text;
  for (int i = 2999; i >= 0; --i) text += "u" + std::to_string(10000 + i) + "@example.com\n";
  load(text);
  Texts loaded = controller.addressList().texts();
  window.optShort = true;  // the bubble sort, which yields
  stopAtYield(3);
  controller.cmdSort_Click();
  EXPECT_EQ(window.statusText, "Stopped: the list is partly sorted.");
  EXPECT_TRUE(window.messages.empty());
  EXPECT_TRUE(window.isEnabled(Control::Sort));
  EXPECT_FALSE(window.isEnabled(Control::SaveList));  // the sort never makes Save available
  Texts now = controller.addressList().texts();
  EXPECT_FALSE(std::is_sorted(now.begin(), now.end()));
  std::sort(now.begin(), now.end());
  std::sort(loaded.begin(), loaded.end());
  EXPECT_EQ(now, loaded);
}

// Stopped at the second yield of a first load: no list, no location and nothing shown in the
// window.
TEST_F(StopTest, AStoppedFirstLoadLoadsNothing) {
  stopAtYield(2);
  load(mixedList(20000));
  EXPECT_FALSE(controller.listLoaded());
  EXPECT_EQ(window.fileLoc, "");
  EXPECT_EQ(window.statusText, "Stopped: nothing was loaded.");
  EXPECT_FALSE(window.isEnabled(Control::RemoveDupes));
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(window.shownList, nullptr);
}

// Stopping a second load must give back the first list, its one removal, its location, its page,
// its tab and its Summary.
TEST_F(StopTest, AStoppedLoadGivesBackTheListAndTheWindowAsTheyWere) {
  load("a@example.com\na@example.com\nb@example.com\n", "first.txt");
  controller.cmdRemoveDupes_Click();
  controller.tabStep_Click(3);
  const Texts before = controller.addressList().texts();
  const std::string location = window.fileLoc;
  stopAtYield(2);
  load(mixedList(20000), "second.txt");
  EXPECT_EQ(window.statusText, "Stopped: nothing was loaded.");
  EXPECT_EQ(controller.addressList().texts(), before);
  EXPECT_EQ(controller.addressList().removals().size(), 1u);
  EXPECT_EQ(window.fileLoc, location);
  EXPECT_FALSE(window.isEnabled(Control::RemoveDupes));
  EXPECT_TRUE(window.isEnabled(Control::Validate));
  EXPECT_TRUE(window.isEnabled(Control::SaveList));
  EXPECT_TRUE(window.pageVisible[2]);
  EXPECT_EQ(window.visiblePageCount(), 1);
  EXPECT_EQ(window.selectedTab, 3);
  EXPECT_EQ(window.shownList, &controller.addressList());
  // The Summary still lists the step run on it.
  ASSERT_EQ(window.stepRuns.size(), 1u);
  EXPECT_EQ(window.stepRuns[0].step, "duplicates");
  EXPECT_EQ(window.stepRuns[0].count, 1);
  // Save File still proposes the first list's clean file.
  window.onProcessEvents = nullptr;
  controller.cmdSaveList_Click();
  EXPECT_EQ(window.saveRequests.back().fileName, dir.file("first-clean.txt"));
}

TEST_F(StopTest, AStoppedSaveLeavesTheOldFileAndNoTemporaryFile) {
  std::string text;
  // A list of 20000 entries, so that the save reaches its second yield and Stop comes while it
  // writes.
  for (int i = 0; i < 20000; ++i) text += "u" + std::to_string(i) + "@example.com\n";
  load(text);
  controller.cmdRemoveDupes_Click();
  const std::string out = dir.write("out.txt", "precious\n");
  const size_t files = filesInDir();
  window.saveAnswers.push_back(out);
  stopAtYield(2);
  controller.cmdSaveList_Click();
  EXPECT_EQ(window.statusText, "Stopped: nothing was saved.");
  EXPECT_TRUE(window.messages.empty());
  EXPECT_FALSE(window.busy);
  EXPECT_TRUE(window.isEnabled(Control::SaveList));
  EXPECT_EQ(readFile(out), "precious\n");
  // The same number of files as before the save means no temporary file was left behind.
  EXPECT_EQ(filesInDir(), files);
}

TEST_F(StopTest, PutBackAndRemoveByHandChangeTheListAndSaveWritesIt) {
  load("ann@example.com\nANN@example.com\nbob@example.com\ncat@example.com\n");
  controller.cmdRemoveDupes_Click();
  // Slots count from 0: slot 1 (ANN, the duplicate) is removed already, so only slots 2 and 3
  // count, giving "Removed 2".
  controller.removeByHand({2, 3, 1});  // slot 1 is removed already
  EXPECT_EQ(window.statusText, "Removed 2 addresses by hand.");
  Texts rows;
  forEachRemoved(controller.addressList(), [&](const RemovedRow& r) {
    rows.push_back(std::to_string(r.line) + " " + std::string(stepName(r.step)) + " " + r.reason);
  });
  EXPECT_EQ(rows, (Texts{"2 duplicates same as line 1", "3 by hand removed in the review window",
                         "4 by hand removed in the review window"}));
  // The duplicate and bob@example.com come back.
  controller.putBack({0, 1});
  EXPECT_EQ(window.statusText, "Put back 2 addresses.");
  EXPECT_EQ(window.reviewLog.back(), "list changed");
  // Slot 3 (cat) stays a "**" marker, and the save below writes only the remaining entries, each
  // ending in CR LF.
  EXPECT_EQ(controller.addressList().texts(),
            (Texts{"ann@example.com", "ANN@example.com", "bob@example.com", "**"}));
  const std::string out = dir.file("out.txt");
  window.saveAnswers.push_back(out);
  controller.cmdSaveList_Click();
  EXPECT_EQ(readFile(out), "ann@example.com\r\nANN@example.com\r\nbob@example.com\r\n");

  // Neither acts while an operation runs.
  window.onProcessEvents = [&] {
    controller.putBack({0});
    controller.removeByHand({0});
  };
  controller.cmdValidate_Click();
  EXPECT_EQ(controller.addressList().removals().size(), 1u);
  EXPECT_EQ(window.statusText, "");
}

// Validate, sort, put back in the review, save: the entry put back is saved in its sorted
// place, not first (where the sort had put its marker).
TEST_F(StopTest, PutBackAfterASortKeepsTheListSorted) {
  load("zed@example.com\nmary@example\nann@example.com\n");
  // The marker for mary@example sorts first, as the assertion after the sort shows.
  controller.cmdValidate_Click();  // mary@example: no "." after the @
  window.optShort = false;
  window.descending = false;
  controller.cmdSort_Click();
  ASSERT_EQ(controller.addressList().texts(), (Texts{"**", "ann@example.com", "zed@example.com"}));
  // Slot 0 is where the sort left the marker; the saved file shows mary@example between ann and
  // zed instead.
  controller.putBack({0});
  const std::string out = dir.file("out.txt");
  window.saveAnswers.push_back(out);
  controller.cmdSaveList_Click();
  EXPECT_EQ(readFile(out), "ann@example.com\r\nmary@example\r\nzed@example.com\r\n");
}

TEST_F(StopTest, ReviewOpensOnlyOverALoadedListAndTheRunningFlagFollowsOperations) {
  // With no list loaded the click opens nothing.
  controller.cmdReview_Click();
  EXPECT_TRUE(std::find(window.reviewLog.begin(), window.reviewLog.end(), "open review") ==
              window.reviewLog.end());
  load("a@example.com\n");
  window.reviewLog.clear();
  controller.cmdReview_Click();
  controller.cmdValidate_Click();
  // After a load the review opens, then shows running and idle around the validation, then the
  // list change.
  EXPECT_EQ(window.reviewLog, (Texts{"open review", "running", "idle", "list changed"}));
}

}  // namespace
}  // namespace brisko
