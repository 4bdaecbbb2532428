// Loading and saving with the file calls failing on purpose: read and write errors at chosen
// bytes, short reads and writes, interrupted calls, files that shrink, grow or vanish while they
// are read, and every step of a save failing in turn. A failure must come back as the error the
// system gave, with no list, the old file untouched, no temporary file and no descriptor left
// open; a fault that is no failure (short transfers, interruptions) must not change the result.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include "list/list_loader.h"
#include "list/list_saver.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace brisko {
namespace {

using test::FaultyFileSystem;
using test::FsCall;
using test::readFile;
using test::TempDir;

constexpr size_t kMiB = size_t{1} << 20;

// Lines of 25 bytes: "user0000000@example.com" and CR LF.
constexpr size_t kLineBytes = 25;
std::string addressLine(int i) {
  std::string digits = std::to_string(i);
  return "user" + std::string(7 - digits.size(), '0') + digits + "@example.com";
}

size_t filesIn(const std::filesystem::path& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                           std::filesystem::directory_iterator()));
}

// ---------------------------------------------------------------------------------------------
// Loading

// 100,000 lines, 2,500,000 bytes: the loader asks for the whole file (and one byte more) at once,
// so the faults below also cut that request into pieces with short reads.
const std::string& loadText() {
  static const std::string text = [] {
    std::string t;
    for (int i = 0; i < 100000; ++i) t += addressLine(i) + "\r\n";
    return t;
  }();
  return text;
}
const size_t kLoadSize = loadText().size();
const std::string kLateLines = "late@example.com\r\nlater@example.com\r\n";
const std::string kChanged = "Error 11. The file changed while it was being read.";

struct LoadFault {
  const char* name;
  // Sets the faults up; gets the file's path (for faults that change the real file).
  std::function<void(FaultyFileSystem&, const std::string& path)> inject;
  // The message of the failure, or empty when the file loads.
  std::string message;
  // When the file loads: the text it must load as (the whole file unless set).
  std::function<std::string()> loads = nullptr;
  // A call whose injected fault must have fired.
  std::optional<FsCall> fires = std::nullopt;
};

void PrintTo(const LoadFault& c, std::ostream* os) { *os << c.name; }

class LoadFaults : public ::testing::TestWithParam<LoadFault> {};

TEST_P(LoadFaults, FailCleanlyOrLoadExactly) {
  const LoadFault& c = GetParam();
  TempDir dir;
  const std::string path = dir.write("list.txt", loadText());
  NoProgress progress;
  LoadResult result;
  {
    FaultyFileSystem fs;
    c.inject(fs, path);
    result = loadListFile(path, progress);
    EXPECT_TRUE(fs.openDescriptors().empty());
    if (c.fires) {
      EXPECT_GT(fs.injected(*c.fires), 0);
    }
  }
  if (c.message.empty()) {
    ASSERT_FALSE(result.error) << result.error->message();
    const std::string expected = c.loads ? c.loads() : loadText();
    EXPECT_EQ(result.list.texts(), parseListText(expected, progress).texts());
  } else {
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->message(), c.message);
    EXPECT_EQ(result.list.upper(), -1);  // never a partial list
  }
}

