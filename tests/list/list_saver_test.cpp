// Saving list files: the format, progress, and that nothing is lost when a save fails.
#include "list/list_saver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "core/temp_file_cleanup.h"
#include "support/recording_progress.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

using test::readFile;
using test::RecordingProgress;
using test::TempDir;

size_t filesIn(const std::filesystem::path& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                           std::filesystem::directory_iterator()));
}

TEST(Saver, WritesLiveEntriesWithCrLfAndSkipsMarkers) {
  TempDir dir;
  RecordingProgress progress;
  const AddressList list = AddressList::fromTexts({"x@example.com", "**", "", "y@example.com"});
  const auto result = saveListFile(dir.file("out.txt"), list, progress);
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.written, 3);
  EXPECT_EQ(readFile(dir.file("out.txt")), "x@example.com\r\n\r\ny@example.com\r\n");
}

TEST(Saver, AllRemovedWritesAnEmptyFile) {
  TempDir dir;
  NoProgress progress;
  const auto result =
      saveListFile(dir.file("out.txt"), AddressList::fromTexts({"**", "**"}), progress);
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.written, 0);
  EXPECT_EQ(readFile(dir.file("out.txt")), "");
}

TEST(Saver, ReportsTextThenValueAtEveryFifteenHundredthIndex) {
  std::vector<std::string> texts(3001, "a@x.com");
  texts[1] = "**";
  RecordingProgress progress;
  TempDir dir;
  ASSERT_FALSE(saveListFile(dir.file("out.txt"), AddressList::fromTexts(texts), progress).error);
  ASSERT_EQ(progress.yields.size(), 3u);  // indexes 0, 1500, 3000
  EXPECT_EQ(progress.yields[0].status, "Wrote 1 adresses to file.");
  EXPECT_EQ(progress.yields[1].status, "Wrote 1500 adresses to file.");
  EXPECT_EQ(progress.yields[2].status, "Wrote 3000 adresses to file.");
  EXPECT_EQ(progress.yields[1].value, 50);
  EXPECT_EQ(progress.yields[2].value, 100);

  RecordingProgress single;
  ASSERT_FALSE(saveListFile(dir.file("one.txt"), AddressList::fromTexts({"a"}), single).error);
  ASSERT_EQ(single.yields.size(), 1u);
  EXPECT_EQ(single.yields[0].value, 100);  // upper index 0
  EXPECT_EQ(readFile(dir.file("one.txt")), "a\r\n");
}

TEST(Saver, ReplacesAnExistingFileKeepingItsPermissions) {
  TempDir dir;
  const std::string target = dir.write("out.txt", "old contents\n");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  NoProgress progress;
  ASSERT_FALSE(saveListFile(target, AddressList::fromTexts({"new@x.com"}), progress).error);
  EXPECT_EQ(readFile(target), "new@x.com\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(Saver, SavesThroughALinkIntoTheFileItNames) {
  TempDir dir;
  const std::string real = dir.write("real.txt", "old\n");
  const std::string link = dir.file("link.txt");
  std::filesystem::create_symlink(real, link);
  NoProgress progress;
  ASSERT_FALSE(saveListFile(link, AddressList::fromTexts({"a"}), progress).error);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readFile(real), "a\r\n");
}

TEST(Saver, FailuresLeaveTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  const std::string regular = dir.write("regular.txt", "keep me\n");
  std::filesystem::create_directory(dir.path() / "folder");
  const AddressList list = AddressList::fromTexts({"a@x.com", "b@x.com"});
  NoProgress progress;
  struct Case {
    std::string path;
    int number;  // 0: any error will do
  };
  const Case cases[] = {
      {dir.file("folder"), EISDIR},
      {regular + "/out.txt", ENOTDIR},
      {dir.file("missing/out.txt"), ENOENT},
      {"/dev/full", ENOSPC},
      {"/sys/brisko-out.txt", 0},  // a folder not even root may write to
  };
  for (const auto& c : cases) {
    const auto result = saveListFile(c.path, list, progress);
    ASSERT_TRUE(result.error) << c.path;
    if (c.number != 0) {
      EXPECT_EQ(result.error->number, c.number) << c.path;
    }
    EXPECT_EQ(result.error->message().rfind("Error ", 0), 0u);
  }
  EXPECT_EQ(readFile(regular), "keep me\n");
  EXPECT_EQ(filesIn(dir.path()), 2u);
}

