// A count with its noun, singular or plural as the count needs: "1 address", "3 addresses".
// For the program's own texts; the window's original texts keep their wording ("Filtered 1
// addresses.").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisko {

inline std::string counted(int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace brisko
