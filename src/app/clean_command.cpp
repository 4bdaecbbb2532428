// brisko-clean's command line and run.
#include "app/clean_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <new>

#include "app/printable.h"
#include "core/ascii.h"
#include "core/counted.h"
#include "core/file_error.h"
#include "core/file_system.h"
#include "list/list_loader.h"
#include "list/list_saver.h"
#include "settings/ini_keyword_store.h"
#include "steps/keyword_filter.h"
#include "steps/mail_domains.h"
#include "steps/pattern_matcher.h"
#include "steps/removal_report.h"
#include "steps/step_catalogue.h"

namespace brisko {
namespace {

constexpr const char* kProgram = "brisko-clean";
// Lists at least this long get a progress bar while a step runs (standard error a terminal).
constexpr int32_t kBarMinEntries = 200000;

void say(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report; the exit status still tells
    done += static_cast<size_t>(n);
  }
}

bool isKeyword(PatternMatcher& matcher, const std::string& word) {
  return MatchesPattern(matcher, kKeywordEntryPattern, word);
}

std::string badKeyword(const std::string& word) {
  return "Invalid keyword '" + cutForMessage(word) +
         "': a keyword holds only letters, digits and the characters @ - _ . (as in the "
         "window's Add).";
}

// The progress bar on a terminal: drawn at most ten times a second once a step has run for a
// tenth of a second, and erased when the step ends. Reports cost a store each.
class TerminalBar final : public Progress {
 public:
  using Clock = std::chrono::steady_clock;
  TerminalBar(int fd, bool on) : fd_(fd), on_(on) {}

  void begin() {
    percent_ = 0;
    status_.reset();
    last_ = Clock::now();
  }
  void setValue(int percent) override { percent_ = percent; }
  void setStatus(const StatusText& status) override { status_ = status; }
  void yield() override {
    if (!on_) return;
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    constexpr int kWidth = 30;
    const int filled = percent_ * kWidth / 100;
    std::string line = "\r[";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kWidth - filled), '-');
    line += "] ";
    line += std::to_string(percent_);
    line += '%';
    if (status_) {
      line += ' ';
      line += status_->toString();
    }
    line += "\033[K";
    say(fd_, line);
    drawn_ = true;
  }
  void end() {
    if (drawn_) say(fd_, "\r\033[K");
    drawn_ = false;
  }

 private:
  int fd_;
  bool on_;
  bool drawn_ = false;
  int percent_ = 0;
  std::optional<StatusText> status_;
  Clock::time_point last_;
};

struct Keywords final : KeywordSource {
  const std::vector<std::string>& keywords() const override { return list; }
  uint64_t keywordsVersion() const override { return 1; }
  std::vector<std::string> list;
  // With the stored keywords, the option the window keeps checked beside them (by its value
  // in the settings file: "ignore" for Ignore letter case), which the run takes too.
  std::optional<std::string> storedChoice;
};

// Reads a whole file (or standard input for "-") of at most kMaxSideFileSize bytes; an error
// when it cannot, or when it holds more (/dev/zero would fill memory).
std::optional<FileError> readAll(const std::string& path, int in, std::string& out) {
  const bool standardInput = path == "-";
  const FileSystem& fs = fileSystem();
  const int fd = standardInput ? in : fs.open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return FileError::fromErrno(errno);
  const std::optional<FileError> error = readSideFile(fd, out);
  if (!standardInput) fs.close(fd);
  return error;
}

// Whether two names lead to the same file: the same path once made absolute, with links
// followed as far as they exist.
bool sameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  const auto full = [&](const std::string& name) {
    const auto path = std::filesystem::weakly_canonical(std::filesystem::absolute(name, ec), ec);
    return ec ? std::filesystem::path(name).lexically_normal() : path;
  };
  return a == b || full(a) == full(b);
}

std::string nameOf(const std::string& path, const char* standardName) {
  return path == "-" ? standardName : path;
}

}  // namespace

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

bool isOwnFlag(const std::string& name) {
  for (const char* f : {"--lf", "-q", "--quiet", "--no-header", "--multiline-fields", "--plain"}) {
    if (name == f) return true;
  }
  return false;
}

