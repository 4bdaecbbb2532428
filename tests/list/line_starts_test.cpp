// The line index the review window looks lines up in gives the lines the removed-address file
// counts (AddressList::LineCounter, a byte at a time), for every mix of line ends.
#include "list/line_starts.h"

#include <gtest/gtest.h>

#include <random>

namespace brisko {
namespace {

TEST(LineStarts, AgreesWithTheLineCounterOnRandomBytes) {
  std::mt19937 rng(5);
  for (int round = 0; round < 100; ++round) {
    // Mostly letters, with LF, CR and CR LF at random, and now and then a long line, so that
    // line ends fall at every place of a sixteen-byte block and at its edges.
    std::string bytes;
    const size_t size = rng() % 3000;  // past 64 lines, the look-up table's step
    while (bytes.size() < size) {
      const unsigned pick = rng() % 10;
      bytes += pick == 0   ? "\n"
               : pick == 1 ? "\r"
               : pick == 2 ? "\r\n"
               : pick == 3 ? std::string(rng() % 40, 'x')
                           : "ab";
    }
    std::vector<std::string> one{bytes};
    AddressList list = AddressList::fromTexts(one);  // the bytes, then an LF
    const LineStarts lines(list);
    AddressList::LineCounter counter(list);
    for (uint32_t offset = 0; offset <= bytes.size() + 1; ++offset) {
      ASSERT_EQ(lines.lineOf(offset), counter.lineOf(offset)) << round << " at " << offset;
    }
  }
  EXPECT_EQ(LineStarts(std::string_view("a\nb")).lineOf(kOwnPlace | 3), 0u);
}

}  // namespace
}  // namespace brisko
