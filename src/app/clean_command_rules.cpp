// The rules of brisko-clean's options, applied as they are read and over the whole line.
#include "app/clean_command_rules.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>

#include "app/clean_options.h"
#include "app/clean_support.h"
#include "app/printable.h"
#include "list/list_saver.h"
#include "steps/pattern_matcher.h"

namespace brisko {

// Rows are searched in catalogue order and the first word whose "-x" or "--long" form equals name
// wins. For example, "--dedupe" matches a word whose longName is "dedupe". The result holds the
// row's index and a pointer to that word inside the catalogue.
std::optional<StepWord> stepWordNamed(const std::string& name) {
  const auto& steps = stepCatalogue();
  for (size_t i = 0; i < steps.size(); ++i) {
    for (const CommandWord& w : steps[i].words) {
      // A shortName of 0 means the word has no short form, so only its long form can match.
      if ((w.shortName != 0 && name == std::string("-") + w.shortName) ||
          name == "--" + w.longName) {
        return StepWord{i, &w};
      }
    }
  }
  return std::nullopt;
}

namespace {

// Reads the options one at a time into options.
class CommandLineReader {
 public:
  explicit CommandLineReader(CleanOptions& options) : options_(options) {}

  // Applies one option; value is set for options that take one. Returns an error or "".
  std::string apply(const std::string& name, const std::string* value) {
    // Step words are looked up before the program's own options, so a step word wins over a clean
    // option of the same name.
    if (const auto w = stepWordNamed(name)) return applyStepWord(name, *w, value);
    const CleanOption* option = cleanOptionNamed(name);
    // A name that is neither a step word nor a clean option gets no error from here.
    if (!option) return "";
    switch (option->id) {
      case CleanOption::Id::Lf:
        options_.lf = true;
        break;
      case CleanOption::Id::Quiet:
        options_.quiet = true;
        break;
      case CleanOption::Id::Output:
        // The output is a plain string rather than an optional, so a separate flag records that it
        // was given. Options that take a value need value to be non-null here.
        if (outputGiven_) return "The output is given twice.";
        if (value->empty()) return "The output file name is empty.";
        options_.output = *value;
        outputGiven_ = true;
        break;
      case CleanOption::Id::Removed:
        // For removed, summary, report and keep, an already-set optional is what marks the option
        // as given twice.
        if (options_.removed) return "The removed file is given twice.";
        if (value->empty()) return "The removed file name is empty.";
        options_.removed = *value;
        break;
      case CleanOption::Id::Summary:
        if (options_.summary) return "The summary file is given twice.";
        if (value->empty()) return "The summary file name is empty.";
        options_.summary = *value;
        break;
      case CleanOption::Id::Report:
        if (options_.report) return "The report file is given twice.";
        if (value->empty()) return "The report file name is empty.";
        options_.report = *value;
        break;
      case CleanOption::Id::ReportExamples:
        options_.reportExamples = true;
        break;
      case CleanOption::Id::Mark:
        options_.mark = true;
        break;
      case CleanOption::Id::Column:
        if (value->empty()) return "The column name is empty.";
        // --column may be repeated. finishTable makes the first one the main column and the rest
        // extra columns.
        columns_.push_back(*value);
        break;
      case CleanOption::Id::Delimiter:
        if (delimiter_) return "The delimiter is given twice.";
        // Both ",", ";" and a literal tab character are stored as the character itself. The word
        // "tab" is also stored as '\t'.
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
    // The table rules are checked first. Then values from Value words are copied into every run of
    // their step: if step 2 ran twice, both runs get the same values_[2][name]. A word whose step
    // never ran returns its needsRunText.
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
        // Modifiers are applied here, after all runs exist, so a modifier acts on every run of its
        // step wherever it stood on the line.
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
    // --delimiter, --no-header and --multiline-fields only matter when at least one --column is
    // given.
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
      // A column is a number when it has only digits. It cannot be empty, because apply rejects
      // empty names.
      const bool number = column.find_first_not_of("0123456789") == std::string::npos;
      if (number) {
        // Values of more than nine digits become 0 and so take the error below. Nine digits fit in
        // unsigned long, so stoul does not throw. For example, "3" gives index 2, while "0" or
        // "1234567890" give the error.
        const unsigned long n = column.size() > 9 ? 0 : std::stoul(column);
        if (n == 0) return "The column number must be 1 or more.";
        ref.index = n - 1;
      } else if (noHeader_) {
        return "Without a header line, --column takes a number.";
      } else {
        ref.name = column;
      }
      // Comparing addresses singles out the first element even when a later column has the same
      // text.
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

  // A new run starts with each step option checked as its checkedAtFirst says. The returned
  // reference is valid only until the next run is pushed onto options_.steps.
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
          // With the value left out, the run gets the first choice, which clears the word's
          // option.
          newRun(w.step).options.at(word.option) = false;
          break;
        }
        const auto found = std::find(word.choices.begin(), word.choices.end(), *value);
        if (found == word.choices.end()) {
          std::string choices;
          for (size_t k = 0; k < word.choices.size(); ++k) {
            // The choices are joined with " or " for the message.
            choices += (k == 0 ? "" : " or ") + word.choices[k];
          }
          return "Option " + name + " takes " + choices + ", not '" + cutForMessage(*value) + "'.";
        }
        CleanStep& run = newRun(w.step);
        // Any choice except the first checks the word's option through checkOption. The first
        // choice clears it, just as an omitted value does.
        if (found != word.choices.begin()) {
          checkOption(stepCatalogue()[w.step], run.options, word.option);
        } else {
          run.options.at(word.option) = false;
        }
        break;
      }
      case CommandWord::Keyword:
        // Keyword, keyword-file and stored-keyword words add to the last run when it is the same
        // step, so several given in a row make one run.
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
        // Modifiers are only recorded here. finish applies them to the step's runs.
        modifiers_.emplace_back(w.step, &word);
        break;
      case CommandWord::Value: {
        // Checked as the row's value says, for every run of the step.
        const StepValue& v = valueNamed(w.step, word.value);
        // Values of Value words are kept per step rather than per run, and finish gives them to
        // every run of that step.
        auto& given = values_[w.step];
        const bool again = given.count(word.value) != 0;
        // A second value for the same name is an error, except for kind Files, where each name is
        // appended to the list.
        if (again && v.kind != StepValue::Files) return word.twiceText;
        if (std::string error = checkValue(v, word, *value); !error.empty()) return error;
        given[word.value].push_back(*value);
        // Each (step, value) pair is recorded only once, so finish copies it once per run.
        if (!again) valueWords_.emplace_back(w.step, &word);
        break;
      }
      case CommandWord::AddFile: {
        const StepValue& v = valueNamed(w.step, word.value);
        if (std::string error = checkValue(v, word, *value); !error.empty()) return error;
        // Unlike Value words, an AddFile value goes only to the current or new run of its step.
        runToAddTo(w.step).values[word.value].push_back(*value);
        break;
      }
      case CommandWord::Checks: {
        CleanStep& run = newRun(w.step);
        // With no value, the run keeps the options that checkedAtFirst sets.
        if (value == nullptr) break;  // all, as the page checks them at first
        std::fill(run.options.begin(), run.options.end(), false);
        size_t start = 0;
        // The loop goes through start == size, so an empty value or a trailing comma yields an
        // empty item that must be among the choices. For "a,b": "a" is read, start becomes 2, "b"
        // is read, start becomes 4, and the loop ends.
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
          // The k-th choice sets the run's k-th option. at() throws if the choices outnumber the
          // options.
          run.options.at(static_cast<size_t>(found - word.choices.begin())) = true;
        }
        break;
      }
    }
    return "";
  }

  // A catalogue word that names no value of its own row throws logic_error rather than giving a
  // usage error.
  static const StepValue& valueNamed(size_t step, const std::string& name) {
    for (const StepValue& v : stepCatalogue()[step].values) {
      if (v.name == name) return v;
    }
    throw std::logic_error("a command word names no value of its row: " + name);
  }

  // What is wrong with a value given to a word: empty, or as the value's check says.
  static std::string checkValue(const StepValue& v, const CommandWord& word,
                                const std::string& value) {
    // An empty value gives the word's emptyText. Otherwise the value's check runs if it has one,
    // and a value without a check is accepted.
    if (value.empty()) return word.emptyText;
    return v.check ? v.check(value) : std::string();
  }

  // Keyword options with no other step between them make one run.
  CleanStep& runToAddTo(size_t step) {
    // Keyword words with no other step between them make one run.
    if (!options_.steps.empty() && options_.steps.back().step == step) return options_.steps.back();
    return newRun(step);
  }

  // The caller's CleanOptions, filled as options are read. It must outlive this reader.
  CleanOptions& options_;
  // The values given by words of kind Value, by step and name, and those words in order.
  std::map<size_t, std::map<std::string, std::vector<std::string>>> values_;
  // Holds one entry per (step, value) pair, in the order each was first given.
  std::vector<std::pair<size_t, const CommandWord*>> valueWords_;
  std::vector<std::string> columns_;  // --column, in the order given
  // Left unset when --delimiter is not given.
  std::optional<char> delimiter_;
  bool noHeader_ = false;
  bool multilineFields_ = false;
  // Used only to check keyword values.
  PatternMatcher matcher_;
  bool outputGiven_ = false;
  // Holds every modifier word given, repeats included, and finish applies each one.
  std::vector<std::pair<size_t, const CommandWord*>> modifiers_;
};