bool isOwnValueOption(const std::string& name) {
  for (const char* f :
       {"-o", "--output", "-r", "--removed", "--keep", "--dns-server", "--column", "--delimiter"}) {
    if (name == f) return true;
  }
  return false;
}

bool takesValue(const std::string& name) {
  if (isOwnValueOption(name)) return true;
  const auto w = stepWordNamed(name);
  return w && !w->word->valueName.empty() && !w->word->optionalValue;
}

// A long option whose value may be left out and is given after "=".
bool takesOptionalValue(const std::string& name) {
  const auto w = stepWordNamed(name);
  return w && w->word->optionalValue && name.rfind("--", 0) == 0;
}

bool knownOption(const std::string& name) {
  return isOwnFlag(name) || isOwnValueOption(name) || stepWordNamed(name).has_value();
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
    if (name == "--lf") {
      options_.lf = true;
    } else if (name == "-q" || name == "--quiet") {
      options_.quiet = true;
    } else if (name == "-o" || name == "--output") {
      if (outputGiven_) return "The output is given twice.";
      if (value->empty()) return "The output file name is empty.";
      options_.output = *value;
      outputGiven_ = true;
    } else if (name == "-r" || name == "--removed") {
      if (options_.removed) return "The removed file is given twice.";
      if (value->empty()) return "The removed file name is empty.";
      options_.removed = *value;
    } else if (name == "--dns-server") {
      if (!options_.dnsServers.empty()) return "The DNS servers are given twice.";
      if (value->empty()) return "The DNS server address is empty.";
      if (std::string error = dnsServersError(*value); !error.empty()) return error;
      options_.dnsServers = *value;
    } else if (name == "--column") {
      if (value->empty()) return "The column name is empty.";
      columns_.push_back(*value);
    } else if (name == "--delimiter") {
      if (delimiter_) return "The delimiter is given twice.";
      if (*value == "," || *value == ";") {
        delimiter_ = (*value)[0];
      } else if (*value == "tab" || *value == "\t") {
        delimiter_ = '\t';
      } else {
        return "The delimiter must be \",\", \";\" or \"tab\".";
      }
    } else if (name == "--no-header") {
      noHeader_ = true;
    } else if (name == "--multiline-fields") {
      multilineFields_ = true;
    } else if (name == "--plain") {
      options_.plain = true;
    } else if (name == "--keep") {
      if (options_.keep) return "The file of addresses to keep is given twice.";
      if (value->empty()) return "The name of the file of addresses to keep is empty.";
      options_.keep = *value;
    } else if (const auto w = stepWordNamed(name)) {
      return applyStepWord(name, *w, value);
    }
    return "";
  }

  // Checks the options' rules once every option is read.
  std::string finish() {
    if (const std::string error = finishTable(); !error.empty()) return error;
    const bool checksDomains =
        std::any_of(options_.steps.begin(), options_.steps.end(),
                    [](const CleanStep& run) { return run.step == kDomainsStep; });
    if (!options_.dnsServers.empty() && !checksDomains) {
      return "--dns-server needs --check-domains: no other step asks DNS servers.";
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

  // Keyword options with no other step between them make one run.
  CleanStep& runToAddTo(size_t step) {
    if (!options_.steps.empty() && options_.steps.back().step == step) return options_.steps.back();
    return newRun(step);
  }

  CleanOptions& options_;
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
  CommandLineReader reader(options);
  std::vector<std::string> inputs;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a == "-" || a.size() < 2 || a[0] != '-') {
      inputs.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    if (a[1] == '-') {  // --name or --name=value
      const size_t eq = a.find('=');
      const std::string name = a.substr(0, eq);
      if (!knownOption(name)) return fail("Unknown option '" + cutForMessage(name) + "'.");
      std::string value;
      bool hasValue = true;
      if (takesValue(name)) {
        if (eq != std::string::npos) {
          value = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          return fail("Option " + name + " needs a value.");
        }
      } else if (takesOptionalValue(name)) {
        hasValue = eq != std::string::npos;
        if (hasValue) value = a.substr(eq + 1);
      } else if (eq != std::string::npos) {
        return fail("Option " + name + " takes no value.");
      }
      const std::string error = reader.apply(name, hasValue ? &value : nullptr);
      if (!error.empty()) return fail(error);
      continue;
    }
    // One or more short options: "-dV", "-ofile", "-o file".
    for (size_t j = 1; j < a.size(); ++j) {
      const std::string name = std::string("-") + a[j];
      if (!knownOption(name)) return fail("Unknown option '" + cutForMessage(name) + "'.");
      // A value left on an option that takes one only in its long form ("-Vcurrent",
      // "-V=current") would read as more options: said plainly instead.
      if (const auto w = stepWordNamed(name); w && w->word->optionalValue && j + 1 < a.size()) {
        const std::string rest = a.substr(j + 1);
        const std::string value = rest[0] == '=' ? rest.substr(1) : rest;
        const auto& choices = w->word->choices;
        if (rest[0] == '=' || std::find(choices.begin(), choices.end(), value) != choices.end()) {
          return fail("Option " + name + " takes no value after it; give --" + w->word->longName +
                      "=" + cutForMessage(value) + ".");
        }
      }
      if (!takesValue(name)) {
        const std::string error = reader.apply(name, nullptr);
        if (!error.empty()) return fail(error);
        continue;
      }
      std::string value;
      if (j + 1 < a.size()) {
        value = a.substr(j + 1);
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        return fail("Option " + name + " needs a value.");
      }
      const std::string error = reader.apply(name, &value);
      if (!error.empty()) return fail(error);
      break;
    }
  }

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

namespace {

// What a run says on standard error, and its exit statuses for failures.
struct Reporter {
  const CleanOptions& options;
  const CleanStreams& streams;
  void report(const std::string& text) const {
    if (!options.quiet) say(streams.err, text + "\n");
  }
  // Names and keyword lines come from the user: shown with their control bytes made visible.
  int fileFailure(const std::string& name, const FileError& error) const {
    say(streams.err,
        std::string(kProgram) + ": " + printableText(name) + ": " + error.message() + "\n");
    return 1;
  }
  int usageFailure(const std::string& text) const {
    say(streams.err, usageErrorText(text));
    return 2;
  }
};

// The keywords of a keyword file's text, one a line (blank lines skipped, a CR before the LF
// dropped), each checked as the window's Add checks it; the usage error of a bad one.
std::optional<std::string> addKeywordsOfText(const std::string& text, const std::string& name,
                                             PatternMatcher& matcher,
                                             std::vector<std::string>& list) {
  size_t start = 0;
  for (int line = 1; start < text.size(); ++line) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    if (!word.empty() && word.back() == '\r') word.pop_back();
    start = end + 1;
    if (word.find_first_not_of(" \t") == std::string::npos) continue;
    if (!isKeyword(matcher, word)) {
      return name + ":" + std::to_string(line) + ": " + badKeyword(word);
    }
    list.push_back(std::move(word));
  }
  return std::nullopt;
}

// Reads every keyword step's keywords, before anything else is read, so that nothing is read
// or written when one cannot be used. Returns the exit status of a failure.
std::optional<int> readKeywordLists(const CleanOptions& options, const CleanStreams& streams,
                                    const Reporter& out, PatternMatcher& matcher,
                                    std::vector<Keywords>& filters) {
  const auto& steps = stepCatalogue();
  for (const auto& step : options.steps) {
    if (!steps[step.step].needsKeywords) continue;
    Keywords& keywords = filters.emplace_back();
    std::string sources;
    for (const auto& option : step.keywords) {
      if (option.kind == KeywordOption::Word) {
        keywords.list.push_back(option.value);
      } else if (option.kind == KeywordOption::Stored) {
        // A settings file that cannot be read is an error, not an empty list: the run would
        // otherwise go on without the words the user keeps there.
        const IniKeywordStore store(streams.storedKeywordsFile);
        IniKeywordStore::Stored stored = store.readStored();
        if (stored.error) return out.fileFailure(store.path(), *stored.error);
        if (stored.text) {
          for (auto& k : parseKeywords(*stored.text)) keywords.list.push_back(std::move(k));
        }
        // The window's choice kept beside the list ("filter/case": section, key).
        const std::string& remembered = steps[step.step].rememberedAs;
        const size_t slash = remembered.find('/');
        if (slash != std::string::npos) {
          keywords.storedChoice =
              iniTextValue(stored.file, remembered.substr(0, slash), remembered.substr(slash + 1));
        }
        sources += (sources.empty() ? "" : ", ") + store.path();
      } else {
        std::string text;
        const std::string name = nameOf(option.value, "standard input");
        if (auto error = readAll(option.value, streams.in, text)) {
          return out.fileFailure(name, *error);
        }
        sources += (sources.empty() ? "" : ", ") + name;
        if (auto bad = addKeywordsOfText(text, name, matcher, keywords.list)) {
          return out.usageFailure(*bad);
        }
      }
    }
    if (keywords.list.empty()) {
      // The window's refusal, its first letter made small.
      std::string refusal = steps[step.step].missingText;
      if (!refusal.empty()) refusal[0] = static_cast<char>(std::tolower(refusal[0]));
      return out.usageFailure("The keyword filter has no keywords (none in " + sources +
                              "): " + refusal);
    }
  }
  return std::nullopt;
}

// The addresses of a keep file's text, one a line (blank lines skipped, spaces and tabs
// around an address and a CR before the LF dropped), in small letters.
std::vector<std::string> addressesToKeep(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
    out.push_back(lowerAscii(line));
  }
  return out;
}

