// A file system whose calls fail on demand. While a FaultyFileSystem lives, the list files are
// read and written through it: every call is passed to the real one unless it has been told to
// fail, to move fewer bytes, to be interrupted or to find the end of the file early. It counts
// the calls and keeps the descriptors that are open, so a test can tell that none was leaked.
// One lives at a time.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>

#include "core/file_system.h"

namespace brisko::test {

enum class FsCall {
  Open,
  Mkstemp,
  Fstat,
  Stat,
  Lstat,
  Readlink,
  Access,
  Read,
  Write,
  SyncFileRange,
  Fchmod,
  Fchown,
  Fdatasync,
  Fsync,
  Close,
  Rename,
  Unlink
};
inline constexpr size_t kFsCallCount = 17;

class FaultyFileSystem {
 public:
  FaultyFileSystem() : scope_(kTable) { active_ = this; }
  ~FaultyFileSystem() { active_ = nullptr; }
  FaultyFileSystem(const FaultyFileSystem&) = delete;
  FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

  // Makes call fail with err. Read and write fail once `afterBytes` bytes have passed through
  // them; the call that would cross that point moves only the bytes before it, as a disk does
  // when it fails or fills up partway. Other calls fail every time; a failing close still
  // closes the descriptor, as the system's does.
  FaultyFileSystem& fail(FsCall call, int err, size_t afterBytes = 0) {
    plan(call).err = err;
    plan(call).failAfter = afterBytes;
    return *this;
  }
  // Read or write moves at most maxBytes per call.
  FaultyFileSystem& shortTransfers(FsCall call, size_t maxBytes) {
    plan(call).maxBytes = maxBytes;
    return *this;
  }
  // The first read or write at or after `afterBytes` is interrupted by a signal (EINTR)
  // before it moves anything; the ones after it go through.
  FaultyFileSystem& interruptOnce(FsCall call, size_t afterBytes = 0) {
    plan(call).interruptAt = afterBytes;
    return *this;
  }
  // Reads find the end of the file once `bytes` have been read, as when the file is cut short.
  FaultyFileSystem& endReadsAt(size_t bytes) {
    readEnd_ = bytes;
    return *this;
  }
  // Writes move nothing and return 0 once `afterBytes` have been written. A writer that keeps
  // trying is stopped after kStuckWrites such calls with EIO, so a test fails rather than hangs.
  FaultyFileSystem& writeNothingAfter(size_t afterBytes) {
    writeNothingAt_ = afterBytes;
    return *this;
  }
  static constexpr int kStuckWrites = 1000;

  // Runs after every read that moved bytes, with the number read so far: a test changes the
  // real file here (truncates, extends or removes it) while it is being read.
  std::function<void(size_t)> afterRead;

  int calls(FsCall call) const { return calls_[index(call)]; }
  // Calls that returned an injected error (EINTR included).
  int injected(FsCall call) const { return injected_[index(call)]; }
  size_t bytesRead() const { return moved_[index(FsCall::Read)]; }
  size_t bytesWritten() const { return moved_[index(FsCall::Write)]; }
  // Descriptors opened through this file system and not yet closed.
  const std::set<int>& openDescriptors() const { return open_; }

 private:
  struct Plan {
    std::optional<int> err;
    size_t failAfter = 0;
    size_t maxBytes = std::numeric_limits<size_t>::max();
    std::optional<size_t> interruptAt;
  };

  static size_t index(FsCall call) { return static_cast<size_t>(call); }
  Plan& plan(FsCall call) { return plans_[index(call)]; }
  static FaultyFileSystem& self() { return *active_; }

  // Counts the call; true (with errno set) when it is to fail outright.
  bool failsNow(FsCall call) {
    ++calls_[index(call)];
    const Plan& p = plan(call);
    if (!p.err) return false;
    ++injected_[index(call)];
    errno = *p.err;
    return true;
  }
  int opened(int fd) {
    if (fd >= 0) open_.insert(fd);
    return fd;
  }

