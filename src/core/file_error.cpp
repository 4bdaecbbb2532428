// Error texts for file operations.
#include "core/file_error.h"

#include <cerrno>
#include <cstring>

namespace brisko {

std::string FileError::message() const {
  return "Error " + std::to_string(number) + ". " + description;
}

FileError FileError::fromErrno(int err) { return FileError{err, std::strerror(err)}; }

FileError emptyFileError() {
  return FileError{ENODATA, "The file is empty: it holds no addresses."};
}

FileError fileTooLargeError() {
  return FileError{EFBIG, "File too large: Brisko reads list files smaller than 2 GiB."};
}

FileError sideFileTooLargeError() {
  return FileError{EFBIG,
                   "File too large: Brisko reads keyword, keep and settings files "
                   "smaller than 256 MiB."};
}

FileError notRegularFileError() {
  return FileError{ENODEV,
                   "Not a regular file: Brisko reads files, not devices, pipes or sockets."};
}

FileError fileChangedError() {
  return FileError{EAGAIN, "The file changed while it was being read."};
}

FileError otherEncodingError(const std::string& encoding, const std::string& startBytes) {
  return FileError{EILSEQ, "The file is in " + encoding + " (it starts with the bytes " +
                               startBytes +
                               "), which Brisko does not read. Save it as UTF-8 (in a "
                               "spreadsheet, as \"CSV UTF-8\"; in a text editor, with the "
                               "UTF-8 encoding) and load it again."};
}

}  // namespace brisko
