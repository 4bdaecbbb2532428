// brisko-clean, the command-line cleaner: reading its command line, and the run itself (load,
// the steps in the order given, save), with the window's list, steps, saver and removal
// records, so the same steps in the same order give the same bytes and counts. Knows no Qt.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "list/address_list.h"
#include "list/table.h"
#include "steps/removal_summary.h"

namespace brisko {

// Where a filter step's keywords come from, in the order given.
struct KeywordOption {
  enum Kind { Word, File, Stored } kind = Word;
  std::string value;  // Word: the keyword; File: the file name
};

// One run of a step of the steps' table (steps/step_catalogue.h).
struct CleanStep {
  size_t step = 0;                           // its index in the table
  std::vector<KeywordOption> keywords;       // a keyword step: its keyword options in a row
  std::vector<bool> options;                 // its page's options, as the row checks them at first
                                             // unless a command word set them
  // Its row's values given on the line, by name (see StepValue).
  std::map<std::string, std::vector<std::string>> values;
};

// What the command line asks for. "-" names standard input or output.
struct CleanOptions {
  enum Action { Run, Help, Version, UsageError } action = Run;
  std::string error;  // UsageError: what is wrong
  std::string input;                // the first of inputs
  std::vector<std::string> inputs;  // INPUT..., loaded as one list in this order
  std::string output = "-";
  std::optional<std::string> removed;
  // What the steps found, as JSON (--summary).
  std::optional<std::string> summary;
  // The same as a web page (--report), with examples of each kind (--report-examples).
  std::optional<std::string> report;
  bool reportExamples = false;
  // A file of addresses that no step removes (--keep).
  std::optional<std::string> keep;
  std::vector<CleanStep> steps;
  // --column, --delimiter, --no-header: INPUT is a table cleaned by that column.
  std::optional<TableShape> table;
  // --plain: INPUT is a plain list even when its first line looks like a table's header
  // (without it, or --column, such an INPUT is refused).
  bool plain = false;
  bool lf = false;
  // --mark: every entry with its verdict, in place of the addresses left.
  bool mark = false;
  bool quiet = false;
};

// The inputs of a command line: inputs, or, for options made by hand, input alone.
inline std::vector<std::string> inputsOf(const CleanOptions& options) {
  return options.inputs.empty() ? std::vector<std::string>{options.input} : options.inputs;
}

// The help text (standard output for --help).
std::string cleanUsage();

// What a usage error prints on standard error, as GNU programs do: the program's name and the
// message, then where the help is ("Try 'brisko-clean --help' for more information.").
std::string usageErrorText(const std::string& message);

// Reads the arguments after the program name. Options and INPUT may come in any order; "--"
// ends the options; short options combine ("-dV"), and a short option's required value may
// follow it directly ("-ofile"); a long option's value may follow "=" ("--output=file"). An
// option whose value may be left out (-V) takes one only in its long form
// ("--validate=current").
CleanOptions readCleanCommandLine(const std::vector<std::string>& args);

// Where a run reads and writes.
struct CleanStreams {
  int in = 0;
  int out = 1;
  int err = 2;
  bool errIsTerminal = false;      // a progress bar for steps on large lists
  std::string storedKeywordsFile;  // the window's keyword file, for --stored-keywords
};

// Runs a Run command line; returns the exit status: 0 done, 1 a file could not be read or
// written, 2 a keyword or keyword list the command line cannot use (the message, then the
// usage, on err).
int runClean(const CleanOptions& options, const CleanStreams& streams);

// The steps of options run over a list made elsewhere (the Python module's values), as runClean
// runs them once its list is loaded: the keyword lists and the addresses to keep read, then
// each step in turn, each run added to runs. Nothing is written. Returns the exit status of a
// failure, its message on streams.err; nothing when every step ran.
std::optional<int> runCleanSteps(const CleanOptions& options, const CleanStreams& streams,
                                 AddressList& list, std::vector<StepRun>& runs);

}  // namespace brisko
