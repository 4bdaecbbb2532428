// Duplicate removal: keeps the first occurrence of every address and marks every later one
// removed. Two addresses are the same when they are equal with ASCII letters folded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/progress.h"
#include "list/address_list.h"
#include "steps/step_catalogue.h"

namespace brisko {

inline constexpr int kDuplicatesYieldEvery = 500;

// A duplicate's reason: "same as line 3" of the entry kept, "same as line 3 of a.txt" when
// the list came from several files (file names the kept entry's), "same as an entry set by
// hand" for line 0.
inline std::string duplicateReason(uint32_t keptLine, std::string_view file = {}) {
  if (keptLine == 0) return "same as an entry set by hand";
  std::string reason = "same as line " + std::to_string(keptLine);
  if (!file.empty()) reason.append(" of ").append(file);
  return reason;
}

// Walks the list once. Removed entries are skipped and never keyed, and so are a table's
// empty addresses (rows with no address are no duplicates of one another). For every entry it
// reports the percentage and "<count> duplicates found." (the count before this entry is
// marked), and yields at every index divisible by 500. Returns the count marked removed,
// recorded as removed by step.
int32_t RemoveDuplicates(AddressList& list, Progress& progress, StepId step = kDuplicatesStep);

// The key set starts with room for this many keys at most and doubles as it fills, so a huge
// list with few distinct addresses (100M blank lines, say) does not take room for every entry:
// room for 2^24 keys is 256 MB of slots. Smaller lists get all the room they can need at once.
inline constexpr size_t kDuplicatesStartKeys = size_t{1} << 24;

// The same with the key set's slot width chosen (RemoveDuplicates takes narrow slots for
// every list of fewer than 2^24 - 1 entries) and its first size, so tests can run both widths,
// and the set's growth, on small lists.
int32_t RemoveDuplicates(AddressList& list, Progress& progress, bool wideSlots,
                         size_t startKeys = kDuplicatesStartKeys, StepId step = kDuplicatesStep);

// The hash the key set files entries by: keyed, with ASCII letters folded, so texts that are
// the same have the same hash under one key. Each run draws a fresh key from the system's
// random source, so no list can be made to pile its entries into one place of the set.
struct DuplicateHashKey {
  uint64_t seed, k1, k2;
};
DuplicateHashKey freshDuplicateHashKey();
uint64_t duplicateHash(std::string_view text, const DuplicateHashKey& key);
// The same hash with letter case kept, for tables that file texts as they are written (texts
// that differ only in case then spread, where duplicateHash would give them one hash).
uint64_t exactHash(std::string_view text, const DuplicateHashKey& key);

}  // namespace brisko
