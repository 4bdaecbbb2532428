// Writing list files safely.
#include "list/list_saver.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "core/file_system.h"
#include "core/temp_file_cleanup.h"
#include "core/unique_fd.h"
#include "list/table.h"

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
  // A table keeps the file's own line end.
  if (list.table()) lineEnd = list.table()->lineEnd;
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

  auto putText = [&](const char* data, size_t size) {
    if (used + size + endSize > kBufferSize) flush();
    if (size + endSize > kBufferSize) {  // a huge entry goes straight to the file
      if (!writeAll(fd, data, size, err) || !writeAll(fd, lineEnd.data(), endSize, err)) {
        throw WriteFailure{err};
      }
      // So that the next range handed to the disk is right.
      flushed += static_cast<off_t>(size + endSize);
      return;
    }
    std::memcpy(buffer.get() + used, data, size);
    used += size;
    std::memcpy(buffer.get() + used, lineEnd.data(), endSize);
    used += endSize;
  };
  // A table writes its header, then the row of each entry kept, as loaded.
  const LoadedTable* table = list.table();
  const std::string_view loaded = list.loadedBytes();
  if (table && table->bom) {  // a spreadsheet reads UTF-8 by it
    std::memcpy(buffer.get(), kUtf8Bom.data(), kUtf8Bom.size());
    used = kUtf8Bom.size();
  }
  if (table && table->header) putText(table->headerText.data(), table->headerText.size());
  uint32_t lastRow = 0;
  // A row of several addresses is written where the first of them kept stands, once.
  std::vector<bool> rowWritten(table && table->severalPerRow ? table->rows() : 0);
  auto put = [&](const Entry& e) {
    if (table) {
      if (const auto row = table->rowOf(e.place(), lastRow)) {
        lastRow = *row;
        if (!rowWritten.empty()) {
          if (rowWritten[*row]) return false;
          rowWritten[*row] = true;
        }
        const std::string_view text = table->rowText(*row, loaded);
        putText(text.data(), text.size());
        return true;
      }
    }
    putText(list.data(e), list.sizeOf(e));
    return true;
  };

  const int32_t upper = list.upper();
  const Entry* entries = list.entries();
  int32_t written = 0;
  // After a sort the entries point all over the loaded bytes: each entry's bytes are fetched
  // a few entries ahead, so that copying does not wait on memory once per entry.
  constexpr int32_t kFetchAhead = 16;
  for (int32_t j = 0; j <= upper; ++j) {
    if (j + kFetchAhead <= upper) __builtin_prefetch(list.data(entries[j + kFetchAhead]));
    if (!entries[j].isRemoved() && put(entries[j])) ++written;
    if (j % kSaveReportEvery == 0) {
      progress.setStatus(StatusText{"Wrote ", written, " adresses to file."});
      progress.setValue(percentage(written, upper));
      progress.yield();
    }
  }
  flush();
  return written;
}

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

// The temporary file's name template beside target: ".NAME.brisko-XXXXXX", with NAME cut short
// where the whole would be longer than the folder allows.
std::string tempTemplateFor(const std::string& target) {
  const std::string folder = directoryOf(target);
  std::string base = baseNameOf(target);
  static constexpr std::string_view kSuffix = ".brisko-XXXXXX";
  long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  const size_t room = static_cast<size_t>(nameMax) - 1 - kSuffix.size();
  if (base.size() > room) base.resize(room);
  return folder + "/." + base + std::string(kSuffix);
}

