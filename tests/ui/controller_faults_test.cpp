// Browse... and Save File through a fake window with the file calls failing on purpose: the
// window shows the failure in its own words and titles, and nothing else changes — the list,
// the command states, the file on disk — so the user can simply try again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "support/fake_window.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

using test::FakeWindow;
using test::FaultyFileSystem;
using test::FsCall;
using test::MemoryKeywordStore;
using test::readFile;
using test::TempDir;
using Texts = std::vector<std::string>;

constexpr size_t kMiB = size_t{1} << 20;

// 50,000 addresses of 23 bytes, then the first 10,000 again: 1.5 MB to load and, once the
// duplicates are gone, 1.25 MB to save, more than the saver's 1 MiB buffer.
constexpr int kUnique = 50000;
constexpr int kRepeated = 10000;
std::string address(int i) {
  std::string digits = std::to_string(i);
  return "user" + std::string(7 - digits.size(), '0') + digits + "@example.com";
}
std::string listText() {
  std::string t;
  for (int i = 0; i < kUnique; ++i) t += address(i) + "\n";
  for (int i = 0; i < kRepeated; ++i) t += address(i) + "\n";
  return t;
}
std::string savedText() {
  std::string t;
  for (int i = 0; i < kUnique; ++i) t += address(i) + "\r\n";
  return t;
}

struct Fault {
  const char* name;
  std::function<void(FaultyFileSystem&)> inject;
  std::string message;  // empty: the command succeeds all the same
};
void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

class ControllerFaults : public ::testing::TestWithParam<Fault> {
 protected:
  ControllerFaults() : controller(window, store, AppInfo{1, 5, 34, "/opt/brisko"}, {}) {
    controller.Form_Load();
    listPath = dir.write("list.txt", listText());
  }

  // What a failed command must leave as it found it.
  struct State {
    Texts list;
    bool loaded;
    std::map<Control, bool> enabled;
    bool operator==(const State&) const = default;
  };
  State state() const {
    return State{controller.addressList().texts(), controller.listLoaded(), window.enabled};
  }

  void browse(const std::string& path) {
    window.openAnswers.push_back(path);
    controller.cmdBrowse_Click();
  }

  TempDir dir;
  std::string listPath;
  FakeWindow window;
  MemoryKeywordStore store;
  MainController controller;
};

class LoadFaults : public ControllerFaults {
 protected:
  // Browse... with the fault in place. Returns the state when the file was chosen, after the
  // question and its reset of the list.
  State faultyBrowse() {
    State chosen;
    window.onOpenDialog = [&] { chosen = state(); };
    window.messages.clear();
    {
      FaultyFileSystem fs;
      GetParam().inject(fs);
      browse(listPath);
      EXPECT_TRUE(fs.openDescriptors().empty());
    }
    window.onOpenDialog = nullptr;
    return chosen;
  }

  void expectFailureShown(size_t index) {
    ASSERT_EQ(window.messages.size(), index + 1);
    const auto& m = window.messages[index];
    EXPECT_EQ(m.text, GetParam().message);
    EXPECT_EQ(m.title, "File Access Error");
    EXPECT_EQ(m.icon, Icon::Critical);
    EXPECT_EQ(m.buttons, Buttons::Ok);
    EXPECT_EQ(window.fileLoc, "");
    EXPECT_FALSE(controller.busy());
  }

  void expectLoadedWhole() {
    EXPECT_EQ(controller.addressList().size(), kUnique + kRepeated);
    EXPECT_EQ(controller.addressList().at(kUnique), address(0));
    EXPECT_TRUE(controller.listLoaded());
    EXPECT_EQ(window.statusText, "Loaded " + std::to_string(kUnique + kRepeated) + " addresses.");
  }
};

TEST_P(LoadFaults, FirstLoad) {
  const State before = state();
  const State chosen = faultyBrowse();
  EXPECT_EQ(chosen, before);
  if (GetParam().message.empty()) {
    EXPECT_TRUE(window.messages.empty());
    expectLoadedWhole();
    return;
  }
  expectFailureShown(0);
  EXPECT_EQ(state(), before);
  EXPECT_EQ(controller.addressList().upper(), -1);
  EXPECT_FALSE(controller.listLoaded());

  // Nothing is stuck: the same file loads once the fault is gone.
  window.messages.clear();
  browse(listPath);
  EXPECT_TRUE(window.messages.empty());
  expectLoadedWhole();
}

TEST_P(LoadFaults, LoadAfterAnother) {
  browse(dir.write("first.txt", "keep@x.com\nkeep@x.com\n"));
  controller.cmdRemoveDupes_Click();
  window.answers.push_back(Answer::Ok);  // to the question before a second load
  const State chosen = faultyBrowse();
  // The answer to the question has already reset the list and the commands, before the dialog.
  EXPECT_EQ(chosen.list, Texts{""});
  EXPECT_TRUE(chosen.loaded);
  if (GetParam().message.empty()) {
    ASSERT_EQ(window.messages.size(), 1u);  // the question only
    expectLoadedWhole();
    return;
  }
  expectFailureShown(1);
  EXPECT_EQ(state(), chosen);  // the failure itself changes nothing more
}

