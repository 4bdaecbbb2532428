// Duplicate removal: keeps the first occurrence of every address and marks every later one
// removed. Two addresses are the same when they are equal with ASCII letters folded.
#pragma once

#include <cstdint>
#include <string_view>

#include "list/address_list.h"
#include "list/progress.h"

namespace brisko {

inline constexpr int kDuplicatesYieldEvery = 500;

// Walks the list once. Removed entries are skipped and never keyed. For every entry it
// reports the percentage and "<count> duplicates found." (the count before this entry is
// marked), and yields at every index divisible by 500. Returns the count marked removed.
int32_t RemoveDuplicates(AddressList& list, Progress& progress);

// The same with the key set's slot width chosen (RemoveDuplicates takes narrow slots for
// every list of fewer than 2^24 - 1 entries), so tests can run both on small lists.
int32_t RemoveDuplicates(AddressList& list, Progress& progress, bool wideSlots);

// The hash the key set files entries by: keyed, with ASCII letters folded, so texts that are
// the same have the same hash under one key. Each run draws a fresh key from the system's
// random source, so no list can be made to pile its entries into one place of the set.
struct DuplicateHashKey {
  uint64_t seed, k1, k2;
};
DuplicateHashKey freshDuplicateHashKey();
uint64_t duplicateHash(std::string_view text, const DuplicateHashKey& key);

}  // namespace brisko
