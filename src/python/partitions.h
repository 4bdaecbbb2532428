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
// For the sort of a table, each entry's row goes with its key.
struct KeyPiece {
  uint32_t part = 0;
  std::string keys;
  std::vector<uint64_t> ends;  // where each key ends in keys
  std::vector<uint32_t> entries;
  std::vector<uint32_t> lines;
  std::string rows;                // a table's rows, back to back, when the sort deals them
  std::vector<uint64_t> rowEnds;   // where each row ends in rows; empty for a plain list

  size_t size() const { return entries.size(); }
  std::string_view key(size_t i) const {
    const uint64_t from = i == 0 ? 0 : ends[i - 1];
    return std::string_view(keys).substr(from, ends[i] - from);
  }
  std::string_view row(size_t i) const {
    const uint64_t from = i == 0 ? 0 : rowEnds[i - 1];
    return std::string_view(rows).substr(from, rowEnds[i] - from);
  }
  void add(std::string_view key, uint32_t entry, uint32_t line) {
    keys.append(key);
    ends.push_back(keys.size());
    entries.push_back(entry);
    lines.push_back(line);
  }
  void addRow(std::string_view row) {
    rows.append(row);
    rowEnds.push_back(rows.size());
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

  // What a part loaded from a table keeps of it beyond its rows.
  struct TableHead {
    bool header = true;
    std::string headerText;  // the header record's bytes as loaded, without its line end
    bool bom = false;        // the file began with a UTF-8 byte-order mark
    char delimiter = ',';
    std::vector<std::string> names;  // the header's fields, or "column 1"... without one
    std::string lineEnd = "\r\n";    // the file's own, which a saved table keeps
  };

  // The list file at path, loaded as brisko-clean loads it (as a table when shaped, else a
  // table refused unless plain), with the steps of steps (when given) run over it as loaded;
  // loadError: why the file could not be loaded; failed: brisko-clean's exit status and
  // message when a step failed. A table must hold one address a row.
  static Part load(const std::string& path, uint32_t index, bool plain,
                   const std::optional<TableShape>& table, const CleanOptions* steps,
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
  // Of a part loaded from a table, its head (null otherwise) and each entry's row as loaded.
  const TableHead* table() const { return table_.get(); }
  std::string_view row(size_t i) const {
    const auto& s = texts_->rowStarts;
    return std::string_view(texts_->rows).substr(s[i], s[i + 1] - s[i]);
  }
  // What a saved list starts with: a table's byte-order mark and header, if it had them.
  std::string headText(std::string_view lineEnd) const;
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

  // The entries left (a table's rows), each followed by lineEnd.
  std::string keptText(std::string_view lineEnd) const;
  size_t keptCount() const;
  // The rows of the removed addresses' file for this part's removals, in line order, the
  // header first when asked (a table's with columns, its rows' fields under them); file: the
  // part's name, for a list of several files.
  std::string removedText(const std::optional<std::string>& file, bool header,
                          const std::vector<std::string>& columns = {}) const;
  // Each entry's step and reason, empty where none removed it.
  std::pair<std::vector<std::string>, std::vector<std::string>> verdicts() const;
  // How many each step removed, by step name.
  std::vector<std::pair<std::string, size_t>> counts() const;
  // How many each step removed of each kind of reason (as a summary counts them), by the
  // step's index in the steps' table.
  std::vector<std::tuple<StepId, std::string, size_t>> kindCounts() const;

  std::string serialize() const;
  static Part deserialize(std::string_view bytes);
  size_t memoryUse() const;

 private:
  struct Removed {
    uint32_t entry;
    StepId step;
    std::string reason;
    uint32_t kind;  // in kinds_
  };
  // The index of a kind of reason in kinds_, added when new.
  uint32_t kindIndex(std::string_view kind);
  // The entries as loaded, shared by the copies a run's steps make of the part.
  struct Texts {
    std::string bytes;
    std::vector<uint64_t> starts{0};
    std::vector<uint32_t> lines;
    std::string rows;                  // a table's: each entry's row
    std::vector<uint64_t> rowStarts;   // size() + 1 of them for a table, else none
  };
  uint32_t index_ = 0;
  std::shared_ptr<const TableHead> table_;
  std::shared_ptr<const Texts> texts_ = std::make_shared<Texts>();
  std::vector<uint8_t> steps_;  // kAlive, kMarker or 1 + the step's index
  std::vector<Removed> removed_;
  std::vector<std::string> kinds_;  // the kinds of reason removed_ names
};

// The duplicates among pieces (one per part, each in entry order): every entry whose key an
// entry of a lower part, or earlier in the same part, holds; by part, parts entries long.
std::vector<Losers> bucketLosers(const std::vector<const KeyPiece*>& pieces, uint32_t parts);

// Why a table part cannot join the first of a list: its header differs; empty when it can.
std::string joinDifference(const Part& first, const Part& other);

// The keys of pieces (one range of the sort from every part) in the sort's order, each followed
// by lineEnd (a table's rows in their keys' order): byte order, or its reverse; equal keys in
// list order.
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
