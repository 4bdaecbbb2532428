// Error texts for file operations.
#include "core/file_error.h"

#include <cerrno>
#include <cstring>

#include "core/available_memory.h"
#include "core/file_system.h"

namespace brisko {

// Builds the window's text from both fields: number 5 with description "x" gives "Error 5. x".
std::string FileError::message() const {
  return "Error " + std::to_string(number) + ". " + description;
}

FileError FileError::fromErrno(int err) { return FileError{err, std::strerror(err)}; }

FileError emptyFileError() {
  return FileError{ENODATA, "The file is empty: it holds no addresses."};
}

// The shift by 30 turns bytes into whole GiB, rounding down: the default of 2^31 bytes reads "2
// GiB".
FileError fileTooLargeError(uint64_t limit) {
  return FileError{EFBIG, "File too large: Brisko reads list files smaller than " +
                              std::to_string(limit >> 30) + " GiB."};
}

FileError tooManyEntriesError() {
  return FileError{EFBIG,
                   "Too many lines: Brisko reads lists of at most 2,147,483,647 addresses."};
}

FileError notEnoughMemoryError(uint64_t needed, uint64_t available) {
  return FileError{ENOMEM, "Not enough memory for this run: it needs about " + sizeText(needed) +
                               ", and " + sizeText(available) + " is available."};
}

FileError sideFileTooLargeError() {
  return FileError{EFBIG,
                   "File too large: Brisko reads keyword, keep and settings files "
                   "smaller than 256 MiB."};
}

// Appends to whatever out already holds; returns no error once a read reports the end of the file.
std::optional<FileError> readSideFile(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = fileSystem().read(fd, buffer, sizeof buffer);
    // A read cut short by a signal is tried again rather than reported as a failure.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FileError::fromErrno(errno);
    if (n == 0) return std::nullopt;
    // Checked before appending, so out never grows past the limit. The >= means a total of exactly
    // kMaxSideFileSize bytes is refused too, which matches "smaller than 256 MiB".
    if (out.size() + static_cast<size_t>(n) >= kMaxSideFileSize) {
      // Emptied so that a caller gets no part of a file that was refused.
      out.clear();
      return sideFileTooLargeError();
    }
    out.append(buffer, static_cast<size_t>(n));
  }
}

FileError notRegularFileError() {
  return FileError{ENODEV,
                   "Not a regular file: Brisko reads files, not devices, pipes or sockets."};
}

FileError fileChangedError() {
  return FileError{EAGAIN, "The file changed while it was being read."};
}

// Both texts go into the message unchanged, so the caller must already have made startBytes
// readable.
FileError otherEncodingError(const std::string& encoding, const std::string& startBytes) {
  return FileError{EILSEQ, "The file is in " + encoding + " (it starts with the bytes " +
                               startBytes +
                               "), which Brisko does not read. Save it as UTF-8 (in a "
                               "spreadsheet, as \"CSV UTF-8\"; in a text editor, with the "
                               "UTF-8 encoding) and load it again."};
}

}  // namespace brisko
