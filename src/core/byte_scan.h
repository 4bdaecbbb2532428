// Finding the bytes that end a field (a delimiter, CR or LF) and quotes, sixteen or sixty-four
// bytes at a time: one copy for the list loader (comma-delimited fields) and the table reader
// (any delimiter, quoted fields).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisko {

#if defined(__SSE2__)
// The bytes of v that are the delimiter d (all lanes), CR or LF, one bit each.
inline int fieldEndMask16(__m128i v, __m128i d) {
  const __m128i lineEnd = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
  return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, d), lineEnd));
}
#endif

// The first delimiter, CR or LF at or after pos, or size. Sixteen bytes at a time while
// sixteen are left; reads nothing past size.
inline size_t findFieldEnd(const char* p, size_t pos, size_t size, char delimiter) {
#if defined(__SSE2__)
  const __m128i d = _mm_set1_epi8(delimiter);
  while (pos + 16 <= size) {
    const int mask = fieldEndMask16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos)), d);
    if (mask != 0) return pos + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    pos += 16;
  }
#endif
  while (pos < size && p[pos] != delimiter && p[pos] != '\r' && p[pos] != '\n') ++pos;
  return pos;
}

// After the field end at pos: a delimiter or a line end, CR LF as one; size at the end.
inline size_t afterFieldEnd(const char* p, size_t pos, size_t size) {
  if (pos >= size) return size;
  return p[pos] == '\r' && pos + 1 < size && p[pos + 1] == '\n' ? pos + 2 : pos + 1;
}

// The quotes, delimiters and line ends (CR, LF) of 64 bytes, one bit each (bit k for byte k).
struct BlockMasks {
  uint64_t quotes = 0, delimiters = 0, lineEnds = 0;
};

// The delimiters, CRs and LFs of the 64 bytes at block, one bit each: what a reader that has no
// quotes to mind needs.
inline uint64_t fieldEndBits64(const char* block, char delimiter) {
#if defined(__SSE2__)
  const __m128i d = _mm_set1_epi8(delimiter);
  const auto* q = reinterpret_cast<const __m128i*>(block);
  const uint64_t m0 = static_cast<uint16_t>(fieldEndMask16(_mm_loadu_si128(q), d));
  const uint64_t m1 = static_cast<uint16_t>(fieldEndMask16(_mm_loadu_si128(q + 1), d));
  const uint64_t m2 = static_cast<uint16_t>(fieldEndMask16(_mm_loadu_si128(q + 2), d));
  const uint64_t m3 = static_cast<uint16_t>(fieldEndMask16(_mm_loadu_si128(q + 3), d));
  return m0 | (m1 << 16) | (m2 << 32) | (m3 << 48);
#else
  uint64_t bits = 0;
  for (unsigned k = 0; k < 64; ++k) {
    const char c = block[k];
    bits |= uint64_t{c == delimiter || c == '\r' || c == '\n'} << k;
  }
  return bits;
#endif
}

// All three masks of the 64 bytes at p + base. The bytes before from read as zeros, which
// match nothing: another thread may be writing there.
inline BlockMasks blockMasks(const char* p, size_t base, size_t from, char delimiter) {
  const char* block = p + base;
  char copy[64];
  if (base < from) {
    std::memset(copy, 0, sizeof copy);
    std::memcpy(copy + (from - base), p + from, 64 - (from - base));
    block = copy;
  }
  BlockMasks m;
#if defined(__SSE2__)
  const __m128i q = _mm_set1_epi8('"');
  const __m128i d = _mm_set1_epi8(delimiter);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * k));
    const auto bits = [k](__m128i eq) {
      return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(eq))) << (16 * k);
    };
    m.quotes |= bits(_mm_cmpeq_epi8(v, q));
    m.delimiters |= bits(_mm_cmpeq_epi8(v, d));
    m.lineEnds |= bits(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
  }
#else
  for (unsigned k = 0; k < 64; ++k) {
    const char c = block[k];
    m.quotes |= uint64_t{c == '"'} << k;
    m.delimiters |= uint64_t{c == delimiter} << k;
    m.lineEnds |= uint64_t{c == '\r' || c == '\n'} << k;
  }
#endif
  return m;
}

// How many of the first size bytes at p end a field: the delimiter, an LF, or a CR that no LF
// follows (CR LF ends one). Reads p[size], a spare byte or the first byte after the part
// counted. With the delimiter '\n', the line ends.
inline size_t countFieldEnds(const char* p, size_t size, char delimiter) {
  size_t count = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Each field end subtracts -1 from its byte lane; the lanes are summed before they can wrap.
  const __m128i d = _mm_set1_epi8(delimiter);
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (i + 16 <= size) {
    __m128i lanes = _mm_setzero_si128();
    for (int round = 0; round < 255 && i + 16 <= size; ++round, i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 1));
      const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr));
      const __m128i ends =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, d), _mm_cmpeq_epi8(v, lf)), loneCr);
      lanes = _mm_sub_epi8(lanes, ends);
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<size_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; i < size; ++i) {
    const char c = p[i];
    count += (c == delimiter) | (c == '\n') | ((c == '\r') & (p[i + 1] != '\n'));
  }
  return count;
}

// Field ends for a reader that moves forward and minds no quotes: the bits of one 64-byte block
// are worked out once and serve every field that ends in it, and the bytes ahead are asked for
// (stopping at every field stalls the processor's own read-ahead). Reads up to 63 spare bytes
// past size.
class FieldEndScanner {
 public:
  FieldEndScanner(const char* p, size_t size, char delimiter)
      : p_(p), size_(size), delimiter_(delimiter) {}

  // The first delimiter, CR or LF at or after pos, or size.
  size_t next(size_t pos) {
    if (pos >= size_) return size_;
    const size_t base = pos & ~size_t{63};
    if (base != base_) {
      base_ = base;
      bits_ = load(base);
    }
    uint64_t bits = bits_ & (~uint64_t{0} << (pos - base));
    while (bits == 0) {
      base_ += 64;
      if (base_ >= size_) return size_;
      bits = bits_ = load(base_);
    }
    return std::min(size_, base_ + static_cast<size_t>(__builtin_ctzll(bits)));
  }

 private:
  uint64_t load(size_t base) const {
    if (kPrefetchAhead < size_ - base) __builtin_prefetch(p_ + base + kPrefetchAhead);
    return fieldEndBits64(p_ + base, delimiter_);
  }

  static constexpr size_t kPrefetchAhead = 2048;
  const char* p_;
  size_t size_;
  char delimiter_;
  size_t base_ = ~size_t{0};
  uint64_t bits_ = 0;
};

}  // namespace brisko
