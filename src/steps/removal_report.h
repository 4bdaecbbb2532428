// The record of removals as the user reads it: for every entry a step removed, the line of
// the loaded file it began on, its text, the step and the reason, in file order; and the
// file of removed addresses (CSV) the window and the command line write.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "list/address_list.h"
#include "list/line_starts.h"
#include "list/list_saver.h"
#include "steps/step_catalogue.h"

namespace brisko {

class KeywordAutomaton;

// Why validation rejects text: the first rule of the accepted address shape (see
// addressPattern()) that the text breaks, read from left to right, in plain words. Empty
// exactly when the text has the accepted shape. The rules, in the order checked:
//   "empty"; "no @"; "more than one @";
//   character "+" not allowed before the @;   (a character beyond ASCII as itself, "ü",
//                                              in valid UTF-8; any other byte as 0xE9)
//   "part before the @ shorter than 3 characters";
//   part before the @ starts with "." / ends with ".";
//   character "!" not allowed after the @;
//   no "." after the @;
//   "empty domain label"; domain label "x" shorter than 2 characters;
//   domain label "-x" starts with "-";
//   domain ends with ".";
//   top-level domain ".xyz" is not in the accepted list.
std::string invalidAddressReason(std::string_view text);
// Whether text has the accepted address shape: invalidAddressReason(text) is empty, found
// without making a reason (the classic validation's test, some times faster than the pattern
// it agrees with; see the tests and the pattern's fuzz target).
bool hasAcceptedShape(std::string_view text);
// The same without its particulars (the kind of a removal by these rules): "no @",
// "character not allowed before the @"; empty exactly when the text has the accepted shape.
std::string_view invalidAddressKind(std::string_view text);

// The name of a step in the report, from the steps' table: "duplicates", "keywords",
// "validation", ...; "by hand" for a removal made in the review window.
std::string_view stepName(StepId step);

// The reason of a removal, as its step's row gives it; "removed in the review window" for a
// removal by hand.
std::string removalReason(ReasonContext& context, const Removal& removal, std::string_view address);

// Reasons of single records in any order (the review window's), with the lines of the whole
// loaded file looked up as needed. The list must outlive it and keep its loaded bytes.
class RemovalReasons final : public ReasonContext {
 public:
  explicit RemovalReasons(const AddressList& list);
  ~RemovalReasons() override;
  // Makes what the reasons of every record the list now holds need. After it, until the list
  // records more, reason() and lineOf() may be called from several threads at once.
  void prepare();
  const AddressList& list() const override { return list_; }
  uint32_t lineAt(Place place) override {
    return list_.lineInSource(place, lines_.lineOf(place));
  }
  const std::string& keywordFoundIn(uint32_t listIndex, std::string_view text) override;
  // The line a record's entry began on (0 for a text set by hand), and its reason.
  uint32_t lineOf(const Removal& removal) const {
    return list_.lineInSource(removal.place(), lines_.lineOf(removal.place()));
  }
  std::string reason(const Removal& removal) {
    return removalReason(*this, removal, list_.removedText(removal));
  }

