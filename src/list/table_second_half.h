// The second half of a long table read on a second core while the first reads the first half
// (see parseTableBuffer). Internal to the list library.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "list/table_reading.h"

namespace brisko::table_records {

// Files at least this long are read on two cores.
constexpr size_t kTwoCoresFrom = size_t{16} << 20;

// The second half of a long table, read on a second core (see parseTableBuffer) into slots
// and row starts of its own. Writes nothing into the bytes: unquotings wait beside the rows
// (their slots' heads are packed again once written) until the first core takes them.
class SecondHalf {
 public:
  struct Rewrite {
    size_t row;  // among this half's rows
    size_t recordEnd;
    size_t fieldBegin, fieldEnd;
    std::string value;
  };

  // minDelimiters: for the long fields' check (see LongField); 0 for no check.
  SecondHalf(const char* p, size_t size, char delimiter, size_t column, bool countFields,
             size_t from, size_t minDelimiters) {
    if (size < kTwoCoresFrom || size - from < kTwoCoresFrom / 2 ||
        std::thread::hardware_concurrency() < 2) {
      return;
    }
    const size_t middle = from + (size - from) / 2;
    const void* lf = std::memchr(p + middle, '\n', size - middle);
    if (!lf) return;
    const size_t start = static_cast<size_t>(static_cast<const char*>(lf) - p) + 1;
    if (start >= size) return;
    try {
      helper_ = std::thread([this, p, size, delimiter, column, countFields, start, minDelimiters] {
        try {
          const size_t lines = rowsAtMostAbout(p + start, size - start);
          lines_.store(lines);
          lines_.notify_one();
          entries_.reserve(lines);
          rowStarts_.reserve(lines);
          BlockFinder find(p, size, delimiter, start);
          BlockRows rows(p, size, delimiter, column, countFields, start);
          size_t pos = start;
          RowRead r;
          while (pos < size) {
            if ((rowStarts_.size() & 4095) == 0 && stop_.load(std::memory_order_relaxed)) return;
            if (!rows.read(pos, r)) readRow(p, pos, size, delimiter, column, countFields, find, r);
            if (minDelimiters > 0 && mayHoldLongField(r, size)) {
              longField_ = longFieldOfRow(p, pos, size, delimiter, minDelimiters);
              if (longField_) {
                done_ = true;  // read up to the row that holds it, which the load refuses
                return;
              }
            }
            columns_ = std::max(columns_, r.fields);
            if (r.rewrite) {
              rewrites_.push_back(Rewrite{rowStarts_.size(), r.recordEnd, r.fieldBegin, r.fieldEnd,
                                          std::move(r.value)});
            }
            rowStarts_.push_back(pos);
            entries_.push_back(sliceOf(p, r.begin, r.stop - r.begin, longSizes_));
            // An address unquoted in place is looked at once the first core has written it.
            joined_ = joined_ || (!r.rewrite && holdsJoin(p, r.begin, r.stop));
            end_ = r.recordEnd;
            pos = r.next;
          }
          done_ = true;
        } catch (...) {
          // Memory ran out: the first core reads on.
        }
      });
      start_ = start;
    } catch (const std::exception&) {
      // No helper thread to be had: one core reads it all.
    }
  }
  ~SecondHalf() { drop(); }
  SecondHalf(const SecondHalf&) = delete;
  SecondHalf& operator=(const SecondHalf&) = delete;

  // Where the second core began; SIZE_MAX when it is not reading.
  size_t start() const { return start_; }
  // Room for the rows from start() on, as guessed (see rowsAtMostAbout); 0 when not reading.
  size_t lines() const {
    if (start_ == SIZE_MAX) return 0;
    lines_.wait(kUncounted);
    return lines_.load();
  }
  // Waits for the second core; whether it read to the end.
  bool finish() {
    if (helper_.joinable()) helper_.join();
    return done_ && !rowStarts_.empty();
  }
  // Stops the second core and forgets its rows.
  void drop() {
    stop_ = true;
    if (helper_.joinable()) helper_.join();
    start_ = SIZE_MAX;
    entries_ = {};
    rowStarts_ = {};
    longSizes_ = {};
    rewrites_.clear();
    longField_.reset();
    joined_ = false;
  }
  std::vector<Entry>& entries() { return entries_; }
  const Positions& rowStarts() const { return rowStarts_; }
  const LongSizes& longSizes() const { return longSizes_; }
  const std::vector<Rewrite>& rewrites() const { return rewrites_; }
  size_t columns() const { return columns_; }
  size_t end() const { return end_; }
  // Whether an address read, not one to be unquoted, holds addresses joined in one cell.
  bool joined() const { return joined_; }
  // The first long field after start(), when the check was asked for.
  const std::optional<LongFieldAt>& longField() const { return longField_; }

 private:
  static constexpr size_t kUncounted = SIZE_MAX;
  size_t start_ = SIZE_MAX;
  std::atomic<size_t> lines_{kUncounted};
  std::vector<Entry> entries_;
  Positions rowStarts_;
  LongSizes longSizes_;
  std::vector<Rewrite> rewrites_;
  size_t columns_ = 0;
  size_t end_ = 0;
  bool joined_ = false;
  std::optional<LongFieldAt> longField_;
  bool done_ = false;
  std::atomic<bool> stop_{false};
  std::thread helper_;
};

}  // namespace brisko::table_records
