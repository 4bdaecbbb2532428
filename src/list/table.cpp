// Reading tables: the record parser, the header guess and the rows of a loaded table.
#include "list/table.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ascii.h"
#include "list/list_loader.h"
#include "list/table_records.h"

namespace brisko {
namespace {

using namespace table_records;

// The LFs in size bytes.
size_t countLineFeeds(const char* p, size_t size) {
  size_t n = 0;
  size_t pos = 0;
#if defined(__SSE2__)
  // Byte counters, summed into two 64-bit halves every 255 blocks at most.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  while (pos + 16 <= size) {
    __m128i counts = zero;
    for (int k = 0; k < 255 && pos + 16 <= size; ++k, pos += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pos));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, lf));
    }
    const __m128i sums = _mm_sad_epu8(counts, zero);
    n += static_cast<size_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; pos < size; ++pos) n += p[pos] == '\n';
  return n;
}

// Room for the rows of size bytes, most likely enough: the rows their first megabyte holds
// (its line ends), scaled, with a margin. Counting every line end would read all the bytes
// once more only to size the arrays, which grow should the guess fall short. A first
// megabyte of short lines before long rows must not ask for room for billions: the guess
// stops at a row per 8 bytes.
size_t rowsAtMostAbout(const char* p, size_t size) {
  constexpr size_t kSample = size_t{1} << 20;
  const size_t lines = countLineFeeds(p, std::min(size, kSample)) + 1;
  if (size <= kSample) return lines;
  return std::min(lines * (size / kSample + 1) * 5 / 4, size / 8 + lines);
}

// Writes a field's unquoted value over its bytes [begin, end) and spaces after it: the value
// holds the field's line breaks, so the bytes keep as many line ends as the file (lines are
// counted in the loaded bytes).
void unquoteInPlace(char* p, size_t begin, size_t end, const std::string& value) {
  std::memcpy(p + begin, value.data(), value.size());
  std::memset(p + begin + value.size(), ' ', end - begin - value.size());
}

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
bool holdsLineEnd(const char* p, size_t begin, size_t end) {
  return std::memchr(p + begin, '\n', end - begin) != nullptr ||
         std::memchr(p + begin, '\r', end - begin) != nullptr;
}

// Whether bytes [begin, stop) hold addresses joined in one cell (see kJoinedAddresses).
bool holdsJoin(const char* p, size_t begin, size_t stop) {
  return std::string_view(p + begin, stop - begin).find(kJoinedAddresses) != std::string_view::npos;
}

// An address field's bytes as the entry takes them, into r (a RowRead or an AddressRead):
// inside its quotes, or, for a field that must be unquoted in place, the value to write at
// fieldBegin first; trimmed of spaces.
template <typename Read>
void takeField(const char* p, const Field& address, Read& r) {
  r.rewrite = false;
  if (!address.quoted) {
    r.begin = address.begin;
    r.stop = address.end;
  } else if (!address.doubled && address.close + 1 >= address.end) {
    r.begin = address.begin + 1;  // inside the quotes, as they stand
    r.stop = address.close;
  } else {
    // "" inside, or text after the closing quote: the value is to be written over the
    // field's own bytes, and the row to keep its bytes as loaded for saving.
    r.rewrite = true;
    r.fieldBegin = address.begin;
    r.fieldEnd = address.end;
    r.value = valueOf(p, address);
    r.begin = address.begin;
    r.stop = address.begin + r.value.size();
    while (r.begin < r.stop && r.value[r.begin - address.begin] == ' ') ++r.begin;
    while (r.stop > r.begin && r.value[r.stop - 1 - address.begin] == ' ') --r.stop;
    return;
  }
  while (r.begin < r.stop && p[r.begin] == ' ') ++r.begin;
  while (r.stop > r.begin && p[r.stop - 1] == ' ') --r.stop;
}