// The descriptor that a name of the process's own open descriptors stands for.
std::optional<int> descriptorNamed(const std::string& path) {
  std::error_code ec;
  const std::string full = std::filesystem::absolute(path, ec).lexically_normal().string();
  const std::string pid = std::to_string(::getpid());
  for (const std::string& prefix :
       {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
        std::string("/proc/thread-self/fd/"), "/proc/" + pid + "/fd/"}) {
    if (full.size() <= prefix.size() || full.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string digits = full.substr(prefix.size());
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    return std::stoi(digits);
  }
  if (full == "/dev/stdin") return 0;
  if (full == "/dev/stdout") return 1;
  if (full == "/dev/stderr") return 2;
  return std::nullopt;
}

// Fills a target that is not a regular file, opened by its name.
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

SaveResult prepareListFile(const std::string& path, const AddressList& list, Progress& progress,
                           PendingSave& pending, std::string_view lineEnd) {
  return prepareFileWith(
      path, [&](int fd) { return writeLines(fd, list, progress, lineEnd); }, pending);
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

SaveTarget resolveSaveTarget(const std::string& requested) {
  SaveTarget target;
  std::string path = requested;
  // As many links in a row as the system itself follows.
  for (int hops = 0; hops <= 40; ++hops) {
    if (const auto fd = descriptorNamed(path)) {
      target.descriptor = *fd;
      return target;
    }
    struct stat st {};
    if (fileSystem().lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target.path = path;
      return target;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1, '\0');
    const ssize_t n = fileSystem().readlink(path.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) {  // changed under us: the name as given
      target.path = path;
      return target;
    }
    link.resize(static_cast<size_t>(n));
    path = !link.empty() && link.front() == '/' ? link : directoryOf(path) + "/" + link;
  }
  target.error = FileError::fromErrno(ELOOP);
  return target;
}

PendingSave::~PendingSave() { discard(); }

void PendingSave::discard() {
  if (!temp_.empty()) fileSystem().unlink(temp_.c_str());
  temp_.clear();
  registration_.release();
}

std::optional<FileError> PendingSave::commit() {
  if (auto error = putInPlace()) return error;
  return syncFolder();
}

std::optional<FileError> PendingSave::putInPlace() {
  if (temp_.empty()) return std::nullopt;
  if (fileSystem().rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    discard();
    return FileError::fromErrno(err);
  }
  temp_.clear();
  registration_.release();
  renamed_ = true;
  return std::nullopt;
}

std::optional<FileError> PendingSave::syncFolder() {
  if (!renamed_) return std::nullopt;
  renamed_ = false;
  const FileSystem& fs = fileSystem();
  UniqueFd folder(fs.open(directoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
  if (!folder.valid()) return std::nullopt;  // a folder one may write to but not read
  if (fs.fsync(folder.get()) == 0) return std::nullopt;
  const int err = errno;
  if (err == EINVAL || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS) return std::nullopt;
  return FileError::fromErrno(err);
}

SaveResult prepareFileWith(const std::string& requested, const FileBody& body,
                           PendingSave& pending) {
  SaveResult result;
  if (requested.empty()) {
    result.error = FileError::fromErrno(ENOENT);
    return result;
  }
  const SaveTarget where = resolveSaveTarget(requested);
  if (where.error) {
    result.error = where.error;
    return result;
  }
  if (where.descriptor >= 0) {
    // Opening a socket by its name fails; writing into one (the window system's connection,
    // say) through its number must not succeed either.
    struct stat st {};
    if (fileSystem().fstat(where.descriptor, &st) == 0 && S_ISSOCK(st.st_mode)) {
      result.error = FileError::fromErrno(ENXIO);
      return result;
    }
    return saveToWith(where.descriptor, body);
  }
  const std::string& target = where.path;
  struct stat st {};
  bool exists = false;
  if (fileSystem().stat(target.c_str(), &st) == 0) {
    exists = true;
    if (S_ISDIR(st.st_mode)) {
      result.error = FileError::fromErrno(EISDIR);
      return result;
    }
    if (!S_ISREG(st.st_mode)) return saveInPlace(target, body);
    if (fileSystem().access(target.c_str(), W_OK) != 0) {
      result.error = FileError::fromErrno(errno);
      return result;
    }
  }

  std::string temp = tempTemplateFor(target);
  const FileSystem& fs = fileSystem();
  int made = -1;
  int err = 0;
  {
    const HeldSignals held;  // no signal between making the file and registering it
    made = fs.mkstemp(temp.data());
    err = errno;
    if (made >= 0) {
      pending.temp_ = temp;
      pending.target_ = target;
      pending.registration_ = TempFileRegistration(temp);
    }
  }
  UniqueFd fd(made);
  if (!fd.valid()) {
    result.error = FileError::fromErrno(err);
    return result;
  }

  try {
    result.written = body(fd.get());
  } catch (const WriteFailure& f) {
    result.error = FileError::fromErrno(f.err);
  } catch (const std::bad_alloc&) {
    result.error = FileError::fromErrno(ENOMEM);
  }
  if (!result.error) {
    // The old file's owner and group where the process may give them (a file saved by root
    // stays its owner's); the permissions after, as a change of owner can clear some of them.
    if (exists) fs.fchown(fd.get(), st.st_uid, st.st_gid);
    const mode_t mode = exists ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (fs.fchmod(fd.get(), mode) != 0 || fs.fdatasync(fd.get()) != 0 || fd.reset() != 0) {
      result.error = FileError::fromErrno(errno);
    }
  }
  if (result.error) {
    fd.reset();
    pending.discard();
    result.written = 0;
  }
  return result;
}

SaveResult saveFileWith(const std::string& path, const FileBody& body) {
  PendingSave pending;
  SaveResult result = prepareFileWith(path, body, pending);
  if (result.error) return result;
  if (auto error = pending.commit()) {
    result.error = std::move(error);
    result.written = 0;
  }
  return result;
}

}  // namespace brisko
