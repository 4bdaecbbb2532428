// Writing list files safely.
#include "list/list_saver.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "list/file_system.h"
#include "list/unique_fd.h"

namespace brisko {
namespace {

bool writeAll(int fd, const char* data, size_t size, int& err) {
  while (size > 0) {
    const ssize_t n = fileSystem().write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    if (n == 0) {  // nothing taken and no error given: retrying would spin for ever
      err = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Writes the list's lines to fd through a buffer; returns the number written.
int32_t writeLines(int fd, const AddressList& list, Progress& progress, std::string_view lineEnd) {
  const size_t endSize = lineEnd.size();
  constexpr size_t kBufferSize = size_t{1} << 20;
  std::unique_ptr<char[]> buffer(new char[kBufferSize]);  // no need to zero it first
  size_t used = 0;
  int err = 0;
  off_t flushed = 0;
  auto flush = [&] {
    if (!writeAll(fd, buffer.get(), used, err)) throw WriteFailure{err};
    // Start writing this part to disk now, so the final sync has little left to wait for.
    fileSystem().syncFileRange(fd, flushed, static_cast<off_t>(used), SYNC_FILE_RANGE_WRITE);
    flushed += static_cast<off_t>(used);
    used = 0;
  };

  auto put = [&](const Entry& e) {
    const char* data = list.data(e);
    if (used + e.size + endSize > kBufferSize) flush();
    if (e.size + endSize > kBufferSize) {  // a huge entry goes straight to the file
      if (!writeAll(fd, data, e.size, err) || !writeAll(fd, lineEnd.data(), endSize, err)) {
        throw WriteFailure{err};
      }
      // So that the next range handed to the disk is right.
      flushed += static_cast<off_t>(e.size + endSize);
      return;
    }
    std::memcpy(buffer.get() + used, data, e.size);
    used += e.size;
    buffer[used] = lineEnd[0];
    if (endSize == 2) buffer[used + 1] = lineEnd[1];
    used += endSize;
  };

  const int32_t upper = list.upper();
  const Entry* entries = list.entries();
  int32_t written = 0;
  // After a sort the entries point all over the loaded bytes: each entry's bytes are fetched
  // a few entries ahead, so that copying does not wait on memory once per entry.
  constexpr int32_t kFetchAhead = 16;
  for (int32_t j = 0; j <= upper; ++j) {
    if (j + kFetchAhead <= upper) __builtin_prefetch(list.data(entries[j + kFetchAhead]));
    if (!entries[j].isRemoved()) {
      put(entries[j]);
      ++written;
    }
    if (j % kSaveReportEvery == 0) {
      progress.setStatus(StatusText{"Wrote ", written, " adresses to file."});
      progress.setValue(percentage(written, upper));
      progress.yield();
    }
  }
  flush();
  return written;
}

// Removes the temporary file unless the save went through.
class TempFileGuard {
 public:
  explicit TempFileGuard(std::string path) : path_(std::move(path)) {}
  ~TempFileGuard() {
    if (!path_.empty()) fileSystem().unlink(path_.c_str());
  }
  void release() { path_.clear(); }

 private:
  std::string path_;
};

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

std::string directoryOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

SaveResult saveInPlace(const std::string& path, const FileBody& body) {
  SaveResult result;
  UniqueFd fd(fileSystem().open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0));
  if (!fd.valid()) {
    result.error = FileError::fromErrno(errno);
    return result;
  }
  try {
    result.written = body(fd.get());
  } catch (const WriteFailure& f) {
    result.error = FileError::fromErrno(f.err);
    return result;
  } catch (const std::bad_alloc&) {
    result.error = FileError::fromErrno(ENOMEM);
    return result;
  }
  if (fd.reset() != 0) result.error = FileError::fromErrno(errno);
  return result;
}

}  // namespace

void writeAllOrThrow(int fd, const char* data, size_t size) {
  int err = 0;
  if (!writeAll(fd, data, size, err)) throw WriteFailure{err};
}

SaveResult saveListFile(const std::string& path, const AddressList& list, Progress& progress,
                        std::string_view lineEnd) {
  return saveFileWith(path, [&](int fd) { return writeLines(fd, list, progress, lineEnd); });
}

SaveResult saveListTo(int fd, const AddressList& list, Progress& progress,
                      std::string_view lineEnd) {
  return saveToWith(fd, [&](int out) { return writeLines(out, list, progress, lineEnd); });
}

SaveResult saveToWith(int fd, const FileBody& body) {
  SaveResult result;
  try {
    result.written = body(fd);
  } catch (const WriteFailure& f) {
    result.error = FileError::fromErrno(f.err);
  } catch (const std::bad_alloc&) {
    result.error = FileError::fromErrno(ENOMEM);
  }
  return result;
}

SaveResult saveFileWith(const std::string& requested, const FileBody& body) {
  SaveResult result;
  if (requested.empty()) {
    result.error = FileError::fromErrno(ENOENT);
    return result;
  }
  std::string target = requested;
  struct stat st {};
  bool exists = false;
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Save through a link into the file it names, keeping the link.
    char resolved[PATH_MAX];
    if (::realpath(target.c_str(), resolved) != nullptr) target = resolved;
  }
  if (::stat(target.c_str(), &st) == 0) {
    exists = true;
    if (S_ISDIR(st.st_mode)) {
      result.error = FileError::fromErrno(EISDIR);
      return result;
    }
    if (!S_ISREG(st.st_mode)) return saveInPlace(target, body);
    if (::access(target.c_str(), W_OK) != 0) {
      result.error = FileError::fromErrno(errno);
      return result;
    }
  }

  std::string temp = directoryOf(target) + "/." + baseNameOf(target) + ".brisko-XXXXXX";
  const FileSystem& fs = fileSystem();
  UniqueFd fd(fs.mkstemp(temp.data()));
  if (!fd.valid()) {
    result.error = FileError::fromErrno(errno);
    return result;
  }
  TempFileGuard guard(temp);

  const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
  try {
    result.written = body(fd.get());
  } catch (const WriteFailure& f) {
    result.error = FileError::fromErrno(f.err);
    return result;
  } catch (const std::bad_alloc&) {
    result.error = FileError::fromErrno(ENOMEM);
    return result;
  }
  if (fs.fchmod(fd.get(), mode) != 0 || fs.fdatasync(fd.get()) != 0 || fd.reset() != 0 ||
      fs.rename(temp.c_str(), target.c_str()) != 0) {
    result.error = FileError::fromErrno(errno);
    result.written = 0;
    return result;
  }
  guard.release();
  return result;
}

}  // namespace brisko
