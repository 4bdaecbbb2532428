// A loaded table's rows (the row of an entry, a row's bytes, which rows are kept) and the
// table's messages (long fields, columns missing or named twice).
#include <algorithm>
#include <cerrno>

#include "list/table.h"
#include "list/table_records.h"

namespace brisko {

using namespace table_records;

// Places with the kOwnPlace bit set belong to no row of the loaded bytes. Otherwise upperBound
// finds the first row start after place, and the row is the one before it. With rowStarts 0, 10,
// 25 and place 12, after is 2 and the row is 1. A place before the first start gives after 0 and
// no row.
std::optional<uint32_t> LoadedTable::rowOf(Place place) const {
  if (place & kOwnPlace) return std::nullopt;
  const size_t after = rowStarts.upperBound(place);
  if (after == 0) return std::nullopt;
  return static_cast<uint32_t>(after - 1);
}

// The hint is only where the search starts. A hint out of range, or one whose row starts after
// place, falls back to the full search. From a valid hint the step doubles while the start it
// reaches is still at or before place, and then only [low, low + step) is searched. With starts 0,
// 10, ..., 70, hint 1 and place 45, low goes 1, 2, 4 and row 4 is found among rows 4 to 7. Since
// rowStarts[low] <= place, after is at least low + 1.
std::optional<uint32_t> LoadedTable::rowOf(Place place, uint32_t hint) const {
  if (place & kOwnPlace) return std::nullopt;
  if (hint >= rowStarts.size() || rowStarts[hint] > place) return rowOf(place);
  // Gallop forward from the hint, then search the last step.
  size_t low = hint, step = 1;
  while (low + step < rowStarts.size() && rowStarts[low + step] <= place) {
    low += step;
    step *= 2;
  }
  const size_t after = rowStarts.upperBound(place, low, std::min(rowStarts.size(), low + step));
  return static_cast<uint32_t>(after - 1);
}

// A rewritten row's text comes from originals, not from the loaded bytes. The last row runs to
// end. Any other row stops at the next row's start, less one LF and then one CR, so "a,b\r\n"
// gives "a,b".
std::string_view LoadedTable::rowText(uint32_t row, std::string_view loaded) const {
  if (row < rewritten.size() && rewritten[row]) return originals.at(row);
  const size_t begin = rowStarts[row];
  if (row + 1 == rowStarts.size()) return loaded.substr(begin, end - begin);
  // The line end between this row and the next.
  size_t stop = rowStarts[row + 1];
  if (stop > begin && loaded[stop - 1] == '\n') --stop;
  if (stop > begin && loaded[stop - 1] == '\r') --stop;
  return loaded.substr(begin, stop - begin);
}

// Columns past the header's names are named by their 1-based number. Column 0 with more {2, 3} and
// names {"a", "b"} gives columns "a", "column 3" and "column 4".
std::string LoadedTable::columnsText() const {
  const auto name = [&](size_t k) {
    return "\"" + (k < names.size() ? names[k] : "column " + std::to_string(k + 1)) + "\"";
  };
  if (more.empty()) return "column " + name(column);
  std::string text = "columns " + name(column);
  for (size_t k = 0; k < more.size(); ++k) {
    text += (k + 1 == more.size() ? " and " : ", ") + name(more[k]);
  }
  return text;
}

// Returns empty when the list has no table. Entries 0 to upper inclusive are walked with the last
// row found as the hint, so entries in row order gallop only a step or two. Removed entries and
// entries with no row mark nothing.
std::vector<bool> rowsKept(const AddressList& list) {
  const LoadedTable* table = list.table();
  if (!table) return {};
  std::vector<bool> kept(table->rows());
  uint32_t hint = 0;
  const Entry* entries = list.entries();
  for (int32_t i = 0; i <= list.upper(); ++i) {
    if (entries[i].isRemoved()) continue;
    if (const auto row = table->rowOf(entries[i].place(), hint)) {
      kept[*row] = true;
      hint = *row;
    }
  }
  return kept;
}

std::string longFieldText(const LongField& field) {
  const std::string line = std::to_string(field.line);
  const std::string n = std::to_string(field.lines);
  if (field.unclosed) {
    if (field.lines == 0) {
      return "A quoted field opened on line " + line +
             " is never closed: it runs to the end of the file.";
    }
    return "A quoted field opened on line " + line + " is never closed: read as a table, " +
           (field.lines == 1 ? std::string("the line after it") : "the " + n + " lines after it") +
           " would be part of one row.";
  }
  if (field.lines == 1) {
    return "A quoted field opened on line " + line +
           " runs on over the next line, which looks like a row of its own: read as a table, "
           "it would be part of line " +
           line + "'s row.";
  }
  return "A quoted field opened on line " + line + " runs on over the next " + n +
         " lines, some of which look like rows of their own: read as a table, they would all "
         "be part of one row.";
}

// Names compare after folding, so "E Mail" matches "email". The result always holds column itself,
// and at() throws for a column past names.
std::vector<size_t> columnsNamedAlike(const std::vector<std::string>& names, size_t column) {
  std::vector<size_t> same;
  const std::string wanted = folded(names.at(column));
  for (size_t k = 0; k < names.size(); ++k) {
    if (folded(names[k]) == wanted) same.push_back(k);
  }
  return same;
}

std::string timesText(size_t n) { return n == 2 ? "twice" : std::to_string(n) + " times"; }

// Numbers are 1-based, and the last two are joined by last: columns {0, 4, 6} with "or" give "1, 5
// or 7".
std::string columnNumbersText(const std::vector<size_t>& columns, std::string_view last) {
  std::string numbers;
  for (size_t k = 0; k < columns.size(); ++k) {
    if (k > 0) numbers += k + 1 == columns.size() ? " " + std::string(last) + " " : ", ";
    numbers += std::to_string(columns[k] + 1);
  }
  return numbers;
}

FileError twiceNamedColumnError(const std::string& name, const std::vector<size_t>& columns) {
  return FileError{EINVAL, "The table's column \"" + name + "\" appears " +
                               timesText(columns.size()) +
                               "; give its number: " + columnNumbersText(columns, "or") + "."};
}

FileError missingColumnError(const ColumnRef& column, size_t columns) {
  if (column.name) {
    return FileError{EINVAL, "The table has no column named \"" + *column.name + "\"."};
  }
  return FileError{EINVAL, "The table has no column " + std::to_string(column.index + 1) +
                               ": its first line has " + std::to_string(columns) + "."};
}

}  // namespace brisko
