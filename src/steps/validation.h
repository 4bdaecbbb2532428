// Address format validation: marks removed every entry that is not an address of the
// accepted shape (see addressPattern()).
#pragma once

#include <cstdint>

#include "core/progress.h"
#include "list/address_list.h"
#include "steps/pattern_matcher.h"

namespace brisko {

inline constexpr int kValidateReportEvery = 100;

// Installs the address pattern in matcher with letter case ignored, then tests every entry
// that is not removed, the last one included, and marks the failures removed. Reports
// "Checked <i> addresses." at every index divisible by 100. Returns the count removed.
// Large lists are tested on two threads ahead of the walk; the result and the reports are
// those of the walk alone.
int32_t ValidateList(AddressList& list, PatternMatcher& matcher, Progress& progress);

}  // namespace brisko
