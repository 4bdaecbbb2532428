// brisko-clean's bash completion (see clean_completion.h).
#include "app/clean_completion.h"

#include <vector>

#include "app/clean_options.h"
#include "steps/step_catalogue.h"

namespace brisko {
namespace {

// What an option's value may be, for completing it.
struct ValueWords {
  std::vector<std::string> names;  // "-o", "--output"
  enum Kind { None, File, Words, CommaList } kind = None;
  std::vector<std::string> words;
  bool longFormOnly = false;  // given only as --name=value
};

// The fixed words of a value name such as "asc|desc" or ",|;|tab"; none for one that names
// something to type ("NAME|N", "WORD").
std::vector<std::string> wordsOf(const std::string& valueName) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= valueName.size()) {
    const size_t bar = std::min(valueName.find('|', start), valueName.size());
    const std::string word = valueName.substr(start, bar - start);
    for (const char c : word) {
      if (c >= 'A' && c <= 'Z') return {};
    }
    words.push_back(word);
    start = bar + 1;
  }
  return words.size() > 1 ? words : std::vector<std::string>{};
}

std::vector<ValueWords> allOptions() {
  std::vector<ValueWords> out;
  const auto names = [](char shortName, const std::string& longName) {
    std::vector<std::string> n;
    if (shortName != 0) n.push_back(std::string("-") + shortName);
    n.push_back("--" + longName);
    return n;
  };
  for (const StepDescription& step : stepCatalogue()) {
    for (const CommandWord& word : step.words) {
      ValueWords v{names(word.shortName, word.longName)};
      v.longFormOnly = word.optionalValue;
      // A file's name: as the word's value name says, or as the row's value it sets is kept.
      bool fileName = word.valueName == "FILE";
      for (const StepValue& value : step.values) {
        if (value.name == word.value && value.kind != StepValue::Text) fileName = true;
      }
      if (fileName) {
        v.kind = ValueWords::File;
      } else if (word.what == CommandWord::Checks) {
        v.kind = ValueWords::CommaList;
        v.words = word.choices;
      } else if (!word.choices.empty()) {
        v.kind = ValueWords::Words;
        v.words = word.choices;
      } else if (auto words = wordsOf(word.valueName); !words.empty()) {
        v.kind = ValueWords::Words;
        v.words = std::move(words);
      }
      if (!word.valueName.empty() && v.kind == ValueWords::None) v.kind = ValueWords::Words;
      out.push_back(std::move(v));
    }
  }
  for (const CleanOption& o : cleanOptions()) {
    ValueWords v{names(o.shortName, o.longName)};
    if (o.valueName == "FILE") {
      v.kind = ValueWords::File;
    } else if (!o.valueName.empty()) {
      v.kind = ValueWords::Words;
      v.words = wordsOf(o.valueName);
    }
    out.push_back(std::move(v));
  }
  return out;
}

std::string joined(const std::vector<std::string>& words, const char* between) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : between) + w;
  return out;
}

// The completion of a value: for its option's names (a case pattern), with prefix before each
// word ("$prefix": the option and "=" when they and the value are one word).
std::string valueCase(const ValueWords& v, const std::string& pattern) {
  std::string line = "    " + pattern + ")\n      ";
  switch (v.kind) {
    case ValueWords::File:
      return line +
             "compopt -o filenames; COMPREPLY=($(compgen -P \"$prefix\" -f -- \"$cur\")); return "
             ";;\n";
    case ValueWords::CommaList:
      // The last item of a comma list, after the items already given.
      return line +
             "local given=; [[ $cur == *,* ]] && given=${cur%,*},\n      COMPREPLY=($(compgen -P "
             "\"$prefix$given\" -W '" +
             joined(v.words, " ") + "' -- \"${cur##*,}\")); return ;;\n";
    case ValueWords::Words:
      if (v.words.empty()) return line + "return ;;\n";  // something to type: nothing to offer
      return line + "COMPREPLY=($(compgen -P \"$prefix\" -W '" + joined(v.words, " ") +
             "' -- \"$cur\")); return ;;\n";
    case ValueWords::None:
      break;
  }
  return {};
}

}  // namespace

std::string bashCompletion() {
  const std::vector<ValueWords> options = allOptions();
  std::vector<std::string> every;
  for (const ValueWords& v : options) {
    for (const std::string& n : v.names) every.push_back(n);
  }
  std::string script =
      "# bash completion for brisko-clean, made from its options' tables.\n"
      "_brisko_clean() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} opt= prefix=\n"
      "  # A long option's value after \"=\": a word of its own where \"=\" breaks words.\n"
      "  if [[ $cur == = ]]; then opt=$prev; cur=\n"
      "  elif [[ $prev == = ]]; then opt=${COMP_WORDS[COMP_CWORD-2]}\n"
      "  elif [[ $cur == --*=* ]]; then opt=${cur%%=*}; prefix=$opt=; cur=${cur#*=}\n"
      "  fi\n"
      "  if [[ -n $opt ]]; then\n"
      "    case $opt in\n";
  for (const ValueWords& v : options) {
    if (v.kind != ValueWords::None) script += valueCase(v, v.names.back());
  }
  script +=
      "    esac\n"
      "    return\n"
      "  fi\n"
      "  # A value in the word after its option.\n"
      "  case $prev in\n";
  for (const ValueWords& v : options) {
    if (v.kind != ValueWords::None && !v.longFormOnly) {
      script += valueCase(v, joined(v.names, "|"));
    }
  }
  script +=
      "  esac\n"
      "  case $cur in\n"
      "    -*) COMPREPLY=($(compgen -W '" +
      joined(every, " ") +
      "' -- \"$cur\")) ;;\n"
      "    *) compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
      "  esac\n"
      "}\n"
      "complete -F _brisko_clean brisko-clean\n";
  return script;
}

}  // namespace brisko
