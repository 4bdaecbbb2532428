// The rules of brisko-clean's options: each option applied to CleanOptions as it is read (the
// steps' words as their rows say, the program's own options), then the rules that need the
// whole line. Internal to brisko-clean; clean_command_line.cpp reads the line with them.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/clean_command.h"
#include "steps/step_catalogue.h"

namespace brisko {

// The word of the steps' table an option names ("-d", "--dedupe"), if any.
struct StepWord {
  size_t step;
  const CommandWord* word;
};
std::optional<StepWord> stepWordNamed(const std::string& name);

// Applies the options of one command line, in the order read, to options.
class OptionRules {
 public:
  explicit OptionRules(CleanOptions& options);
  ~OptionRules();
  OptionRules(const OptionRules&) = delete;
  OptionRules& operator=(const OptionRules&) = delete;

  // Applies one option ("-o", "--output"); value is set for options that take one. Returns a
  // usage error or "".
  std::string apply(const std::string& name, const std::string* value);
  // Checks the options' rules once every option is read; a usage error or "".
  std::string finish();

 private:
  class Reader;
  std::unique_ptr<Reader> reader_;
};

// The checks between the options and INPUT that need the whole line; a usage error or "".
std::string checkWholeLine(const CleanOptions& options);

}  // namespace brisko