TEST(Saver, FullDiskMidWriteKeepsTheOldFile) {
  // A file-size limit makes writes fail partway, as a full disk does, for root too.
  TempDir dir;
  const std::string target = dir.write("out.txt", "old contents\n");
  const AddressList list =
      AddressList::fromTexts(std::vector<std::string>(200000, "someone@example.com"));
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  NoProgress progress;
  const auto result = saveListFile(target, list, progress);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->number, EFBIG);
  EXPECT_EQ(readFile(target), "old contents\n");
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(Saver, AbandonedSaveRemovesItsTemporaryFile) {
  test::ThrowingProgress progress;
  TempDir dir;
  const std::string target = dir.write("out.txt", "old\n");
  EXPECT_THROW(saveListFile(target, AddressList::fromTexts({"a"}), progress),
               test::ThrowingProgress::Abandoned);
  EXPECT_EQ(readFile(target), "old\n");
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

TEST(Saver, EntryLargerThanTheWriteBufferKeepsItsPlace) {
  // Entries around one bigger than the 1 MiB buffer, which is written past the buffer. The
  // next one fits beside "middle@x.com\r\n" only without its own CR LF, so the buffer is
  // written out first; "last@x.com\r\n" then fills the buffer to the last byte.
  TempDir dir;
  NoProgress progress;
  const std::string huge(size_t{1} << 20, 'h');
  const std::string almost((size_t{1} << 20) - 14, 'f');
  const AddressList list =
      AddressList::fromTexts({"first@x.com", huge, "middle@x.com", almost, "last@x.com"});
  const auto result = saveListFile(dir.file("out.txt"), list, progress);
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.written, 5);
  const std::string saved = readFile(dir.file("out.txt"));
  EXPECT_TRUE(saved ==
              "first@x.com\r\n" + huge + "\r\nmiddle@x.com\r\n" + almost + "\r\nlast@x.com\r\n")
      << "size " << saved.size();
}

TEST(Saver, NewFileTakesTheUsualPermissionsUnderTheUmask) {
  TempDir dir;
  NoProgress progress;
  const mode_t old = ::umask(022);
  const auto result = saveListFile(dir.file("new.txt"), AddressList::fromTexts({"a"}), progress);
  ::umask(old);
  ASSERT_FALSE(result.error);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("new.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(Saver, ProgressCountsEntriesWrittenNotIndexesPassed) {
  std::vector<std::string> texts(3001, "a@x.com");
  for (int i = 0; i < 1000; ++i) texts[static_cast<size_t>(i)] = "**";
  RecordingProgress progress;
  TempDir dir;
  ASSERT_FALSE(saveListFile(dir.file("out.txt"), AddressList::fromTexts(texts), progress).error);
  ASSERT_EQ(progress.yields.size(), 3u);
  EXPECT_EQ(progress.yields[0].status, "Wrote 0 adresses to file.");
  EXPECT_EQ(progress.yields[0].value, 0);
  EXPECT_EQ(progress.yields[1].status, "Wrote 501 adresses to file.");
  EXPECT_EQ(progress.yields[1].value, 17);  // 501 / 3000
  EXPECT_EQ(progress.yields[2].value, 67);  // 2001 / 3000
}

TEST(Saver, ReplacedFileKeepsItsSetUserIdBit) {
  TempDir dir;
  const std::string target = dir.write("out.txt", "old\n");
  ASSERT_EQ(::chmod(target.c_str(), 04750), 0);
  NoProgress progress;
  ASSERT_FALSE(saveListFile(target, AddressList::fromTexts({"a"}), progress).error);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 04750u);
}

// Owner and group stay the old file's, so a file saved by root is still its owner's.
TEST(Saver, ReplacedFileKeepsItsOwnerAndGroup) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  const std::string target = dir.write("out.txt", "old\n");
  ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  NoProgress progress;
  ASSERT_FALSE(saveListFile(target, AddressList::fromTexts({"a"}), progress).error);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(readFile(target), "a\r\n");
}

// Any name the file system takes can be saved to, though the temporary name beside it would be
// longer than a name may be.
TEST(Saver, NamesUpToTheLongestAllowedSave) {
  TempDir dir;
  NoProgress progress;
  for (const size_t length : {size_t{240}, size_t{241}, size_t{250}, size_t{255}}) {
    const std::string target = dir.file(std::string(length - 4, 'n') + ".txt");
    for (const char* text : {"first", "second"}) {  // a new file, then a replaced one
      const auto result = saveListFile(target, AddressList::fromTexts({text}), progress);
      ASSERT_FALSE(result.error) << length << ": " << result.error->message();
      EXPECT_EQ(readFile(target), std::string(text) + "\r\n");
    }
  }
  EXPECT_EQ(filesIn(dir.path()), 4u);
}

