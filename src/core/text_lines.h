// The lines of a text read whole (a keyword or keep file, a resolver configuration), one at a
// time.
#pragma once

#include <cstddef>
#include <string_view>

namespace brisko {

// Calls fn(number, line) for each line of text: its 1-based number and its bytes up to the LF,
// a CR before the LF dropped. A last line without an LF counts; nothing follows a final LF.
template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn) {
  size_t start = 0;
  for (size_t number = 1; start < text.size(); ++number) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fn(number, line);
  }
}

}  // namespace brisko