// Writes the list and the removed addresses; returns the exit status.
int writeOutputs(const CleanOptions& options, const CleanStreams& streams, const Reporter& out,
                 const AddressList& list) {
  NoProgress quiet;
  // The list and the removed addresses change together: both are written in full (to
  // temporary files beside their targets) before either is put in place, then the removed
  // addresses are put in place first, so a failure while writing either leaves every
  // existing file as it was, and the list never replaces its file without its removed file.
  const std::string_view lineEnd = options.lf ? kLf : kCrLf;
  const std::string outputName = nameOf(options.output, "standard output");
  PendingSave listSave;
  const SaveResult saved = options.output == "-"
                               ? saveListTo(streams.out, list, quiet, lineEnd)
                               : prepareListFile(options.output, list, quiet, listSave, lineEnd);
  if (saved.error) return out.fileFailure(outputName, *saved.error);
  std::optional<SaveResult> removed;
  PendingSave removedSave;
  const std::string removedName =
      options.removed ? nameOf(*options.removed, "standard output") : std::string();
  if (options.removed) {
    removed = *options.removed == "-" ? saveRemovedTo(streams.out, list)
                                      : prepareRemovedFile(*options.removed, list, removedSave);
    if (removed->error) return out.fileFailure(removedName, *removed->error);
    if (auto error = removedSave.putInPlace()) return out.fileFailure(removedName, *error);
  }
  if (auto error = listSave.putInPlace()) return out.fileFailure(outputName, *error);
  if (auto error = removedSave.syncFolder()) return out.fileFailure(removedName, *error);
  if (auto error = listSave.syncFolder()) return out.fileFailure(outputName, *error);
  out.report("Successfully wrote " + std::to_string(saved.written) + " lines of data to file.");
  if (removed) {
    out.report("Wrote " + counted(removed->written, "removed address", "removed addresses") +
               " to file.");
  }
  return 0;
}

}  // namespace

