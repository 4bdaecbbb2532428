// A keyword source with a fixed list, for running the keyword filter without a window.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "steps/keyword_filter.h"

namespace brisko::test {

struct FixedKeywords : KeywordSource {
  explicit FixedKeywords(std::vector<std::string> k) : list(std::move(k)) {}
  const std::vector<std::string>& keywords() const override { return list; }
  uint64_t keywordsVersion() const override { return 1; }
  std::vector<std::string> list;
};

}  // namespace brisko::test
