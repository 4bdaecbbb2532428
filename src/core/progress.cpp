// Formatting of status texts and percentages.
#include "core/progress.h"

#include <cmath>

namespace brisko {

std::string StatusText::toString() const {
  std::string s;
  s.reserve(before.size() + 20 + after.size());
  s.append(before);
  s.append(std::to_string(number));
  s.append(after);
  return s;
}

int percentage(double part, double whole) {
  if (whole == 0) return 100;
  const double value = std::nearbyint(part / whole * 100.0);  // default rounding: ties to even
  if (!(value > 0)) return 0;
  if (value > 100) return 100;
  return static_cast<int>(value);
}

}  // namespace brisko