int runClean(const CleanOptions& options, const CleanStreams& streams) {
  const Reporter out{options, streams};
  try {
    PatternMatcher matcher;
    std::vector<Keywords> filters;
    if (auto failed = readKeywordLists(options, streams, out, matcher, filters)) return *failed;

    std::optional<std::vector<std::string>> keep;
    if (options.keep) {
      std::string text;
      if (auto error = readAll(*options.keep, streams.in, text)) {
        return out.fileFailure(nameOf(*options.keep, "standard input"), *error);
      }
      keep = addressesToKeep(text);
    }

    NoProgress quiet;
    if (options.input == "-") {
      // A larger pipe buffer: a list arriving through a pipe is read in fewer, larger pieces.
      // Where the system refuses, the pipe stays as it is.
      ::fcntl(streams.in, F_SETPIPE_SZ, 1 << 20);
    }
    const std::string inputName = nameOf(options.input, "standard input");
    // A table given without --column would be written over with its fields one a line.
    const TableLike tableLike = options.plain ? TableLike::Load : TableLike::Refuse;
    LoadResult loaded =
        options.input == "-"
            ? loadListFrom(streams.in, quiet, FileKinds::Any, options.table, tableLike)
            : loadListFile(options.input, quiet, FileKinds::Any, options.table, tableLike);
    if (loaded.tableLike) {
      const TableGuess& guess = *loaded.tableLike;
      const auto quoted = [&](size_t k) { return "\"" + cutForMessage(guess.names[k]) + "\""; };
      if (guess.more.empty()) {
        return out.usageFailure(
            inputName + " looks like a table: its first line names columns, and column " +
            quoted(guess.column) + " holds addresses. Give --column " + quoted(guess.column) +
            " to clean it as a table (each row kept or removed with its address), or --plain to "
            "read it as a plain list.");
      }
      // An export with several e-mail columns: each is named.
      std::string names = quoted(guess.column), give = "--column " + quoted(guess.column);
      for (size_t k = 0; k < guess.more.size(); ++k) {
        names += (k + 1 == guess.more.size() ? " and " : ", ") + quoted(guess.more[k]);
        give += " --column " + quoted(guess.more[k]);
      }
      return out.usageFailure(
          inputName + " looks like a table: its first line names columns, and columns " + names +
          " hold addresses. Give " + give +
          " to clean it as a table (each row kept while one of its addresses is), or --plain to "
          "read it as a plain list.");
    }
    if (loaded.error) {
      FileError error = *loaded.error;
      if (loaded.longField)
        error.description += " Give --multiline-fields if such fields are meant.";
      return out.fileFailure(inputName, error);
    }
    AddressList list = std::move(loaded.list);
    out.report(printableText(loadedStatusText(list)));
    if (keep) list.keepListed(std::move(*keep));

    TerminalBar stepBar(streams.err,
                        !options.quiet && streams.errIsTerminal && list.size() >= kBarMinEntries);
    size_t filter = 0;
    for (const auto& run : options.steps) {
      const StepDescription& step = stepCatalogue()[run.step];
      Keywords* keywords = step.needsKeywords ? &filters[filter++] : nullptr;
      std::vector<bool> runOptions = run.options;
      // The stored keywords come with the options stored beside them.
      if (keywords && keywords->storedChoice && !keywords->storedChoice->empty()) {
        for (size_t k = 0; k < step.options.size(); ++k) {
          if (step.options[k].rememberedValue == *keywords->storedChoice) {
            checkOption(step, runOptions, k);
          }
        }
      }
      StepInput input{list, stepBar, matcher, keywords, std::move(runOptions), options.dnsServers,
                      {},   {}};
      stepBar.begin();
      const int32_t count = step.run(input);
      stepBar.end();
      // A step that failed (no DNS server answered) has no count to give: its notice says why.
      const bool failed = std::any_of(input.notices.begin(), input.notices.end(),
                                      [](const StepNotice& n) { return n.critical; });
      if (!failed) out.report(step.doneText ? step.doneText(count) : std::string());
      // What the step has to say besides; a critical notice ends the run before anything is
      // written.
      for (const StepNotice& notice : input.notices) {
        if (options.quiet && !notice.critical) continue;  // -q: errors only
        say(streams.err, std::string(kProgram) + ": " + printableText(notice.text) + "\n");
        for (const std::string& line : shownDetails(notice)) {
          say(streams.err, "  " + printableText(line) + "\n");
        }
        if (notice.critical) return 1;
      }
    }
    if (options.keep) {
      int32_t kept = 0;
      for (int32_t i = 0; i <= list.upper(); ++i) {
        kept += !list.isRemoved(i) && list.listedToKeep(list.at(i));
      }
      out.report("Kept " + counted(kept, "address", "addresses") + " listed in " +
                 printableText(nameOf(*options.keep, "standard input")) + ".");
    }

    return writeOutputs(options, streams, out, list);
  } catch (const std::bad_alloc&) {
    say(streams.err, std::string(kProgram) + ": " + FileError::fromErrno(ENOMEM).message() + "\n");
    return 1;
  }
}

}  // namespace brisko
