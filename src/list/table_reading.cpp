// Reading a table's rows field by field, the long-field checks and the split of joined
// addresses (see table_reading.h).
#include "list/table_reading.h"

#include <algorithm>
#include <cstring>

namespace brisko::table_records {
namespace {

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

}  // namespace

// Room for the rows of size bytes, most likely enough: the rows their first megabyte holds
// (its line ends), scaled, with a margin. Counting every line end would read all the bytes
// once more only to size the arrays, which grow should the guess fall short. A first
// megabyte of short lines before long rows must not ask for room for billions: the guess
// stops at a row per 8 bytes.
size_t rowsAtMostAbout(const char* p, size_t size) {
  constexpr size_t kSample = size_t{1} << 20;
  const size_t lines = countFieldEnds(p, std::min(size, kSample), '\n') + 1;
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

// Whether bytes [begin, end) hold a CR or LF.
bool holdsLineEnd(const char* p, size_t begin, size_t end) {
  return std::memchr(p + begin, '\n', end - begin) != nullptr ||
         std::memchr(p + begin, '\r', end - begin) != nullptr;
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

// The lines that start in (begin, end): after each line end there, unless the bytes end.
uint64_t linesStartingIn(const char* p, size_t begin, size_t end, size_t size) {
  uint64_t n = 0;
  for (size_t pos = lineEndIn(p, begin, end); pos < end; pos = lineEndIn(p, pos, end)) {
    pos = afterFieldEnd(p, pos, size);
    n += pos < size;
  }
  return n;
}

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

// Splits every address that holds others joined to it (see kJoinedAddresses) into its parts,
// each trimmed of spaces and lying in the same bytes; empty parts are dropped.
void splitJoined(AddressList& list) {
  std::vector<Entry> out;
  LongSizes longs;
  out.reserve(static_cast<size_t>(list.size()) + static_cast<size_t>(list.size()) / 8);
  for (int32_t i = 0; i <= list.upper(); ++i) {
    const Entry& e = list.entries()[i];
    const std::string_view text = list.text(e);
    if (text.find(kJoinedAddresses) == std::string_view::npos) {
      out.push_back(e);
      if ((e.span & Entry::kSizeMask) == Entry::kLongSize) longs.add(e.place(), text.size());
      continue;
    }
    forEachJoinedPart(text, [&](size_t begin, size_t stop) {
      while (begin < stop && text[begin] == ' ') ++begin;
      while (stop > begin && text[stop - 1] == ' ') --stop;
      if (begin < stop) {
        const char* base = text.data() - e.place();
        out.push_back(sliceOf(base, e.place() + begin, stop - begin, longs));
      }
      return true;
    });
  }
  list.replaceEntries(std::move(out), longs);
}

}  // namespace brisko::table_records
