// Where brisko-clean's output goes when it is not a plain file, driven from a shell as users
// drive it: a name of standard output with the output appended to a log, a link that names no
// file yet, and a signal that ends the program in the middle of a save.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace brisko {
namespace {

using test::readFile;
using test::TempDir;

// Runs a shell script in folder, with $CLEAN naming the program; returns the wait status.
int runShell(const std::string& folder, const std::string& script) {
  const std::string command =
      "cd '" + folder + "' && CLEAN='" BRISKO_CLEAN_EXE "' && export CLEAN && " + script;
  return std::system(command.c_str());
}

TEST(CleanTargets, StandardOutputByNameAppendsWhereTheShellPointsIt) {
  TempDir dir;
  dir.write("in.txt", "bob@x.com\namy@x.com\n");
  dir.write("log.txt", "LOG\n");
  ASSERT_EQ(runShell(dir.path(), "$CLEAN -q -s asc -o /dev/stdout in.txt >> log.txt"), 0);
  const std::string sorted = "LOG\namy@x.com\r\nbob@x.com\r\n";
  EXPECT_EQ(readFile(dir.file("log.txt")), sorted);
  ASSERT_EQ(runShell(dir.path(), "$CLEAN -q -o /dev/fd/3 in.txt 3>> log.txt"), 0);
  const std::string both = sorted + "bob@x.com\r\namy@x.com\r\n";
  EXPECT_EQ(readFile(dir.file("log.txt")), both);
  // The removed addresses through a name of standard output, the list to a file.
  ASSERT_EQ(runShell(dir.path(), "$CLEAN -q -k bob -o out.txt -r /dev/stdout in.txt >> log.txt"),
            0);
  EXPECT_EQ(readFile(dir.file("out.txt")), "amy@x.com\r\n");
  EXPECT_EQ(readFile(dir.file("log.txt")),
            both +
                "line,address,step,reason\r\n1,bob@x.com,keywords,\"holds the keyword "
                "\"\"bob\"\"\"\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            3);
}

// Unlike the window, the command line reads pipes given by name, as a shell's <(...) gives.
TEST(CleanTargets, ReadsAPipeGivenAsInput) {
  TempDir dir;
  ASSERT_EQ(runShell(dir.path(),
                     "mkfifo p && (printf 'b@x.com\\na@x.com\\n' > p &) && $CLEAN -q -s asc "
                     "-o out.txt p"),
            0);
  EXPECT_EQ(readFile(dir.file("out.txt")), "a@x.com\r\nb@x.com\r\n");
}

// Links are written through, as editors do: the file named at the end of the links is saved
// (made when it does not exist yet) and every link stays a link.
TEST(CleanTargets, LinksAreWrittenThrough) {
  TempDir dir;
  dir.write("in.txt", "a@x.com\n");
  std::filesystem::create_directory(dir.file("lists"));
  std::filesystem::create_symlink("lists/new.txt", dir.file("dangling"));
  std::filesystem::create_symlink("dangling", dir.file("chain"));
  dir.write("old.txt", "old\n");
  std::filesystem::create_symlink(dir.file("old.txt"), dir.file("to-old"));
  ASSERT_EQ(runShell(dir.path(), "$CLEAN -q -o chain in.txt && $CLEAN -q -o to-old in.txt"), 0);
  EXPECT_EQ(readFile(dir.file("lists/new.txt")), "a@x.com\r\n");
  EXPECT_EQ(readFile(dir.file("old.txt")), "a@x.com\r\n");
  for (const char* link : {"dangling", "chain", "to-old"}) {
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file(link))) << link;
  }
}

// The reader of the removed addresses goes away while the list waits in its temporary file:
// the program ends as a broken pipe ends it, and nothing is left behind.
TEST(CleanTargets, ABrokenPipeMidSaveLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  std::string list;
  for (int i = 0; i < 20000; ++i) list += "not an address " + std::to_string(i) + "\n";
  dir.write("in.txt", list);
  dir.write("out.txt", "old list\r\n");
  const int status =
      runShell(dir.path(),
               "bash -c '$CLEAN -q -V -o out.txt -r - in.txt | head -c 10 >/dev/null; "
               "exit ${PIPESTATUS[0]}'");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);  // the shell's word for "ended by SIGPIPE"
  EXPECT_EQ(readFile(dir.file("out.txt")), "old list\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            2);
}

// The program is ended while the list's temporary file is written and waiting: the removed
// addresses go to a pipe that nobody reads, so it stops there for certain.
TEST(CleanTargets, ASignalMidSaveLeavesTheOldFileAndNoTemporaryFile) {
  std::string list;
  for (int i = 0; i < 20000; ++i) list += "not an address " + std::to_string(i) + "\n";
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    const std::string in = dir.write("in.txt", list);
    const std::string out = dir.write("out.txt", "old list\r\n");
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<std::string> args{BRISKO_CLEAN_EXE, "-q", "-V", "-o", out, "-r", "-", in};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, BRISKO_CLEAN_EXE, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);

    // Wait until the pipe is full, then for the temporary file beside out.txt.
    const auto temporaryFiles = [&] {
      int n = 0;
      for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        n += e.path().filename().string().rfind(".out.txt.brisko-", 0) == 0;
      }
      return n;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (temporaryFiles() == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(temporaryFiles(), 1);
    ASSERT_EQ(::kill(pid, sig), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exited with " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(temporaryFiles(), 0);
    EXPECT_EQ(readFile(out), "old list\r\n");
  }
}

}  // namespace
}  // namespace brisko
