// Finding line ends sixteen bytes at a time.
#include "list/line_starts.h"

#include <emmintrin.h>

#include <algorithm>

namespace brisko {

LineStarts::LineStarts(std::string_view bytes) {
  const char* p = bytes.data();
  const size_t size = bytes.size();
  const auto scalar = [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      if (p[i] == '\n' || (p[i] == '\r' && (i + 1 >= size || p[i + 1] != '\n'))) {
        ends_.push_back(i);
      }
    }
  };
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)) != 0) {
      scalar(i, i + 16);  // rare: a CR needs the byte after it
      continue;
    }
    auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    while (bits != 0) {
      ends_.push_back(i + static_cast<size_t>(__builtin_ctz(bits)));
      bits &= bits - 1;
    }
  }
  scalar(i, size);
  ends_.shrink_to_fit();
  coarse_.reserve(ends_.size() / kCoarse + 1);
  for (size_t k = 0; k < ends_.size(); k += kCoarse) coarse_.push_back(ends_[k]);
}

uint32_t LineStarts::lineOf(Place place) const {
  if (place & kOwnPlace) return 0;
  // The block of ends_ in which the first end at or after place lies.
  const size_t block = static_cast<size_t>(
      std::lower_bound(coarse_.begin(), coarse_.end(), place) - coarse_.begin());
  const size_t from = block == 0 ? 0 : (block - 1) * kCoarse;
  const size_t to = std::min(ends_.size(), block * kCoarse + 1);
  return 1 + static_cast<uint32_t>(ends_.lowerBound(place, from, to));
}

}  // namespace brisko
