// brisko-clean's command line: its options read into CleanOptions, with their rules.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "app/clean_command.h"
#include "app/clean_options.h"
#include "app/clean_support.h"
#include "app/printable.h"
#include "list/list_saver.h"
#include "steps/mail_domains.h"
#include "steps/pattern_matcher.h"
#include "steps/step_catalogue.h"

namespace brisko {
namespace {

// The word of the steps' table an option names ("-d", "--dedupe"), if any.
struct StepWord {
  size_t step;
  const CommandWord* word;
};
std::optional<StepWord> stepWordNamed(const std::string& name) {
  const auto& steps = stepCatalogue();
  for (size_t i = 0; i < steps.size(); ++i) {
    for (const CommandWord& w : steps[i].words) {
      if ((w.shortName != 0 && name == std::string("-") + w.shortName) ||
          name == "--" + w.longName) {
        return StepWord{i, &w};
      }
    }
  }
  return std::nullopt;
}

bool isOwnValueOption(const std::string& name) {
  const CleanOption* o = cleanOptionNamed(name);
  return o && !o->valueName.empty();
}

bool takesValue(const std::string& name) {
  if (isOwnValueOption(name)) return true;
  const auto w = stepWordNamed(name);
  return w && !w->word->valueName.empty() && !w->word->optionalValue;
}

// --help and --version win over anything else on the line. -h may stand in a group of short
// options ("-qh"), up to the first option there that takes a value ("-oh" writes to h).
std::optional<CleanOptions::Action> helpOrVersion(const std::vector<std::string>& args) {
  const auto asksForHelp = [](const std::string& a) {
    if (a == "--help") return true;
    if (a.size() < 2 || a[0] != '-' || a[1] == '-') return false;
    for (size_t j = 1; j < a.size(); ++j) {
      if (a[j] == 'h') return true;
      if (takesValue(std::string("-") + a[j])) return false;
    }
    return false;
  };
  for (const auto& a : args) {
    if (a == "--") break;
    if (asksForHelp(a)) return CleanOptions::Help;
  }
  for (const auto& a : args) {
    if (a == "--") break;
    if (a == "--version") return CleanOptions::Version;
  }
  return std::nullopt;
}

// Reads the options one at a time into options.
class CommandLineReader {
 public:
  explicit CommandLineReader(CleanOptions& options) : options_(options) {}

  // Applies one option; value is set for options that take one. Returns an error or "".
  std::string apply(const std::string& name, const std::string* value) {
    if (const auto w = stepWordNamed(name)) return applyStepWord(name, *w, value);
    const CleanOption* option = cleanOptionNamed(name);
    if (!option) return "";
    switch (option->id) {
      case CleanOption::Id::Lf:
        options_.lf = true;
        break;
      case CleanOption::Id::Quiet:
        options_.quiet = true;
        break;
      case CleanOption::Id::Output:
        if (outputGiven_) return "The output is given twice.";
        if (value->empty()) return "The output file name is empty.";
        options_.output = *value;
        outputGiven_ = true;
        break;
      case CleanOption::Id::Removed:
        if (options_.removed) return "The removed file is given twice.";
        if (value->empty()) return "The removed file name is empty.";
        options_.removed = *value;
        break;
      case CleanOption::Id::Column:
        if (value->empty()) return "The column name is empty.";
        columns_.push_back(*value);
        break;
      case CleanOption::Id::Delimiter:
        if (delimiter_) return "The delimiter is given twice.";
        if (*value == "," || *value == ";") {
          delimiter_ = (*value)[0];
        } else if (*value == "tab" || *value == "\t") {
          delimiter_ = '\t';
        } else {
          return "The delimiter must be \",\", \";\" or \"tab\".";
        }
        break;
      case CleanOption::Id::NoHeader:
        noHeader_ = true;
        break;
      case CleanOption::Id::MultilineFields:
        multilineFields_ = true;
        break;
      case CleanOption::Id::Plain:
        options_.plain = true;
        break;
      case CleanOption::Id::Keep:
        if (options_.keep) return "The file of addresses to keep is given twice.";
        if (value->empty()) return "The name of the file of addresses to keep is empty.";
        options_.keep = *value;
        break;
      case CleanOption::Id::Help:
      case CleanOption::Id::Version:
        break;  // read before anything else (see helpOrVersion)
    }
    return "";
  }

  // Checks the options' rules once every option is read.
  std::string finish() {
    if (const std::string error = finishTable(); !error.empty()) return error;
    for (const auto& [step, word] : valueWords_) {
      bool ran = false;
      for (CleanStep& run : options_.steps) {
        if (run.step != step) continue;
        run.values[word->value] = values_[step][word->value];
        ran = true;
      }
      if (!ran) return word->needsRunText;
    }
    for (const auto& [step, word] : modifiers_) {
      bool ran = false;
      for (CleanStep& run : options_.steps) {
        if (run.step != step) continue;
        checkOption(stepCatalogue()[step], run.options, word->option);
        ran = true;
      }
      if (!ran) return word->needsRunText;
    }
    return "";
  }