// Reads the row at pos into r, writing nothing; r.fields counts the row's fields only with
// countFields (else those up to the address).
void readRow(const char* p, size_t pos, size_t size, char delimiter, size_t column,
             bool countFields, BlockFinder& find, RowRead& r) {
  Field address;
  bool found = false;
  r.fields = 0;
  r.rewrite = false;
  r.next =
      readRecord(p, pos, size, delimiter, find, r.recordEnd, [&](size_t index, const Field& f) {
        if (index == column) {
          address = f;
          found = true;
        }
        r.fields = index + 1;
        return countFields || index < column;
      });
  r.multiLine = holdsLineEnd(p, pos, r.recordEnd);
  r.begin = r.stop = pos;
  if (found) takeField(p, address, r);
}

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
                    std::vector<std::optional<Field>>& found) {
  const size_t last = *std::max_element(columns.begin(), columns.end());
  found.assign(columns.size(), std::nullopt);
  r.fields = 0;
  r.rewrite = false;
  r.next =
      readRecord(p, pos, size, delimiter, find, r.recordEnd, [&](size_t index, const Field& f) {
        for (size_t k = 0; k < columns.size(); ++k) {
          if (columns[k] == index) found[k] = f;
        }
        r.fields = index + 1;
        return countFields || index < last;
      });
  r.multiLine = holdsLineEnd(p, pos, r.recordEnd);
  addresses.clear();
  for (const std::optional<Field>& f : found) {
    if (!f) continue;
    AddressRead a;
    takeField(p, *f, a);
    if (a.begin < a.stop) addresses.push_back(std::move(a));
  }
  if (addresses.empty()) addresses.push_back(AddressRead{pos, pos, false, 0, 0, {}});
}

// Whether the line [begin, end) looks like a row of its own: at least minDelimiters
// delimiters and a field that looks like an address (fields split at every delimiter).
bool looksLikeRow(const char* p, size_t begin, size_t end, char delimiter, size_t minDelimiters) {
  size_t delimiters = 0;
  bool address = false;
  size_t fieldStart = begin;
  for (size_t k = begin; k <= end; ++k) {
    if (k < end && p[k] != delimiter) continue;
    address = address || looksLikeAddress(std::string_view(p + fieldStart, k - fieldStart));
    delimiters += k < end;
    fieldStart = k + 1;
  }
  return address && delimiters >= minDelimiters;
}

// The first CR or LF in [pos, end), or end.
size_t lineEndIn(const char* p, size_t pos, size_t end) {
  while (pos < end && p[pos] != '\r' && p[pos] != '\n') ++pos;
  return pos;
}

// The lines that start in (begin, end): after each line end there, unless the bytes end.
uint64_t linesStartingIn(const char* p, size_t begin, size_t end, size_t size) {
  uint64_t n = 0;
  for (size_t pos = lineEndIn(p, begin, end); pos < end; pos = lineEndIn(p, pos, end)) {
    pos = afterFieldEnd(p, pos, size);
    n += pos < size;
  }
  return n;
}

// A long field as the reading finds it: its opening quote and where it closes (the end of the
// bytes when it never does).
struct LongFieldAt {
  size_t open = 0, close = 0;
  bool unclosed = false;
};

// The first long field (see LongField) of the record at rowStart, read again field by field.
std::optional<LongFieldAt> longFieldOfRow(const char* p, size_t rowStart, size_t size,
                                          char delimiter, size_t minDelimiters) {
  std::optional<LongFieldAt> found;
  size_t recordEnd = 0;
  readRecord(p, rowStart, size, delimiter, recordEnd, [&](size_t, const Field& f) {
    if (found || !f.quoted) return;
    if (f.close >= size) {
      found = LongFieldAt{f.begin, size, true};
      return;
    }
    // The lines it runs over after its first, each up to its line end or the closing quote.
    for (size_t pos = lineEndIn(p, f.begin, f.close); pos < f.close;) {
      const size_t lineStart = afterFieldEnd(p, pos, size);
      pos = lineEndIn(p, lineStart, f.close);
      if (looksLikeRow(p, lineStart, pos, delimiter, minDelimiters)) {
        found = LongFieldAt{f.begin, f.close, false};
        return;
      }
    }
  });
  return found;
}

