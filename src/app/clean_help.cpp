// brisko-clean's help and the text of a usage error.
#include "app/clean_command.h"
#include "app/clean_support.h"
#include "app/printable.h"
#include "steps/step_catalogue.h"

namespace brisko {
namespace {

// The steps' lines of the help, from the words of the steps' table: the name column 25
// characters wide, then the help, its further lines under it.
std::string stepsHelp() {
  std::string out;
  for (const StepDescription& step : stepCatalogue()) {
    for (const CommandWord& word : step.words) {
      std::string name =
          word.shortName != 0 ? std::string("  -") + word.shortName + ", " : "      ";
      name += "--" + word.longName;
      if (!word.valueName.empty()) {
        name += word.optionalValue ? "[=" + word.valueName + "]" : " " + word.valueName;
      }
      // A name too long for the column has its help on the lines under it.
      if (name.size() > 23) {
        out += name + "\n";
        name.clear();
      }
      name.resize(25, ' ');
      for (size_t k = 0; k < word.help.size(); ++k) {
        out += (k == 0 ? name : std::string(25, ' ')) + word.help[k] + "\n";
      }
    }
  }
  return out;
}

}  // namespace

std::string usageErrorText(const std::string& message) {
  return std::string(kProgram) + ": " + printableText(message) + "\nTry '" + kProgram +
         " --help' for more information.\n";
}

std::string cleanUsage() {
  return "Usage: brisko-clean [OPTION]... INPUT\n"
         "Clean a list of e-mail addresses as the Brisko window does: load INPUT (- for\n"
         "standard input), run the steps in the order given, write the addresses left.\n"
         "\n"
         "Steps, run in the order given (none: the list is loaded and written again):\n" +
         stepsHelp() +
         "\n"
         "      --dns-server ADDR[:PORT][,...]\n"
         "                         ask these DNS servers (default: those of the resolver\n"
         "                         configuration, /etc/resolv.conf)\n"
         "      --keep FILE        never remove the addresses listed in FILE (one a line,\n"
         "                         letter case ignored), whatever the steps\n"
         "\n"
         "Tables (a contacts export, say):\n"
         "      --column NAME|N    clean INPUT as a table by its column NAME (as its first\n"
         "                         line names it) or its N-th column; each row is kept or\n"
         "                         removed with its address and written as it was read;\n"
         "                         given again, more columns: a row is kept while one of\n"
         "                         its addresses is\n"
         "      --delimiter ,|;|tab\n"
         "                         the table's field delimiter (default: its first line's)\n"
         "      --no-header        the table has no header line (then --column N)\n"
         "      --multiline-fields load a quoted field that never closes, or runs on over\n"
         "                         lines that look like rows, as it is (refused by default)\n"
         "      --plain            read INPUT as a plain list even when its first line looks\n"
         "                         like a table's header (refused without --column or this)\n"
         "\n"
         "Output:\n"
         "  -o, --output FILE      write the list to FILE (default, or -: standard\n"
         "                         output); FILE may be INPUT, replaced once complete\n"
         "  -r, --removed FILE     write the removed addresses to FILE as CSV\n"
         "                         (line,address,step,reason); - for standard output when\n"
         "                         -o names a file\n"
         "      --lf               end lines with LF (default: CR LF, as the window does)\n"
         "  -q, --quiet            no status lines on standard error\n"
         "  -h, --help             show this help and exit\n"
         "      --version          show the version and exit\n"
         "\n"
         "Exit status: 0 done, 1 a file could not be read or written, 2 a usage error.\n";
}

}  // namespace brisko
