// The keyword automaton and the filter walk.
#include "steps/keyword_filter.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "core/ascii.h"
#include "steps/step_catalogue.h"
#include "steps/verdicts_ahead.h"

namespace brisko {

namespace {
unsigned char lowerAscii(unsigned char c) { return kAsciiLower[c]; }
}  // namespace

KeywordAutomaton::KeywordAutomaton(const std::vector<std::string>& given, bool ignoreCase,
                                   Answers answers) {
  // Ignoring letter case, the keywords are read in small letters, and a capital letter of the
  // text as its small letter.
  std::vector<std::string> folded;
  if (ignoreCase) {
    folded = given;
    for (auto& k : folded) {
      for (char& c : k) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    }
  }
  const std::vector<std::string>& keywords = ignoreCase ? folded : given;
  for (size_t index = 0; index < keywords.size(); ++index) {
    if (!keywords[index].empty()) continue;
    hasEmpty_ = true;
    firstEmpty_ = std::min(firstEmpty_, static_cast<int32_t>(index));
  }
  // The table's size: its states (at most the keywords' bytes, and one) times the classes.
  std::array<bool, 256> used{};
  size_t bytes = 1;
  for (const auto& k : keywords) {
    bytes += k.size();
    for (const unsigned char c : k) used[c] = true;
  }
  const size_t classes = 1 + static_cast<size_t>(std::count(used.begin(), used.end(), true));
  if (bytes * classes > kMostTableEntries) {
    compact_ = true;
    for (size_t c = 0; c < 256; ++c) {
      fold_[c] =
          ignoreCase ? lowerAscii(static_cast<unsigned char>(c)) : static_cast<unsigned char>(c);
    }
    buildTrie(keywords, answers);
  } else {
    buildTable(keywords, ignoreCase);
  }
}

void KeywordAutomaton::buildTable(const std::vector<std::string>& keywords, bool ignoreCase) {
  // Bytes that occur in no keyword share class 0; every other byte has a class of its own.
  // The table is then states x classes rather than states x 256, and stays in the cache.
  classOf_.fill(0);
  width_ = 1;
  for (const auto& k : keywords) {
    for (unsigned char c : k) {
      if (classOf_[c] == 0) classOf_[c] = static_cast<uint16_t>(width_++);
    }
  }
  if (ignoreCase) {
    for (unsigned char c = 'A'; c <= 'Z'; ++c) classOf_[c] = classOf_[lowerAscii(c)];
  }
  const size_t w = width_;

  // Trie of the keywords; -1 marks a missing edge.
  std::vector<int32_t> edges(w, -1);
  std::vector<bool> terminal(1, false);
  std::vector<int32_t> first(1, kNone);
  for (size_t index = 0; index < keywords.size(); ++index) {
    const std::string& k = keywords[index];
    if (k.empty()) continue;
    hasAny_ = true;
    int32_t s = 0;
    for (unsigned char c : k) {
      const size_t at = static_cast<size_t>(s) * w + classOf_[c];
      if (edges[at] < 0) {
        edges[at] = static_cast<int32_t>(terminal.size());
        terminal.push_back(false);
        first.push_back(kNone);
        edges.resize(edges.size() + w, -1);
      }
      s = edges[at];
    }
    terminal[static_cast<size_t>(s)] = true;
    first[static_cast<size_t>(s)] =
        std::min(first[static_cast<size_t>(s)], static_cast<int32_t>(index));
  }

  // Breadth-first: fill every missing edge from the failure state, carry terminal flags.
  const size_t states = terminal.size();
  std::vector<int32_t> fail(states, 0);
  std::deque<int32_t> queue;
  for (size_t c = 0; c < w; ++c) {
    int32_t& edge = edges[c];
    if (edge < 0) {
      edge = 0;
    } else {
      fail[static_cast<size_t>(edge)] = 0;
      queue.push_back(edge);
    }
  }
  while (!queue.empty()) {
    const int32_t s = queue.front();
    queue.pop_front();
    const size_t base = static_cast<size_t>(s) * w;
    const size_t failBase = static_cast<size_t>(fail[static_cast<size_t>(s)]) * w;
    const auto failState = static_cast<size_t>(fail[static_cast<size_t>(s)]);
    if (terminal[failState]) terminal[static_cast<size_t>(s)] = true;
    first[static_cast<size_t>(s)] = std::min(first[static_cast<size_t>(s)], first[failState]);
    for (size_t c = 0; c < w; ++c) {
      int32_t& edge = edges[base + c];
      if (edge < 0) {
        edge = edges[failBase + c];
      } else {
        fail[static_cast<size_t>(edge)] = edges[failBase + c];
        queue.push_back(edge);
      }
    }
  }
  // Entries hold the next state's row start, with kAccept set when a keyword ends there.
  for (auto& edge : edges) {
    const bool accepting = terminal[static_cast<size_t>(edge)];
    edge = static_cast<int32_t>(static_cast<size_t>(edge) * w) | (accepting ? kAccept : 0);
  }
  next_ = std::move(edges);
  firstKeyword_ = std::move(first);
}

void KeywordAutomaton::buildTrie(const std::vector<std::string>& keywords, Answers answers) {
  // The keywords in byte order, each text once (its first index kept): the keywords below a
  // state are then a run, and the state's children come in the order of their bytes.
  std::vector<uint32_t> order;
  for (size_t index = 0; index < keywords.size(); ++index) {
    if (!keywords[index].empty()) order.push_back(static_cast<uint32_t>(index));
  }
  hasAny_ = !order.empty();
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return keywords[a] < keywords[b]; });
  order.erase(std::unique(order.begin(), order.end(),
                          [&](uint32_t a, uint32_t b) { return keywords[a] == keywords[b]; }),
              order.end());

  // Level by level: each state of a level stands for the run of keywords [lo, hi) of order
  // that begin with its prefix; its children are the runs that share the next byte.
  struct Run {
    uint32_t lo, hi;
  };
  std::vector<Run> level{Run{0, static_cast<uint32_t>(order.size())}};
  label_.push_back(0);
  std::vector<bool> ends(1, false);
  std::vector<std::pair<uint32_t, int32_t>> endsAt;  // a state, the first keyword ending there
  for (size_t depth = 0; !level.empty(); ++depth) {
    std::vector<Run> nextLevel;
    for (const Run& run : level) {
      childStart_.push_back(static_cast<uint32_t>(label_.size()));
      uint32_t k = run.lo;
      while (k < run.hi && keywords[order[k]].size() <= depth) ++k;  // they end here
      while (k < run.hi) {
        const unsigned char c = static_cast<unsigned char>(keywords[order[k]][depth]);
        const uint32_t start = k;
        while (k < run.hi && static_cast<unsigned char>(keywords[order[k]][depth]) == c) ++k;
        const auto state = static_cast<uint32_t>(label_.size());
        label_.push_back(c);
        // The run's first keyword is the shortest: it ends at this state when it is one byte
        // longer than the prefix so far.
        const bool endsHere = keywords[order[start]].size() == depth + 1;
        ends.push_back(endsHere);
        if (endsHere) endsAt.emplace_back(state, static_cast<int32_t>(order[start]));
        nextLevel.push_back(Run{start, k});
      }
    }
    level = std::move(nextLevel);
  }
  const auto states = static_cast<uint32_t>(label_.size());
  childStart_.push_back(states);
  childStart_.shrink_to_fit();
  label_.shrink_to_fit();
  std::vector<uint32_t>().swap(order);

  rootChild_.fill(0);
  for (uint32_t c = childStart_[0]; c < childStart_[1]; ++c) rootChild_[label_[c]] = c;
  // Failure links and what is accepted, breadth first: parents before children.
  fail_.assign(states, 0);
  accepting_.assign((states + 63) / 64, 0);
  if (answers == Answers::Which) first_.assign(states, kNone);
  const auto accept = [&](uint32_t s) { accepting_[s / 64] |= uint64_t{1} << (s % 64); };
  auto end = endsAt.begin();  // states are met in order, as endsAt lists them
  for (uint32_t parent = 0; parent < states; ++parent) {
    for (uint32_t s = childStart_[parent]; s < childStart_[parent + 1]; ++s) {
      uint32_t f = 0;
      if (parent != 0) {
        for (uint32_t p = fail_[parent];; p = fail_[p]) {
          f = child(p, label_[s]);
          if (f != 0 || p == 0) break;
        }
      }
      fail_[s] = f;
      if (ends[s] || (accepting_[f / 64] >> (f % 64) & 1)) accept(s);
      if (first_.empty()) continue;
      first_[s] = first_[f];
      if (end != endsAt.end() && end->first == s) first_[s] = std::min(first_[s], (end++)->second);
    }
  }
}

