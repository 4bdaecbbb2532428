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
#include "steps/step_catalogue.h"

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

// Finds whether any of a set of keywords occurs in a text, in one pass over the text (an
// Aho-Corasick automaton). An empty keyword occurs in every text that is not empty.
//
// Two forms, by the size of the set. A few thousand keywords (the window's list, a file of
// words) get every transition worked out: a table of states x byte classes, one look-up a
// byte. A larger set would make that table far larger than its keywords (1.3 KB for a
// 12-byte keyword), so it gets the trie itself instead: its states numbered breadth first, so
// that the children of a state are a run of numbers, each state holding its first child's
// number, its failure link and the byte that leads to it (9 bytes); one asked which keyword
// comes first also holds, for each state, the first keyword that ends there or at a suffix
// (4 bytes more). A trie of distinct prefixes with a failure link each is what one pass over a
// text needs, so that is the floor: about 9 bytes a byte of keyword text where keywords share
// little, far less where they share their beginnings. Either form takes one step a byte.
class KeywordAutomaton {
 public:
  // What the automaton is asked: only whether a keyword occurs (the filter), or also which
  // comes first (the reasons).
  enum class Answers { Whether, Which };
  // With ignoreCase, ASCII letters match in either case (the keywords' and the text's).
  explicit KeywordAutomaton(const std::vector<std::string>& keywords, bool ignoreCase = false,
                            Answers answers = Answers::Which);
  bool foundIn(std::string_view text) const;
  // The index of the first keyword, in the order given, that occurs in text; -1 for none.
  // Only for an automaton made to answer Which.
  int32_t firstFoundIn(std::string_view text) const;
  // Whether the set was large enough for the trie form.
  bool compact() const { return compact_; }
  // The bytes the automaton holds, for the bench.
  size_t memoryBytes() const;

 private:
  // Sets whose texts and byte classes would make a table of more entries than this take the
  // trie form.
  static constexpr size_t kMostTableEntries = size_t{1} << 20;
  void buildTable(const std::vector<std::string>& keywords, bool ignoreCase);
  void buildTrie(const std::vector<std::string>& keywords, Answers answers);
  // The child of state s along byte c in the trie form; 0 (the root, nobody's child) for none.
  uint32_t child(uint32_t s, unsigned char c) const;
  // The state after s reads byte c: its child, else its failure links' (the root at worst).
  uint32_t follow(uint32_t s, unsigned char c) const;

  bool compact_ = false;
  std::array<unsigned char, 256> fold_{};  // a byte as the trie reads it: small with ignoreCase
  std::vector<uint32_t> childStart_;       // per state, and one more: where its children begin
  std::vector<unsigned char> label_;       // per state: the byte that leads to it
  std::vector<uint32_t> fail_;             // per state
  std::vector<uint64_t> accepting_;        // a bit per state: a keyword ends there or at a suffix
  std::array<uint32_t, 256> rootChild_{};  // the root's children by byte
  // Answering Which, per state: the first keyword (lowest index) that ends there or at one of
  // its failure links' states, or kNone.
  std::vector<int32_t> first_;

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
// Removals are recorded as by step.
int32_t FilterList(AddressList& list, const KeywordSource& keywords, Progress& progress,
                   bool ignoreCase = false, StepId step = kKeywordsStep);

}  // namespace brisko