// Where a name leads: links followed to their end, names of open descriptors, loops refused.
TEST(Saver, SaveTargetsByTheirNames) {
  TempDir dir;
  const std::string real = dir.write("real.txt", "x");
  std::filesystem::create_symlink("real.txt", dir.file("relative"));
  std::filesystem::create_symlink(dir.file("relative"), dir.file("absolute-to-relative"));
  std::filesystem::create_symlink("sub/none.txt", dir.file("dangling"));
  std::filesystem::create_symlink("loop-b", dir.file("loop-a"));
  std::filesystem::create_symlink("loop-a", dir.file("loop-b"));
  struct Case {
    std::string name;
    std::string path;     // the file saved to
    int descriptor = -1;  // or the descriptor written
    int error = 0;
  };
  const Case cases[] = {
      {real, real},
      {dir.file("relative"), dir.file("real.txt")},
      {dir.file("absolute-to-relative"), dir.file("real.txt")},
      {dir.file("dangling"), dir.file("sub/none.txt")},
      {dir.file("missing.txt"), dir.file("missing.txt")},
      {"/dev/stdout", "", 1},
      {"/dev/stderr", "", 2},
      {"/dev/fd/7", "", 7},
      {"/proc/self/fd/12", "", 12},
      {"/proc/" + std::to_string(::getpid()) + "/fd/5", "", 5},
      {"/dev/null", "/dev/null"},
      {dir.file("loop-a"), "", -1, ELOOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const SaveTarget target = resolveSaveTarget(c.name);
    if (c.error != 0) {
      ASSERT_TRUE(target.error);
      EXPECT_EQ(target.error->number, c.error);
      continue;
    }
    ASSERT_FALSE(target.error);
    EXPECT_EQ(target.descriptor, c.descriptor);
    if (c.descriptor < 0) {
      EXPECT_EQ(std::filesystem::path(target.path).lexically_normal(),
                std::filesystem::path(c.path).lexically_normal());
    }
  }
}

// A descriptor's name writes where the descriptor stands: a file opened for appending keeps
// what it held.
TEST(Saver, DescriptorNameWritesThroughTheOpenDescriptor) {
  TempDir dir;
  const std::string log = dir.write("log.txt", "LOG\n");
  const int fd = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  NoProgress progress;
  const auto result =
      saveListFile("/dev/fd/" + std::to_string(fd), AddressList::fromTexts({"a", "b"}), progress);
  ::close(fd);
  ASSERT_FALSE(result.error);
  EXPECT_EQ(result.written, 2);
  EXPECT_EQ(readFile(log), "LOG\na\r\nb\r\n");
  EXPECT_EQ(filesIn(dir.path()), 1u);

  // A socket (the window system's connection, say) is refused, as opening it by name is; a
  // number that is no open descriptor fails as writing to it does.
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  const auto socket =
      saveListFile("/dev/fd/" + std::to_string(pair[0]), AddressList::fromTexts({"a"}), progress);
  ::close(pair[0]);
  ::close(pair[1]);
  ASSERT_TRUE(socket.error);
  EXPECT_EQ(socket.error->number, ENXIO);
  const auto closed = saveListFile("/dev/fd/999", AddressList::fromTexts({"a"}), progress);
  ASSERT_TRUE(closed.error);
  EXPECT_EQ(closed.error->number, EBADF);
}

// The two halves of a save: nothing changes until the commit, and an abandoned save leaves
// nothing behind.
TEST(Saver, PendingSaveChangesNothingUntilCommitted) {
  TempDir dir;
  const std::string target = dir.write("out.txt", "old\n");
  NoProgress progress;
  const AddressList list = AddressList::fromTexts({"new"});
  {
    PendingSave pending;
    ASSERT_FALSE(prepareListFile(target, list, progress, pending).error);
    EXPECT_EQ(readFile(target), "old\n");
    EXPECT_EQ(filesIn(dir.path()), 2u);  // the temporary file waits beside it
  }
  EXPECT_EQ(readFile(target), "old\n");
  EXPECT_EQ(filesIn(dir.path()), 1u);
  PendingSave pending;
  ASSERT_FALSE(prepareListFile(target, list, progress, pending).error);
  ASSERT_FALSE(pending.commit());
  EXPECT_EQ(readFile(target), "new\r\n");
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

// SIGINT, SIGTERM or SIGHUP during a save: the temporary file goes, the old file stays, and the
// process ends as the signal ends it.
TEST(Saver, SignalDuringASaveRemovesTheTemporaryFile) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    const std::string target = dir.write("out.txt", "old\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      installTempFileCleanup();
      saveFileWith(target, [&](int fd) {
        writeAllOrThrow(fd, "partial", 7);
        ::raise(sig);
        return 1;
      });
      ::_exit(0);  // not reached: the signal ends the child
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(readFile(target), "old\n");
    EXPECT_EQ(filesIn(dir.path()), 1u);
  }
}

}  // namespace
}  // namespace brisko
