// Save Removed... through the fake window: the dialog it opens, the CSV it writes after the
// steps (rows in file order with the lines of the loaded file, whatever the sort did), a
// cancel, failures that keep the old file, clicks during an operation, the folder it leaves
// alone, and its state following Save File's.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>

#include "support/controller_rig.h"
#include "support/fake_window.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

using test::FakeWindow;
using test::FaultyFileSystem;
using test::FsCall;
using test::MemoryFolderStore;
using test::MemoryKeywordStore;
using test::readFile;
using test::TempDir;
using Texts = std::vector<std::string>;

constexpr const char* kHeader = "line,address,step,reason\r\n";

class SaveRemovedTest : public ::testing::Test, public test::ControllerRig {
 protected:
  SaveRemovedTest() { controller.Form_Load(); }

  // Loads the file through Browse..., answering OK to the question before a second list.
  void load(const std::string& path) {
    window.openAnswers.push_back(path);
    controller.cmdBrowse_Click();
    ASSERT_TRUE(controller.listLoaded());
  }
  // Clicks Save Removed..., answering the dialog with path (nothing: cancelled).
  void saveRemoved(const std::optional<std::string>& path) {
    window.saveAnswers.push_back(path);
    controller.cmdSaveRemoved_Click();
  }
  size_t filesInDir() const {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()), {}));
  }
  Texts logFrom(size_t at) const {
    return Texts(window.log.begin() + static_cast<std::ptrdiff_t>(at), window.log.end());
  }
};

TEST(RemovedFileName, BesideTheListWithoutItsLastExtension) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/lists/list.txt", "/home/u/lists/list-removed.csv"},
      {"/home/u/lists/README", "/home/u/lists/README-removed.csv"},
      {"/data/v1.2/list", "/data/v1.2/list-removed.csv"},  // a dot in a folder is no extension
      {"/data/list.tar.gz", "/data/list.tar-removed.csv"},
      {"/data/.hidden", "/data/.hidden-removed.csv"},
      {"/data/list.", "/data/list-removed.csv"},
      {"/data/list.csv", "/data/list-removed.csv"},
      {"/data/caf\xE9.txt", "/data/caf\xE9-removed.csv"},  // bytes, not text
      {"list.txt", "list-removed.csv"},
      {"", ""},
  };
  for (const auto& [list, proposed] : cases) EXPECT_EQ(removedFileFor(list), proposed) << list;
}

TEST_F(SaveRemovedTest, OwnDialogProposesTheCsvBesideTheListAndCancelDoesNothing) {
  for (const char* name : {"list.txt", "README"}) {
    SCOPED_TRACE(name);
    load(dir.write(name, "a@example.com\na@example.com\n"));
    controller.cmdRemoveDupes_Click();
    const FileDialogSettings listDialog = controller.fileDialog();
    const size_t files = filesInDir();
    window.messages.clear();
    const size_t logAt = window.log.size();

    saveRemoved(std::nullopt);
    ASSERT_FALSE(window.saveRequests.empty());
    const FileDialogSettings& s = window.saveRequests.back();
    EXPECT_EQ(s.fileName,
              dir.file(std::string(name) == "README" ? "README-removed.csv" : "list-removed.csv"));
    EXPECT_EQ(s.filter, "CSV Files (*.csv)|*.csv");
    EXPECT_TRUE(s.confirmOverwrite);
    EXPECT_EQ(s.initialDir, "/opt/brisko");
    EXPECT_EQ(logFrom(logAt), (Texts{"save dialog"}));  // cancelled: nothing more
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(filesInDir(), files);

    // The list's own dialog is left as it was: Save File still proposes its own name.
    EXPECT_EQ(controller.fileDialog().fileName, listDialog.fileName);
    EXPECT_EQ(controller.fileDialog().filter, listDialog.filter);
    controller.cmdSaveList_Click();  // cancelled
    EXPECT_EQ(window.saveRequests.back().fileName,
              dir.file(std::string(name) == "README" ? "README-clean.txt" : "list-clean.txt"));
    EXPECT_EQ(window.saveRequests.back().filter, "Text Files (*.txt)|*.txt");
  }
}

