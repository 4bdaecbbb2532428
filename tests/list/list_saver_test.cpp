// Saving list files: the format, progress, and that nothing is lost when a save fails.
#include "list/list_saver.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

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

}  // namespace
}  // namespace brisko
