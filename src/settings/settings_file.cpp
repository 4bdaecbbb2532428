// Checking that the settings file can be read.
#include "settings/settings_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "core/file_system.h"

namespace brisko {

// The folder is chosen from a non-empty XDG_CONFIG_HOME, then a non-empty HOME, then the password
// entry's home, then "/". For example, with HOME=/home/u and XDG unset, the result is
// /home/u/.config/brisko/brisko.ini.
std::string userSettingsFile() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (xdg != nullptr && *xdg != '\0') {
    folder = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      const passwd* user = ::getpwuid(::getuid());
      home = user != nullptr ? user->pw_dir : "/";
    }
    folder = std::string(home) + "/.config";
  }
  return folder + "/brisko/brisko.ini";
}

int openSettingsFile(const std::string& path, std::optional<FileError>& error) {
  error.reset();
  const FileSystem& fs = fileSystem();
  // O_NONBLOCK keeps a FIFO from blocking while it waits for a writer. O_CLOEXEC keeps the
  // descriptor out of child processes.
  const int fd = fs.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0);
  if (fd < 0) {
    // ENOENT means nothing is stored yet, so -1 is returned with error left empty.
    if (errno != ENOENT) error = FileError::fromErrno(errno);
    return -1;
  }
  struct stat st {};
  // fstat checks the file that was actually opened, not the path a second time.
  if (fs.fstat(fd, &st) != 0) {
    error = FileError::fromErrno(errno);
  } else if (S_ISDIR(st.st_mode)) {
    error = FileError::fromErrno(EISDIR);
  } else if (!S_ISREG(st.st_mode)) {
    error = notRegularFileError();
  }
  // A descriptor is returned only for a regular file. In every other case it is closed here.
  if (!error) return fd;
  fs.close(fd);
  return -1;
}

std::optional<FileError> settingsFileReadError(const std::string& path) {
  std::optional<FileError> error;
  const int fd = openSettingsFile(path, error);
  if (fd >= 0) fileSystem().close(fd);
  return error;
}

}  // namespace brisko
