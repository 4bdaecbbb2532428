// brisko-clean's run: the list loaded, the steps run in the order given, the files written.
#include "app/clean_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <new>

#include "app/clean_support.h"
#include "app/printable.h"
#include "app/terminal_bar.h"
#include "core/ascii.h"
#include "core/available_memory.h"
#include "core/brisko_version.h"
#include "core/counted.h"
#include "core/file_error.h"
#include "core/text_lines.h"
#include "list/list_loader.h"
#include "list/list_saver.h"
#include "settings/ini_keyword_store.h"
#include "steps/keyword_filter.h"
#include "steps/mail_domains.h"
#include "steps/pattern_matcher.h"
#include "steps/removal_report.h"
#include "steps/removal_summary.h"
#include "steps/summary_report.h"
#include "steps/step_catalogue.h"

namespace brisko {
namespace {

struct Keywords final : KeywordSource {
  const std::vector<std::string>& keywords() const override { return list; }
  uint64_t keywordsVersion() const override { return 1; }
  std::vector<std::string> list;
  // With the stored keywords, the option the window keeps checked beside them (by its value
  // in the settings file: "ignore" for Ignore letter case), which the run takes too.
  std::optional<std::string> storedChoice;
};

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
  std::optional<std::string> error;
  forEachLine(text, [&](size_t line, std::string_view word) {
    if (error || word.find_first_not_of(" \t") == std::string_view::npos) return;
    if (!isKeyword(matcher, std::string(word))) {
      error = name + ":" + std::to_string(line) + ": " + badKeyword(std::string(word));
      return;
    }
    list.emplace_back(word);
  });
  return error;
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
  forEachLine(text, [&](size_t, std::string_view line) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return;
    out.push_back(lowerAscii(line.substr(first, line.find_last_not_of(" \t") - first + 1)));
  });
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
  // --mark: every entry with its verdict in the list's place.
  const SaveResult saved =
      options.mark ? (options.output == "-" ? saveVerdictsTo(streams.out, list)
                                            : prepareVerdictsFile(options.output, list, listSave))
      : options.output == "-" ? saveListTo(streams.out, list, quiet, lineEnd)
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
  if (options.mark) {
    out.report("Wrote " + counted(saved.written, "entry", "entries") +
               " with their verdicts to file.");
  } else {
    out.report("Successfully wrote " + std::to_string(saved.written) + " lines of data to file.");
  }
  if (removed) {
    out.report("Wrote " + counted(removed->written, "removed address", "removed addresses") +
               " to file.");
  }
  return 0;
}

// Writes what the steps found as JSON (--summary) and as a web page (--report), once the list
// is written; the exit status.
int writeSummary(const CleanOptions& options, const CleanStreams& streams, const Reporter& out,
                 const AddressList& list, const std::vector<StepRun>& runs,
                 const std::vector<ReportFile>& inputs) {
  if (options.summary) {
    const std::string version = std::to_string(BRISKO_VERSION_MAJOR) + "." +
                                std::to_string(BRISKO_VERSION_MINOR) + "." +
                                std::to_string(BRISKO_VERSION_REVISION);
    const std::string json =
        summaryJson(summarizeRemovals(list), inputsOf(options), runs, version);
    const auto body = [&](int fd) {
      writeAllOrThrow(fd, json.data(), json.size());
      return int32_t{1};
    };
    const SaveResult saved = *options.summary == "-" ? saveToWith(streams.out, body)
                                                     : saveFileWith(*options.summary, body);
    if (saved.error) {
      return out.fileFailure(nameOf(*options.summary, "standard output"), *saved.error);
    }
  }
  if (options.report) {
    const SaveResult saved =
        *options.report == "-"
            ? saveReportTo(streams.out, list, inputs, runs, options.reportExamples)
            : saveReportFile(*options.report, list, inputs, runs, options.reportExamples);
    if (saved.error) {
      return out.fileFailure(nameOf(*options.report, "standard output"), *saved.error);
    }
  }
  return 0;
}

