// The validation walk.
#include "steps/validation.h"

namespace brisko {

int32_t ValidateList(AddressList& list, PatternMatcher& matcher, Progress& progress) {
  matcher.setIgnoreCase(true);
  matcher.setPattern(addressPattern());
  const int32_t upper = list.upper();
  int32_t count = 0;
  for (int32_t i = 0; i <= upper; ++i) {
    if (!list.isRemoved(i) && !IsValidAddress(matcher, list.at(i))) {
      list.markRemoved(i);
      ++count;
    }
    if (i % kValidateReportEvery == 0) {
      progress.setValue(percentage(i, upper));
      progress.setStatus(StatusText{"Checked ", i, " addresses."});
      progress.yield();
      // Another command may have installed its own pattern meanwhile.
      matcher.setIgnoreCase(true);
      matcher.setPattern(addressPattern());
    }
  }
  return count;
}

}  // namespace brisko
