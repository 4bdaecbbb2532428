// Fuzz target: duplicate removal against a set of case-folded texts.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "steps/duplicates.h"

namespace brisko::fuzz {
namespace {

std::string foldAscii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// The first of every group of texts equal with ASCII letters folded is kept and every later
// one becomes "**"; "**" entries are already removed: skipped, never remembered.
std::vector<std::string> referenceRemove(std::vector<std::string> texts, int32_t& count) {
  std::set<std::string> seen;
  count = 0;
  for (auto& t : texts) {
    if (t == "**") continue;
    if (!seen.insert(foldAscii(t)).second) {
      t = "**";
      ++count;
    }
  }
  return texts;
}

}  // namespace
}  // namespace brisko::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brisko;
  using namespace brisko::fuzz;
  const std::vector<std::string> texts = textsFromBytes(data, size, 2000);
  AddressList list = AddressList::fromTexts(texts);
  NoProgress progress;
  const int32_t count = RemoveDuplicates(list, progress);
  int32_t expectedCount = 0;
  const std::vector<std::string> expected = referenceRemove(texts, expectedCount);
  if (list.texts() != expected || count != expectedCount) {
    fail("duplicates of " + shown(texts) + "\n  gave     " + shown(list.texts()) + " (" +
         std::to_string(count) + ")\n  expected " + shown(expected) + " (" +
         std::to_string(expectedCount) + ")");
  }
  // A second run finds nothing more.
  check(RemoveDuplicates(list, progress) == 0, "a second run removed more");
  check(list.texts() == expected, "a second run changed the list");
  return 0;
}
