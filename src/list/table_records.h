// The record reader the table's files share: fields found sixteen or sixty-four bytes at a
// time (core/byte_scan.h), records read field by field under the rules of list/table.h, and a
// field's value. Internal to the list library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "core/ascii.h"
#include "core/byte_scan.h"
#include "list/table.h"

namespace brisko::table_records {

// One field of a record, as the parser found it: its bytes [begin, end); for a field that
// starts with a quote, where the closing quote is (end of file when it never closes) and
// whether "" occurs inside.
struct Field {
  size_t begin = 0, end = 0;
  bool quoted = false;
  bool doubled = false;
  size_t close = 0;
};

// Finds the bytes that end a quoted part (a quote) and an unquoted part (the delimiter, CR or
// LF) in text that may end anywhere: one field or record at a time.
struct PlainFinder {
  const char* p;
  size_t size;
  char delimiter;
  size_t quote(size_t pos) const {
    const void* q = pos < size ? std::memchr(p + pos, '"', size - pos) : nullptr;
    return q ? static_cast<size_t>(static_cast<const char*>(q) - p) : size;
  }
  size_t fieldEnd(size_t pos) const { return findFieldEnd(p, pos, size, delimiter); }
};

// The same over a whole loaded file, sixty-four bytes at a time: a mask of the quotes and one
// of the delimiters, CRs and LFs of the block last read. Reads up to 63 bytes past size (the
// loaded buffer's spare bytes). Positions asked for only grow, except within the block.
class BlockFinder {
 public:
  // Reads no byte before from: another thread may be writing there.
  BlockFinder(const char* p, size_t size, char delimiter, size_t from = 0)
      : p_(p), size_(size), delimiter_(delimiter), from_(from) {}
  size_t quote(size_t pos) { return next(pos, quotes_); }
  size_t fieldEnd(size_t pos) { return next(pos, ends_); }
  // A quote, CR or LF: what matters once the fields wanted have been read.
  size_t quoteOrLineEnd(size_t pos) { return next(pos, lines_); }

 private:
  size_t next(size_t pos, const uint64_t& which) {
    while (pos < size_) {
      const size_t base = pos & ~size_t{63};
      if (base != base_) load(base);
      const uint64_t mask = which & (~uint64_t{0} << (pos - base));
      if (mask != 0) return std::min(size_, base + static_cast<size_t>(__builtin_ctzll(mask)));
      pos = base + 64;
    }
    return size_;
  }
  void load(size_t base) {
    base_ = base;
    const BlockMasks m = blockMasks(p_, base, from_, delimiter_);
    quotes_ = m.quotes;
    ends_ = m.delimiters | m.lineEnds;
    lines_ = m.quotes | m.lineEnds;
  }

  const char* p_;
  size_t size_;
  char delimiter_;
  size_t from_;
  size_t base_ = ~size_t{0};
  uint64_t quotes_ = 0, ends_ = 0, lines_ = 0;
};

// Skips the fields of a record from pos, the start of a field, to its end, stopping only at
// quotes and line ends (a quote right after a delimiter starts a quoted field, any other is an
// ordinary byte); returns the position after the line end and sets recordEnd.
template <typename Finder>
size_t skipRecordRest(const char* p, size_t pos, size_t size, char delimiter, Finder& find,
                      size_t& recordEnd) {
  for (;;) {
    pos = find.quoteOrLineEnd(pos);
    if (pos >= size) {
      recordEnd = size;
      return size;
    }
    if (p[pos] != '"') break;
    if (p[pos - 1] != delimiter) {
      ++pos;  // inside an unquoted field
      continue;
    }
    // A quoted field: on to its closing quote.
    ++pos;
    for (;;) {
      pos = find.quote(pos);
      if (pos + 1 < size && p[pos + 1] == '"') {
        pos += 2;
        continue;
      }
      break;
    }
    if (pos < size) ++pos;
  }
  recordEnd = pos;
  return afterFieldEnd(p, pos, size);
}

// Reads the record at pos: calls onField(index, field) for each field; returns the position
// after the record's line end and sets recordEnd to where its line end starts. An onField
// that returns false wants no further field: the rest of the record is only skipped.
template <typename Finder, typename OnField>
size_t readRecord(const char* p, size_t pos, size_t size, char delimiter, Finder& find,
                  size_t& recordEnd, OnField&& onField) {
  for (size_t index = 0;; ++index) {
    Field f;
    f.begin = pos;
    if (pos < size && p[pos] == '"') {
      f.quoted = true;
      ++pos;
      for (;;) {
        pos = find.quote(pos);
        if (pos + 1 < size && p[pos + 1] == '"') {
          f.doubled = true;
          pos += 2;
          continue;
        }
        break;
      }
      f.close = pos;
      if (pos < size) ++pos;
    }
    pos = find.fieldEnd(pos);
    f.end = pos;
    if constexpr (std::is_same_v<decltype(onField(index, f)), bool>) {
      // Done with the fields: on to the record's end.
      if (!onField(index, f) && pos < size && p[pos] == delimiter) {
        return skipRecordRest(p, pos + 1, size, delimiter, find, recordEnd);
      }
    } else {
      onField(index, f);
    }
    if (pos >= size) {
      recordEnd = size;
      return size;
    }
    if (p[pos] == delimiter) {
      ++pos;
      continue;
    }
    recordEnd = pos;
    return afterFieldEnd(p, pos, size);
  }
}

template <typename OnField>
size_t readRecord(const char* p, size_t pos, size_t size, char delimiter, size_t& recordEnd,
                  OnField&& onField) {
  PlainFinder find{p, size, delimiter};
  return readRecord(p, pos, size, delimiter, find, recordEnd, onField);
}

// A field's value: unquoted, "" made one quote, text after the closing quote kept.
inline std::string valueOf(const char* p, const Field& f) {
  if (!f.quoted) return std::string(p + f.begin, f.end - f.begin);
  std::string v;
  for (size_t k = f.begin + 1; k < f.close; ++k) {
    v += p[k];
    if (p[k] == '"') ++k;  // the second of a pair
  }
  if (f.close < f.end) v.append(p + f.close + 1, f.end - f.close - 1);
  return v;
}

// The name folded for comparing: small ASCII letters, no spaces.
inline std::string folded(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c == ' ') continue;
    out += asciiLower(c);
  }
  return out;
}

// Calls part(begin, stop) for each part of text that kJoinedAddresses separates ([begin,
// stop) in text, in order; a text without it is one part); false as soon as part is.
template <typename Part>
bool forEachJoinedPart(std::string_view text, Part&& part) {
  for (size_t from = 0;;) {
    const size_t at = text.find(kJoinedAddresses, from);
    if (!part(from, at == std::string_view::npos ? text.size() : at)) return false;
    if (at == std::string_view::npos) return true;
    from = at + kJoinedAddresses.size();
  }
}

}  // namespace brisko::table_records
