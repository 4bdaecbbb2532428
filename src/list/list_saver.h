// Saving the entries of an address list that are not removed, one per line.
//
// Each entry that is not removed is written as its bytes followed by CR LF, in list order.
// An existing regular file is replaced atomically: the list is written to a temporary file
// beside it, which takes the old file's permissions and is renamed over it only once it is
// complete. On any failure the old file is untouched and no temporary file is left behind.
// Targets that are not regular files (devices, pipes) are written in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "list/address_list.h"
#include "list/file_error.h"
#include "list/progress.h"

namespace brisko {

// Progress is reported at every list index divisible by this.
inline constexpr int kSaveReportEvery = 1500;

struct SaveResult {
  int32_t written = 0;             // entries written
  std::optional<FileError> error;  // set when the file could not be written
};

// Line ends the saver can write: CR LF, as the window always writes, or LF.
inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kLf = "\n";

SaveResult saveListFile(const std::string& path, const AddressList& list, Progress& progress,
                        std::string_view lineEnd = kCrLf);

// Writes the list to an open descriptor (standard output, say), which stays open.
SaveResult saveListTo(int fd, const AddressList& list, Progress& progress,
                      std::string_view lineEnd = kCrLf);

// Writing other files the same safe way.
// A failed write inside a FileBody; carries errno.
struct WriteFailure {
  int err;
};
// Writes all of data to fd, retrying short writes; throws WriteFailure.
void writeAllOrThrow(int fd, const char* data, size_t size);
// Fills the open file fd and returns the count to report; throws WriteFailure on failure.
using FileBody = std::function<int32_t(int fd)>;
// Writes path as saveListFile does: an existing regular file is replaced atomically and kept
// as it was on any failure; other targets are written in place.
SaveResult saveFileWith(const std::string& path, const FileBody& body);
// Fills an open descriptor, which stays open, reporting failures as saveFileWith does.
SaveResult saveToWith(int fd, const FileBody& body);

}  // namespace brisko
