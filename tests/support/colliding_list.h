// Lists of 8-byte entries crafted against an unkeyed hash, for the tests and the bench of
// duplicate removal: under the fixed hash it used before its hash was keyed per run, every
// entry shares its hash's low 24 bits with every other, so all land in one run of slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>

namespace brisko::test {
namespace colliding {

// Bytes an 8-byte entry may hold so that it loads as itself and stays itself when ASCII letters
// are folded: no delimiter, quote, space or capital letter.
inline bool loadsAsItself(uint64_t v) {
  for (int k = 0; k < 8; ++k) {
    const auto b = static_cast<unsigned char>(v >> (8 * k));
    if (b == ',' || b == '\r' || b == '\n' || b == '"' || b == ' ' || (b >= 'A' && b <= 'Z')) {
      return false;
    }
  }
  return true;
}

inline uint64_t inverseOf(uint64_t odd) {
  uint64_t inv = odd;  // Newton's iteration doubles the correct low bits each round
  for (int i = 0; i < 6; ++i) inv *= 2 - odd * inv;
  return inv;
}

inline void appendEntry(std::string& out, uint64_t v) {
  char bytes[8];
  std::memcpy(bytes, &v, 8);
  out.append(bytes, 8);
  out += '\n';
}

}  // namespace colliding

// count distinct entries crafted as above, LF line ends.
inline std::string generateCollidingList(size_t count) {
  using namespace colliding;
  // The old hash of an 8-byte text x: h = (h0 ^ x) * K; h ^= h >> 32; then the finaliser
  // h ^= h >> 33; h *= F; h ^= h >> 33. Every step can be undone, so a chosen hash gives x.
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
  constexpr uint64_t kFinal = 0xFF51AFD7ED558CCDULL;
  const uint64_t h0 = 0x243F6A8885A308D3ULL ^ (uint64_t{8} * kMul);
  const uint64_t mulInverse = inverseOf(kMul);
  const uint64_t finalInverse = inverseOf(kFinal);
  constexpr uint64_t kLow24 = 0x5A5A5A;
  std::string out;
  out.reserve(count * 9);
  for (uint64_t top = 1; count > 0; ++top) {
    uint64_t h = (top << 24) | kLow24;
    h ^= h >> 33;
    h *= finalInverse;
    h ^= h >> 33;
    h ^= h >> 32;
    h *= mulInverse;
    const uint64_t x = h ^ h0;
    if (!loadsAsItself(x)) continue;
    appendEntry(out, x);
    --count;
  }
  return out;
}

// count random distinct entries of the same length and bytes, for comparison.
inline std::string generateShortRandomList(size_t count, uint64_t seed) {
  using namespace colliding;
  std::mt19937_64 rng(seed);
  std::unordered_set<uint64_t> seen;
  std::string out;
  out.reserve(count * 9);
  while (count > 0) {
    const uint64_t x = rng();
    if (!loadsAsItself(x) || !seen.insert(x).second) continue;
    appendEntry(out, x);
    --count;
  }
  return out;
}

}  // namespace brisko::test