// The checks between the options that need the whole line.
}  // namespace

// The checks run in order and the first failure is returned. They keep outputs off standard output
// together, off the input files and off each other's files, and keep standard input to one use.
std::string checkWholeLine(const CleanOptions& options) {
  const std::vector<std::string> inputs = inputsOf(options);
  const auto isStandardOutput = [](const std::string& name) {
    // A name counts as standard output when it is "-" or when it resolves to the standard-output
    // descriptor.
    return name == "-" || resolveSaveTarget(name).descriptor == STDOUT_FILENO;
  };
  // Whether a file written would replace one of the inputs.
  const auto replacesAnInput = [&](const std::string& written) {
    return written != "-" && std::any_of(inputs.begin(), inputs.end(), [&](const auto& input) {
             // Inputs read from standard input ("-") cannot be replaced and are skipped.
             return input != "-" && sameFile(written, input);
           });
  };
  if (options.removed) {
    // The list and the removed addresses cannot both be written to standard output.
    if (isStandardOutput(*options.removed) && isStandardOutput(options.output)) {
      return "The list and the removed addresses cannot both go to standard output: name a "
             "file with -o or -r.";
    }
    if (*options.removed != "-" && options.output != "-" &&
        sameFile(*options.removed, options.output)) {
      return "The list and the removed addresses cannot go to the same file.";
    }
    if (replacesAnInput(*options.removed)) {
      return "The removed addresses would replace the input file.";
    }
  }
  if (options.summary) {
    if (isStandardOutput(*options.summary) &&
        (isStandardOutput(options.output) ||
         (options.removed && isStandardOutput(*options.removed)))) {
      return "The summary cannot share standard output with the list or the removed "
             "addresses: name a file with -o, -r or --summary.";
    }
    if (replacesAnInput(*options.summary)) return "The summary would replace the input file.";
  }
  // A file of its own for each output: a later one would replace what an earlier one wrote.
  const auto sharesAFile = [&](const std::string& written) {
    const auto same = [&](const std::string& other) {
      return written != "-" && other != "-" && sameFile(written, other);
    };
    return same(options.output) || (options.removed && same(*options.removed));
  };
  if (options.summary && sharesAFile(*options.summary)) {
    return "The summary cannot go to the file of the list or of the removed addresses.";
  }
  // --report-examples is only meaningful together with --report.
  if (options.reportExamples && !options.report) return "--report-examples needs --report.";
  if (options.report) {
    if (isStandardOutput(*options.report) &&
        (isStandardOutput(options.output) ||
         (options.removed && isStandardOutput(*options.removed)) ||
         (options.summary && isStandardOutput(*options.summary)))) {
      return "The report cannot share standard output with the list, the removed addresses or "
             "the summary: name a file with -o, -r, --summary or --report.";
    }
    if (replacesAnInput(*options.report)) return "The report would replace the input file.";
    if (sharesAFile(*options.report)) {
      return "The report cannot go to the file of the list or of the removed addresses.";
    }
    // The summary and the report cannot share a file with each other, just as neither may share
    // one with the list or the removed addresses.
    if (options.summary && *options.summary != "-" && *options.report != "-" &&
        sameFile(*options.summary, *options.report)) {
      return "The summary and the report cannot go to the same file.";
    }
  }
  // Standard input is in use when any input is "-". The keep file and a keyword file then cannot
  // read it as well.
  const bool standardInput = std::find(inputs.begin(), inputs.end(), "-") != inputs.end();
  if (options.keep == "-" && standardInput) {
    return "The input and the file of addresses to keep cannot both be standard input.";
  }
  for (const auto& step : options.steps) {
    for (const auto& k : step.keywords) {
      if (k.kind == KeywordOption::File && k.value == "-" && standardInput) {
        return "The input and a keyword file cannot both be standard input.";
      }
    }
  }
  return "";
}

// This gives the type that the header only declares a definition, built on the reader in the
// anonymous namespace.
class OptionRules::Reader : public CommandLineReader {
 public:
  using CommandLineReader::CommandLineReader;
};

OptionRules::OptionRules(CleanOptions& options) : reader_(std::make_unique<Reader>(options)) {}
OptionRules::~OptionRules() = default;

std::string OptionRules::apply(const std::string& name, const std::string* value) {
  return reader_->apply(name, value);
}

std::string OptionRules::finish() { return reader_->finish(); }

}  // namespace brisko