// Why a table given without --column is refused, and the --column options that would clean
// it: its column holding addresses, or each of its e-mail columns.
std::string tableWithoutColumnText(const std::string& inputName, const TableGuess& guess) {
  const auto quoted = [&](size_t k) { return "\"" + cutForMessage(guess.names[k]) + "\""; };
  if (guess.more.empty()) {
    return inputName + " looks like a table: its first line names columns, and column " +
           quoted(guess.column) + " holds addresses. Give --column " + quoted(guess.column) +
           " to clean it as a table (each row kept or removed with its address), or --plain to "
           "read it as a plain list.";
  }
  std::string names = quoted(guess.column), give = "--column " + quoted(guess.column);
  for (size_t k = 0; k < guess.more.size(); ++k) {
    names += (k + 1 == guess.more.size() ? " and " : ", ") + quoted(guess.more[k]);
    give += " --column " + quoted(guess.more[k]);
  }
  return inputName + " looks like a table: its first line names columns, and columns " + names +
         " hold addresses. Give " + give +
         " to clean it as a table (each row kept while one of its addresses is), or --plain to "
         "read it as a plain list.";
}

// Runs the steps in the order given, each saying what it did; the exit status when a step
// failed (a critical notice: nothing is written then).
std::optional<int> runSteps(const CleanOptions& options, const CleanStreams& streams,
                            const Reporter& out, AddressList& list, PatternMatcher& matcher,
                            std::vector<Keywords>& filters, std::vector<StepRun>& runs) {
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
    StepInput input{.list = list,
                    .progress = stepBar,
                    .matcher = matcher,
                    .keywords = keywords,
                    .options = std::move(runOptions),
                    // The row's values: as given on the line, else their first values.
                    .values = firstValues(step),
                    .self = static_cast<StepId>(run.step)};
    for (const auto& [name, value] : run.values) input.values[name] = value;
    stepBar.begin();
    const auto started = std::chrono::steady_clock::now();
    const int32_t count = step.run(input);
    runs.push_back(StepRun{
        step.name, count,
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
        describeRun(input)});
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
  return std::nullopt;
}

// What a run reads before its list: every keyword step's keywords and the addresses to keep.
struct StepsPrepared {
  PatternMatcher matcher;
  std::vector<Keywords> filters;
  std::optional<std::vector<std::string>> keep;
};

// Reads them; the exit status of a failure.
std::optional<int> prepareSteps(const CleanOptions& options, const CleanStreams& streams,
                                const Reporter& out, StepsPrepared& prepared) {
  if (auto failed = readKeywordLists(options, streams, out, prepared.matcher, prepared.filters)) {
    return failed;
  }
  if (options.keep) {
    std::string text;
    if (auto error = readAll(*options.keep, streams.in, text)) {
      return out.fileFailure(nameOf(*options.keep, "standard input"), *error);
    }
    prepared.keep = addressesToKeep(text);
  }
  return std::nullopt;
}

// The memory a run needs when more than is left, said before anything is loaded (the error):
// the inputs' sizes (regular files; standard input is checked as it is read) and the entries
// the start of the first suggests (its field ends in its first megabyte; a table's line ends).
std::optional<FileError> memoryShortfall(const std::vector<std::string>& inputs,
                                         const CleanOptions& options, int in) {
  const auto available = availableMemory();
  if (!available) return std::nullopt;
  uint64_t size = 0;
  std::string start;
  for (const std::string& input : inputs) {
    struct stat st {};
    const bool standard = input == "-";
    if ((standard ? fileSystem().fstat(in, &st) : fileSystem().stat(input.c_str(), &st)) != 0 ||
        !S_ISREG(st.st_mode)) {
      continue;
    }
    // Standard input redirected from a file is read from where it stands.
    const off_t at = standard ? std::max<off_t>(::lseek(in, 0, SEEK_CUR), 0) : 0;
    size += static_cast<uint64_t>(std::max<off_t>(st.st_size - at, 0));
    if (!start.empty()) continue;
    if (standard) {
      start.resize(size_t{1} << 20);
      const ssize_t got = ::pread(in, start.data(), start.size(), at);
      start.resize(got > 0 ? static_cast<size_t>(got) : 0);
    } else {
      start = readFileStart(input, size_t{1} << 20).value_or("");
    }
  }
  if (size == 0) return std::nullopt;
  uint64_t ends = 1;
  for (const char c : start) ends += c == '\n' || (c == ',' && !options.table);
  const uint64_t entries = start.empty() ? size / 8 : ends * size / start.size() + 1;
  const bool duplicates = std::any_of(options.steps.begin(), options.steps.end(), [](const auto& s) {
    return stepCatalogue()[s.step].name == "duplicates";
  });
  const uint64_t needed = neededMemory(size, entries, duplicates);
  if (needed <= *available) return std::nullopt;
  return notEnoughMemoryError(needed, *available);
}

}  // namespace