 private:
  // The table's shape from --column, --delimiter and --no-header.
  std::string finishTable() {
    if (!columns_.empty() && options_.plain) return "--plain and --column cannot go together.";
    if (columns_.empty()) {
      if (delimiter_ || noHeader_ || multilineFields_) {
        return "--delimiter, --no-header and --multiline-fields need --column.";
      }
      return "";
    }
    TableShape shape;
    shape.delimiter = delimiter_.value_or(0);  // 0: the first line's
    shape.header = !noHeader_;
    shape.multilineFields = multilineFields_;
    for (const std::string& column : columns_) {
      ColumnRef ref;
      const bool number = column.find_first_not_of("0123456789") == std::string::npos;
      if (number) {
        const unsigned long n = column.size() > 9 ? 0 : std::stoul(column);
        if (n == 0) return "The column number must be 1 or more.";
        ref.index = n - 1;
      } else if (noHeader_) {
        return "Without a header line, --column takes a number.";
      } else {
        ref.name = column;
      }
      if (&column == &columns_.front()) {
        shape.column = ref.index;
        shape.name = ref.name;
      } else {
        shape.more.push_back(ref);
      }
    }
    options_.table = shape;
    return "";
  }

  CleanStep& newRun(size_t step) {
    CleanStep run;
    run.step = step;
    for (const StepOption& o : stepCatalogue()[step].options)
      run.options.push_back(o.checkedAtFirst);
    options_.steps.push_back(std::move(run));
    return options_.steps.back();
  }

  std::string applyStepWord(const std::string& name, const StepWord& w, const std::string* value) {
    const CommandWord& word = *w.word;
    switch (word.what) {
      case CommandWord::Step:
        newRun(w.step);
        break;
      case CommandWord::Choice: {
        if (value == nullptr) {  // a value left out: the first choice
          newRun(w.step).options.at(word.option) = false;
          break;
        }
        const auto found = std::find(word.choices.begin(), word.choices.end(), *value);
        if (found == word.choices.end()) {
          std::string choices;
          for (size_t k = 0; k < word.choices.size(); ++k) {
            choices += (k == 0 ? "" : " or ") + word.choices[k];
          }
          return "Option " + name + " takes " + choices + ", not '" + cutForMessage(*value) + "'.";
        }
        CleanStep& run = newRun(w.step);
        if (found != word.choices.begin()) {
          checkOption(stepCatalogue()[w.step], run.options, word.option);
        } else {
          run.options.at(word.option) = false;
        }
        break;
      }
      case CommandWord::Keyword:
        if (!isKeyword(matcher_, *value)) return badKeyword(*value);
        runToAddTo(w.step).keywords.push_back(KeywordOption{KeywordOption::Word, *value});
        break;
      case CommandWord::KeywordFile:
        if (value->empty()) return "The keyword file name is empty.";
        runToAddTo(w.step).keywords.push_back(KeywordOption{KeywordOption::File, *value});
        break;
      case CommandWord::StoredKeywords:
        runToAddTo(w.step).keywords.push_back(KeywordOption{KeywordOption::Stored, {}});
        break;
      case CommandWord::Modifier:
        modifiers_.emplace_back(w.step, &word);
        break;
      case CommandWord::Value: {
        // Checked as the row's value says, for every run of the step.
        const StepValue& v = valueNamed(w.step, word.value);
        auto& given = values_[w.step];
        const bool again = given.count(word.value) != 0;
        if (again && v.kind != StepValue::Files) return word.twiceText;
        if (std::string error = checkValue(v, word, *value); !error.empty()) return error;
        given[word.value].push_back(*value);
        if (!again) valueWords_.emplace_back(w.step, &word);
        break;
      }
      case CommandWord::AddFile: {
        const StepValue& v = valueNamed(w.step, word.value);
        if (std::string error = checkValue(v, word, *value); !error.empty()) return error;
        runToAddTo(w.step).values[word.value].push_back(*value);
        break;
      }
      case CommandWord::Checks: {
        CleanStep& run = newRun(w.step);
        if (value == nullptr) break;  // all, as the page checks them at first
        std::fill(run.options.begin(), run.options.end(), false);
        size_t start = 0;
        while (start <= value->size()) {
          const size_t comma = std::min(value->find(',', start), value->size());
          const std::string choice = value->substr(start, comma - start);
          start = comma + 1;
          const auto found = std::find(word.choices.begin(), word.choices.end(), choice);
          if (found == word.choices.end()) {
            std::string choices;
            for (const std::string& c : word.choices) choices += (choices.empty() ? "" : ", ") + c;
            return "Option " + name + " takes a comma list of " + choices + ", not '" +
                   cutForMessage(choice) + "'.";
          }
          run.options.at(static_cast<size_t>(found - word.choices.begin())) = true;
        }
        break;
      }
    }
    return "";
  }

