// The keyword automaton and the filter walk.
#include "steps/keyword_filter.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <optional>
#include <vector>

#include "steps/step_catalogue.h"

namespace brisko {

namespace {
unsigned char lowerAscii(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
}  // namespace

KeywordAutomaton::KeywordAutomaton(const std::vector<std::string>& given, bool ignoreCase) {
  // Ignoring letter case, the keywords are read in small letters, and a capital letter of the
  // text falls in its small letter's class.
  std::vector<std::string> folded;
  if (ignoreCase) {
    folded = given;
    for (auto& k : folded) {
      for (char& c : k) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    }
  }
  const std::vector<std::string>& keywords = ignoreCase ? folded : given;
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
    if (k.empty()) {
      hasEmpty_ = true;
      firstEmpty_ = std::min(firstEmpty_, static_cast<int32_t>(index));
      continue;
    }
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

bool KeywordAutomaton::foundIn(std::string_view text) const {
  if (hasEmpty_ && !text.empty()) return true;
  if (!hasAny_) return false;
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
  if (hasAny_) {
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

int32_t FilterList(AddressList& list, const KeywordSource& keywords, Progress& progress,
                   bool ignoreCase) {
  const int32_t upper = list.upper();
  int32_t count = 0;
  std::optional<KeywordAutomaton> automaton;
  uint64_t builtFor = 0;
  int64_t keptAs = -1;  // the list's index of the keywords in use, once one has matched
  const Entry* entries = list.entries();
  for (int32_t j = 0; j <= upper; ++j) {
    if (!automaton || builtFor != keywords.keywordsVersion()) {
      automaton.emplace(keywords.keywords(), ignoreCase);
      builtFor = keywords.keywordsVersion();
      keptAs = -1;
    }
    const std::string_view text = list.text(entries[j]);
    if (automaton->foundIn(text)) {
      // Which keyword it was is worked out only when the record is read.
      if (keptAs < 0) keptAs = list.keepKeywords(keywords.keywords(), ignoreCase);
      if (list.markRemoved(j, kKeywordsStep, static_cast<uint32_t>(keptAs))) ++count;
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
