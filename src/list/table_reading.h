// Reading a table's rows from its loaded bytes: a row at a time, field by field (any row), or
// sixty-four bytes at a time (BlockRows, the common rows); the checks for long fields; and the
// split of joined addresses. Internal to the list library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "list/address_list.h"
#include "list/table.h"
#include "list/table_records.h"

namespace brisko::table_records {

// Room for the rows of size bytes, most likely enough: the rows their first megabyte holds
// (its line ends), scaled, with a margin. Counting every line end would read all the bytes
// once more only to size the arrays, which grow should the guess fall short. A first
// megabyte of short lines before long rows must not ask for room for billions: the guess
// stops at a row per 8 bytes.
size_t rowsAtMostAbout(const char* p, size_t size);

// Writes a field's unquoted value over its bytes [begin, end) and spaces after it: the value
// holds the field's line breaks, so the bytes keep as many line ends as the file (lines are
// counted in the loaded bytes).
void unquoteInPlace(char* p, size_t begin, size_t end, const std::string& value);

// One row as read: where it ends, its address's bytes, and for an address that must be
// unquoted in place, the value to write at fieldBegin first.
struct RowRead {
  size_t next = 0;       // after the row's line end
  size_t recordEnd = 0;  // where its line end starts
  size_t begin = 0, stop = 0;
  bool rewrite = false;
  size_t fieldBegin = 0, fieldEnd = 0;
  std::string value;
  size_t fields = 0;
  bool multiLine = false;  // a line end lies inside a quoted field of the row
};

// Whether bytes [begin, end) hold a CR or LF.
bool holdsLineEnd(const char* p, size_t begin, size_t end);

// Whether bytes [begin, stop) hold addresses joined in one cell (see kJoinedAddresses).
inline bool holdsJoin(const char* p, size_t begin, size_t stop) {
  return std::string_view(p + begin, stop - begin).find(kJoinedAddresses) != std::string_view::npos;
}

// Reads the row at pos into r, writing nothing; r.fields counts the row's fields only with
// countFields (else those up to the address).
void readRow(const char* p, size_t pos, size_t size, char delimiter, size_t column,
             bool countFields, BlockFinder& find, RowRead& r);

// One address of a row read from several columns.
struct AddressRead {
  size_t begin = 0, stop = 0;
  bool rewrite = false;
  size_t fieldBegin = 0, fieldEnd = 0;
  std::string value;
};

// Reads the row at pos as readRow does, with the addresses of the given columns, in their
// order, into addresses: those not empty, or when all are, one empty at the row's start.
// found is room for the columns' fields, kept from row to row.
void readRowColumns(const char* p, size_t pos, size_t size, char delimiter,
                    const std::vector<size_t>& columns, bool countFields, BlockFinder& find,
                    RowRead& r, std::vector<AddressRead>& addresses,
                    std::vector<std::optional<Field>>& found);

// The lines that start in (begin, end): after each line end there, unless the bytes end.
uint64_t linesStartingIn(const char* p, size_t begin, size_t end, size_t size);

// A long field as the reading finds it: its opening quote and where it closes (the end of the
// bytes when it never does).
struct LongFieldAt {
  size_t open = 0, close = 0;
  bool unclosed = false;
};

// The first long field (see LongField) of the record at rowStart, read again field by field.
std::optional<LongFieldAt> longFieldOfRow(const char* p, size_t rowStart, size_t size,
                                          char delimiter, size_t minDelimiters);

// Whether a row just read may hold a long field: one with a line end inside quotes, and the
// last row, whose quote may run to the end of the bytes.
inline bool mayHoldLongField(const RowRead& r, size_t size) { return r.multiLine || r.next >= size; }

// Rows of a table read sixty-four bytes at a time, not a field at a time: for each block, the
// quotes, delimiters and line ends, and which bytes lie inside quotes (every quote toggles).
// Toggling is the record rules exactly while each quote opens a field (it follows a
// delimiter, a line end or the row's start), closes one (a delimiter, a line end or the end
// follows it) or is half of a "" pair inside one; any other quote is marked irregular, and a
// row holding one is left to readRow, as is a row with a line break inside quotes (rare, and
// perhaps a long field), a row that runs to the end of the bytes (the last, or one in a quote
// never closed) and an address that must be unquoted in place. Rows are read
// in order: the quote state carries from block to block, and a row asked for anywhere else
// than where the last one ended starts afresh there, outside any quote.
class BlockRows {
 public:
  // Reads no byte before from: another thread may be writing there.
  BlockRows(const char* p, size_t size, char delimiter, size_t column, bool countFields,
            size_t from = 0)
      : p_(p),
        size_(size),
        delimiter_(delimiter),
        column_(column),
        countFields_(countFields),
        from_(from) {}

