// Reading tables: the rows of a loaded table, on one core or two, with their columns and line
// ends; the readers of rows are in table_reading.h, the second core's in table_second_half.h.
#include "list/table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ascii.h"
#include "list/list_loader.h"
#include "list/table_reading.h"
#include "list/table_records.h"
#include "list/table_second_half.h"

namespace brisko {
namespace {

using namespace table_records;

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
