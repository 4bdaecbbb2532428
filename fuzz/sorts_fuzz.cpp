// Fuzz target: the quick sort and the bubble sort, both directions, against the standard sort
// on byte order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "steps/sorting.h"

namespace brisko::fuzz {
namespace {

// Byte order: unsigned byte values, a prefix before any longer text.
bool byteLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// Bubble sort passes cost the square of the count: keep lists short.
constexpr size_t kMaxTexts = 300;

}  // namespace
}  // namespace brisko::fuzz

// Input: a control byte, then texts as fuzz_support.h reads them. Control bits 0-1 arrange
// the texts first (as they are, ascending, descending, or all one text); bit 2 sorts only a
// leading part of the list, as long as the second byte says, and checks the rest is untouched.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brisko;
  using namespace brisko::fuzz;
  if (size < 2) return 0;
  const uint8_t control = data[0];
  const uint8_t partLength = data[1];
  std::vector<std::string> texts = textsFromBytes(data + 2, size - 2, kMaxTexts);
  switch (control & 3) {
    case 1:
      std::sort(texts.begin(), texts.end(), byteLess);
      break;
    case 2:
      std::sort(texts.begin(), texts.end(), byteLess);
      std::reverse(texts.begin(), texts.end());
      break;
    case 3:
      if (!texts.empty()) texts.assign(texts.size(), texts.front());
      break;
    default:
      break;
  }
  const auto count = static_cast<int32_t>(texts.size());
  int32_t upper = count - 1;
  if ((control & 4) && count > 0) upper = static_cast<int32_t>(partLength % (count + 1)) - 1;

  for (const bool bubble : {false, true}) {
    for (const bool descending : {false, true}) {
      AddressList list = AddressList::fromTexts(texts);
      NoProgress progress;
      if (bubble) {
        BubbleSortList(list, upper, descending, progress);
      } else {
        QuickSortList(list, upper, descending);
      }
      std::vector<std::string> expected = texts;
      const auto partEnd = expected.begin() + (upper + 1);
      std::stable_sort(expected.begin(), partEnd, byteLess);
      if (descending) std::reverse(expected.begin(), partEnd);
      const std::vector<std::string> got = list.texts();
      if (got != expected) {
        fail(std::string(bubble ? "bubble" : "quick") + " sort " +
             (descending ? "descending" : "ascending") + " of entries 0.." + std::to_string(upper) +
             " of " + shown(texts) + "\n  gave     " + shown(got) + "\n  expected " +
             shown(expected));
      }
      for (int32_t i = 0; i < list.size(); ++i) {
        const Entry& e = list.entries()[i];
        check(e.head == packHead(list.data(e), list.sizeOf(e)), "a sorted entry's head is not its text's");
      }
    }
  }
  return 0;
}
