// Guarding the settings file: a file the program could not read is never written over, since
// writing it would replace what it holds (the keywords, the window's place) with the few values
// the program happens to write.
#pragma once

#include <optional>
#include <string>

#include "core/file_error.h"

namespace brisko {

// The one settings file of both programs, whatever the executable is called:
// $XDG_CONFIG_HOME/brisko/brisko.ini, or ~/.config/brisko/brisko.ini when XDG_CONFIG_HOME is
// unset or empty (where Qt's per-user INI settings of "brisko" lie).
std::string userSettingsFile();

// Opens the settings file at path for reading, never waiting (a pipe in its place is an error
// at once): the descriptor, or -1 with error set when it is no readable regular file, or -1
// with no error when there is no file (nothing is stored yet).
int openSettingsFile(const std::string& path, std::optional<FileError>& error);

// Why the settings file at path cannot be read: nothing when it can, or when there is no file
// (nothing is stored yet). Never waits: a pipe in its place is an error at once.
std::optional<FileError> settingsFileReadError(const std::string& path);

// Whether a settings file may be written: it does not exist yet, or it can be read.
inline bool settingsFileMayBeWritten(const std::string& path) {
  return !settingsFileReadError(path);
}

}  // namespace brisko
