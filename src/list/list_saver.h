// Saving the entries of an address list that are not removed, one per line.
//
// Each entry that is not removed is written as its bytes followed by CR LF, in list order.
// An existing regular file is replaced atomically: the list is written to a temporary file
// beside it, which takes the old file's permissions and is renamed over it only once it is
// complete. On any failure the old file is untouched and no temporary file is left behind.
// Targets that are not regular files (devices, pipes) are written in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

SaveResult saveListFile(const std::string& path, const AddressList& list, Progress& progress);

}  // namespace brisko
