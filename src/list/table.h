// Lists that arrive as tables (contact exports, spreadsheets): rows of fields separated by a
// comma, a semicolon or a tab, RFC 4180 style. One column holds the addresses; the steps work
// on those, and a removed address removes its row. The rows are kept as the file has them, so
// that a save writes the header and every kept row byte for byte.
//
// Fields: a field that starts with a double quote runs to the next lone quote ("" inside is
// one quote) and may hold delimiters and line breaks; text after the closing quote, up to the
// field's end, stays part of the field. A quote inside a field that does not start with one is
// an ordinary byte. A record ends at CR LF, LF or CR outside quotes, or at the end of the file
// (a last line end is optional). A UTF-8 byte-order mark at the very start is no part of the
// first field, and a save writes it again. Rows may have fewer or more fields than the header;
// a row without the address column has an empty address. Each byte is one character, as
// everywhere in Brisko.
//
// Several columns may hold addresses (an export's "E-mail 2", "E-mail 3"), and one cell may
// hold several joined by " ::: ": each address is then an entry of its own, every one lying in
// its row's bytes, and a row stays while at least one of its addresses does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/file_error.h"
#include "core/progress.h"
#include "list/address_list.h"
#include "list/positions.h"

namespace brisko {

// The UTF-8 byte-order mark a file may start with.
inline constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A column asked for: by its 0-based index, or by its name in the header (letter case and
// spaces ignored) when name is set.
struct ColumnRef {
  size_t index = 0;
  std::optional<std::string> name;
};

// How to read a table.
struct TableShape {
  char delimiter = ',';  // 0: the first line's (see detectDelimiter)
  bool header = true;    // the first record names the columns
  // The address column: by its 0-based index, or by its name in the header (letter case and
  // spaces ignored) when name is set.
  size_t column = 0;
  std::optional<std::string> name;
  // Quoted fields may take in lines that look like rows of their own (see LongField); without
  // this, such a table fails to load.
  bool multilineFields = false;
  // More columns whose addresses are read too, after the first (column or name) in each row.
  std::vector<ColumnRef> more;
};

// What joins two addresses in one cell of some exports.
inline constexpr std::string_view kJoinedAddresses = " ::: ";

// A quoted field that a table's reading would not take without asking: one that is never
// closed (it runs to the end of the file), or one that runs past the line it opens on over a
// line that looks like a row of its own (it holds at least as many delimiters as a row has
// between its fields, one at least, and a field that looks like an address). A stray quote
// makes such a field; a contact's notes or a postal address of a few lines does not.
struct LongField {
  uint32_t line = 0;   // the line its opening quote stands on, from 1
  uint64_t lines = 0;  // the lines after that one it runs over
  bool unclosed = false;
};
// What the load says of it: which line opened it and how many lines it takes in.
std::string longFieldText(const LongField& field);

// What the first rows say of one column: up to two of its values that are not empty (trimmed
// of spaces), and how many of its values look like addresses.
struct ColumnLook {
  std::vector<std::string> samples;
  size_t addressLike = 0;
};

// What the start of a file says, when it looks like a table: a header whose delimiter is a
// comma, a semicolon or a tab, with a column named like an address column; and the rows after
// it, as far as the start holds them whole (at most kLookRows).
struct TableGuess {
  char delimiter = ',';
  std::vector<std::string> names;  // the header's fields, unquoted
  std::vector<ColumnLook> looks;   // one per name
  size_t rowsLooked = 0;
  // The column proposed: the one most of whose values look like addresses, else the first
  // named like an address column. An export may name several columns "E-mail" ("E-mail 1 -
  // Label", "E-mail 1 - Value"): the values tell which holds the addresses.
  size_t column = 0;
  // Other columns proposed with it, in order: those named like an address column that hold,
  // in a row looked at, an address that neither the proposed column nor a column before them
  // holds there (an export's "E-mail 2 - Value"; not a display name that repeats an address).
  std::vector<size_t> more;
};
inline constexpr size_t kLookRows = 1200;
// How much of a file's start is read for the guess: the first rows of a wide export (a
// thousand rows of 92 quoted columns) fit.
inline constexpr size_t kTableLookBytes = size_t{1} << 20;

// The start of a file (its first line at least) read as a possible table.
std::optional<TableGuess> guessTable(std::string_view start);

// What a guess says of one column, for a person: "1,172 of the first 1,200 look like
// addresses."
std::string addressLikeText(const TableGuess& guess, size_t column);
// The same after two of its values: "Values such as ann@example.com and bob@example.com.
// 1,172 of the first 1,200 look like addresses."
std::string columnLookText(const TableGuess& guess, size_t column);

// Whether a field, spaces and quotes around it dropped, looks like an address: no space, text
// before an @, and after it a domain with a dot inside.
bool looksLikeAddress(std::string_view field);
// The same for a cell, which may hold several addresses joined by " ::: ": whether each does.
bool looksLikeAddresses(std::string_view cell);

// The delimiter of a table whose first line is at the start of start: that of a header
// guessTable sees, else the one of comma, semicolon and tab the first line holds most of (a
// comma when none).
char detectDelimiter(std::string_view start);

// Whether a header name names an address column: letter case and spaces ignored, it is or
// holds "email", "e-mail" or "mail"; a name with an @ is an address, not a column name.
bool namesAddressColumn(std::string_view name);

// The fields of one record, unquoted (the parser's own rules), with no line end in text
// beyond the record's own.
std::vector<std::string> splitRecord(std::string_view record, char delimiter);

// A loaded table's shape and rows. Rows are numbered from 0 in file order; row r's bytes run
// from rowStarts[r] to the line end before rowStarts[r + 1] (or the end of the file).
// Invariants: rowStarts is increasing and every entry the loader made lies in its row's bytes
// (an empty address at the row's start), so that the row of an entry, removed or not, is
// found from its offset; a row whose address field had to be unquoted in place keeps its
// bytes as loaded in originals.
struct LoadedTable {
  char delimiter = ',';
  size_t column = 0;
  std::vector<size_t> more;  // the other columns read, in the order their addresses come
  // Some row gave more than one entry (several columns, or a joined cell): a row is then
  // saved where its first entry kept stands, once.
  bool severalPerRow = false;
  std::vector<std::string> names;  // the header's fields, or "column 1"... without one
  bool header = true;
  bool bom = false;              // the file began with a UTF-8 byte-order mark, saved again
  std::string headerText;        // the header record's bytes as loaded, without its line end
  std::string lineEnd = "\r\n";  // the file's own: that of its first record
  Positions rowStarts;
  Place end = 0;  // where the last row's bytes end: its line end, or the file's end
  std::unordered_map<uint32_t, std::string> originals;
  std::vector<bool> rewritten;  // rows with an entry in originals, for a quick look

  size_t rows() const { return rowStarts.size(); }
  // The row an entry's place lies in; nothing for a place in the list's own texts.
  std::optional<uint32_t> rowOf(Place place) const;
  // The same, looking first at row hint and the few after it (a walk in list order finds its
  // rows there, without a search).
  std::optional<uint32_t> rowOf(Place place, uint32_t hint) const;
  // Row r's bytes as loaded, without its line end; loaded is the list's loaded bytes.
  std::string_view rowText(uint32_t row, std::string_view loaded) const;
  // The address columns for a person: column "E-mail", or columns "E-mail 1" and "E-mail 2".
  std::string columnsText() const;
};

// For a loaded table: which rows still hold an entry that no step removed (a row whose
// addresses are all removed is not saved).
std::vector<bool> rowsKept(const AddressList& list);

// The error for a column the table does not have.
FileError missingColumnError(const ColumnRef& column, size_t columns);
// The columns (0-based, in order) whose names are the same as that of column, letter case and
// spaces ignored, column included.
std::vector<size_t> columnsNamedAlike(const std::vector<std::string>& names, size_t column);
// The error for a column asked for by a name that several columns have (given by
// columnsNamedAlike): its number is wanted.
FileError twiceNamedColumnError(const std::string& name, const std::vector<size_t>& columns);
// The same columns for a message: how often the name appears ("twice", "3 times"), and their
// numbers from 1 with last before the final one ("1, 4 or 7").
std::string timesText(size_t n);
std::string columnNumbersText(const std::vector<size_t>& columns, std::string_view last);

// Splits bytes into a table's rows, one entry per address (its field, trimmed of spaces, or
// each part of a joined field; a row with none has one empty entry at its start);
// the list takes the buffer (size bytes followed by kSpareBytes spare ones) and the table.
// Reports progress as a list load does. Fails when the address column is not there, and on a
// long field (see LongField) unless the shape allows them.
struct TableParse {
  AddressList list;
  std::optional<FileError> error;
  std::optional<LongField> longField;  // the first, when it failed the load (error set too)
  int parts = 1;  // 2 when a long table's second half was read on a second core
};
TableParse parseTableBuffer(std::unique_ptr<char[]> buffer, size_t size, const TableShape& shape,
                            Progress& progress);
// The same for text held elsewhere (copied first).
TableParse parseTableText(std::string_view text, const TableShape& shape, Progress& progress);

}  // namespace brisko
