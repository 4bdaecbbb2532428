// What brisko-clean's command line and its run share (see clean_support.h).
#include "app/clean_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "app/printable.h"
#include "core/file_system.h"
#include "steps/keyword_filter.h"

namespace brisko {

// Writes in a loop so that a partial write resumes at done. Each write interrupted by a signal is
// retried. An error or a zero write ends it silently, leaving the rest unwritten.
void say(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report; the exit status still tells
    done += static_cast<size_t>(n);
  }
}

bool isKeyword(PatternMatcher& matcher, const std::string& word) {
  return MatchesPattern(matcher, kKeywordEntryPattern, word);
}

// The word is shortened by cutForMessage (60 bytes by default), so a huge line read from a file
// stays a short message.
std::string badKeyword(const std::string& word) {
  return "Invalid keyword '" + cutForMessage(word) +
         "': a keyword holds only letters, digits and the characters @ - _ . (as in the "
         "window's Add).";
}

// With "-", reads from in and leaves it open. A named file is opened here and always closed after
// reading, even on a read error. A failed open gives the error from errno.
std::optional<FileError> readAll(const std::string& path, int in, std::string& out) {
  const bool standardInput = path == "-";
  const FileSystem& fs = fileSystem();
  const int fd = standardInput ? in : fs.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return FileError::fromErrno(errno);
  const std::optional<FileError> error = readSideFile(fd, out);
  if (!standardInput) fs.close(fd);
  return error;
}

// "-" is the only name that is replaced.
std::string nameOf(const std::string& path, const char* standardName) {
  return path == "-" ? standardName : path;
}

}  // namespace brisko
