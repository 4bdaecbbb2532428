// brisko-clean's entry: reads the command line and runs it (see clean_command.h).
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/clean_command.h"
#include "app/printable.h"
#include "core/brisko_version.h"
#include "core/temp_file_cleanup.h"
#include "settings/settings_file.h"
#include "steps/current_rules.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const brisko::CleanOptions options = brisko::readCleanCommandLine(args);
  switch (options.action) {
    case brisko::CleanOptions::Help:
      std::fputs(brisko::cleanUsage().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case brisko::CleanOptions::Version:
      std::printf("brisko-clean %d.%d.%d\n", BRISKO_VERSION_MAJOR, BRISKO_VERSION_MINOR,
                  BRISKO_VERSION_REVISION);
      // Which top-level domains --validate=current knows.
      std::printf("Top-level domains and public suffixes: %s.\n",
                  brisko::currentRules().listDescription().c_str());
      return std::fflush(stdout) == 0 ? 0 : 1;
    case brisko::CleanOptions::UsageError:
      std::fputs(brisko::usageErrorText(options.error).c_str(), stderr);
      return 2;
    case brisko::CleanOptions::Run:
      break;
  }
  // A save cut short by Ctrl+C, a hang-up or a kill leaves no temporary file behind.
  brisko::installTempFileCleanup();
  brisko::CleanStreams streams;
  streams.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
  streams.storedKeywordsFile = brisko::userSettingsFile();
  return brisko::runClean(options, streams);
}