INSTANTIATE_TEST_SUITE_P(
    Loader, LoadFaults,
    ::testing::Values(
        // Failures before the first byte.
        LoadFault{"open_denied",
                  [](FaultyFileSystem& fs, const std::string&) { fs.fail(FsCall::Open, EACCES); },
                  "Error 13. Permission denied"},
        LoadFault{"open_out_of_descriptors",
                  [](FaultyFileSystem& fs, const std::string&) { fs.fail(FsCall::Open, EMFILE); },
                  "Error 24. Too many open files"},
        LoadFault{"fstat_fails",
                  [](FaultyFileSystem& fs, const std::string&) { fs.fail(FsCall::Fstat, EIO); },
                  "Error 5. Input/output error"},
        // Read errors at byte k.
        LoadFault{"read_error_at_byte_0",
                  [](FaultyFileSystem& fs, const std::string&) { fs.fail(FsCall::Read, EIO, 0); },
                  "Error 5. Input/output error"},
        LoadFault{"read_error_at_byte_1",
                  [](FaultyFileSystem& fs, const std::string&) { fs.fail(FsCall::Read, EIO, 1); },
                  "Error 5. Input/output error"},
        LoadFault{"read_error_at_a_short_read_boundary",
                  [](FaultyFileSystem& fs, const std::string&) {
                    fs.shortTransfers(FsCall::Read, 65536).fail(FsCall::Read, EIO, 3 * 65536);
                  },
                  "Error 5. Input/output error"},
        LoadFault{"read_error_inside_a_short_read",
                  [](FaultyFileSystem& fs, const std::string&) {
                    fs.shortTransfers(FsCall::Read, 65536).fail(FsCall::Read, EIO, kMiB + 1);
                  },
                  "Error 5. Input/output error"},
        LoadFault{"read_error_at_the_last_byte",
                  [](FaultyFileSystem& fs, const std::string&) {
                    fs.fail(FsCall::Read, EIO, kLoadSize - 1);
                  },
                  "Error 5. Input/output error"},
        // Every byte read; the read that would find the end fails: still a failure.
        LoadFault{
            "read_error_where_the_end_would_be_found",
            [](FaultyFileSystem& fs, const std::string&) { fs.fail(FsCall::Read, EIO, kLoadSize); },
            "Error 5. Input/output error"},
        // The file vanishing under the reader (a network or user-space file system).
        LoadFault{"vanished_stale_handle",
                  [](FaultyFileSystem& fs, const std::string&) {
                    fs.shortTransfers(FsCall::Read, 65536).fail(FsCall::Read, ESTALE, kMiB);
                  },
                  "Error 116. Stale file handle"},
        LoadFault{
            "vanished_no_such_file",
            [](FaultyFileSystem& fs, const std::string&) { fs.fail(FsCall::Read, ENOENT, 100); },
            "Error 2. No such file or directory"},
        // A read error in the part the file grew by, after the buffer had to grow.
        LoadFault{"read_error_after_the_file_grew",
                  [](FaultyFileSystem& fs, const std::string& path) {
                    fs.fail(FsCall::Read, EIO, kLoadSize + 3);
                    fs.afterRead = [path, done = false](size_t) mutable {
                      if (!std::exchange(done, true))
                        std::ofstream(path, std::ios::app) << kLateLines;
                    };
                  },
                  "Error 5. Input/output error"},

        // Not failures: the list must come out exactly as without them.
        LoadFault{
            "short_reads_of_7_bytes",
            [](FaultyFileSystem& fs, const std::string&) { fs.shortTransfers(FsCall::Read, 7); },
            ""},
        LoadFault{"short_reads_of_64_KiB_and_1_byte",
                  [](FaultyFileSystem& fs, const std::string&) {
                    fs.shortTransfers(FsCall::Read, 65537);
                  },
                  ""},
        LoadFault{
            "interrupted_before_the_first_byte",
            [](FaultyFileSystem& fs, const std::string&) { fs.interruptOnce(FsCall::Read, 0); }, "",
            nullptr, FsCall::Read},
        LoadFault{"interrupted_between_short_reads",
                  [](FaultyFileSystem& fs, const std::string&) {
                    fs.shortTransfers(FsCall::Read, 65536).interruptOnce(FsCall::Read, kMiB);
                  },
                  "", nullptr, FsCall::Read},
        LoadFault{"interrupted_where_the_end_would_be_found",
                  [](FaultyFileSystem& fs, const std::string&) {
                    fs.interruptOnce(FsCall::Read, kLoadSize);
                  },
                  "", nullptr, FsCall::Read},
        // Shrinking or growing while read: never a list with a cut-off or a foreign end.
        LoadFault{
            "ends_early_mid_line",
            [](FaultyFileSystem& fs, const std::string&) { fs.endReadsAt(kLoadSize / 2 + 11); },
            kChanged},
        LoadFault{"truncated_while_read",
                  [](FaultyFileSystem& fs, const std::string& path) {
                    fs.shortTransfers(FsCall::Read, 65536);
                    fs.afterRead = [path](size_t done) {
                      if (done == 65536) {
                        ASSERT_EQ(::truncate(path.c_str(), 100000), 0);
                      }
                    };
                  },
                  kChanged},
        LoadFault{"grows_past_the_size_it_had",
                  [](FaultyFileSystem& fs, const std::string& path) {
                    fs.afterRead = [path, done = false](size_t) mutable {
                      if (!std::exchange(done, true))
                        std::ofstream(path, std::ios::app) << kLateLines;
                    };
                  },
                  kChanged},
        LoadFault{"grows_between_short_reads",
                  [](FaultyFileSystem& fs, const std::string& path) {
                    fs.shortTransfers(FsCall::Read, 65536);
                    fs.afterRead = [path](size_t done) {
                      if (done == kMiB) std::ofstream(path, std::ios::app) << loadText();
                    };
                  },
                  kChanged},
        // Rewritten in place with bytes of the same count: only the time of change tells.
        LoadFault{"rewritten_in_place_while_read",
                  [](FaultyFileSystem& fs, const std::string& path) {
                    fs.shortTransfers(FsCall::Read, 65536);
                    fs.afterRead = [path](size_t done) {
                      if (done != 65536) return;
                      const int out = ::open(path.c_str(), O_WRONLY);
                      ASSERT_GE(out, 0);
                      ASSERT_EQ(::pwrite(out, "X", 1, 3 * 65536), 1);
                      struct timespec later[2] = {{0, UTIME_OMIT}, {0, 0}};
                      ::clock_gettime(CLOCK_REALTIME, &later[1]);
                      later[1].tv_sec += 5;  // so a coarse clock cannot hide the change
                      ASSERT_EQ(::futimens(out, later), 0);
                      ::close(out);
                    };
                  },
                  kChanged},
        // Removed while open: Linux goes on reading the file.
        LoadFault{"unlinked_while_read",
                  [](FaultyFileSystem& fs, const std::string& path) {
                    fs.shortTransfers(FsCall::Read, 65536);
                    fs.afterRead = [path](size_t done) {
                      if (done == 65536) {
                        ASSERT_EQ(::unlink(path.c_str()), 0);
                      }
                    };
                  },
                  ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Saving

// 150,000 live lines of 25 bytes (3,750,000 bytes): the saver writes them in buffers of
// 1 MiB that hold whole lines only, so the first write is 41,943 lines, 1,048,575 bytes.
constexpr int kSaveLines = 150000;
constexpr size_t kSaveBytes = kSaveLines * kLineBytes;
constexpr size_t kFirstWrite = (kMiB / kLineBytes) * kLineBytes;
// One entry larger than the buffer between two small ones: it goes to the file on its own.
constexpr size_t kHugeEntry = kMiB + kMiB / 2;

enum class ListKind { Lines, Huge };

std::vector<std::string> saveTexts(ListKind kind) {
  if (kind == ListKind::Huge) return {"a@x.com", std::string(kHugeEntry, 'h'), "b@x.com"};
  std::vector<std::string> texts;
  for (int i = 0; i < kSaveLines; ++i) texts.push_back(addressLine(i));
  return texts;
}

std::string savedText(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += t + "\r\n";
  return out;
}

struct SaveFault {
  const char* name;
  std::function<void(FaultyFileSystem&)> inject;
  std::string message;  // empty: the save goes through
  ListKind list = ListKind::Lines;
  std::optional<FsCall> fires = std::nullopt;
};

void PrintTo(const SaveFault& c, std::ostream* os) { *os << c.name; }

class SaveFaults : public ::testing::TestWithParam<SaveFault> {
 protected:
  struct FileState {
    std::string bytes;
    mode_t mode;
    ino_t inode;
  };
  static std::optional<FileState> stateOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileState{readFile(path), st.st_mode & 07777, st.st_ino};
  }
};

TEST_P(SaveFaults, FailCleanlyOrSaveExactly) {
  const SaveFault& c = GetParam();
  const std::vector<std::string> texts = saveTexts(c.list);
  const AddressList list = AddressList::fromTexts(texts);
  NoProgress progress;
  const mode_t mask = ::umask(022);
  ::umask(mask);

  // Once over an existing file with its own permissions, once to a new name.
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "over an existing file" : "to a new file");
    TempDir dir;
    const std::string target = dir.file("out.txt");
    if (existing) {
      dir.write("out.txt", "old@example.com\r\n");
      ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    }
    const auto before = stateOf(target);
    SaveResult result;
    {
      FaultyFileSystem fs;
      c.inject(fs);
      result = saveListFile(target, list, progress);
      EXPECT_TRUE(fs.openDescriptors().empty());
      if (c.fires) {
        EXPECT_GT(fs.injected(*c.fires), 0);
      }
    }
    if (c.message.empty()) {
      ASSERT_FALSE(result.error) << result.error->message();
      EXPECT_EQ(result.written, static_cast<int32_t>(texts.size()));
      const auto after = stateOf(target);
      ASSERT_TRUE(after);
      EXPECT_TRUE(after->bytes == savedText(texts)) << "the saved file differs";
      EXPECT_EQ(after->mode, existing ? 0640u : (0666u & ~mask));
    } else {
      ASSERT_TRUE(result.error);
      EXPECT_EQ(result.error->message(), c.message);
      EXPECT_EQ(result.written, 0);
      const auto after = stateOf(target);
      ASSERT_EQ(after.has_value(), existing);
      if (existing) {  // the very same file, byte for byte, with its permissions
        EXPECT_EQ(after->bytes, before->bytes);
        EXPECT_EQ(after->mode, before->mode);
        EXPECT_EQ(after->inode, before->inode);
      }
    }
    EXPECT_EQ(filesIn(dir.path()), existing || c.message.empty() ? 1u : 0u)
        << "a temporary file was left behind";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Saver, SaveFaults,
    ::testing::Values(
        // Write errors and a full disk at byte k, around the first 1 MiB buffer and beyond.
        SaveFault{"write_error_at_byte_0",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, EIO, 0); },
                  "Error 5. Input/output error"},
        SaveFault{"write_error_at_byte_1",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, EIO, 1); },
                  "Error 5. Input/output error"},
        SaveFault{"disk_full_inside_the_first_buffer",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, ENOSPC, kFirstWrite - 1); },
                  "Error 28. No space left on device"},
        SaveFault{"disk_full_right_after_the_first_buffer",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, ENOSPC, kFirstWrite); },
                  "Error 28. No space left on device"},
        SaveFault{"disk_full_at_1_MiB",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, ENOSPC, kMiB); },
                  "Error 28. No space left on device"},
        SaveFault{"disk_full_in_the_third_buffer",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, ENOSPC, 2 * kMiB + 3); },
                  "Error 28. No space left on device"},
        SaveFault{"disk_full_at_the_last_byte",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, ENOSPC, kSaveBytes - 1); },
                  "Error 28. No space left on device"},
        SaveFault{"disk_full_between_short_writes",
                  [](FaultyFileSystem& fs) {
                    fs.shortTransfers(FsCall::Write, 12289).fail(FsCall::Write, ENOSPC, kMiB + 1);
                  },
                  "Error 28. No space left on device"},
        SaveFault{"write_error_inside_an_entry_larger_than_the_buffer",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, EIO, 9 + kMiB); },
                  "Error 5. Input/output error", ListKind::Huge},
        SaveFault{"disk_full_at_the_line_end_after_a_large_entry",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, ENOSPC, 9 + kHugeEntry); },
                  "Error 28. No space left on device", ListKind::Huge},
        // A write that moves nothing and reports no error would be retried for ever.
        SaveFault{"write_moves_nothing", [](FaultyFileSystem& fs) { fs.writeNothingAfter(kMiB); },
                  "Error 28. No space left on device"},
        // The steps after the writing.
        SaveFault{"sync_fails", [](FaultyFileSystem& fs) { fs.fail(FsCall::Fdatasync, EIO); },
                  "Error 5. Input/output error"},
        SaveFault{"sync_finds_the_disk_full",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Fdatasync, ENOSPC); },
                  "Error 28. No space left on device"},
        SaveFault{"early_writeback_and_sync_fail",
                  [](FaultyFileSystem& fs) {
                    fs.fail(FsCall::SyncFileRange, EIO).fail(FsCall::Fdatasync, EIO);
                  },
                  "Error 5. Input/output error", ListKind::Lines, FsCall::SyncFileRange},
        // Not every process may give a file to its old owner: the save goes on, and the
        // permissions are still the old file's.
        SaveFault{"owner_cannot_be_kept",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Fchown, EPERM); }, ""},
        SaveFault{"permissions_cannot_be_set",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Fchmod, EPERM); },
                  "Error 1. Operation not permitted"},
        SaveFault{"close_fails", [](FaultyFileSystem& fs) { fs.fail(FsCall::Close, EIO); },
                  "Error 5. Input/output error"},
        SaveFault{"close_finds_the_disk_full",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Close, ENOSPC); },
                  "Error 28. No space left on device"},
        SaveFault{"rename_across_file_systems",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Rename, EXDEV); },
                  "Error 18. Invalid cross-device link"},
        SaveFault{"rename_denied", [](FaultyFileSystem& fs) { fs.fail(FsCall::Rename, EACCES); },
                  "Error 13. Permission denied"},
        SaveFault{"temporary_file_denied",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Mkstemp, EACCES); },
                  "Error 13. Permission denied"},
        SaveFault{"temporary_file_on_a_read_only_disk",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Mkstemp, EROFS); },
                  "Error 30. Read-only file system"},
        SaveFault{"temporary_file_on_a_full_disk",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::Mkstemp, ENOSPC); },
                  "Error 28. No space left on device"},

        // Not failures: the file must come out byte for byte.
        SaveFault{"short_writes_of_4093_bytes",
                  [](FaultyFileSystem& fs) { fs.shortTransfers(FsCall::Write, 4093); }, ""},
        SaveFault{"short_writes_of_7_bytes_through_a_large_entry",
                  [](FaultyFileSystem& fs) { fs.shortTransfers(FsCall::Write, 7); }, "",
                  ListKind::Huge},
        SaveFault{"interrupted_before_the_first_byte",
                  [](FaultyFileSystem& fs) { fs.interruptOnce(FsCall::Write, 0); }, "",
                  ListKind::Lines, FsCall::Write},
        SaveFault{"interrupted_inside_the_second_buffer",
                  [](FaultyFileSystem& fs) {
                    fs.shortTransfers(FsCall::Write, 65536).interruptOnce(FsCall::Write, kMiB);
                  },
                  "", ListKind::Lines, FsCall::Write},
        SaveFault{"interrupted_inside_a_large_entry",
                  [](FaultyFileSystem& fs) {
                    fs.shortTransfers(FsCall::Write, 65536).interruptOnce(FsCall::Write, 9 + kMiB);
                  },
                  "", ListKind::Huge, FsCall::Write},
        // Starting the write-back early is a hint: the sync that follows is what must succeed.
        SaveFault{"early_writeback_fails_alone",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::SyncFileRange, EIO); }, "",
                  ListKind::Lines, FsCall::SyncFileRange},
        SaveFault{"early_writeback_unsupported",
                  [](FaultyFileSystem& fs) { fs.fail(FsCall::SyncFileRange, ENOSYS); }, "",
                  ListKind::Lines, FsCall::SyncFileRange}),
    [](const auto& info) { return std::string(info.param.name); });

