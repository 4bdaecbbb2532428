// The failure of a file operation as the window reports it: a number and a description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace brisko {

struct FileError {
  int number = 0;
  std::string description;

  // "Error " + number + ". " + description
  std::string message() const;
  // The error for errno value err, described by the system.
  static FileError fromErrno(int err);
};

// A list file that holds nothing to load.
FileError emptyFileError();
// A list file of limit bytes or more (a whole number of GiB): the window's lists stay under
// 2 GiB; the command line's under what the list's positions reach.
FileError fileTooLargeError(uint64_t limit = uint64_t{1} << 31);
// A list of more entries than the list can number.
FileError tooManyEntriesError();
// A run that needs about needed bytes of memory where available are left (see
// core/available_memory.h), said before it starts, or as standard input outgrows them.
FileError notEnoughMemoryError(uint64_t needed, uint64_t available);
// A name that leads to a device, a pipe or a socket where a file is wanted.
FileError notRegularFileError();
// Files beside the list (keywords, addresses to keep, the settings) must be smaller than this:
// each is held in memory whole, with more for every line.
inline constexpr size_t kMaxSideFileSize = size_t{256} << 20;
// A keyword, keep or settings file of kMaxSideFileSize bytes or more.
FileError sideFileTooLargeError();
// Reads fd to its end through the file calls in use (core/file_system.h), appending to out; the
// error of a read that fails, or sideFileTooLargeError() once out would reach
// kMaxSideFileSize bytes (out is then emptied: /dev/zero must not fill memory).
std::optional<FileError> readSideFile(int fd, std::string& out);
// A file whose size or time of change differs after it was read from before.
FileError fileChangedError();
// A file in a text encoding of two or four bytes a character ("UTF-16"), known by the bytes
// it starts with ("FF FE"), which a list of bytes cannot be read from.
FileError otherEncodingError(const std::string& encoding, const std::string& startBytes);

}  // namespace brisko