// Whether a row just read may hold a long field: one with a line end inside quotes, and the
// last row, whose quote may run to the end of the bytes.
bool mayHoldLongField(const RowRead& r, size_t size) { return r.multiLine || r.next >= size; }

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
void splitJoined(AddressList& list) {
  std::vector<Entry> out;
  out.reserve(static_cast<size_t>(list.size()) + static_cast<size_t>(list.size()) / 8);
  for (int32_t i = 0; i <= list.upper(); ++i) {
    const Entry& e = list.entries()[i];
    const std::string_view text = list.text(e);
    if (text.find(kJoinedAddresses) == std::string_view::npos) {
      out.push_back(e);
      continue;
    }
    forEachJoinedPart(text, [&](size_t begin, size_t stop) {
      while (begin < stop && text[begin] == ' ') ++begin;
      while (stop > begin && text[stop - 1] == ' ') --stop;
      if (begin < stop) {
        const auto n = static_cast<uint32_t>(stop - begin);
        out.push_back(
            Entry{packHead(text.data() + begin, n), e.offset + static_cast<uint32_t>(begin), n});
      }
      return true;
    });
  }
  list.replaceEntries(std::move(out));
}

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
            rowStarts_.push_back(static_cast<uint32_t>(pos));
            const auto n = static_cast<uint32_t>(r.stop - r.begin);
            entries_.push_back(Entry{packHead(p + r.begin, n), static_cast<uint32_t>(r.begin), n});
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
    rewrites_.clear();
    longField_.reset();
    joined_ = false;
  }
  std::vector<Entry>& entries() { return entries_; }
  const std::vector<uint32_t>& rowStarts() const { return rowStarts_; }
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
  std::vector<uint32_t> rowStarts_;
  std::vector<Rewrite> rewrites_;
  size_t columns_ = 0;
  size_t end_ = 0;
  bool joined_ = false;
  std::optional<LongFieldAt> longField_;
  bool done_ = false;
  std::atomic<bool> stop_{false};
  std::thread helper_;
};

}  // namespace

namespace {

// Keeps row's bytes [rowStart, recordEnd) as loaded, once, before an address in it is unquoted
// in place.
void keepOriginal(LoadedTable& table, uint32_t row, const char* p, size_t rowStart,
                  size_t recordEnd) {
  if (table.rewritten.size() <= row) table.rewritten.resize(row + 1);
  if (table.rewritten[row]) return;
  table.originals.emplace(row, std::string(p + rowStart, recordEnd - rowStart));
  table.rewritten[row] = true;
}

// Appends the rows the second core read after the first core's, writing its unquotings now;
// whether an address it read holds others joined to it.
bool takeSecondHalf(SecondHalf& second, char* p, LoadedTable& table, AddressList& list) {
  const auto base = table.rowStarts.size();
  table.rowStarts.insert(table.rowStarts.end(), second.rowStarts().begin(),
                         second.rowStarts().end());
  std::vector<Entry>& entries = second.entries();
  bool joined = second.joined();
  for (const SecondHalf::Rewrite& w : second.rewrites()) {
    keepOriginal(table, static_cast<uint32_t>(base + w.row), p, second.rowStarts()[w.row],
                 w.recordEnd);
    unquoteInPlace(p, w.fieldBegin, w.fieldEnd, w.value);
    Entry& e = entries[w.row];
    e.head = packHead(p + e.offset, e.size);
    joined = joined || holdsJoin(p, e.offset, e.offset + e.size);
  }
  list.appendEntries(entries);
  table.end = static_cast<uint32_t>(second.end());
  return joined;
}

// The delimiters a line must hold, at least, to look like a row (see LongField): as many as
// the header has between its names (columns of them), or without one the first row (at pos),
// one at least.
size_t rowDelimiters(const char* p, size_t pos, size_t size, char delimiter, bool header,
                     size_t columns) {
  size_t fields = columns;
  if (!header && pos < size) {
    size_t recordEnd = 0;
    readRecord(p, pos, size, delimiter, recordEnd,
               [&](size_t index, const Field&) { fields = index + 1; });
  }
  return std::max<size_t>(fields, 2) - 1;
}

// Sets the table's address columns from the shape: by number, or by name among the header's
// names when there is a header (named), each column once, the first first. An error for a
// column the table does not have, a name several columns have, or a name without a header.
std::optional<FileError> resolveColumns(const TableShape& shape, bool named, LoadedTable& table) {
  const size_t columns = table.names.size();
  std::optional<FileError> error;
  const auto resolve = [&](const ColumnRef& ref) -> std::optional<size_t> {
    if (!named) {
      if (!ref.name) return ref.index;
      error = missingColumnError(ref, 0);
      return std::nullopt;
    }
    if (!ref.name) {
      if (ref.index < columns) return ref.index;
      error = missingColumnError(ref, columns);
      return std::nullopt;
    }
    const std::string wanted = folded(*ref.name);
    const auto found = std::find_if(table.names.begin(), table.names.end(),
                                    [&](const std::string& n) { return folded(n) == wanted; });
    if (found == table.names.end()) {
      error = missingColumnError(ref, columns);
      return std::nullopt;
    }
    const auto k = static_cast<size_t>(found - table.names.begin());
    if (const auto same = columnsNamedAlike(table.names, k); same.size() > 1) {
      error = twiceNamedColumnError(*ref.name, same);
      return std::nullopt;
    }
    return k;
  };
  std::vector<ColumnRef> refs{ColumnRef{shape.column, shape.name}};
  refs.insert(refs.end(), shape.more.begin(), shape.more.end());
  std::vector<size_t> wanted;
  for (const ColumnRef& ref : refs) {
    const auto k = resolve(ref);
    if (!k) return error;
    // A column asked for twice is read once.
    if (std::find(wanted.begin(), wanted.end(), *k) == wanted.end()) wanted.push_back(*k);
  }
  table.column = wanted.front();
  table.more.assign(wanted.begin() + 1, wanted.end());
  return std::nullopt;
}

}  // namespace