  // Reads the row at pos, a record's start, as readRow does; false when only readRow reads it
  // right (r is then unspecified).
  bool read(size_t pos, RowRead& r) {
    if (pos >= size_) return false;
    if (pos != expected_) restart(pos);
    expected_ = SIZE_MAX;
    if (pos - base_ >= 64) next();
    unsigned low = static_cast<unsigned>(pos - base_);  // this row's first bit in the block
    size_t index = 0;                                   // the field being read
    size_t fieldStart = pos;
    size_t addressBegin = pos, addressEnd = pos;
    size_t cursor = pos;
    size_t end;  // the row's line end
    for (;;) {
      // Past the address only the line end matters, unless the fields are counted.
      const uint64_t wanted =
          index > column_ && !countFields_ ? lineEnds_ : delimiters_ | lineEnds_;
      const uint64_t m = wanted & from(static_cast<unsigned>(cursor - base_));
      if (m == 0) {
        // An odd quote turns the parity over for every byte after it: leave the row to
        // readRow at once rather than walk on to the next quote, however far.
        if ((irregular_ & from(low)) != 0) return false;
        if (base_ + 64 >= size_) return false;  // runs to the end of the bytes
        next();
        low = 0;
        cursor = base_;
        continue;
      }
      const unsigned bit = static_cast<unsigned>(__builtin_ctzll(m));
      const size_t at = base_ + bit;
      if (index == column_) {
        addressBegin = fieldStart;
        addressEnd = at;
      }
      if (lineEnds_ >> bit & 1) {
        end = at;
        if ((irregular_ & from(low) & ~from(bit)) != 0) return false;
        break;
      }
      ++index;
      fieldStart = cursor = at + 1;
    }
    r.recordEnd = end;
    r.next = afterFieldEnd(p_, end, size_);
    r.fields = countFields_ ? index + 1 : std::min(index, column_) + 1;  // as readRow counts
    r.rewrite = false;
    r.multiLine = false;    // a row with a line break in quotes is readRow's
    if (index < column_) {  // no address field: an empty address at the row's start
      r.begin = r.stop = pos;
    } else if (p_[addressBegin] == '"') {
      // Quoted: the closing quote ends the field; a "" pair inside means unquoting in place.
      if (addressEnd - addressBegin < 2 || p_[addressEnd - 1] != '"' ||
          std::memchr(p_ + addressBegin + 1, '"', addressEnd - addressBegin - 2) != nullptr) {
        return false;
      }
      r.begin = addressBegin + 1;
      r.stop = addressEnd - 1;
    } else {
      r.begin = addressBegin;
      r.stop = addressEnd;
    }
    while (r.begin < r.stop && p_[r.begin] == ' ') ++r.begin;
    while (r.stop > r.begin && p_[r.stop - 1] == ' ') --r.stop;
    expected_ = r.next;
    return true;
  }

 private:
  static constexpr size_t kPrefetchAhead = 2048;

  // Bits k and up; none for k = 64.
  static uint64_t from(unsigned k) { return k >= 64 ? 0 : ~uint64_t{0} << k; }

  // Each bit set to the parity of the bits at and below it.
  static uint64_t prefixParity(uint64_t x) {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
  }

  void restart(size_t pos) {
    inside_ = false;
    afterBoundary_ = false;
    load(pos & ~size_t{63}, static_cast<unsigned>(pos & 63), true);
  }
  void next() { load(base_ + 64, 0, false); }

  // The block at base from bit first on (the bits below are not looked at); rowStart when a
  // row starts at bit first without the block before having been read.
  void load(size_t base, unsigned first, bool rowStart) {
    base_ = base;
    // The walk through the rows stalls the processor's own read-ahead: ask for the bytes ahead.
    if (kPrefetchAhead < size_ - base) __builtin_prefetch(p_ + base + kPrefetchAhead);
    auto [quotes, delimiters, lineEnds] = blockMasks(p_, base, from_, delimiter_);
    uint64_t valid = from(first);
    const size_t left = size_ - base;  // more than 0
    if (left < 64) valid &= (uint64_t{1} << left) - 1;
    quotes &= valid;
    delimiters &= valid;
    lineEnds &= valid;

    const uint64_t inside = prefixParity(quotes) ^ (inside_ ? ~uint64_t{0} : 0);
    inside_ = inside >> 63;
    const uint64_t opening = quotes & inside, closing = quotes & ~inside;
    delimiters_ = delimiters & ~inside;
    lineEnds_ = lineEnds & ~inside;
    // What may stand before an opening quote and after a closing one.
    const uint64_t boundaries = delimiters_ | lineEnds_ | closing;
    uint64_t before = boundaries << 1 | uint64_t{afterBoundary_};
    if (rowStart) before |= uint64_t{1} << first;
    afterBoundary_ = boundaries >> 63;
    uint64_t after = (delimiters | lineEnds | quotes) >> 1;
    if (left <= 64) {
      after |= uint64_t{1} << (left - 1);  // the end of the bytes
    } else {
      const char c = p_[base + 64];
      after |= uint64_t{c == delimiter_ || c == '\r' || c == '\n' || c == '"'} << 63;
    }
    // A line break inside quotes is no quote's fault, but a row holding one is rare and may be
    // a long field (see LongField): readRow reads it, and says so.
    irregular_ = (opening & ~before) | (closing & ~after) | (lineEnds & inside);
  }

  const char* p_;
  size_t size_;
  char delimiter_;
  size_t column_;
  bool countFields_;
  size_t from_;
  size_t expected_ = SIZE_MAX;  // where the row after the last one read starts
  size_t base_ = 0;
  bool inside_ = false;         // the last block ended inside quotes
  bool afterBoundary_ = false;  // its last byte may stand before an opening quote
  uint64_t delimiters_ = 0, lineEnds_ = 0, irregular_ = 0;
};

// Splits every address that holds others joined to it (see kJoinedAddresses) into its parts,
// each trimmed of spaces and lying in the same bytes; empty parts are dropped.
void splitJoined(AddressList& list);

}  // namespace brisko::table_records
