// brisko-clean's help and the text of a usage error.
#include "app/clean_command.h"
#include "app/clean_options.h"
#include "app/clean_support.h"
#include "app/printable.h"
#include "steps/step_catalogue.h"

namespace brisko {
namespace {

// The steps' lines of the help, from the words of the steps' table.
std::string stepsHelp() {
  std::string out;
  for (const StepDescription& step : stepCatalogue()) {
    for (const CommandWord& word : step.words) {
      std::string value;
      if (!word.valueName.empty()) {
        // An optional value is shown attached, as "[=FILE]". A required value is shown after a
        // space, as " FILE".
        value = word.optionalValue ? "[=" + word.valueName + "]" : " " + word.valueName;
      }
      out += helpEntry(word.shortName, word.longName, value, word.help);
    }
  }
  return out;
}

// The lines of the program's own options of one group.
std::string optionsHelp(CleanOption::Group group) {
  std::string out;
  for (const CleanOption& o : cleanOptions()) {
    // Only the options of the asked group are listed, so each option appears in exactly one
    // section of the help.
    if (o.group != group) continue;
    out += helpEntry(o.shortName, o.longName, o.valueName.empty() ? "" : " " + o.valueName, o.help);
  }
  return out;
}

}  // namespace

// The message passes through printableText before being shown, followed by a hint to run --help.
std::string usageErrorText(const std::string& message) {
  return std::string(kProgram) + ": " + printableText(message) + "\nTry '" + kProgram +
         " --help' for more information.\n";
}

// The step lines and the option groups are built from the tables when the text is made, so the
// help follows the catalogue and the option list.
std::string cleanUsage() {
  return "Usage: brisko-clean [OPTION]... INPUT...\n"
         "Clean a list of e-mail addresses as the Brisko window does: load INPUT (- for\n"
         "standard input; several are one list, in order), run the steps in the order\n"
         "given, write the addresses left.\n"
         "\n"
         "Steps, run in the order given (none: the list is loaded and written again):\n" +
         stepsHelp() + "\n" + optionsHelp(CleanOption::AfterSteps) +
         "\n"
         "Tables (a contacts export, say):\n" +
         optionsHelp(CleanOption::Tables) +
         "\n"
         "Output:\n" +
         optionsHelp(CleanOption::Output) +
         "\n"
         "Exit status: 0 done, 1 a file could not be read or written, 2 a usage error.\n";
}

}  // namespace brisko
