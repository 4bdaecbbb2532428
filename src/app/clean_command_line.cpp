// brisko-clean's command line, read by getopt_long into CleanOptions under the options' rules
// (clean_command_rules.h): help and version first, names, values and INPUT.
#include <getopt.h>

#include <algorithm>

#include "app/clean_command.h"
#include "app/clean_command_rules.h"
#include "app/clean_options.h"
#include "app/clean_support.h"
#include "app/printable.h"
#include "steps/step_catalogue.h"

namespace brisko {
namespace {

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
  OptionRules reader(options);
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
  if (std::count(inputs.begin(), inputs.end(), "-") > 1) {
    return fail("Standard input can be read only once.");
  }
  for (const std::string& input : inputs) {
    if (input.empty()) return fail("The input file name is empty.");
  }
  options.input = inputs.front();
  options.inputs = inputs;
  if (std::string error = reader.finish(); !error.empty()) return fail(error);
  if (std::string error = checkWholeLine(options); !error.empty()) return fail(error);
  return options;
}

}  // namespace brisko