 private:
  const AddressList& list_;
  LineStarts lines_;
  std::vector<std::unique_ptr<KeywordAutomaton>> automatons_;
};

// What follows the reason of an address removed from a row that stays (another of its
// addresses is kept).
inline constexpr std::string_view kRowKept = " (row kept)";

struct RemovedRow {
  std::string_view file;     // of a list loaded from several files, the entry's; else empty
  uint32_t line;             // 1-based line of its file; 0 for a text set by hand
  Place offset;              // where the entry lay (as Entry::place()): a table's row
  std::string_view address;  // the entry's text as loaded
  StepId step;
  uint32_t detail;  // the record's, the step's own
  std::string reason;
};

// A reason without its particulars: the quoted parts ("\"+\"", "\".xyz\""), those in
// brackets, code points (U+200B) and bytes (0xE9) left out ("character not allowed before
// the @").
std::string withoutParticulars(std::string_view reason);
// The kind of a removal a row reports (see StepDescription::kind): "removed by hand" for the
// review window's.
std::string removalKind(const RemovedRow& row);
// The kind of a removal when its step's row names it without the reason (a text that lasts as
// long as the program, "removed by hand" for the review window's); empty when only the
// reason tells.
std::string_view namedKind(StepId step, uint32_t detail, std::string_view address);
// The same for a record of the list context reads.
std::string kindOf(ReasonContext& context, const Removal& removal);

// The step and reason verdicts give an entry put back in the review window.
inline constexpr std::string_view kPutBackReason = "put back in the review window";

// Calls visit for every removal the list recorded, in the order of the entries in the loaded
// file, with the reason its step's row gives: duplicates "same as line N" (the entry kept);
// keywords holds the keyword "free"; validation as invalidAddressReason; followed by kRowKept
// when the removal left its table row kept.
void forEachRemoved(const AddressList& list, const std::function<void(const RemovedRow&)>& visit);

// Appends field to out as one CSV field (RFC 4180): as it is, or in double quotes with every
// quote doubled when it holds the delimiter (a comma, or a table's own), a quote, a CR or an LF.
void appendCsvField(std::string& out, std::string_view field, char delimiter = ',');
// The same for a cell of the report's own (address, reason): one that begins with "=", "+",
// "-", "@", a tab, a CR or an LF, which a spreadsheet would take for a formula, gets a "'"
// before it, so it is read as text; so does one that begins with "'", so that a program reading
// the report back drops one leading "'" of every cell that has one.
void appendCsvTextField(std::string& out, std::string_view field, char delimiter = ',');

// The fields of one row of the file of removed addresses, without its line end: the file
// first when the list came from several files (file given), then line (empty for 0), address,
// step and reason.
void appendRemovedFields(std::string& out, std::optional<std::string_view> file, uint32_t line,
                         std::string_view address, std::string_view step,
                         std::string_view reason);

// The CSV's first row, with its line end.
inline constexpr std::string_view kRemovedCsvHeader = "line,address,step,reason\r\n";
// The same for a list loaded from several files, the file first.
inline constexpr std::string_view kRemovedCsvFileColumn = "file,";
// That first row, with its line end: the file column first for a list of several files, and
// for a table its column names (columns, when given) after the rest.
void appendRemovedHeader(std::string& out, bool files,
                         const std::vector<std::string>* columns = nullptr);
// A table's row (as loaded, without its line end) as the file of removed addresses ends a row
// with it: each of its fields after a comma.
void appendRowFields(std::string& out, std::string_view row, char delimiter);

// Writes the removed file at path, safely as a list is saved: the header, then one row per
// removal in file order, every row ending in CR LF. SaveResult::written counts the rows.
// Every entry of a plain list with its verdict, in the list's order, as CSV (RFC 4180, CR
// LF): line,address,status,step,reason,suggestion (a first column, file, when the list came
// from several files); status is kept or removed, step and reason as in the file of removed
// addresses, suggestion what a step says the address was likely meant to be (for a kept
// address whose domain is written in compatibility characters, such as full-width letters,
// the domain as mail software reads it). Written as saveRemovedFile writes its file;
// `written` counts the entries.
inline constexpr std::string_view kVerdictsCsvHeader =
    "line,address,status,step,reason,suggestion\r\n";
// For a table, every row as loaded (a byte-order mark, the header, the table's delimiter and
// line ends as its own) with these columns after its own: status (kept while one of its
// addresses is), step, reason and suggestion (those of its removed addresses, joined by "; "),
// after file when the list came from several files; see verdictColumns for their names.
SaveResult prepareVerdictsFile(const std::string& path, const AddressList& list,
                               PendingSave& pending);
// The names of the columns verdicts add to a table with these names: "status", "step", ...,
// or "brisko status" (then "brisko status 2" ...) where the table has one of that name,
// letter case ignored.
std::vector<std::string> verdictColumns(const std::vector<std::string>& names, bool files);
SaveResult saveVerdictsTo(int fd, const AddressList& list);
SaveResult saveVerdictsFile(const std::string& path, const AddressList& list);

SaveResult saveRemovedFile(const std::string& path, const AddressList& list);
// The same to an open descriptor, which stays open.
SaveResult saveRemovedTo(int fd, const AddressList& list);
// The first half of saveRemovedFile, to be committed (see PendingSave).
SaveResult prepareRemovedFile(const std::string& path, const AddressList& list,
                              PendingSave& pending);

}  // namespace brisko
