// Helpers shared by the fuzz targets: a check that stops the run with a readable message, and
// the mapping of fuzz bytes onto lists of texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace brisko::fuzz {

// Prints bytes with everything outside printable ASCII escaped.
inline std::string shown(std::string_view s) {
  std::string out = "\"";
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '"' && c != '\\') {
      out += c;
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", b);
      out += buf;
    }
  }
  return out + "\"";
}

inline std::string shown(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + shown(texts[i]);
  return out + "]";
}

// Stops the run (libFuzzer records the input as a crash) when a check fails.
[[noreturn]] inline void fail(const std::string& what) {
  std::fprintf(stderr, "\nFUZZ CHECK FAILED: %s\n", what.c_str());
  std::abort();
}

inline void check(bool ok, const std::string& what) {
  if (!ok) fail(what);
}

// Texts from fuzz bytes, at most maxTexts of them. Texts are separated by LF. A piece that
// starts with byte 0x01 is not taken as it is: the next byte picks an earlier text (modulo the
// count so far), the byte after it flips the ASCII letter case of that copy (bit k of the mask
// for every position i with i % 8 == k), and the rest of the piece is appended. So equal
// texts, texts equal but for case, and texts sharing long prefixes are easy to reach.
inline std::vector<std::string> textsFromBytes(const uint8_t* data, size_t size, size_t maxTexts) {
  std::vector<std::string> texts;
  size_t pos = 0;
  while (pos < size && texts.size() < maxTexts) {
    size_t end = pos;
    while (end < size && data[end] != '\n') ++end;
    std::string piece(reinterpret_cast<const char*>(data) + pos, end - pos);
    pos = end + 1;
    if (!piece.empty() && piece[0] == '\x01' && !texts.empty()) {
      const size_t from = piece.size() > 1 ? static_cast<unsigned char>(piece[1]) : 0;
      const unsigned mask = piece.size() > 2 ? static_cast<unsigned char>(piece[2]) : 0;
      std::string copy = texts[from % texts.size()];
      for (size_t i = 0; i < copy.size(); ++i) {
        const char c = copy[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter && ((mask >> (i % 8)) & 1u)) copy[i] = static_cast<char>(c ^ 0x20);
      }
      if (piece.size() > 3) copy += piece.substr(3);
      piece = std::move(copy);
    }
    texts.push_back(std::move(piece));
  }
  return texts;
}

}  // namespace brisko::fuzz
