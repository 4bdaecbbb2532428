// ASCII letter case: A-Z read as a-z, every other byte as it is, with no locale. Addresses,
// keywords, domains and column names compare letter case this way everywhere in Brisko.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace brisko {

inline constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The same as a table of the 256 bytes, for loops that fold every byte.
inline constexpr std::array<unsigned char, 256> kAsciiLower = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[static_cast<size_t>(c)] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return t;
}();

// text with the ASCII capitals made small.
inline void lowerAsciiInPlace(std::string& text) {
  for (char& c : text) c = asciiLower(c);
}
inline std::string lowerAscii(std::string_view text) {
  std::string out(text);
  lowerAsciiInPlace(out);
  return out;
}

}  // namespace brisko