  static const StepValue& valueNamed(size_t step, const std::string& name) {
    for (const StepValue& v : stepCatalogue()[step].values) {
      if (v.name == name) return v;
    }
    throw std::logic_error("a command word names no value of its row: " + name);
  }

  // What is wrong with a value given to a word: empty, or as the value's check says.
  static std::string checkValue(const StepValue& v, const CommandWord& word,
                                const std::string& value) {
    if (value.empty()) return word.emptyText;
    return v.check ? v.check(value) : std::string();
  }

  // Keyword options with no other step between them make one run.
  CleanStep& runToAddTo(size_t step) {
    if (!options_.steps.empty() && options_.steps.back().step == step) return options_.steps.back();
    return newRun(step);
  }

  CleanOptions& options_;
  // The values given by words of kind Value, by step and name, and those words in order.
  std::map<size_t, std::map<std::string, std::vector<std::string>>> values_;
  std::vector<std::pair<size_t, const CommandWord*>> valueWords_;
  std::vector<std::string> columns_;  // --column, in the order given
  std::optional<char> delimiter_;
  bool noHeader_ = false;
  bool multilineFields_ = false;
  PatternMatcher matcher_;
  bool outputGiven_ = false;
  std::vector<std::pair<size_t, const CommandWord*>> modifiers_;
};

// The checks between the options that need the whole line.
std::string checkLine(const CleanOptions& options) {
  if (options.removed) {
    const auto isStandardOutput = [](const std::string& name) {
      return name == "-" || resolveSaveTarget(name).descriptor == STDOUT_FILENO;
    };
    if (isStandardOutput(*options.removed) && isStandardOutput(options.output)) {
      return "The list and the removed addresses cannot both go to standard output: name a "
             "file with -o or -r.";
    }
    if (*options.removed != "-" && options.output != "-" &&
        sameFile(*options.removed, options.output)) {
      return "The list and the removed addresses cannot go to the same file.";
    }
    if (*options.removed != "-" && options.input != "-" &&
        sameFile(*options.removed, options.input)) {
      return "The removed addresses would replace the input file.";
    }
  }
  if (options.keep == "-" && options.input == "-") {
    return "The input and the file of addresses to keep cannot both be standard input.";
  }
  for (const auto& step : options.steps) {
    for (const auto& k : step.keywords) {
      if (k.kind == KeywordOption::File && k.value == "-" && options.input == "-") {
        return "The input and a keyword file cannot both be standard input.";
      }
    }
  }
  return "";
}

// Every option's names and whether it takes a value: the steps' words, then the program's own.
struct OptionName {
  char shortName;
  std::string longName;
  bool takesValue;
  bool optionalValue;
};
std::vector<OptionName> optionNames() {
  std::vector<OptionName> out;
  for (const StepDescription& step : stepCatalogue()) {
    for (const CommandWord& w : step.words) {
      out.push_back(OptionName{w.shortName, w.longName, !w.valueName.empty() && !w.optionalValue,
                               w.optionalValue});
    }
  }
  for (const CleanOption& o : cleanOptions()) {
    out.push_back(OptionName{o.shortName, o.longName, !o.valueName.empty(), false});
  }
  return out;
}
// getopt_long's codes for long options: above every letter.
constexpr int kLongOption = 256;

// What is wrong with an option name no option has: unknown, or the beginning of several.
std::string unknownOption(const std::string& written, const std::vector<OptionName>& names) {
  std::vector<std::string> candidates;
  if (written.rfind("--", 0) == 0 && written.size() > 2) {
    for (const OptionName& n : names) {
      if (("--" + n.longName).rfind(written, 0) == 0) candidates.push_back("--" + n.longName);
    }
  }
  if (candidates.size() > 1) {
    std::string list;
    for (size_t k = 0; k < candidates.size(); ++k) {
      list += (k == 0 ? "" : k + 1 == candidates.size() ? " or " : ", ") + candidates[k];
    }
    return "Option '" + cutForMessage(written) + "' is ambiguous: " + list + ".";
  }
  return "Unknown option '" + cutForMessage(written) + "'.";
}

// A value left on a short option that takes one only in its long form ("-Vcurrent",
// "-V=current") would read as more options: said plainly instead. Values of options that take
// one are passed over.
std::string valueStuckOnShortOption(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    if (a.size() < 2 || a[0] != '-') continue;
    if (a[1] == '-') {
      if (a.find('=') == std::string::npos && takesValue(a)) ++i;
      continue;
    }
    for (size_t j = 1; j < a.size(); ++j) {
      const std::string name = std::string("-") + a[j];
      if (takesValue(name)) {
        if (j + 1 == a.size()) ++i;
        break;
      }
      const auto w = stepWordNamed(name);
      if (!w || !w->word->optionalValue || j + 1 == a.size()) continue;
      const std::string rest = a.substr(j + 1);
      const std::string value = rest[0] == '=' ? rest.substr(1) : rest;
      const auto& choices = w->word->choices;
      if (rest[0] == '=' || std::find(choices.begin(), choices.end(), value) != choices.end()) {
        return "Option " + name + " takes no value after it; give --" + w->word->longName + "=" +
               cutForMessage(value) + ".";
      }
    }
  }
  return "";
}

}  // namespace