INSTANTIATE_TEST_SUITE_P(
    Controller, LoadFaults,
    ::testing::Values(
        Fault{"open_denied", [](FaultyFileSystem& fs) { fs.fail(FsCall::Open, EACCES); },
              "Error 13. Permission denied"},
        Fault{"fstat_fails", [](FaultyFileSystem& fs) { fs.fail(FsCall::Fstat, EIO); },
              "Error 5. Input/output error"},
        Fault{"read_error_at_byte_0", [](FaultyFileSystem& fs) { fs.fail(FsCall::Read, EIO, 0); },
              "Error 5. Input/output error"},
        Fault{"read_error_at_1_MiB_between_short_reads",
              [](FaultyFileSystem& fs) {
                fs.shortTransfers(FsCall::Read, 65536).fail(FsCall::Read, EIO, kMiB);
              },
              "Error 5. Input/output error"},
        Fault{"vanished_stale_handle",
              [](FaultyFileSystem& fs) { fs.fail(FsCall::Read, ESTALE, 4096); },
              "Error 116. Stale file handle"},
        Fault{"short_and_interrupted_reads",
              [](FaultyFileSystem& fs) {
                fs.shortTransfers(FsCall::Read, 4093).interruptOnce(FsCall::Read, kMiB);
              },
              ""}),
    [](const auto& info) { return std::string(info.param.name); });

class SaveFaults : public ControllerFaults {};

TEST_P(SaveFaults, KeepTheListTheFileAndSaveFile) {
  browse(listPath);
  controller.cmdRemoveDupes_Click();
  const std::string target = dir.write("out.txt", "old@example.com\r\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const State before = state();
  ASSERT_TRUE(before.enabled.at(Control::SaveList));
  window.messages.clear();
  window.log.clear();

  window.saveAnswers.push_back(target);
  {
    FaultyFileSystem fs;
    GetParam().inject(fs);
    controller.cmdSaveList_Click();
    EXPECT_TRUE(fs.openDescriptors().empty());
  }
  EXPECT_EQ(state(), before);  // the list, its removed entries and every command state
  EXPECT_FALSE(window.busy);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2)
      << "a temporary file was left behind";
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  const std::string done =
      "Successfully wrote " + std::to_string(kUnique) + " lines of data to file.";
  if (GetParam().message.empty()) {
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, done);
    EXPECT_TRUE(readFile(target) == savedText());
    return;
  }
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, GetParam().message);
  EXPECT_EQ(window.messages[0].title, "File Error");
  EXPECT_EQ(window.messages[0].icon, Icon::Critical);
  EXPECT_EQ(window.messages[0].buttons, Buttons::Ok);
  EXPECT_EQ(window.log, (Texts{"save dialog", "hourglass", "message " + GetParam().message,
                               "default pointer"}));
  EXPECT_EQ(readFile(target), "old@example.com\r\n");

  // Save File tried again without the fault writes the same list.
  window.messages.clear();
  window.saveAnswers.push_back(target);
  controller.cmdSaveList_Click();
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text, done);
  EXPECT_TRUE(readFile(target) == savedText());
}

INSTANTIATE_TEST_SUITE_P(
    Controller, SaveFaults,
    ::testing::Values(
        Fault{"temporary_file_denied",
              [](FaultyFileSystem& fs) { fs.fail(FsCall::Mkstemp, EACCES); },
              "Error 13. Permission denied"},
        Fault{"write_error_at_byte_0", [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, EIO, 0); },
              "Error 5. Input/output error"},
        Fault{"disk_full_at_1_MiB",
              [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, ENOSPC, kMiB); },
              "Error 28. No space left on device"},
        Fault{"write_moves_nothing", [](FaultyFileSystem& fs) { fs.writeNothingAfter(kMiB); },
              "Error 28. No space left on device"},
        Fault{"permissions_cannot_be_set",
              [](FaultyFileSystem& fs) { fs.fail(FsCall::Fchmod, EPERM); },
              "Error 1. Operation not permitted"},
        Fault{"sync_fails", [](FaultyFileSystem& fs) { fs.fail(FsCall::Fdatasync, EIO); },
              "Error 5. Input/output error"},
        Fault{"close_fails", [](FaultyFileSystem& fs) { fs.fail(FsCall::Close, EIO); },
              "Error 5. Input/output error"},
        Fault{"rename_across_file_systems",
              [](FaultyFileSystem& fs) { fs.fail(FsCall::Rename, EXDEV); },
              "Error 18. Invalid cross-device link"},
        Fault{"short_and_interrupted_writes",
              [](FaultyFileSystem& fs) {
                fs.shortTransfers(FsCall::Write, 4093).interruptOnce(FsCall::Write, kMiB);
              },
              ""},
        Fault{"early_writeback_fails",
              [](FaultyFileSystem& fs) { fs.fail(FsCall::SyncFileRange, EIO); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brisko
