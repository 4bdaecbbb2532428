// The keyword filter: marks removed every entry that contains one of the user's keywords as
// an exact, case-sensitive substring.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/progress.h"
#include "list/address_list.h"

namespace brisko {

inline constexpr int kFilterReportEvery = 500;

// What a keyword the user adds must match, with letter case ignored (see MatchesPattern).
inline constexpr const char* kKeywordEntryPattern = "^[a-z0-9\\-_\\.@]+$";

// The keyword list as the filter reads it. The list may change while the filter yields; the
// version changes with it, so the filter knows to read the list again.
class KeywordSource {
 public:
  virtual ~KeywordSource() = default;
  virtual const std::vector<std::string>& keywords() const = 0;
  virtual uint64_t keywordsVersion() const = 0;
};

// Finds whether any of a set of keywords occurs in a text, in one pass over the text
// (an Aho-Corasick automaton with every transition worked out). An empty keyword occurs in
// every text that is not empty.
class KeywordAutomaton {
 public:
  // With ignoreCase, ASCII letters match in either case (the keywords' and the text's).
  explicit KeywordAutomaton(const std::vector<std::string>& keywords, bool ignoreCase = false);
  bool foundIn(std::string_view text) const;
  // The index of the first keyword, in the order given, that occurs in text; -1 for none.
  int32_t firstFoundIn(std::string_view text) const;

 private:
  static constexpr int32_t kAccept = int32_t{1} << 30;
  std::array<uint16_t, 256> classOf_{};  // byte -> column of the table
  uint32_t width_ = 1;                   // columns: classes in use
  // next_[row + class]: the row start of the next state, kAccept set if a keyword ends there.
  std::vector<int32_t> next_;
  // firstKeyword_[state]: the lowest index of a keyword that ends at the state (directly or
  // as a suffix), or kNone.
  static constexpr int32_t kNone = INT32_MAX;
  std::vector<int32_t> firstKeyword_;
  int32_t firstEmpty_ = kNone;
  bool hasEmpty_ = false;
  bool hasAny_ = false;
};

// Tests every entry, removed ones included, against the current keywords (read again for
// every entry); a matching entry is marked removed and counted once. The removal record
// keeps the keyword list in use, from which the first keyword the entry holds can be found. Reports
// "Read <j> addresses." at every index divisible by 500. Returns the count.
// With ignoreCase, ASCII letters match in either case ("junkmail" removes "Promo@JunkMail.com").
int32_t FilterList(AddressList& list, const KeywordSource& keywords, Progress& progress,
                   bool ignoreCase = false);

}  // namespace brisko