// The folder is synced once the new file is renamed into it, or a crash could bring the old
// file back. A failing sync is reported (the new file is in place by then); a file system that
// cannot sync folders says EINVAL, and that is no failure.
TEST(SaveFaultsAfterRename, FolderSyncFollowsTheRenameAndItsFailureIsReported) {
  const AddressList list = AddressList::fromTexts({"new@x.com"});
  NoProgress progress;
  struct Case {
    int err;  // 0: the sync goes through
    std::string message;
  };
  for (const Case& c : {Case{0, ""}, Case{EINVAL, ""}, Case{ENOTSUP, ""},
                        Case{EIO, "Error 5. Input/output error"}}) {
    SCOPED_TRACE(c.err);
    TempDir dir;
    const std::string target = dir.write("out.txt", "old\r\n");
    SaveResult result;
    {
      FaultyFileSystem fs;
      if (c.err != 0) fs.fail(FsCall::Fsync, c.err);
      result = saveListFile(target, list, progress);
      EXPECT_EQ(fs.calls(FsCall::Fsync), 1);
      EXPECT_EQ(fs.calls(FsCall::Rename), 1);
      EXPECT_EQ(fs.calls(FsCall::Fchown), 1);  // the old file's owner offered to the new one
      EXPECT_TRUE(fs.openDescriptors().empty());
    }
    EXPECT_EQ(result.error ? result.error->message() : "", c.message);
    EXPECT_EQ(readFile(target), "new@x.com\r\n");
    EXPECT_EQ(filesIn(dir.path()), 1u);
  }
  // A folder one may write to but not open for reading cannot be synced: the save stands.
  {
    TempDir dir;
    const std::string target = dir.write("out.txt", "old\r\n");
    FaultyFileSystem fs;
    fs.fail(FsCall::Open, EACCES);
    const SaveResult saved = saveListFile(target, list, progress);
    EXPECT_FALSE(saved.error);
    EXPECT_EQ(saved.written, 1);
    EXPECT_EQ(readFile(target), "new@x.com\r\n");
  }
  // No sync of a folder when the rename fails.
  TempDir dir;
  const std::string target = dir.write("out.txt", "old\r\n");
  FaultyFileSystem fs;
  fs.fail(FsCall::Rename, EIO);
  EXPECT_TRUE(saveListFile(target, list, progress).error);
  EXPECT_EQ(fs.calls(FsCall::Fsync), 0);
}