CleanOptions readCleanCommandLine(const std::vector<std::string>& args) {
  CleanOptions options;
  if (const auto action = helpOrVersion(args)) {
    options.action = *action;
    return options;
  }
  const auto fail = [&](std::string error) {
    options.action = CleanOptions::UsageError;
    options.error = std::move(error);
    return options;
  };
  if (std::string error = valueStuckOnShortOption(args); !error.empty()) return fail(error);
  CommandLineReader reader(options);
  std::vector<std::string> inputs;

  // getopt_long reads the line: short options and their groups ("-dV", "-ofile", "-o file"),
  // long ones and unambiguous beginnings of them ("--output=file", "--out file"), "--"; INPUT
  // and options in any order ("-" first in the letters: every non-option comes back in turn,
  // whatever POSIXLY_CORRECT says; ":" next: a missing value comes back as ':').
  const std::vector<OptionName> names = optionNames();
  std::string letters = "-:";
  std::vector<option> longOptions;
  for (size_t k = 0; k < names.size(); ++k) {
    const OptionName& n = names[k];
    const int hasArg = n.optionalValue ? optional_argument
                       : n.takesValue  ? required_argument
                                       : no_argument;
    // A value that may be left out is given only as "--name=value": the letter takes none.
    if (n.shortName != 0)
      letters += std::string(1, n.shortName) + (hasArg == required_argument ? ":" : "");
    longOptions.push_back(
        option{n.longName.c_str(), hasArg, nullptr, kLongOption + static_cast<int>(k)});
  }
  longOptions.push_back(option{nullptr, 0, nullptr, 0});
  std::vector<std::string> storage(args);
  std::vector<char*> argv{const_cast<char*>(kProgram)};
  for (std::string& a : storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;
  optind = 0;  // a fresh reading (GNU), also when a line was read before
  opterr = 0;  // the messages are ours
  for (;;) {
    const int c = getopt_long(argc, argv.data(), letters.c_str(), longOptions.data(), nullptr);
    if (c == -1) break;
    if (c == 1) {
      inputs.emplace_back(optarg);
      continue;
    }
    // The option as it was written: its letter, or its whole long name.
    std::string name;
    if (c >= kLongOption) {
      name = "--" + names[static_cast<size_t>(c - kLongOption)].longName;
    } else if (c != '?' && c != ':') {
      name = std::string("-") + static_cast<char>(c);
    }
    if (c == '?' || c == ':') {
      const std::string written =
          optind > 0 && optind <= argc ? argv[static_cast<size_t>(optind) - 1] : "";
      const bool isLong = written.rfind("--", 0) == 0;
      if (optopt >= kLongOption) {
        name = "--" + names[static_cast<size_t>(optopt - kLongOption)].longName;
      } else if (optopt != 0) {
        name = std::string("-") + static_cast<char>(optopt);
      }
      if (c == ':') return fail("Option " + name + " needs a value.");
      if (!isLong || optopt == 0) {
        return fail(unknownOption(isLong ? written.substr(0, written.find('=')) : name, names));
      }
      return fail("Option " + name + " takes no value.");
    }
    std::string value = optarg ? optarg : "";
    const std::string error = reader.apply(name, optarg ? &value : nullptr);
    if (!error.empty()) return fail(error);
  }
  for (int k = optind; k < argc; ++k) inputs.emplace_back(argv[static_cast<size_t>(k)]);

  if (inputs.empty()) return fail("No input given: name a list file, or - for standard input.");
  if (inputs.size() > 1) {
    return fail("Only one input can be cleaned at a time (" + std::to_string(inputs.size()) +
                " were given).");
  }
  options.input = inputs.front();
  if (options.input.empty()) return fail("The input file name is empty.");
  if (std::string error = reader.finish(); !error.empty()) return fail(error);
  if (std::string error = checkLine(options); !error.empty()) return fail(error);
  return options;
}

}  // namespace brisko
