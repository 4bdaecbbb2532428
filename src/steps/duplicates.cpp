// Duplicate removal over an open-addressing set of list indexes. The set holds no copies of
// texts: each slot keeps an entry's index and a tag of its hash, and hashing and comparing
// fold ASCII letters on the fly, eight bytes at a time. The hash is keyed afresh for each run.
#include "steps/duplicates.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <random>
#include <vector>

#include "steps/step_catalogue.h"

namespace brisko {
namespace {

constexpr uint64_t kOnes = 0x0101010101010101ULL;

// Sets the 0x20 bit of every byte that is an ASCII capital letter.
inline uint64_t foldAscii(uint64_t x) {
  const uint64_t low7 = x & (0x7F * kOnes);
  const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
  const uint64_t pastZ = low7 + (0x80 - 'Z' - 1) * kOnes;
  const uint64_t capitals = atLeastA & ~pastZ & ~x & (0x80 * kOnes);
  return x | (capitals >> 2);
}

inline uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint64_t loadTail(const char* p, size_t n) {
  uint64_t v = 0;
  std::memcpy(&v, p, n);
  return v;
}

// The hash's key is drawn afresh for every run: no list can be made whose entries all land in
// one run of slots (a fixed hash lets 1M crafted 8-byte entries take minutes instead of a
// thirtieth of a second).
using HashKey = DuplicateHashKey;

HashKey freshHashKey() {
  HashKey key{};
  try {
    std::random_device device;  // the system's random source
    const auto draw = [&] { return (uint64_t{device()} << 32) ^ device(); };
    key = HashKey{draw(), draw(), draw()};
  } catch (const std::exception&) {
    // No random source: the clock and the stack's place still vary from run to run.
    const auto now =
        static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    const auto where = reinterpret_cast<uintptr_t>(&key);
    key = HashKey{now * 0x9E3779B97F4A7C15ULL, where * 0xC2B2AE3D27D4EB4FULL, now ^ where};
  }
  key.k1 |= 1;
  key.k2 |= 1;
  return key;
}

// The 128-bit product of a and b, its halves folded: every bit of the result depends on every
// bit of both.
inline uint64_t mix(uint64_t a, uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

// A keyed hash of the text, each eight bytes through fold first (ASCII letters folded, or not),
// sixteen bytes per step.
template <uint64_t (*Fold)(uint64_t)>
inline uint64_t keyedHashOf(const char* p, uint64_t size, const HashKey& key) {
  uint64_t h = key.seed ^ size;
  size_t n = size;
  for (; n >= 16; n -= 16, p += 16) {
    h = mix(Fold(load8(p)) ^ key.k1, Fold(load8(p + 8)) ^ h);
  }
  if (n > 0) {
    const uint64_t a = Fold(n >= 8 ? load8(p) : loadTail(p, n));
    const uint64_t b = n > 8 ? Fold(loadTail(p + 8, n - 8)) : 0;
    h = mix(a ^ key.k1, b ^ h);
  }
  return mix(h ^ key.k2, key.k1 ^ size);
}

inline uint64_t asIs(uint64_t x) { return x; }

inline uint64_t foldedHash(const char* p, uint64_t size, const HashKey& key) {
  return keyedHashOf<foldAscii>(p, size, key);
}

// Whether a and b are equal with ASCII letters folded; the heads decide most cases.
inline bool equalFolded(const AddressList& list, const Entry& a, const Entry& b) {
  const uint64_t size = list.sizeOf(a);
  if (size != list.sizeOf(b) || foldAscii(a.head) != foldAscii(b.head)) return false;
  if (size <= 8) return true;
  const char* p = list.data(a) + 8;
  const char* q = list.data(b) + 8;
  size_t n = size - 8;
  for (; n >= 8; n -= 8, p += 8, q += 8) {
    if (foldAscii(load8(p)) != foldAscii(load8(q))) return false;
  }
  return n == 0 || foldAscii(loadTail(p, n)) == foldAscii(loadTail(q, n));
}

// The key set of one run. A slot holds a tag from the hash's top bits above the entry's
// index + 1; 0 marks an empty slot. Lists of fewer than 2^24 - 1 entries, which is every list
// in practice, take 4-byte slots with an 8-bit tag: half the memory of 8-byte slots with a
// 32-bit tag, so more of the set stays in the caches, for one tag match in 256 that only a
// comparison of the texts settles.
template <typename Slot>
class KeySet {
 public:
  static constexpr int kIndexBits = sizeof(Slot) == 8 ? 32 : 24;
  static constexpr int kTagShift = 64 - (8 * static_cast<int>(sizeof(Slot)) - kIndexBits);
  static constexpr Slot kIndexMask = (Slot{1} << kIndexBits) - 1;
  // Whether a list of this many entries fits: every index + 1 below the mask.
  static bool fits(size_t keys) { return keys < kIndexMask; }

  // Room for keys keys, or for startKeys at first when there may be more: the set then
  // doubles as it fills.
  KeySet(size_t keys, size_t startKeys, const HashKey& key) : key_(key) {
    size_t capacity = 16;
    const size_t room = std::min(keys, startKeys);
    while (capacity * 5 < room * 8) capacity *= 2;  // load factor at most 0.625
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    limit_ = capacity * 5 / 8;
  }

  void prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & mask_]); }

