// Increasing positions in a list's loaded bytes (where lines or rows start or end), held in
// four bytes each while they stay under 4 GiB, and in eight from the first one past it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisko {

// Invariant: exactly one of narrow_ and wide_ is in use (wide_ once it holds anything), and
// the positions never decrease.
class Positions {
 public:
  void reserve(size_t n) {
    if (wide_.empty()) narrow_.reserve(n);
  }
  void push_back(uint64_t p) {
    if (wide_.empty() && p <= UINT32_MAX) {
      narrow_.push_back(static_cast<uint32_t>(p));
    } else {
      if (wide_.empty()) {
        wide_.reserve(std::max(narrow_.capacity(), narrow_.size() + 1));
        wide_.assign(narrow_.begin(), narrow_.end());
        narrow_ = {};
      }
      wide_.push_back(p);
    }
  }
  // Appends others, each moved by shift.
  void append(const Positions& other, uint64_t shift = 0) {
    for (size_t i = 0; i < other.size(); ++i) push_back(other[i] + shift);
  }
  size_t size() const { return wide_.empty() ? narrow_.size() : wide_.size(); }
  bool empty() const { return size() == 0; }
  uint64_t operator[](size_t i) const { return wide_.empty() ? narrow_[i] : wide_[i]; }
  uint64_t front() const { return (*this)[0]; }
  uint64_t back() const { return (*this)[size() - 1]; }
  void shrink_to_fit() {
    narrow_.shrink_to_fit();
    wide_.shrink_to_fit();
  }
  // The index of the first position in [from, to) above p, or to when none is.
  size_t upperBound(uint64_t p, size_t from, size_t to) const {
    return wide_.empty() ? search(narrow_, from, to, [&](uint32_t v) { return v > p; })
                         : search(wide_, from, to, [&](uint64_t v) { return v > p; });
  }
  size_t upperBound(uint64_t p) const { return upperBound(p, 0, size()); }
  // The index of the first position in [from, to) at or above p, or to when none is.
  size_t lowerBound(uint64_t p, size_t from, size_t to) const {
    return wide_.empty() ? search(narrow_, from, to, [&](uint32_t v) { return v >= p; })
                         : search(wide_, from, to, [&](uint64_t v) { return v >= p; });
  }

 private:
  template <typename V, typename Past>
  static size_t search(const std::vector<V>& v, size_t from, size_t to, Past past) {
    const auto at = std::partition_point(v.begin() + static_cast<std::ptrdiff_t>(from),
                                         v.begin() + static_cast<std::ptrdiff_t>(to),
                                         [&](V x) { return !past(x); });
    return static_cast<size_t>(at - v.begin());
  }
  std::vector<uint32_t> narrow_;
  std::vector<uint64_t> wide_;
};

}  // namespace brisko
