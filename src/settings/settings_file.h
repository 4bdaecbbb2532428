// Guarding the settings file: a file the program could not read is never written over, since
// writing it would replace what it holds (the keywords, the window's place) with the few values
// the program happens to write.
#pragma once

#include <optional>
#include <string>

#include "list/file_error.h"

namespace brisko {

// Why the settings file at path cannot be read: nothing when it can, or when there is no file
// (nothing is stored yet). Never waits: a pipe in its place is an error at once.
std::optional<FileError> settingsFileReadError(const std::string& path);

// Whether a settings file may be written: it does not exist yet, or it can be read.
inline bool settingsFileMayBeWritten(const std::string& path) {
  return !settingsFileReadError(path);
}

}  // namespace brisko
