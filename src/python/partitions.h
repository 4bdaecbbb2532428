// brisko.dask's pieces of a list, compact: one input file's entries as one buffer of bytes with
// their places, lines and verdicts (a Part), and the pieces duplicate removal and the sort deal
// between workers (KeyPiece, Losers, RangePiece). Each turns into bytes and back, so Dask can
// move it between processes and spill it to disk. Knows no Python.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <unordered_map>

#include "app/clean_command.h"
#include "list/address_list.h"
#include "steps/mail_domains.h"

namespace brisko::dask {

// Keys of the entries of one part that fall in one bucket (or one range of the sort): each
// key's bytes back to back, with the entry it belongs to and that entry's line.
struct KeyPiece {
  uint32_t part = 0;
  std::string keys;
  std::vector<uint64_t> ends;  // where each key ends in keys
  std::vector<uint32_t> entries;
  std::vector<uint32_t> lines;

  size_t size() const { return entries.size(); }
  std::string_view key(size_t i) const {
    const uint64_t from = i == 0 ? 0 : ends[i - 1];
    return std::string_view(keys).substr(from, ends[i] - from);
  }
  void add(std::string_view key, uint32_t entry, uint32_t line) {
    keys.append(key);
    ends.push_back(keys.size());
    entries.push_back(entry);
    lines.push_back(line);
  }
};

// The duplicates one bucket found in one part: each entry with the part and line of the entry
// kept in its place.
struct Losers {
  std::vector<uint32_t> entries;
  std::vector<uint32_t> keptParts;
  std::vector<uint32_t> keptLines;
};

// Invariants: the texts' starts have size() + 1 rows, increasing, the last their bytes' size;
// lines and steps one per entry; removed in no order, at most one per entry, each naming an
// entry whose step is its own. A copy shares the texts and has verdicts of its own, so a step
// makes a new part and leaves the one it was given as it was (Dask may hand it out again).
class Part {
 public:
  static constexpr uint8_t kAlive = 0;
  // "**", the list's own mark of a removed entry: neither kept nor listed as removed.
  static constexpr uint8_t kMarker = 254;

  // The list file at path, loaded as brisko-clean loads it (a table refused unless plain), with
  // the steps of steps (when given) run over it as loaded; loadError: why the file could not be
  // loaded; failed: brisko-clean's exit status and message when a step failed.
  static Part load(const std::string& path, uint32_t index, bool plain, const CleanOptions* steps,
                   std::string& loadError, std::optional<std::pair<int, std::string>>& failed);

  // Texts given (a column of a table in memory), one entry each, numbered from firstLine.
  static Part fromTexts(const std::vector<std::string_view>& texts, uint32_t index,
                        uint32_t firstLine);

  uint32_t index() const { return index_; }
  size_t size() const { return texts_->lines.size(); }
  std::string_view text(size_t i) const {
    const auto& s = texts_->starts;
    return std::string_view(texts_->bytes).substr(s[i], s[i + 1] - s[i]);
  }
  uint32_t line(size_t i) const { return texts_->lines[i]; }
  bool alive(size_t i) const { return steps_[i] == kAlive; }

  // Runs the steps of options over the entries left, with the DNS verdicts known (when given)
  // taken instead of asking; the failure as runOverTexts gives it.
  std::optional<std::pair<int, std::string>> run(
      const CleanOptions& options,
      const std::unordered_map<std::string, MailVerdict>* known = nullptr);
  // The domains of the entries left, each once, as Check Domains asks them (ASCII, small
  // letters).
  std::vector<std::string> domains() const;
  // The keys of the entries left, dealt into buckets by a hash of the key.
  std::vector<KeyPiece> bucketKeys(uint32_t buckets) const;
  // Marks the duplicates the buckets found in this part; names: the inputs' names when the
  // list came from several files (reasons then name the file), else empty.
  void markDuplicates(const std::vector<const Losers*>& losers,
                      const std::vector<std::string>& names);
  // Every step-th entry left, as (text, part, entry), for the sort's ranges.
  std::vector<std::tuple<std::string, uint32_t, uint32_t>> sample(size_t count) const;
  // The entries left dealt into the ranges bounds make (sorted (text, part, entry)).
  std::vector<KeyPiece> ranges(
      const std::vector<std::tuple<std::string, uint32_t, uint32_t>>& bounds) const;

  // The entries left, each followed by lineEnd.
  std::string keptText(std::string_view lineEnd) const;
  size_t keptCount() const;
  // The rows of the removed addresses' file for this part's removals, in line order, the
  // header first when asked; file: the part's name, for a list of several files.
  std::string removedText(const std::optional<std::string>& file, bool header) const;
  // Each entry's step and reason, empty where none removed it.
  std::pair<std::vector<std::string>, std::vector<std::string>> verdicts() const;
  // How many each step removed, by step name.
  std::vector<std::pair<std::string, size_t>> counts() const;

  std::string serialize() const;
  static Part deserialize(std::string_view bytes);
  size_t memoryUse() const;

 private:
  struct Removed {
    uint32_t entry;
    StepId step;
    std::string reason;
  };
  // The entries as loaded, shared by the copies a run's steps make of the part.
  struct Texts {
    std::string bytes;
    std::vector<uint64_t> starts{0};
    std::vector<uint32_t> lines;
  };
  uint32_t index_ = 0;
  std::shared_ptr<const Texts> texts_ = std::make_shared<Texts>();
  std::vector<uint8_t> steps_;  // kAlive, kMarker or 1 + the step's index
  std::vector<Removed> removed_;
};

// The duplicates among pieces (one per part, each in entry order): every entry whose key an
// entry of a lower part, or earlier in the same part, holds; by part, parts entries long.
std::vector<Losers> bucketLosers(const std::vector<const KeyPiece*>& pieces, uint32_t parts);

// The keys of pieces (one range of the sort from every part) in the sort's order, each followed
// by lineEnd: byte order, or its reverse; equal keys in list order.
std::string sortedText(const std::vector<const KeyPiece*>& pieces, bool descending,
                       std::string_view lineEnd, size_t& count);

// DNS verdicts of domains, asked once across a cluster (see KnownMailVerdicts).
using MailVerdicts = std::unordered_map<std::string, MailVerdict>;
std::string serializeVerdicts(const MailVerdicts& verdicts);
MailVerdicts deserializeVerdicts(std::string_view bytes);

std::string serializePiece(const KeyPiece& piece);
KeyPiece deserializePiece(std::string_view bytes);
std::string serializeLosers(const Losers& losers);
Losers deserializeLosers(std::string_view bytes);

}  // namespace brisko::dask
