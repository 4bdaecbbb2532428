// What the cleaning found, in figures: the entries loaded, kept and removed, and the removals
// counted by step and by kind (a reason without its particulars, see StepDescription::kind),
// for the summary brisko-clean writes as JSON. Knows no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "list/address_list.h"

namespace brisko {

struct RemovalSummary {
  int64_t entries = 0;  // loaded
  int64_t kept = 0;     // as Save File writes them
  int64_t removed = 0;  // the removals recorded (not those put back)
  int64_t putBack = 0;  // kept entries that were put back in the review window
  struct Kind {
    std::string step;  // as the removed-address file names it
    std::string kind;
    int64_t count = 0;
  };
  // By step, in the table's order (removals by hand last), each step's kinds most first.
  std::vector<Kind> kinds;
};
RemovalSummary summarizeRemovals(const AddressList& list);

// One run of a step, as brisko-clean made it.
struct StepRun {
  std::string step;
  int32_t count = 0;  // what its status line counted
  double seconds = 0;
  // Its options and values as a person reads them ("Ignore letter case; 50 keywords"); empty
  // when it has none.
  std::string options;
};

// The summary as JSON (the fields docs/usage.md lists): the inputs, the figures, the runs in
// their order, and the kinds with their share of the entries loaded.
std::string summaryJson(const RemovalSummary& summary, const std::vector<std::string>& inputs,
                        const std::vector<StepRun>& runs, std::string_view version);

}  // namespace brisko
