// Seeded generator of realistic address lists for benchmarks: about 60 % valid addresses,
// the rest malformed as real lists are, and about 20 % repeats of earlier addresses, half of
// them in another letter case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brisko::bench {

// The list file's text, one field per line, LF line ends.
std::string generateList(size_t count, uint64_t seed);

// Fifty filter keywords of the kinds users keep (names, domains, words, top-level domains).
std::vector<std::string> benchKeywords();

}  // namespace brisko::bench