// Rows come in the order of the loaded file with the line each entry began on, although the
// sort reordered the list before the filter and validation ran: two fields on one line, quoted
// fields kept as they stand, CR LF and LF line ends, fields that need CSV quotes.
TEST_F(SaveRemovedTest, WritesEveryRemovalInFileOrderAfterTheSteps) {
  load(dir.write("list.txt",
                 "zed@example.com\n"                   // 1
                 "dup@example.com, spam@junk.com\r\n"  // 2
                 "\"two, lines\"@example.com\n"        // 3
                 "DUP@Example.com\r\n"                 // 4
                 "bad\n"                               // 5
                 "\"x,y\"@example.com\n"               // 6
                 "ann@example.com\n"));                // 7
  controller.cmdRemoveDupes_Click();
  controller.cmdSort_Click();
  ASSERT_EQ(controller.addressList().at(2), "**");  // line 4's marker, moved up
  controller.cmdValidate_Click();
  window.inputs.push_back("junk");
  controller.cmdAddToFilter_Click();
  controller.cmdFilter_Click();
  ASSERT_EQ(window.statusText, "Filtered 1 addresses.");

  const std::string out = dir.file("list-removed.csv");
  window.messages.clear();
  const size_t logAt = window.log.size();
  saveRemoved(out);
  EXPECT_EQ(readFile(out), std::string(kHeader) +
                               "2,spam@junk.com,keywords,\"holds the keyword \"\"junk\"\"\"\r\n"
                               "3,\"\"\"two, lines\"\"@example.com\",validation,"
                               "\"character \"\"\"\"\"\" not allowed before the @\"\r\n"
                               "4,DUP@Example.com,duplicates,same as line 2\r\n"
                               "5,bad,validation,no @\r\n"
                               "6,\"\"\"x,y\"\"@example.com\",validation,"
                               "\"character \"\"\"\"\"\" not allowed before the @\"\r\n");
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, "Wrote 5 removed addresses to file.");
  EXPECT_EQ(window.messages[0].title, "Done");
  EXPECT_EQ(window.messages[0].icon, Icon::None);
  EXPECT_EQ(window.messages[0].buttons, Buttons::Ok);
  EXPECT_EQ(logFrom(logAt), (Texts{"save dialog", "hourglass", "default pointer",
                                   "message Wrote 5 removed addresses to file."}));
  EXPECT_FALSE(window.busy);
  EXPECT_EQ(window.statusText, "Filtered 1 addresses.");  // no progress shown, none cleared
  EXPECT_TRUE(window.saveRemovedEnabled);                 // and it can be saved again
}

// Save File is available once a removal step ran, even when it removed nothing; so is Save
// Removed..., and the file then holds the header alone.
TEST_F(SaveRemovedTest, NothingRemovedWritesTheHeaderAlone) {
  load(dir.write("list.txt", "a@example.com\nb@example.com\n"));
  controller.cmdRemoveDupes_Click();
  ASSERT_TRUE(window.saveRemovedEnabled);
  const std::string out = dir.file("none.csv");
  saveRemoved(out);
  EXPECT_EQ(readFile(out), kHeader);
  EXPECT_EQ(window.lastMessage(), "Wrote 0 removed addresses to file.");
}

TEST_F(SaveRemovedTest, FailuresShowFileErrorAndKeepTheOldFile) {
  load(dir.write("list.txt", "a@example.com\nA@example.com\n"));
  controller.cmdRemoveDupes_Click();
  const std::string old = dir.write("old.csv", "precious\n");
  struct Case {
    const char* what;
    std::string path;
    std::function<void(FaultyFileSystem&)> inject;
    std::string message;
  };
  const Case cases[] = {
      {"write fails over an existing file", old,
       [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, EIO, 0); }, "Error 5. Input/output error"},
      {"rename fails over an existing file", old,
       [](FaultyFileSystem& fs) { fs.fail(FsCall::Rename, EXDEV); },
       "Error 18. Invalid cross-device link"},
      {"folder missing", dir.file("gone/removed.csv"), [](FaultyFileSystem&) {},
       "Error 2. No such file or directory"},
      {"disk full", "/dev/full", [](FaultyFileSystem&) {}, "Error 28. No space left on device"},
  };
  const Texts list = controller.addressList().texts();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window.messages.clear();
    const size_t logAt = window.log.size();
    {
      FaultyFileSystem fs;
      c.inject(fs);
      saveRemoved(c.path);
      EXPECT_TRUE(fs.openDescriptors().empty());
    }
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, c.message);
    EXPECT_EQ(window.messages[0].title, "File Error");
    EXPECT_EQ(window.messages[0].icon, Icon::Critical);
    EXPECT_EQ(window.messages[0].buttons, Buttons::Ok);
    EXPECT_EQ(logFrom(logAt),
              (Texts{"save dialog", "hourglass", "default pointer", "message " + c.message}));
    EXPECT_EQ(readFile(old), "precious\n");
    EXPECT_EQ(filesInDir(), 2u) << "a temporary file was left behind";
    EXPECT_EQ(controller.addressList().texts(), list);
    EXPECT_TRUE(window.saveRemovedEnabled);
  }
  // Tried again without the fault, the old file is replaced.
  saveRemoved(old);
  EXPECT_EQ(readFile(old), std::string(kHeader) + "2,A@example.com,duplicates,same as line 1\r\n");
  EXPECT_EQ(window.lastMessage(), "Wrote 1 removed address to file.");
}

