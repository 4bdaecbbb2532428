// The three ways a list file reaches the controller: Browse... with the file chosen in the
// open dialog, a file dropped onto the window, and the file named on the command line. A drop
// and the command line must do exactly what Browse... does with that file chosen (the same
// question, reset, window calls, status, messages and state), only without the dialog; and,
// like a click on Browse..., a drop during an operation is ignored.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

using test::FakeWindow;
using test::MemoryKeywordStore;
using test::TempDir;
using Texts = std::vector<std::string>;

enum class Way { Browse, Drop, CommandLine };
const char* wayName(Way w) {
  switch (w) {
    case Way::Browse:
      return "Browse...";
    case Way::Drop:
      return "drop";
    case Way::CommandLine:
      return "command line";
  }
  return "?";
}

// One started program.
struct Program {
  Program() : controller(window, store, AppInfo{1, 5, 34, "/opt/brisko"}, {}) {
    store.value = "junk,";
    controller.Form_Load();
  }
  void loadBy(Way way, const std::string& path) {
    switch (way) {
      case Way::Browse:
        window.openAnswers.push_back(path);
        controller.cmdBrowse_Click();
        break;
      case Way::Drop:
        controller.fileDropped(path);
        break;
      case Way::CommandLine:
        controller.openFile(path);
        break;
    }
  }
  // Everything the user can see or the next command depends on.
  std::string state() const {
    std::string s = "loaded=" + std::to_string(controller.listLoaded()) +
                    " step=" + std::to_string(controller.currentStep()) +
                    " path=" + window.fileLoc + " status=" + window.statusText +
                    " bar=" + std::to_string(window.progressValue) +
                    " busy=" + std::to_string(window.busy) + " list=";
    for (const auto& t : controller.addressList().texts()) s += t + ";";
    for (const auto& [control, on] : window.enabled)
      s += std::string(" ") + test::controlName(control) + "=" + std::to_string(on);
    for (bool v : window.pageVisible) s += v ? "1" : "0";
    s += " tab=" + std::to_string(window.selectedTab) +
         " saveAs=" + controller.fileDialog().fileName;
    return s;
  }
  Texts messages() const {
    Texts m;
    for (const auto& x : window.messages) m.push_back(x.title + ": " + x.text);
    return m;
  }
  Texts logWithoutDialog() const {
    Texts l;
    for (const auto& e : window.log)
      if (e != "open dialog") l.push_back(e);
    return l;
  }

  FakeWindow window;
  MemoryKeywordStore store;
  MainController controller;
};

