// Fuzz target: the loader's field splitting against a plain reading of the field rules.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "list/list_loader.h"

namespace brisko::fuzz {
namespace {

// The field rules of list_loader.h, read one byte at a time with no cleverness:
// - a UTF-8 byte-order mark at the very start is skipped;
// - a field ends at a comma, CR, LF or CR LF (one delimiter); the end of the file ends the
//   last field, and nothing after the last delimiter makes no further field;
// - spaces before a field are skipped;
// - a field starting with a double quote runs to the next double quote on its line (commas
//   included); when only spaces follow that quote up to the field's end, the value is the
//   text between the quotes, else it is the whole field as it stands, quotes included;
// - a quote with no closing quote on its line runs to the end of the line (CR or LF), and
//   the value is what follows the quote;
// - each value is trimmed of spaces (only spaces) at both ends.
std::vector<std::string> referenceFields(std::string_view s) {
  auto isLineEnd = [](char c) { return c == '\r' || c == '\n'; };
  auto isDelimiter = [&](char c) { return c == ',' || isLineEnd(c); };
  auto trimSpaces = [](std::string v) {
    while (!v.empty() && v.front() == ' ') v.erase(v.begin());
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
  };

  std::vector<std::string> fields;
  size_t i = 0;
  if (s.size() >= 3 && s[0] == '\xEF' && s[1] == '\xBB' && s[2] == '\xBF') i = 3;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    std::string value;
    if (i < s.size() && s[i] == '"') {
      size_t close = i + 1;
      while (close < s.size() && s[close] != '"' && !isLineEnd(s[close])) ++close;
      if (close < s.size() && s[close] == '"') {
        size_t end = close + 1;
        while (end < s.size() && !isDelimiter(s[end])) ++end;
        bool onlySpaces = true;
        for (size_t k = close + 1; k < end; ++k) onlySpaces = onlySpaces && s[k] == ' ';
        value = onlySpaces ? std::string(s.substr(i + 1, close - i - 1))
                           : std::string(s.substr(i, end - i));
        i = end;
      } else {
        value = std::string(s.substr(i + 1, close - i - 1));
        i = close;
      }
    } else {
      while (i < s.size() && !isDelimiter(s[i])) value += s[i++];
    }
    // Step over the delimiter that ended the field: CR LF counts as one.
    if (i < s.size()) {
      if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
      ++i;
    }
    fields.push_back(trimSpaces(value));
  }
  return fields;
}

}  // namespace
}  // namespace brisko::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brisko;
  using namespace brisko::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  NoProgress progress;
  const AddressList list = parseListText(text, progress);
  const std::vector<std::string> got = list.texts();
  const std::vector<std::string> expected = referenceFields(text);
  if (got != expected) {
    fail("loader split " + shown(text) + "\n  into     " + shown(got) + "\n  expected " +
         shown(expected));
  }
  check(list.upper() == list.size() - 1, "upper() is not size() - 1");
  // Every slot's head is the packed head of its text, and only "**" reads as removed.
  for (int32_t i = 0; i < list.size(); ++i) {
    const Entry& e = list.entries()[i];
    check(e.head == packHead(list.data(e), list.sizeOf(e)), "entry head differs from its text");
    check(list.isRemoved(i) == (got[static_cast<size_t>(i)] == kRemovedMarker),
          "removed flag differs from the marker text");
  }
  return 0;
}
