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
bool appendSecondHalf(SecondHalf& second, char* p, LoadedTable& table, AddressList& list) {
  const auto base = table.rowStarts.size();
  table.rowStarts.append(second.rowStarts());
  std::vector<Entry>& entries = second.entries();
  bool joined = second.joined();
  for (const SecondHalf::Rewrite& w : second.rewrites()) {
    keepOriginal(table, static_cast<uint32_t>(base + w.row), p, second.rowStarts()[w.row],
                 w.recordEnd);
    unquoteInPlace(p, w.fieldBegin, w.fieldEnd, w.value);
    Entry& e = entries[w.row];
    const Place at = e.place();
    const uint64_t size = second.longSizes().sizeOf(e);
    e.head = packHead(p + at, size);
    joined = joined || holdsJoin(p, at, at + size);
  }
  list.appendEntries(entries, second.longSizes());
  table.end = second.end();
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

// One parse of a loaded table's bytes into a TableParse, in the order it goes: the header, the
// columns wanted, the rows (on one core or two), then what the rows tell of the table. A step
// that fails sets the result's error and returns false.
class TableParser {
 public:
  TableParser(char* p, size_t size, const TableShape& shape, TableParse& result)
      : p_(p),
        size_(size),
        shape_(shape),
        result_(result),
        list_(result.list),
        table_(std::make_shared<LoadedTable>()) {
    delimiter_ =
        shape.delimiter != 0 ? shape.delimiter : detectDelimiter(std::string_view(p, size));
    table_->delimiter = delimiter_;
    table_->header = shape.header;
    table_->bom = std::string_view(p, size).substr(0, kUtf8Bom.size()) == kUtf8Bom;
    pos_ = table_->bom ? kUtf8Bom.size() : 0;
  }

  // The header line, when the shape has one, and the columns wanted.
  bool readHeader() {
    const bool headerRead = shape_.header && pos_ < size_;
    if (headerRead) {
      size_t recordEnd = 0;
      const size_t headerStart = pos_;
      pos_ = readRecord(p_, pos_, size_, delimiter_, recordEnd,
                        [&](size_t, const Field& f) { table_->names.push_back(valueOf(p_, f)); });
      table_->headerText.assign(p_ + headerStart, recordEnd - headerStart);
      noteLineEnd(recordEnd);
      columns_ = table_->names.size();
      // A stray quote in the header would take the rows in as names.
      if (!shape_.multilineFields &&
          (recordEnd >= size_ || holdsLineEnd(p_, headerStart, recordEnd))) {
        if (const auto at = longFieldOfRow(p_, headerStart, size_, delimiter_, 1)) {
          failOnLongField(*at);
          return false;
        }
      }
    }
    if (auto error = resolveColumns(shape_, headerRead, *table_)) {
      result_.error = std::move(error);
      return false;
    }
    wanted_ = {table_->column};
    wanted_.insert(wanted_.end(), table_->more.begin(), table_->more.end());
    return true;
  }

  // Every row. A long table: the second half is read on a second core from the first line
  // start after the middle, taken to be a row's start; it is, when the first core's rows
  // arrive exactly there. If a row runs past it instead (that line end was inside a quoted
  // field), the second core's rows are dropped before anything is written there, and the
  // first core reads on: the result is the same either way.
  bool readRows(Progress& progress) {
    const bool several = wanted_.size() > 1;
    const size_t column = table_->column;
    const size_t minDelimiters =
        shape_.multilineFields
            ? 0
            : rowDelimiters(p_, pos_, size_, delimiter_, shape_.header, columns_);
    LoadReports reports(progress, size_);
    // Without a header, the columns are counted to name them.
    const bool countFields = !shape_.header;
    // Several columns are read field by field, on one core.
    SecondHalf second(p_, several ? 0 : size_, delimiter_, column, countFields, pos_,
                      minDelimiters);
    size_t meet = second.start();
    // Room for the rows, each core guessing for its own part.
    const size_t lines =
        rowsAtMostAbout(p_ + pos_, (meet == SIZE_MAX ? size_ : meet) - pos_) + second.lines();
    list_.reserve(lines);
    table_->rowStarts.reserve(lines);

    std::optional<LongFieldAt> longAt;
    BlockFinder find(p_, size_, delimiter_);
    BlockRows rows(p_, size_, delimiter_, column, countFields);
    RowRead r;
    std::vector<AddressRead> addresses;
    std::vector<std::optional<Field>> found;
    while (pos_ < size_) {
      if (pos_ == meet) {
        const bool finished = second.finish();
        if (finished && second.longField()) {
          longAt = second.longField();
          break;
        }
        if (finished) {
          takeSecondHalf(second);
          pos_ = size_;
          reports.counted(pos_);
          break;
        }
        second.drop();
        meet = SIZE_MAX;
      }
      const size_t rowStart = pos_;
      if (several) {
        readRowColumns(p_, pos_, size_, delimiter_, wanted_, countFields, find, r, addresses,
                       found);
      } else if (!rows.read(pos_, r)) {
        readRow(p_, pos_, size_, delimiter_, column, countFields, find, r);
      }
      if (r.next > meet) {  // the second core began inside this row
        second.drop();
        meet = SIZE_MAX;
      }
      if (minDelimiters > 0 && mayHoldLongField(r, size_)) {
        longAt = longFieldOfRow(p_, rowStart, size_, delimiter_, minDelimiters);
        if (longAt) break;
      }
      if (!shape_.header) columns_ = std::max(columns_, r.fields);
      noteLineEnd(r.recordEnd);
      addRow(rowStart, r.recordEnd);
      if (several) {
        for (const AddressRead& a : addresses) addAddress(a, rowStart, r.recordEnd);
      } else {
        addAddress(r, rowStart, r.recordEnd);
      }
      pos_ = r.next;
      reports.counted(pos_);
    }
    if (longAt) {
      second.drop();
      failOnLongField(*longAt);
      return false;
    }
    return true;
  }

  // Whether the rows' entries can be numbered (joined cells split may add more: the load
  // checks the count again).
  bool countable() {
    if (list_.count() <= kMaxEntries) return true;
    result_.error = tooManyEntriesError();
    return false;
  }

  // Joined addresses split, the columns of a table without a header named, and the table
  // handed to the list.
  void finish() {
    if (joined_) splitJoined(list_);
    table_->severalPerRow = list_.count() != table_->rowStarts.size();
    if (!shape_.header) {
      const size_t named =
          std::max(columns_, *std::max_element(wanted_.begin(), wanted_.end()) + 1);
      for (size_t k = 0; k < named; ++k) {
        table_->names.push_back("column " + std::to_string(k + 1));
      }
    }
    list_.setTable(std::move(table_));
  }

 private:
  // The table's line end: that of the first row that has one.
  void noteLineEnd(size_t recordEnd) {
    if (lineEndSeen_ || recordEnd >= size_) return;
    lineEndSeen_ = true;
    table_->lineEnd = p_[recordEnd] == '\n'                                ? "\n"
                      : recordEnd + 1 < size_ && p_[recordEnd + 1] == '\n' ? "\r\n"
                                                                          : "\r";
  }

  // The load fails on a long field, naming its line and the lines it runs over.
  void failOnLongField(const LongFieldAt& at) {
    LongField& field = result_.longField.emplace();
    field.line = static_cast<uint32_t>(1 + linesStartingIn(p_, 0, at.open, size_));
    field.lines = linesStartingIn(p_, at.open, at.close, size_);
    field.unclosed = at.unclosed;
    result_.error = FileError{EINVAL, longFieldText(field)};
  }

  // A row read by the first core: its start and its line end.
  void addRow(size_t rowStart, size_t recordEnd) {
    table_->rowStarts.push_back(rowStart);
    table_->end = recordEnd;
  }

  // An address of the row just added, unquoted in place first when it must be.
  template <typename Read>
  void addAddress(const Read& a, size_t rowStart, size_t recordEnd) {
    if (a.rewrite) {
      keepOriginal(*table_, static_cast<uint32_t>(table_->rowStarts.size() - 1), p_, rowStart,
                   recordEnd);
      unquoteInPlace(p_, a.fieldBegin, a.fieldEnd, a.value);
    }
    joined_ = joined_ || holdsJoin(p_, a.begin, a.stop);
    list_.appendSlice(a.begin, a.stop - a.begin);
  }

  // The rows the second core read, after the first core's.
  void takeSecondHalf(SecondHalf& second) {
    result_.parts = 2;
    joined_ = appendSecondHalf(second, p_, *table_, list_) || joined_;
    columns_ = std::max(columns_, second.columns());
  }

  char* const p_;
  const size_t size_;
  const TableShape& shape_;
  TableParse& result_;
  AddressList& list_;
  std::shared_ptr<LoadedTable> table_;
  char delimiter_ = ',';
  size_t pos_ = 0;
  bool lineEndSeen_ = false;
  size_t columns_ = 0;          // the header's, or the most any row has
  std::vector<size_t> wanted_;  // the columns whose addresses are read, the first first
  bool joined_ = false;         // an address holds others joined to it, to split at the end
};

}  // namespace

TableParse parseTableBuffer(std::unique_ptr<char[]> buffer, size_t size, const TableShape& shape,
                            Progress& progress) {
  char* const p = buffer.get();
  std::memset(p + size, 0, kSpareBytes);
  TableParse result;
  result.list.adoptBytes(std::move(buffer), size);
  TableParser parser(p, size, shape, result);
  if (parser.readHeader() && parser.readRows(progress) && parser.countable()) parser.finish();
  return result;
}

TableParse parseTableText(std::string_view text, const TableShape& shape, Progress& progress) {
  auto buffer = std::make_unique<char[]>(text.size() + kSpareBytes);
  if (!text.empty()) std::memcpy(buffer.get(), text.data(), text.size());
  return parseTableBuffer(std::move(buffer), text.size(), shape, progress);
}

}  // namespace brisko
