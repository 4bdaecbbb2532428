// The filter keywords kept between runs: one text value in the per-user settings store under
// (application, "prefs", "filters"), holding every keyword followed by a comma:
// "junk,@junk.example,.info,". No keyword the user can add holds a comma, so no quoting.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

// The stored text for keywords, in order: each keyword followed by ",".
std::string formatKeywords(const std::vector<std::string>& keywords);

// The keywords of a stored text: the last character is dropped and the rest split at every
// comma. Empty pieces are skipped: an empty keyword cannot be typed, and it would match
// every address.
std::vector<std::string> parseKeywords(std::string_view stored);

// The three operations of the settings store that the keyword list needs.
class KeywordStore {
 public:
  virtual ~KeywordStore() = default;
  // The stored text; nothing when absent or unreadable.
  virtual std::optional<std::string> read() = 0;
  virtual void remove() = 0;
  virtual void write(const std::string& value) = 0;
};

// Appends the stored keywords to list; every failure leaves the list as it is.
void loadKeywords(KeywordStore& store, std::vector<std::string>& list);
// Replaces the stored value with the keywords; every failure is ignored.
void saveKeywords(KeywordStore& store, const std::vector<std::string>& keywords);

}  // namespace brisko