  // A read or a write of up to count bytes through move(n).
  template <typename Move>
  ssize_t transfer(FsCall call, size_t count, Move move) {
    const size_t i = index(call);
    ++calls_[i];
    Plan& p = plan(call);
    size_t& done = moved_[i];
    if (p.interruptAt && done >= *p.interruptAt) {
      p.interruptAt.reset();
      ++injected_[i];
      errno = EINTR;
      return -1;
    }
    if (p.err && done >= p.failAfter) {
      ++injected_[i];
      errno = *p.err;
      return -1;
    }
    if (call == FsCall::Read && readEnd_ && done >= *readEnd_) return 0;
    if (call == FsCall::Write && writeNothingAt_ && done >= *writeNothingAt_) {
      if (++stuckWrites_ > kStuckWrites) {
        errno = EIO;
        return -1;
      }
      return 0;
    }
    size_t n = std::min(count, p.maxBytes);
    if (p.err) n = std::min(n, p.failAfter - done);
    if (p.interruptAt) n = std::min(n, *p.interruptAt - done);
    if (call == FsCall::Read && readEnd_) n = std::min(n, *readEnd_ - done);
    if (call == FsCall::Write && writeNothingAt_) n = std::min(n, *writeNothingAt_ - done);
    const ssize_t got = move(n);
    if (got > 0) {
      done += static_cast<size_t>(got);
      if (call == FsCall::Read && afterRead) afterRead(done);
    }
    return got;
  }

  static const FileSystem kTable;

  inline static FaultyFileSystem* active_ = nullptr;

  ScopedFileSystem scope_;
  std::array<Plan, kFsCallCount> plans_{};
  std::array<int, kFsCallCount> calls_{};
  std::array<int, kFsCallCount> injected_{};
  std::array<size_t, kFsCallCount> moved_{};
  std::optional<size_t> readEnd_;
  std::optional<size_t> writeNothingAt_;
  int stuckWrites_ = 0;
  std::set<int> open_;
};

// The table's calls reach the living FaultyFileSystem through active_.
inline const FileSystem FaultyFileSystem::kTable{
    [](const char* path, int flags, mode_t mode) {
      if (self().failsNow(FsCall::Open)) return -1;
      return self().opened(systemFileSystem().open(path, flags, mode));
    },
    [](char* pathTemplate) {
      if (self().failsNow(FsCall::Mkstemp)) return -1;
      return self().opened(systemFileSystem().mkstemp(pathTemplate));
    },
    [](int fd, struct stat* st) {
      if (self().failsNow(FsCall::Fstat)) return -1;
      return systemFileSystem().fstat(fd, st);
    },
    [](const char* path, struct stat* st) {
      if (self().failsNow(FsCall::Stat)) return -1;
      return systemFileSystem().stat(path, st);
    },
    [](const char* path, struct stat* st) {
      if (self().failsNow(FsCall::Lstat)) return -1;
      return systemFileSystem().lstat(path, st);
    },
    [](const char* path, char* buffer, size_t size) -> ssize_t {
      if (self().failsNow(FsCall::Readlink)) return -1;
      return systemFileSystem().readlink(path, buffer, size);
    },
    [](const char* path, int mode) {
      if (self().failsNow(FsCall::Access)) return -1;
      return systemFileSystem().access(path, mode);
    },
    [](int fd, void* buffer, size_t count) {
      return self().transfer(FsCall::Read, count,
                             [&](size_t n) { return systemFileSystem().read(fd, buffer, n); });
    },
    [](int fd, const void* data, size_t count) {
      return self().transfer(FsCall::Write, count,
                             [&](size_t n) { return systemFileSystem().write(fd, data, n); });
    },
    [](int fd, off_t offset, off_t count, unsigned int flags) {
      if (self().failsNow(FsCall::SyncFileRange)) return -1;
      return systemFileSystem().syncFileRange(fd, offset, count, flags);
    },
    [](int fd, mode_t mode) {
      if (self().failsNow(FsCall::Fchmod)) return -1;
      return systemFileSystem().fchmod(fd, mode);
    },
    [](int fd, uid_t owner, gid_t group) {
      if (self().failsNow(FsCall::Fchown)) return -1;
      return systemFileSystem().fchown(fd, owner, group);
    },
    [](int fd) {
      if (self().failsNow(FsCall::Fdatasync)) return -1;
      return systemFileSystem().fdatasync(fd);
    },
    [](int fd) {
      if (self().failsNow(FsCall::Fsync)) return -1;
      return systemFileSystem().fsync(fd);
    },
    [](int fd) {
      self().open_.erase(fd);
      const int rc = systemFileSystem().close(fd);
      if (self().failsNow(FsCall::Close)) return -1;  // closed all the same
      return rc;
    },
    [](const char* from, const char* to) {
      if (self().failsNow(FsCall::Rename)) return -1;
      return systemFileSystem().rename(from, to);
    },
    [](const char* path) {
      if (self().failsNow(FsCall::Unlink)) return -1;
      return systemFileSystem().unlink(path);
    },
};

}  // namespace brisko::test