// What the saver asks of the target before writing goes through the file calls too: a file
// that may not be written is refused before anything is made.
TEST(SaveFaultsBeforeWriting, TargetThatMayNotBeWrittenIsRefusedUntouched) {
  TempDir dir;
  const std::string target = dir.write("out.txt", "old\r\n");
  const AddressList list = AddressList::fromTexts({"new@x.com"});
  NoProgress progress;
  FaultyFileSystem fs;
  fs.fail(FsCall::Access, EACCES);
  const SaveResult result = saveListFile(target, list, progress);
  ASSERT_TRUE(result.error);
  EXPECT_EQ(result.error->message(), "Error 13. Permission denied");
  EXPECT_EQ(fs.calls(FsCall::Lstat), 1);
  EXPECT_EQ(fs.calls(FsCall::Stat), 1);
  EXPECT_EQ(fs.calls(FsCall::Mkstemp), 0);
  EXPECT_EQ(readFile(target), "old\r\n");
  EXPECT_EQ(filesIn(dir.path()), 1u);
}

// Targets that are not regular files are written in place; their failures are reported too.
TEST(SaveFaultsInPlace, DeviceTargetsReportEveryFailure) {
  const AddressList list = AddressList::fromTexts(saveTexts(ListKind::Lines));
  NoProgress progress;
  struct Case {
    const char* name;
    std::function<void(FaultyFileSystem&)> inject;
    std::string message;
  };
  const Case cases[] = {
      {"open_denied", [](FaultyFileSystem& fs) { fs.fail(FsCall::Open, EACCES); },
       "Error 13. Permission denied"},
      {"write_error_at_1_MiB", [](FaultyFileSystem& fs) { fs.fail(FsCall::Write, EIO, kMiB); },
       "Error 5. Input/output error"},
      {"write_moves_nothing", [](FaultyFileSystem& fs) { fs.writeNothingAfter(0); },
       "Error 28. No space left on device"},
      {"close_fails", [](FaultyFileSystem& fs) { fs.fail(FsCall::Close, EIO); },
       "Error 5. Input/output error"},
      {"short_and_interrupted_writes",
       [](FaultyFileSystem& fs) {
         fs.shortTransfers(FsCall::Write, 4093).interruptOnce(FsCall::Write, kMiB);
       },
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyFileSystem fs;
    c.inject(fs);
    const SaveResult result = saveListFile("/dev/null", list, progress);
    EXPECT_TRUE(fs.openDescriptors().empty());
    if (c.message.empty()) {
      ASSERT_FALSE(result.error) << result.error->message();
      EXPECT_EQ(result.written, kSaveLines);
      EXPECT_EQ(fs.bytesWritten(), kSaveBytes);
    } else {
      ASSERT_TRUE(result.error);
      EXPECT_EQ(result.error->message(), c.message);
    }
  }
}

// The seam itself: the system's calls are back once a faulty file system is gone.
TEST(FileSystemSeam, RestoresTheSystemCallsAfterATest) {
  {
    FaultyFileSystem fs;
    fs.fail(FsCall::Open, EACCES);
    EXPECT_NE(&fileSystem(), &systemFileSystem());
  }
  EXPECT_EQ(&fileSystem(), &systemFileSystem());
  TempDir dir;
  NoProgress progress;
  EXPECT_FALSE(loadListFile(dir.write("list.txt", "a@x.com\n"), progress).error);
}

}  // namespace
}  // namespace brisko