// A click during a load, a step or Save File reaches the handler between two yields; it must
// open no dialog and write nothing.
TEST_F(SaveRemovedTest, IgnoredWhileAnOperationRuns) {
  std::string text;
  for (int i = 0; i < 6000; ++i) text += "bad" + std::to_string(i % 4000) + "\n";
  const std::string list = dir.write("list.txt", text);
  const std::string csv = dir.file("during.csv");
  window.saveFallback = csv;  // what the dialog would answer, were it opened
  int clicks = 0;
  window.onProcessEvents = [&] {
    ++clicks;
    controller.cmdSaveRemoved_Click();
  };
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"load", [&] { load(list); }},
      {"duplicates", [&] { controller.cmdRemoveDupes_Click(); }},
      {"validation", [&] { controller.cmdValidate_Click(); }},
      {"save", [&] {
         window.saveAnswers.push_back(dir.file("out.txt"));
         controller.cmdSaveList_Click();
       }}};
  for (const auto& [name, run] : operations) {
    SCOPED_TRACE(name);
    clicks = 0;
    const size_t requests = window.saveRequests.size();
    run();
    EXPECT_GT(clicks, 0);
    EXPECT_EQ(window.saveRequests.size(), requests + (std::string(name) == "save" ? 1 : 0));
    EXPECT_FALSE(std::filesystem::exists(csv));
  }
  EXPECT_EQ(window.lastMessage(), "Successfully wrote 0 lines of data to file.");
  window.onProcessEvents = nullptr;
  saveRemoved(std::nullopt);  // between operations the click is taken
  EXPECT_EQ(window.saveRequests.back().filter, "CSV Files (*.csv)|*.csv");
}

// Save Removed... has no state of its own: every change of Save File's reaches it too.
TEST_F(SaveRemovedTest, StateFollowsSaveFile) {
  auto same = [&] { return window.saveRemovedEnabled == window.isEnabled(Control::SaveList); };
  EXPECT_FALSE(window.saveRemovedEnabled);  // start-up
  EXPECT_TRUE(same());
  const std::string list = dir.write("list.txt", "a@example.com\nbad\n");
  load(list);
  EXPECT_FALSE(window.saveRemovedEnabled);
  controller.cmdValidate_Click();
  EXPECT_TRUE(window.saveRemovedEnabled);
  EXPECT_TRUE(same());
  window.openAnswers.push_back(std::nullopt);  // a second list: the reset, then cancelled
  controller.cmdBrowse_Click();
  EXPECT_FALSE(window.saveRemovedEnabled);
  EXPECT_TRUE(same());
}

// The dialogs start where lists are: writing the removed file remembers no folder.
TEST_F(SaveRemovedTest, RemembersNoFolder) {
  MemoryFolderStore folders;
  SystemFolders system;
  controller.rememberFoldersIn(folders, system);
  std::filesystem::create_directories(dir.path() / "lists");
  std::filesystem::create_directories(dir.path() / "reports");
  load(dir.write("lists/list.txt", "a@example.com\na@example.com\n"));
  controller.cmdRemoveDupes_Click();
  const std::string lists = (dir.path() / "lists").string();
  ASSERT_EQ(folders.value, lists);
  saveRemoved((dir.path() / "reports" / "r.csv").string());
  EXPECT_EQ(window.lastMessage(), "Wrote 1 removed address to file.");
  EXPECT_EQ(window.saveRequests.back().initialDir, lists);
  EXPECT_EQ(folders.value, lists);
}

}  // namespace
}  // namespace brisko