  // The index of the entry at hash's home slot when its tag matches, else -1: a guess at the
  // entry an insertion will compare with, so that it can be fetched early.
  int32_t likelyMatch(uint64_t hash) const {
    const Slot slot = slots_[hash & mask_];
    if (slot == 0 || (slot >> kIndexBits) != (hash >> kTagShift)) return -1;
    return static_cast<int32_t>((slot & kIndexMask) - 1);
  }

  // Inserts entry index i unless a key equal to it is present; returns -1 when inserted, or
  // the index of the equal key.
  int32_t insert(const AddressList& list, const Entry* entries, int32_t i, uint64_t hash) {
    const auto tag = static_cast<Slot>(hash >> kTagShift);
    size_t pos = hash & mask_;
    for (;;) {
      const Slot slot = slots_[pos];
      if (slot == 0) {
        slots_[pos] = static_cast<Slot>((tag << kIndexBits) | (static_cast<Slot>(i) + 1));
        if (++keys_ > limit_) growOrCrowd(list, entries);
        return -1;
      }
      const auto other = static_cast<int32_t>((slot & kIndexMask) - 1);
      if ((slot >> kIndexBits) == tag && equalFolded(list, entries[other], entries[i])) {
        return other;
      }
      pos = (pos + 1) & mask_;
    }
  }

 private:
  // Doubles the slots. Without the memory for that, the set fills further as it is (slower,
  // still right); only once every slot is taken does the step fail, out of memory, and then
  // every entry it marked is a duplicate of one kept.
  void growOrCrowd(const AddressList& list, const Entry* entries) {
    std::vector<Slot> bigger;
    try {
      bigger.assign(slots_.size() * 2, 0);
    } catch (const std::bad_alloc&) {
      if (keys_ + 1 >= slots_.size()) throw;
      limit_ = slots_.size() - 1;
      return;
    }
    grow(list, entries, std::move(bigger));
  }

  // Files every key again by its hash (its tag stays) in the empty slots given. The keys go a
  // block at a time, their entries, texts and new slots fetched in stages ahead: one by one,
  // each would wait on memory in turn (at 20M keys, most of the step's time).
  void grow(const AddressList& list, const Entry* entries, std::vector<Slot> bigger) {
    std::vector<Slot> old = std::move(bigger);
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    limit_ = slots_.size() * 5 / 8;
    constexpr size_t kBlock = 64;
    Slot held[kBlock];
    uint64_t hashes[kBlock];
    size_t n = 0;
    const auto entryOf = [&](Slot slot) -> const Entry& {
      return entries[(slot & kIndexMask) - 1];
    };
    const auto file = [&] {
      for (size_t k = 0; k < n; ++k) __builtin_prefetch(&entryOf(held[k]));
      for (size_t k = 0; k < n; ++k) __builtin_prefetch(list.data(entryOf(held[k])));
      for (size_t k = 0; k < n; ++k) {
        const Entry& e = entryOf(held[k]);
        hashes[k] = foldedHash(list.data(e), list.sizeOf(e), key_);
        __builtin_prefetch(&slots_[hashes[k] & mask_]);
      }
      for (size_t k = 0; k < n; ++k) {
        size_t pos = hashes[k] & mask_;
        while (slots_[pos] != 0) pos = (pos + 1) & mask_;
        slots_[pos] = held[k];
      }
      n = 0;
    };
    for (const Slot slot : old) {
      if (slot == 0) continue;
      held[n++] = slot;
      if (n == kBlock) file();
    }
    file();
  }