uint32_t KeywordAutomaton::child(uint32_t s, unsigned char c) const {
  if (s == 0) return rootChild_[c];
  uint32_t lo = childStart_[s], hi = childStart_[s + 1];
  while (lo < hi) {  // the labels of a state's children are in byte order
    const uint32_t mid = lo + (hi - lo) / 2;
    if (label_[mid] < c) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo < childStart_[s + 1] && label_[lo] == c ? lo : 0;
}

uint32_t KeywordAutomaton::follow(uint32_t s, unsigned char c) const {
  for (;;) {
    const uint32_t next = child(s, c);
    if (next != 0 || s == 0) return next;
    s = fail_[s];
  }
}

size_t KeywordAutomaton::memoryBytes() const {
  return next_.size() * sizeof(int32_t) + firstKeyword_.size() * sizeof(int32_t) +
         childStart_.size() * sizeof(uint32_t) + label_.size() + fail_.size() * sizeof(uint32_t) +
         accepting_.size() * sizeof(uint64_t) + first_.size() * sizeof(int32_t);
}

bool KeywordAutomaton::foundIn(std::string_view text) const {
  if (hasEmpty_ && !text.empty()) return true;
  if (!hasAny_) return false;
  if (compact_) {
    uint32_t s = 0;
    for (const unsigned char b : text) {
      s = follow(s, fold_[b]);
      if (accepting_[s / 64] >> (s % 64) & 1) return true;
    }
    return false;
  }
  const int32_t* next = next_.data();
  const uint16_t* classOf = classOf_.data();
  int32_t row = 0;
  for (unsigned char c : text) {
    row = next[row + classOf[c]];
    if (row & kAccept) return true;
  }
  return false;
}

int32_t KeywordAutomaton::firstFoundIn(std::string_view text) const {
  int32_t best = text.empty() ? kNone : firstEmpty_;
  if (hasAny_ && compact_) {
    uint32_t s = 0;
    for (const unsigned char b : text) {
      s = follow(s, fold_[b]);
      best = std::min(best, first_.at(s));
    }
  } else if (hasAny_) {
    int32_t row = 0;
    for (unsigned char c : text) {
      const int32_t next = next_[static_cast<size_t>(row) + classOf_[c]];
      row = next & ~kAccept;
      if (next & kAccept) {
        best = std::min(best, firstKeyword_[static_cast<size_t>(row) / width_]);
      }
    }
  }
  return best == kNone ? -1 : best;
}

namespace {

// The filter's test of one entry: whether a keyword of a fixed set occurs in it.
class KeywordTester {
 public:
  KeywordTester(const std::vector<std::string>& keywords, bool ignoreCase)
      : automaton_(keywords, ignoreCase, KeywordAutomaton::Answers::Whether) {}
  uint8_t verdict(std::string_view text) const { return automaton_.foundIn(text) ? 1 : 0; }

 private:
  KeywordAutomaton automaton_;
};

struct OwnKeywordTester {
  OwnKeywordTester(const std::vector<std::string>& keywords, bool ignoreCase)
      : tester(keywords, ignoreCase) {}
  KeywordTester tester;
};

}  // namespace

int32_t FilterList(AddressList& list, const KeywordSource& keywords, Progress& progress,
                   bool ignoreCase, StepId step) {
  const int32_t upper = list.upper();
  int32_t count = 0;
  std::optional<KeywordAutomaton> automaton;
  uint64_t builtFor = 0;
  int64_t keptAs = -1;  // the list's index of the keywords in use, once one has matched
  // On a long list a helper thread tests entries ahead with the keywords as they are now (a
  // copy: the list may change while the walk yields); once they change, the walk tests every
  // entry itself. Removed entries are tested here too (an empty keyword finds their marker).
  const auto snapshot = std::make_shared<const std::vector<std::string>>(keywords.keywords());
  const uint64_t snapshotVersion = keywords.keywordsVersion();
  std::optional<KeywordTester> tester;
  auto ahead = verdictsAhead<KeywordTester, uint8_t>(
      list, [snapshot, ignoreCase] { return OwnKeywordTester(*snapshot, ignoreCase); });
  if (ahead) tester.emplace(*snapshot, ignoreCase);
  const Entry* entries = list.entries();
  for (int32_t j = 0; j <= upper; ++j) {
    if (!automaton || builtFor != keywords.keywordsVersion()) {
      automaton.emplace(keywords.keywords(), ignoreCase, KeywordAutomaton::Answers::Whether);
      builtFor = keywords.keywordsVersion();
      keptAs = -1;
    }
    // Keywords changed: the helper stops (and reads no entry the walk then marks).
    if (ahead && builtFor != snapshotVersion) ahead.reset();
    // Asked for every entry, so that the helper is done with an entry's block before the walk
    // marks the entry.
    const uint8_t verdict = ahead ? ahead->get(j, *tester) : 0;
    const bool holds =
        ahead && !list.isRemoved(j) ? verdict != 0 : automaton->foundIn(list.text(entries[j]));
    if (holds) {
      // Which keyword it was is worked out only when the record is read.
      if (keptAs < 0) keptAs = list.recordKeywords(keywords.keywords(), ignoreCase);
      if (list.markRemoved(j, step, static_cast<uint32_t>(keptAs))) ++count;
    }
    if (j % kFilterReportEvery == 0) {
      progress.setValue(percentage(j, upper));
      progress.setStatus(StatusText{"Read ", j, " addresses."});
      progress.yield();
    }
  }
  return count;
}

}  // namespace brisko
