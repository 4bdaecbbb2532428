// Fuzz target: the pattern matcher (RE2) against the standard library's backtracking regex on
// the address pattern, the removal reasons against the pattern, and the keyword checks
// against plain loops.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <locale>
#include <regex>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "steps/pattern_matcher.h"
#include "steps/removal_report.h"

namespace brisko::fuzz {
namespace {

// The program's dialect, and how std::regex (ECMAScript grammar, icase, "C" locale) gives it:
// - \w and \d are ASCII classes in both: the "C" locale classes nothing above 0x7F as a
//   letter or digit;
// - ^ and $ anchor at the ends of the whole text: ECMAScript without the multiline flag;
// - case is ignored: in the "C" locale std::regex folds only ASCII letters, and RE2 folds
//   bytes 0x80-0xFF only with other bytes 0x80-0xFF (Latin-1 letters), never with ASCII;
//   the address pattern holds no byte above 0x7F, so the two agree on every text;
// - each byte is one character: std::regex<char> reads bytes, RE2 is in Latin-1 mode.
// The address pattern has no "." outside brackets, so the two views of which characters "."
// excludes (RE2: LF; ECMAScript: LF and CR) never matter. Line ends in the texts test that $
// is the end of the whole text in both.
const std::regex& referenceAddressPattern() {
  static const std::regex re = [] {
    std::regex r;
    r.imbue(std::locale::classic());
    r.assign(addressPattern(), std::regex::ECMAScript | std::regex::icase);
    return r;
  }();
  return re;
}

// Single characters: letters of both cases, digits, the punctuation of addresses (the first
// kAsciiSingles), then bytes above 0x7F (among them Latin-1 letters with case partners, and
// 0xB5 and 0xDF whose Unicode folds leave Latin-1), line ends, a tab and a space.
constexpr std::string_view kSingles =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-@+"
    "\x80\xB5\xC5\xC9\xDF\xE5\xE9\xF6\xFF\n\r\t ";
constexpr size_t kAsciiSingles = 67;
static_assert(kSingles[kAsciiSingles - 1] == '+' && kSingles[kAsciiSingles] == '\x80');
// Pieces that make addresses of the accepted shape, or nearly, likely.
constexpr std::string_view kPieces[] = {
    "com", "COM", "net", "org",  "info",  "Info",      "museum",   "arpa",    "coop", "co",
    "uk",  "jm",  "it",  "name", "pro",   "biz",       "xyz",      "invalid", "c",    "john",
    "a.b", "@",   ".",   "-",    "mail.", "ex-ample.", "example.", "user@",
};
constexpr size_t kMaxText = 40;

// Bytes below 0xC0 pick single characters; the others pick pieces. Cut at kMaxText bytes.
std::string textFromBytes(const uint8_t* data, size_t size) {
  std::string text;
  for (size_t i = 0; i < size && text.size() < kMaxText; ++i) {
    if (data[i] < 0xC0) {
      text += kSingles[data[i] % kSingles.size()];
    } else {
      text += kPieces[(data[i] - 0xC0) % std::size(kPieces)];
    }
  }
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The keyword entry check of the window, "^[a-z0-9\-_\.@]+$" with case ignored, as a loop.
bool referenceKeywordCheck(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool ok =
        isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '@';
    if (!ok) return false;
  }
  return true;
}

bool containsIgnoringAsciiCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && lowerAscii(text[i + k]) == lowerAscii(word[k])) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

}  // namespace
}  // namespace brisko::fuzz

// Input: two bytes choosing a slice of the text for the literal keyword check, then the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brisko;
  using namespace brisko::fuzz;
  if (size < 2) return 0;
  const uint8_t sliceStart = data[0];
  const uint8_t sliceShape = data[1];
  const std::string text = textFromBytes(data + 2, size - 2);

  // The address pattern, as validation installs it.
  static PatternMatcher addressMatcher;
  addressMatcher.setIgnoreCase(true);
  addressMatcher.setPattern(addressPattern());
  const bool got = IsValidAddress(addressMatcher, text);
  const bool expected = std::regex_search(text, referenceAddressPattern());
  if (got != expected) {
    fail("address pattern on " + shown(text) + ": matcher says " + (got ? "valid" : "invalid") +
         ", backtracking regex says " + (expected ? "valid" : "invalid"));
  }
  // The reason a removal record gives: none exactly for the texts the pattern accepts.
  const std::string reason = invalidAddressReason(text);
  check(reason.empty() == got, "reason for " + shown(text) + ": \"" + reason +
                                   "\" while the pattern says " + (got ? "valid" : "invalid"));
  // Validation's own test of the shape agrees with both.
  check(hasAcceptedShape(text) == got,
        "shape of " + shown(text) + " while the pattern says " + (got ? "valid" : "invalid"));

  // One matcher switching between the keyword entry check and a literal keyword, as the
  // window's matcher is reused: each change of pattern must take effect.
  static PatternMatcher keywordMatcher;
  const bool entryOk = MatchesPattern(keywordMatcher, "^[a-z0-9\\-_\\.@]+$", text);
  check(entryOk == referenceKeywordCheck(text),
        "keyword entry check on " + shown(text) + " says " + (entryOk ? "yes" : "no"));

  // A literal keyword of 1-4 ASCII characters cut from the text, letters' case flipped by
  // bits 2-5 of sliceShape; with bit 6 its last character is replaced by one picked with
  // sliceStart, so that it is often not in the text. "." and "+" are escaped.
  if (!text.empty()) {
    const size_t start = sliceStart % text.size();
    const size_t length = std::min<size_t>(text.size() - start, (sliceShape & 3) + 1);
    std::string word = text.substr(start, length);
    if (sliceShape & 0x40) word.back() = kSingles[sliceStart % kAsciiSingles];
    bool ascii = true;
    for (size_t i = 0; i < word.size(); ++i) {
      ascii = ascii && static_cast<unsigned char>(word[i]) < 0x80;
      if (isAsciiLetter(word[i]) && ((sliceShape >> (2 + i)) & 1)) word[i] ^= 0x20;
    }
    if (ascii) {
      std::string pattern;
      for (const char c : word) {
        if (c == '.' || c == '+') pattern += '\\';
        pattern += c;
      }
      const bool found = MatchesPattern(keywordMatcher, pattern, text);
      check(found == containsIgnoringAsciiCase(text, word), "literal " + shown(pattern) + " on " +
                                                                shown(text) + " says " +
                                                                (found ? "found" : "not found"));
    }
  }
  return 0;
}