TableParse parseTableBuffer(std::unique_ptr<char[]> buffer, size_t size, const TableShape& shape,
                            Progress& progress) {
  char* const p = buffer.get();
  std::memset(p + size, 0, kSpareBytes);
  TableParse result;
  AddressList& list = result.list;
  list.adoptBytes(std::move(buffer), size);
  const char delimiter =
      shape.delimiter != 0 ? shape.delimiter : detectDelimiter(std::string_view(p, size));
  auto table = std::make_shared<LoadedTable>();
  table->delimiter = delimiter;
  table->header = shape.header;

  table->bom = std::string_view(p, size).substr(0, kUtf8Bom.size()) == kUtf8Bom;
  size_t pos = table->bom ? kUtf8Bom.size() : 0;
  bool lineEndSeen = false;
  const auto noteLineEnd = [&](size_t recordEnd) {
    if (lineEndSeen || recordEnd >= size) return;
    lineEndSeen = true;
    table->lineEnd = p[recordEnd] == '\n'                               ? "\n"
                     : recordEnd + 1 < size && p[recordEnd + 1] == '\n' ? "\r\n"
                                                                        : "\r";
  };

  // The load fails on a long field, naming its line and the lines it runs over.
  const auto longFieldError = [&](const LongFieldAt& at) {
    LongField& field = result.longField.emplace();
    field.line = static_cast<uint32_t>(1 + linesStartingIn(p, 0, at.open, size));
    field.lines = linesStartingIn(p, at.open, at.close, size);
    field.unclosed = at.unclosed;
    result.error = FileError{EINVAL, longFieldText(field)};
  };

  size_t columns = 0;
  const bool headerRead = shape.header && pos < size;
  if (headerRead) {
    size_t recordEnd = 0;
    const size_t headerStart = pos;
    pos = readRecord(p, pos, size, delimiter, recordEnd,
                     [&](size_t, const Field& f) { table->names.push_back(valueOf(p, f)); });
    table->headerText.assign(p + headerStart, recordEnd - headerStart);
    noteLineEnd(recordEnd);
    columns = table->names.size();
    // A stray quote in the header would take the rows in as names.
    if (!shape.multilineFields && (recordEnd >= size || holdsLineEnd(p, headerStart, recordEnd))) {
      if (const auto at = longFieldOfRow(p, headerStart, size, delimiter, 1)) {
        longFieldError(*at);
        return result;
      }
    }
  }
  if (auto error = resolveColumns(shape, headerRead, *table)) {
    result.error = std::move(error);
    return result;
  }
  std::vector<size_t> wanted{table->column};
  wanted.insert(wanted.end(), table->more.begin(), table->more.end());
  const bool several = wanted.size() > 1;

  const size_t column = table->column;
  const size_t minDelimiters =
      shape.multilineFields ? 0 : rowDelimiters(p, pos, size, delimiter, shape.header, columns);
  std::optional<LongFieldAt> longAt;
  LoadReports reports(progress, size);
  // A long table: the second half is read on a second core from the first line start after
  // the middle, taken to be a row's start; it is, when the first core's rows arrive exactly
  // there. If a row runs past it instead (that line end was inside a quoted field), the second
  // core's rows are dropped before anything is written there, and the first core reads on:
  // the result is the same either way.
  // Without a header, the columns are counted to name them.
  const bool countFields = !shape.header;
  // Several columns are read field by field, on one core.
  SecondHalf second(p, several ? 0 : size, delimiter, column, countFields, pos, minDelimiters);
  size_t meet = second.start();

  // Room for the rows, each core guessing for its own part.
  const size_t lines =
      rowsAtMostAbout(p + pos, (meet == SIZE_MAX ? size : meet) - pos) + second.lines();
  list.reserve(lines);
  table->rowStarts.reserve(lines);

  // Whether an address holds others joined to it, split once the rows are read.
  bool joined = false;
  // Applies a row read by either core: its start and its line end.
  const auto addRow = [&](size_t rowStart, size_t recordEnd) {
    table->rowStarts.push_back(static_cast<uint32_t>(rowStart));
    table->end = static_cast<uint32_t>(recordEnd);
  };
  // Appends an address of the row just added, unquoting it in place first when it must be.
  const auto addAddress = [&](const auto& a, size_t rowStart, size_t recordEnd) {
    if (a.rewrite) {
      keepOriginal(*table, static_cast<uint32_t>(table->rowStarts.size() - 1), p, rowStart,
                   recordEnd);
      unquoteInPlace(p, a.fieldBegin, a.fieldEnd, a.value);
    }
    joined = joined || holdsJoin(p, a.begin, a.stop);
    list.appendSlice(static_cast<uint32_t>(a.begin), static_cast<uint32_t>(a.stop - a.begin));
  };

  BlockFinder find(p, size, delimiter);
  BlockRows rows(p, size, delimiter, column, countFields);
  RowRead r;
  std::vector<AddressRead> addresses;
  std::vector<std::optional<Field>> found;
  while (pos < size) {
    if (pos == meet) {
      const bool finished = second.finish();
      if (finished && second.longField()) {
        longAt = second.longField();
        break;
      }
      if (finished) {
        result.parts = 2;
        joined = takeSecondHalf(second, p, *table, list) || joined;
        columns = std::max(columns, second.columns());
        pos = size;
        reports.counted(pos);
        break;
      }
      second.drop();
      meet = SIZE_MAX;
    }
    const size_t rowStart = pos;
    if (several) {
      readRowColumns(p, pos, size, delimiter, wanted, countFields, find, r, addresses, found);
    } else if (!rows.read(pos, r)) {
      readRow(p, pos, size, delimiter, column, countFields, find, r);
    }
    if (r.next > meet) {  // the second core began inside this row
      second.drop();
      meet = SIZE_MAX;
    }
    if (minDelimiters > 0 && mayHoldLongField(r, size)) {
      longAt = longFieldOfRow(p, rowStart, size, delimiter, minDelimiters);
      if (longAt) break;
    }
    if (!shape.header) columns = std::max(columns, r.fields);
    noteLineEnd(r.recordEnd);
    addRow(rowStart, r.recordEnd);
    if (several) {
      for (const AddressRead& a : addresses) addAddress(a, rowStart, r.recordEnd);
    } else {
      addAddress(r, rowStart, r.recordEnd);
    }
    pos = r.next;
    reports.counted(pos);
  }
  if (longAt) {
    second.drop();
    longFieldError(*longAt);
    return result;
  }
  if (joined) splitJoined(list);
  table->severalPerRow = list.size() != static_cast<int32_t>(table->rowStarts.size());
  if (!shape.header) {
    const size_t named = std::max(columns, *std::max_element(wanted.begin(), wanted.end()) + 1);
    for (size_t k = 0; k < named; ++k) {
      table->names.push_back("column " + std::to_string(k + 1));
    }
  }
  list.setTable(std::move(table));
  return result;
}

TableParse parseTableText(std::string_view text, const TableShape& shape, Progress& progress) {
  auto buffer = std::make_unique<char[]>(text.size() + kSpareBytes);
  if (!text.empty()) std::memcpy(buffer.get(), text.data(), text.size());
  return parseTableBuffer(std::move(buffer), text.size(), shape, progress);
}

}  // namespace brisko
