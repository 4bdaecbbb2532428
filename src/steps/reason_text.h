// Pieces of the texts that reasons for removals are made of, shared by both validation rule
// sets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ascii.h"

namespace brisko {

// A byte of an address as a reason shows it: printable ASCII in double quotes ("+"), any other
// byte as 0xE9.
inline std::string shownByte(unsigned char c) {
  if (c >= 0x20 && c < 0x7F) return std::string("\"") + static_cast<char>(c) + "\"";
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[c >> 4] + kHex[c & 15];
}

// Whether text is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF), and
// whether it holds anything beyond ASCII.
enum class Utf8 { Invalid, Ascii, Wide };
inline Utf8 checkUtf8(std::string_view text) {
  bool wide = false;
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    wide = true;
    size_t length = 0;
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      cp = b & 0x07u;
    } else {
      return Utf8::Invalid;
    }
    if (i + length > text.size()) return Utf8::Invalid;
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return Utf8::Invalid;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return Utf8::Invalid;
    }
    i += length;
  }
  return wide ? Utf8::Wide : Utf8::Ascii;
}

// The character of an address at byte pos as a reason shows it: in an address of valid UTF-8,
// a character beyond ASCII as itself, in double quotes ("ü"); else as shownByte shows the byte.
// The report is read as UTF-8 whatever the terminal.
inline std::string shownCharacter(std::string_view text, size_t pos) {
  const auto b = static_cast<unsigned char>(text[pos]);
  if (b >= 0xC2 && b <= 0xF4 && checkUtf8(text) == Utf8::Wide) {
    const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    return "\"" + std::string(text.substr(pos, length)) + "\"";
  }
  return shownByte(b);
}

}  // namespace brisko
