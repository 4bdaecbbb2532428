// Fuzz target: the stored keyword text, parsed and formatted back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "settings/keyword_store.h"

namespace brisko::fuzz {
namespace {

// The documented reading: drop the last character, split at every comma, skip empty pieces.
std::vector<std::string> referenceParse(std::string_view stored) {
  std::vector<std::string> out;
  if (stored.empty()) return out;
  std::string piece;
  for (const char c : stored.substr(0, stored.size() - 1)) {
    if (c == ',') {
      if (!piece.empty()) out.push_back(piece);
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) out.push_back(piece);
  return out;
}

}  // namespace
}  // namespace brisko::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brisko;
  using namespace brisko::fuzz;
  const std::string_view stored(reinterpret_cast<const char*>(data), size);

  // Any stored text: the documented reading, and format(parse(x)) reads back the same.
  const std::vector<std::string> parsed = parseKeywords(stored);
  const std::vector<std::string> expected = referenceParse(stored);
  if (parsed != expected) {
    fail("parseKeywords(" + shown(stored) + ") gave " + shown(parsed) + ", expected " +
         shown(expected));
  }
  for (const auto& k : parsed) {
    check(!k.empty() && k.find(',') == std::string::npos,
          "parsed keyword " + shown(k) + " is empty or holds a comma");
  }
  const std::string formatted = formatKeywords(parsed);
  check(parseKeywords(formatted) == parsed,
        "format(parse(" + shown(stored) + ")) = " + shown(formatted) + " reads back differently");

  // Any list of keywords a user can hold (non-empty, no comma): the bytes split at NUL, with
  // commas dropped. parse(format(list)) is the list, and the text is each keyword plus ",".
  std::vector<std::string> keywords;
  std::string piece;
  for (size_t i = 0; i <= size; ++i) {
    if (i == size || data[i] == 0) {
      if (!piece.empty()) keywords.push_back(piece);
      piece.clear();
    } else if (data[i] != ',') {
      piece += static_cast<char>(data[i]);
    }
  }
  const std::string text = formatKeywords(keywords);
  std::string joined;
  for (const auto& k : keywords) joined += k + ",";
  check(text == joined, "formatKeywords(" + shown(keywords) + ") = " + shown(text));
  if (parseKeywords(text) != keywords) {
    fail("parse(format(" + shown(keywords) + ")) = " + shown(parseKeywords(text)));
  }
  return 0;
}