TEST(LoadPaths, DropAndCommandLineDoWhatBrowseDoesWithTheFileChosen) {
  TempDir dir;
  const std::string good = dir.write("list.txt", "a@x.com\nb@x.com\n b@x.com\n");
  const std::string other = dir.write("other.txt", "c@x.com\n");
  const std::string empty = dir.write("empty.txt", "");
  std::filesystem::create_directory(dir.path() / "folder");
  std::filesystem::create_symlink(good, dir.file("link.txt"));
  const std::string pipe = dir.file("pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // Should a load ever wait for the pipe's writer again, this one comes after a while, so the
  // test fails on the message instead of hanging.
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int waited = 0; !done; waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (waited < 5000) continue;
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
  });
  const std::string notRegular =
      "File Access Error: Error 19. Not a regular file: Brisko reads files, not devices, pipes or "
      "sockets.";
  struct Case {
    const char* name;
    std::string first;  // loaded by Browse... beforehand; empty: nothing loaded
    std::vector<Answer> answers;
    std::string path;
    Texts messages;  // expected, as "title: text"
  };
  const std::string question =
      "Question: Are you sure you wish to load a new file?  Changes to current file will be lost.";
  const Case cases[] = {
      {"first list", "", {}, good, {}},
      {"second list, OK", other, {Answer::Ok}, good, {question}},
      {"second list, Cancel", other, {Answer::Cancel}, good, {question}},
      {"missing file, nothing loaded",
       "",
       {},
       dir.file("missing.txt"),
       {"File Access Error: Error 2. No such file or directory"}},
      {"empty file over a list",
       other,
       {Answer::Ok},
       empty,
       {question, "File Access Error: Error 61. The file is empty: it holds no addresses."}},
      {"folder over a list",
       other,
       {Answer::Ok},
       dir.file("folder"),
       {question, "File Access Error: Error 21. Is a directory"}},
      // Only regular files load, at once: a pipe is not waited on, a device not read.
      {"link to a list", "", {}, dir.file("link.txt"), {}},
      {"pipe", "", {}, pipe, {notRegular}},
      {"endless device over a list", other, {Answer::Ok}, "/dev/zero", {question, notRegular}},
  };
  for (const auto& c : cases) {
    Program browsed;
    if (!c.first.empty()) browsed.loadBy(Way::Browse, c.first);
    browsed.window.log.clear();
    browsed.window.messages.clear();
    browsed.window.answers.assign(c.answers.begin(), c.answers.end());
    browsed.loadBy(Way::Browse, c.path);
    EXPECT_EQ(browsed.messages(), c.messages) << c.name;

    for (Way way : {Way::Drop, Way::CommandLine}) {
      SCOPED_TRACE(std::string(c.name) + " by " + wayName(way));
      Program p;
      if (!c.first.empty()) p.loadBy(Way::Browse, c.first);
      p.window.log.clear();
      p.window.messages.clear();
      p.window.answers.assign(c.answers.begin(), c.answers.end());
      const size_t dialogs = p.window.openRequests.size();
      p.loadBy(way, c.path);
      EXPECT_EQ(p.window.openRequests.size(), dialogs);  // no open dialog
      EXPECT_EQ(p.messages(), browsed.messages());
      EXPECT_EQ(p.logWithoutDialog(), browsed.logWithoutDialog());
      EXPECT_EQ(p.state(), browsed.state());
    }
  }
  done = true;
  writer.join();
}

TEST(LoadPaths, DroppedFileLoadsAndShowsItsPath) {
  TempDir dir;
  const std::string path = dir.write("list.txt", "a@x.com\nb@x.com\n");
  Program p;
  p.controller.fileDropped(path);
  EXPECT_TRUE(p.controller.listLoaded());
  EXPECT_EQ(p.controller.addressList().texts(), (Texts{"a@x.com", "b@x.com"}));
  EXPECT_EQ(p.window.statusText, "Loaded 2 addresses.");
  EXPECT_EQ(p.window.fileLoc, path);
  EXPECT_TRUE(p.window.messages.empty());
  for (Control c : {Control::RemoveDupes, Control::Filter, Control::Validate, Control::Sort})
    EXPECT_TRUE(p.window.isEnabled(c));
  EXPECT_FALSE(p.window.isEnabled(Control::SaveList));
}

// A drop while a load or a step yields changes nothing, as a click on Browse... there does.
TEST(LoadPaths, DropDuringAnOperationIsIgnored) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "u" + std::to_string(i % 4000) + "@example.com\n";
  const std::string big = dir.write("big.txt", text);
  const std::string other = dir.write("other.txt", "c@x.com\n");
  struct Case {
    const char* name;
    bool loadFirst;
    std::function<void(Program&)> operation;
  };
  const Case cases[] = {
      {"load", false, [&](Program& p) { p.loadBy(Way::Browse, big); }},
      {"dropped load", false, [&](Program& p) { p.loadBy(Way::Drop, big); }},
      {"duplicates", true, [](Program& p) { p.controller.cmdRemoveDupes_Click(); }},
      {"validation", true, [](Program& p) { p.controller.cmdValidate_Click(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Program quiet, p;
    if (c.loadFirst) {
      quiet.loadBy(Way::Browse, big);
      p.loadBy(Way::Browse, big);
    }
    c.operation(quiet);
    int drops = 0;
    p.window.onProcessEvents = [&] {
      if (!p.controller.busy()) return;
      ++drops;
      p.controller.fileDropped(other);
    };
    c.operation(p);
    EXPECT_GT(drops, 0);
    EXPECT_EQ(p.window.fileLoc, big);
    EXPECT_EQ(p.messages(), quiet.messages());  // no question, no second load
    EXPECT_EQ(p.window.log, quiet.window.log);
    EXPECT_EQ(p.state(), quiet.state());
    EXPECT_FALSE(p.controller.busy());
  }
}

}  // namespace
}  // namespace brisko
