// Text for a terminal: file names, options and keyword lines come from the user and may hold
// control bytes, which a terminal would act on (an escape sequence can retitle the window or
// rewrite what is shown). Each byte below 0x20 and 0x7F is shown as \xNN instead.
#pragma once

#include <string>
#include <string_view>

namespace brisko {

inline std::string printableText(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace brisko