std::optional<int> runCleanSteps(const CleanOptions& options, const CleanStreams& streams,
                                 AddressList& list, std::vector<StepRun>& runs) {
  const Reporter out{options, streams};
  try {
    StepsPrepared prepared;
    if (auto failed = prepareSteps(options, streams, out, prepared)) return failed;
    if (prepared.keep) list.keepListed(std::move(*prepared.keep));
    return runSteps(options, streams, out, list, prepared.matcher, prepared.filters, runs);
  } catch (const std::bad_alloc&) {
    say(streams.err, std::string(kProgram) + ": " + FileError::fromErrno(ENOMEM).message() + "\n");
    return 1;
  }
}

int runClean(const CleanOptions& options, const CleanStreams& streams) {
  const Reporter out{options, streams};
  try {
    StepsPrepared prepared;
    if (auto failed = prepareSteps(options, streams, out, prepared)) return *failed;
    PatternMatcher& matcher = prepared.matcher;
    std::vector<Keywords>& filters = prepared.filters;
    std::optional<std::vector<std::string>>& keep = prepared.keep;

    NoProgress quiet;
    const std::vector<std::string> inputs = inputsOf(options);
    if (auto shortfall = memoryShortfall(inputs, options, streams.in)) {
      return out.fileFailure(nameOf(inputs.front(), "standard input"), *shortfall);
    }
    if (std::find(inputs.begin(), inputs.end(), "-") != inputs.end()) {
      // A larger pipe buffer: a list arriving through a pipe is read in fewer, larger pieces.
      // Where the system refuses, the pipe stays as it is.
      ::fcntl(streams.in, F_SETPIPE_SZ, 1 << 20);
    }
    // A table given without --column would be written over with its fields one a line.
    const TableLike tableLike = options.plain ? TableLike::Load : TableLike::Refuse;
    LoadResult loaded =
        inputs.size() > 1
            ? loadListFiles(inputs, streams.in, quiet, FileKinds::Any, options.table, tableLike)
        : options.input == "-"
            ? loadListFrom(streams.in, quiet, FileKinds::Any, options.table, tableLike)
            : loadListFile(options.input, quiet, FileKinds::Any, options.table, tableLike);
    // Several inputs: an error names the one it concerns.
    const std::string inputName = nameOf(inputs.at(loaded.failedInput), "standard input");
    if (loaded.tableLike) return out.usageFailure(tableWithoutColumnText(inputName, *loaded.tableLike));
    if (loaded.error) {
      FileError error = *loaded.error;
      if (loaded.longField)
        error.description += " Give --multiline-fields if such fields are meant.";
      return out.fileFailure(inputName, error);
    }
    AddressList list = std::move(loaded.list);
    out.report(printableText(loadedStatusText(list)));
    // The inputs as loaded, for the report: -o may replace one of them.
    std::vector<ReportFile> reportInputs;
    if (options.report) {
      for (const std::string& input : inputs) reportInputs.push_back(reportFileOf(input));
    }
    if (keep) list.keepListed(std::move(*keep));

    std::vector<StepRun> runs;
    if (const auto failed = runSteps(options, streams, out, list, matcher, filters, runs)) {
      return *failed;
    }
    if (options.keep) {
      int32_t kept = 0;
      for (int32_t i = 0; i <= list.upper(); ++i) {
        kept += !list.isRemoved(i) && list.listedToKeep(list.at(i));
      }
      out.report("Kept " + counted(kept, "address", "addresses") + " listed in " +
                 printableText(nameOf(*options.keep, "standard input")) + ".");
    }

    if (const int status = writeOutputs(options, streams, out, list); status != 0) return status;
    return writeSummary(options, streams, out, list, runs, reportInputs);
  } catch (const std::bad_alloc&) {
    say(streams.err, std::string(kProgram) + ": " + FileError::fromErrno(ENOMEM).message() + "\n");
    return 1;
  }
}

}  // namespace brisko
