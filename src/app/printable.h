// Text for a terminal: file names, options and keyword lines come from the user and may hold
// control bytes, which a terminal would act on (an escape sequence can retitle the window or
// rewrite what is shown). Each byte below 0x20 and 0x7F is shown as \xNN instead. A user's text
// quoted in a message is cut short first: a line of a file may be megabytes long.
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

// text as a message quotes it: whole when it is at most `most` bytes, else its first bytes (no
// UTF-8 character cut in two), "..." and its length.
inline std::string cutForMessage(std::string_view text, size_t most = 60) {
  if (text.size() <= most) return std::string(text);
  size_t end = most;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace brisko
