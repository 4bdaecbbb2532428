// Reading Brisko's command line: help, version, list files (several are one list), and usage
// errors.
// It runs before any window exists, so --help, --version and usage errors need no display.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brisko {

// What the command line asks for.
struct CommandLine {
  enum Action { Run, Help, Version, UsageError } action = Run;
  // Run: the lists to load as one, full paths in local file-name bytes.
  std::vector<std::string> files;
  std::string error;  // UsageError: what is wrong
  std::string usage;  // the help text
};

// argv as main receives it. Qt's own window options (-platform, -style, ...) are accepted and
// left to QApplication.
CommandLine readCommandLine(int argc, char** argv);

}  // namespace brisko
