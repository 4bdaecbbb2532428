// Address format validation: marks removed every entry that is not an address of the
// accepted shape (see addressPattern()).
#pragma once

#include <cstdint>
#include <vector>

#include "core/progress.h"
#include "list/address_list.h"
#include "steps/current_rules.h"
#include "steps/pattern_matcher.h"
#include "steps/step_catalogue.h"

namespace brisko {

inline constexpr int kValidateReportEvery = 100;

// Installs the address pattern in matcher with letter case ignored, then tests every entry
// that is not removed, the last one included, and marks the failures removed. Reports
// "Checked <i> addresses." at every index divisible by 100. Returns the count removed.
// Large lists are tested on two threads ahead of the walk; the result and the reports are
// those of the walk alone. With current and validByCurrent given, validByCurrent counts the entries
// removed that the current rules would keep (only the removed are asked).
// Removals are recorded as by step (both rule sets).
int32_t ValidateList(AddressList& list, PatternMatcher& matcher, Progress& progress,
                     const CurrentRules* current = nullptr, int32_t* validByCurrent = nullptr,
                     StepId step = kValidationStep);

// The detail of a removal by the current rules (the classic rules record 0).
inline constexpr uint32_t kCurrentRulesDetail = 1;

// The same walk, reports and count with the current rules (see current_rules.h) in place of the
// pattern; the entries kept whose domain is written in compatibility characters are added to
// compatible, in list order, when it is given.
int32_t ValidateCurrent(AddressList& list, const CurrentRules& rules, Progress& progress,
                        std::vector<int32_t>* compatible = nullptr, StepId step = kValidationStep);

}  // namespace brisko
