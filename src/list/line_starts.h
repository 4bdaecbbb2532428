// The lines of a list's loaded bytes, for looking up the line of any entry in any order (the
// review window's tables): where every line ends, found once.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "list/address_list.h"
#include "list/positions.h"

namespace brisko {

// Invariant: ends_ holds, in increasing order, the position of every byte that ends a line:
// an LF, or a CR not followed by an LF (a CR LF ends its line at the LF), as
// AddressList::LineCounter counts them.
// coarse_ holds every kCoarse-th of them, so that a look-up reads a small table that stays in
// the cache and then one block of ends_.
class LineStarts {
 public:
  LineStarts() = default;
  explicit LineStarts(std::string_view bytes);
  explicit LineStarts(const AddressList& list) : LineStarts(list.loadedBytes()) {}

  // The 1-based line on which a place (as Entry::place() gives it) lies; 0 for a text set by
  // hand.
  uint32_t lineOf(Place place) const;

 private:
  static constexpr size_t kCoarse = 64;
  Positions ends_;
  std::vector<uint64_t> coarse_;
};

}  // namespace brisko
