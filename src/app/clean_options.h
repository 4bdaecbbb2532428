// brisko-clean's own options, beside the steps' words (which come from the steps' table): each
// written once, with what the help says of it. The help, the reading of the command line and
// the checks of the manual page and the usage notes all take them from here.
#pragma once

#include <string>
#include <vector>

namespace brisko {

struct CleanOption {
  // What it sets, for the reading of the command line.
  enum class Id {
    Keep,
    Column,
    Delimiter,
    NoHeader,
    MultilineFields,
    Plain,
    Output,
    Removed,
    Summary,
    Report,
    ReportExamples,
    Mark,
    Lf,
    Quiet,
    Help,
    Version
  } id;
  // The heading the help lists it under: none (right after the steps), tables, or output.
  enum Group { AfterSteps, Tables, Output } group = AfterSteps;
  char shortName = 0;             // 'o' for -o; 0 for a long name only
  std::string longName;           // "output" for --output
  std::string valueName;          // "FILE"; empty for an option that takes no value
  std::vector<std::string> help;  // its lines in --help, after the name column
};

// In the order the help lists them.
const std::vector<CleanOption>& cleanOptions();

// The option named name ("-o", "--output"), if brisko-clean has it.
const CleanOption* cleanOptionNamed(const std::string& name);

// A help entry: the names in a column 25 characters wide ("  -o, --output FILE"), then the
// help, its further lines under it; a name too long for the column has its help on the lines
// under it. For the steps' words and the program's own options alike.
std::string helpEntry(char shortName, const std::string& longName, const std::string& value,
                      const std::vector<std::string>& help);

}  // namespace brisko
