// Pieces of the texts that reasons for removals are made of, shared by both validation rule
// sets.
#pragma once

#include <string>
#include <string_view>

namespace brisko {

// A byte of an address as a reason shows it: printable ASCII in double quotes ("+"), any other
// byte as 0xE9, since a reason cannot know the file's encoding.
inline std::string shownByte(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return std::string("\"") + static_cast<char>(c) + "\"";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[c >> 4] + kHex[c & 15];
}

// text with the ASCII capitals made small; every other byte as it is.
inline std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace brisko
