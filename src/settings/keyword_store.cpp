// The keyword storage format.
#include "settings/keyword_store.h"

namespace brisko {

// Each keyword gets a comma after it, so {"a","b"} becomes "a,b," and an empty list becomes "".
std::string formatKeywords(const std::vector<std::string>& keywords) {
  std::string value;
  for (const auto& k : keywords) {
    value += k;
    value += ',';
  }
  return value;
}

std::vector<std::string> parseKeywords(std::string_view stored) {
  std::vector<std::string> keywords;
  if (stored.empty()) return keywords;
  // The last character is dropped whatever it is. For "a,b," the text becomes "a,b", which splits
  // into "a" and "b"; the loop stops once start passes the end.
  stored.remove_suffix(1);
  size_t start = 0;
  while (start <= stored.size()) {
    size_t comma = stored.find(',', start);
    if (comma == std::string_view::npos) comma = stored.size();
    if (comma > start) keywords.emplace_back(stored.substr(start, comma - start));
    start = comma + 1;
  }
  return keywords;
}

// All the keywords are parsed before any is appended, so a read that returns nothing or throws
// leaves list unchanged.
void loadKeywords(KeywordStore& store, std::vector<std::string>& list) {
  try {
    const auto value = store.read();
    if (!value) return;
    for (auto& k : parseKeywords(*value)) list.push_back(std::move(k));
  } catch (...) {
  }
}

// The text is formatted before the old value is removed. If remove throws, write is skipped.
void saveKeywords(KeywordStore& store, const std::vector<std::string>& keywords) {
  try {
    const std::string value = formatKeywords(keywords);
    store.remove();
    store.write(value);
  } catch (...) {
  }
}

}  // namespace brisko
