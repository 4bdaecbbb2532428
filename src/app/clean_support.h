// What brisko-clean's command line and its run share: the program's name in messages, writing
// to standard error, keyword checks and the names of files given on the command line.
#pragma once

#include <optional>
#include <string>

#include "core/file_error.h"
#include "core/file_system.h"
#include "steps/pattern_matcher.h"

namespace brisko {

inline constexpr const char* kProgram = "brisko-clean";

// Writes text to fd whole (retrying after signals); nothing when nothing can be written.
void say(int fd, const std::string& text);

// Whether word is a keyword the window's Add button takes, and the message for one it does not.
bool isKeyword(PatternMatcher& matcher, const std::string& word);
std::string badKeyword(const std::string& word);

// Reads a whole file (or standard input, in, for "-") of at most kMaxSideFileSize bytes; an
// error when it cannot, or when it holds more (/dev/zero would fill memory).
std::optional<FileError> readAll(const std::string& path, int in, std::string& out);

// A file's name in messages: the path, or standardName for "-".
std::string nameOf(const std::string& path, const char* standardName);

}  // namespace brisko