  std::vector<Slot> slots_;
  size_t mask_;
  size_t keys_ = 0;  // keys held
  size_t limit_;     // keys held before the set doubles
  HashKey key_;
};

template <typename Slot>
int32_t removeWith(AddressList& list, Progress& progress, size_t startKeys, StepId step) {
  const int32_t upper = list.upper();
  const HashKey key = freshHashKey();
  KeySet<Slot> keys(static_cast<size_t>(upper) + 1, startKeys, key);
  const Entry* entries = list.entries();
  int32_t count = 0;
  // A table's row with no address is no duplicate of another such row: it holds the rest of
  // a contact, and validation removes it with its own reason. A plain list's empty lines are
  // duplicates of one another, as any other text.
  const uint32_t skipEmpty = list.table() != nullptr;

  // Memory is fetched a block ahead, in stages, so that the set's slots, and the entries a
  // duplicate will be compared with, are at hand when each entry's turn comes.
  constexpr int32_t kBlock = 64;
  uint64_t hashes[kBlock];
  int32_t likely[kBlock];
  // Each entry's size, or kSkipped; found once for the block (marking an entry changes only
  // its own slot).
  constexpr uint64_t kSkipped = ~uint64_t{0};
  uint64_t sizes[kBlock];
  for (int32_t start = 0; start <= upper; start += kBlock) {
    const int32_t end = std::min(upper + 1, start + kBlock);
    for (int32_t i = start; i < end; ++i) {
      const Entry& e = entries[i];
      const uint64_t size = list.sizeOf(e);
      sizes[i - start] = e.isRemoved() || size < skipEmpty ? kSkipped : size;
      if (sizes[i - start] != kSkipped) {
        hashes[i - start] = foldedHash(list.data(e), size, key);
        keys.prefetch(hashes[i - start]);
      }
    }
    for (int32_t i = start; i < end; ++i) {
      likely[i - start] = sizes[i - start] == kSkipped ? -1 : keys.likelyMatch(hashes[i - start]);
      if (likely[i - start] >= 0) __builtin_prefetch(&entries[likely[i - start]]);
    }
    for (int32_t i = start; i < end; ++i) {
      if (likely[i - start] >= 0 && sizes[i - start] > 8) {
        __builtin_prefetch(list.data(entries[likely[i - start]]) + 8);
      }
    }
    for (int32_t i = start; i < end; ++i) {
      const int32_t kept = sizes[i - start] == kSkipped
                               ? -1
                               : keys.insert(list, entries, i, hashes[i - start]);
      progress.setValue(percentage(i, upper));
      progress.setStatus(StatusText{"", count, " duplicates found."});
      if (i % kDuplicatesYieldEvery == 0) progress.yield();
      if (kept >= 0 && list.markRemoved(i, step, entries[kept].placeWord())) ++count;
    }
  }
  return count;
}

}  // namespace

DuplicateHashKey freshDuplicateHashKey() { return freshHashKey(); }

uint64_t duplicateHash(std::string_view text, const DuplicateHashKey& key) {
  return foldedHash(text.data(), text.size(), key);
}

uint64_t exactHash(std::string_view text, const DuplicateHashKey& key) {
  return keyedHashOf<asIs>(text.data(), text.size(), key);
}

int32_t RemoveDuplicates(AddressList& list, Progress& progress, StepId step) {
  return RemoveDuplicates(list, progress, !KeySet<uint32_t>::fits(static_cast<size_t>(list.size())),
                          kDuplicatesStartKeys, step);
}

int32_t RemoveDuplicates(AddressList& list, Progress& progress, bool wideSlots, size_t startKeys,
                         StepId step) {
  if (list.upper() < 0) return 0;
  return wideSlots ? removeWith<uint64_t>(list, progress, startKeys, step)
                   : removeWith<uint32_t>(list, progress, startKeys, step);
}

}  // namespace brisko
