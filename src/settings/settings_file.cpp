// Checking that the settings file can be read.
#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brisko {

std::optional<FileError> settingsFileReadError(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    return FileError::fromErrno(errno);
  }
  struct stat st {};
  std::optional<FileError> error;
  if (::fstat(fd, &st) != 0) {
    error = FileError::fromErrno(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = FileError::fromErrno(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    error = notRegularFileError();
  }
  ::close(fd);
  return error;
}

}  // namespace brisko
