// brisko-clean's steps over texts held elsewhere, one entry each: what the Python module's
// functions and brisko.dask's parts run. Knows no Python.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/clean_command.h"
#include "list/address_list.h"

namespace brisko {

// What the steps did to one text.
struct TextVerdict {
  size_t text;  // its index among the texts given
  StepId step;
  std::string reason;
  std::string kind;  // the reason's kind (as a summary counts it), when asked for
};

struct StepOutcome {
  std::vector<TextVerdict> removed;  // in the order of the texts
  std::vector<size_t> order;         // the texts kept, in the order the steps left them
  std::vector<StepRun> runs;
  // A failure: brisko-clean's exit status (2: the words cannot be used; 1: a step or a file
  // failed; -1: the texts are more than a list holds) and what it said.
  std::optional<int> failed;
  std::string said;
};

// Runs the steps of options over the texts (a text "**", the list's own mark of a removed
// entry, is neither kept nor removed, as brisko-clean neither writes nor lists it).
// With kinds, each removal's kind is given too.
StepOutcome runOverTexts(const std::vector<std::string_view>& texts, const CleanOptions& options,
                         bool kinds = false);

// Runs the steps of options over list; only runs and failed are filled (the removals are the
// list's own records).
StepOutcome runOverList(AddressList& list, const CleanOptions& options);

}  // namespace brisko
