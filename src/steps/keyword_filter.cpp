// The keyword automaton and the filter walk.
#include "steps/keyword_filter.h"

#include <deque>
#include <optional>

namespace brisko {

KeywordAutomaton::KeywordAutomaton(const std::vector<std::string>& keywords) {
  // Trie of the keywords; -1 marks a missing edge.
  std::vector<int32_t> edges(256, -1);
  std::vector<bool> terminal(1, false);
  for (const auto& k : keywords) {
    if (k.empty()) {
      hasEmpty_ = true;
      continue;
    }
    hasAny_ = true;
    int32_t s = 0;
    for (unsigned char c : k) {
      const size_t at = static_cast<size_t>(s) * 256 + c;
      if (edges[at] < 0) {
        edges[at] = static_cast<int32_t>(terminal.size());
        terminal.push_back(false);
        edges.resize(edges.size() + 256, -1);
      }
      s = edges[at];
    }
    terminal[static_cast<size_t>(s)] = true;
  }

  // Breadth-first: fill every missing edge from the failure state, carry terminal flags.
  const size_t states = terminal.size();
  std::vector<int32_t> fail(states, 0);
  std::deque<int32_t> queue;
  for (int c = 0; c < 256; ++c) {
    int32_t& edge = edges[static_cast<size_t>(c)];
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
    const size_t base = static_cast<size_t>(s) * 256;
    const size_t failBase = static_cast<size_t>(fail[static_cast<size_t>(s)]) * 256;
    if (terminal[static_cast<size_t>(fail[static_cast<size_t>(s)])]) {
      terminal[static_cast<size_t>(s)] = true;
    }
    for (int c = 0; c < 256; ++c) {
      int32_t& edge = edges[base + static_cast<size_t>(c)];
      if (edge < 0) {
        edge = edges[failBase + static_cast<size_t>(c)];
      } else {
        fail[static_cast<size_t>(edge)] = edges[failBase + static_cast<size_t>(c)];
        queue.push_back(edge);
      }
    }
  }
  for (auto& edge : edges) {
    if (terminal[static_cast<size_t>(edge)]) edge |= kAccept;
  }
  next_ = std::move(edges);
}

bool KeywordAutomaton::foundIn(std::string_view text) const {
  if (hasEmpty_ && !text.empty()) return true;
  if (!hasAny_) return false;
  const int32_t* next = next_.data();
  int32_t s = 0;
  for (unsigned char c : text) {
    s = next[static_cast<size_t>(s) * 256 + c];
    if (s & kAccept) return true;
  }
  return false;
}

int32_t FilterList(AddressList& list, const KeywordSource& keywords, Progress& progress) {
  const int32_t upper = list.upper();
  int32_t count = 0;
  std::optional<KeywordAutomaton> automaton;
  uint64_t builtFor = 0;
  Entry* entries = list.entries();
  for (int32_t j = 0; j <= upper; ++j) {
    if (!automaton || builtFor != keywords.keywordsVersion()) {
      automaton.emplace(keywords.keywords());
      builtFor = keywords.keywordsVersion();
    }
    if (automaton->foundIn(list.text(entries[j]))) {
      entries[j] = AddressList::markerEntry();
      ++count;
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
