// Lists crafted against unkeyed hashes, for the tests and the benches: 8-byte entries against
// the fixed hash duplicate removal used before its hash was keyed per run, and addresses whose
// 8-byte domains collide under the fixed hash Check Domains' domain cache used before. Under
// each fixed hash every entry shares its hash's low 24 bits with every other, so all land in
// one run of slots.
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

// Appends the address "u@" + the 8 bytes of v when they load as themselves and hold no @;
// whether it did.
inline bool appendAddressAt(std::string& out, uint64_t v) {
  for (int k = 0; k < 8; ++k) {
    if (static_cast<unsigned char>(v >> (8 * k)) == '@') return false;
  }
  if (!loadsAsItself(v)) return false;
  out += "u@";
  appendEntry(out, v);
  return true;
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

// The fixed hash Check Domains' domain cache filed an 8-byte domain by before it was keyed.
inline uint64_t oldDomainHash(uint64_t text) {
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ 8;
  h = (h ^ text) * 0xFF51AFD7ED558CCDULL;
  h ^= h >> 32;
  h *= 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 29);
}

// count addresses "u@" + an 8-byte domain, distinct, all of whose domains share the low 24
// bits of their hash under oldDomainHash; LF line ends.
inline std::string generateCollidingDomainList(size_t count) {
  using namespace colliding;
  const uint64_t h0 = 0x9E3779B97F4A7C15ULL ^ 8;
  const uint64_t mulInverse = inverseOf(0xFF51AFD7ED558CCDULL);
  const uint64_t finalInverse = inverseOf(0xC4CEB9FE1A85EC53ULL);
  constexpr uint64_t kLow24 = 0x3C3C3C;
  std::string out;
  out.reserve(count * 11);
  for (uint64_t top = 1; count > 0; ++top) {
    uint64_t h = (top << 24) | kLow24;
    h ^= (h >> 29) ^ (h >> 58);  // undoes h ^= h >> 29
    h *= finalInverse;
    h ^= h >> 32;
    h *= mulInverse;
    if (appendAddressAt(out, h ^ h0)) --count;
  }
  return out;
}

// count addresses "u@" + a random 8-byte domain of the same bytes, for comparison.
inline std::string generateRandomDomainList(size_t count, uint64_t seed) {
  using namespace colliding;
  std::mt19937_64 rng(seed);
  std::string out;
  out.reserve(count * 11);
  while (count > 0) {
    if (appendAddressAt(out, rng())) --count;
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
