// The rows of the review window's two tables, without Qt: the kept entries of the list and its
// removal records, filtered by a search text and a step, in the order the user chose. A row is
// a 4-byte index (a slot of the list, or a removal record); no text is copied, and cells are
// made only for the rows on screen.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "list/address_list.h"
#include "steps/removal_report.h"

namespace brisko {

// Called now and then by long passes with the share done (0..100); returning false gives up
// the pass, which then leaves the rows as they were.
using ReviewProgress = std::function<bool(int percent)>;

// Both tables over one list, which must stay unchanged between setList() calls.
// Invariants: kept rows name slots that are not removed; removed rows name records of the
// list's log; shown rows are the filtered subset of all rows, in the order of all rows.
class ListReview {
 public:
  enum class Table { Kept, Removed };
  enum Column { kLine = 0, kAddress = 1, kStep = 2, kReason = 3 };

  // Takes the list (nothing: no rows) after any change to it; keeps each table's search, step
  // and order.
  void setList(const AddressList* list, const ReviewProgress& progress = {});
  const AddressList* list() const { return list_; }

  // Line and address (Kept), line, address, step and reason (Removed), then for a table each
  // of its columns.
  static int baseColumns(Table t) { return t == Table::Kept ? 2 : 4; }
  int columnCount(Table t) const;
  std::string columnTitle(Table t, int column) const;
  // Rows before filtering ("Kept (N)", "Removed (M)") and after ("Showing K of M").
  size_t total(Table t) const { return of(t).all.size(); }
  size_t shown(Table t) const { return of(t).shown.size(); }
  // The slot (Kept) or record (Removed) of a shown row.
  uint32_t indexAt(Table t, size_t row) const { return of(t).shown[row]; }
  std::string cell(Table t, size_t row, int column);
  // The steps that removed something, in the table's order (kByHand last), for the step filter.
  std::vector<StepId> stepsPresent() const;

  // Shows the rows whose address, or (on Removed) reason, holds search with letter case
  // ignored (no search: none does), and (on Removed) were removed by step (nothing: any).
  // Returns false when progress gave up.
  bool setFilter(Table t, std::optional<std::string> search, std::optional<StepId> step,
                 const ReviewProgress& progress = {});
  // The same for a search with several spellings (a typed text's UTF-8 and Latin-1 bytes): a
  // row shows when it holds any of them.
  bool setFilterAnyOf(Table t, std::optional<std::vector<std::string>> searches,
                      std::optional<StepId> step, const ReviewProgress& progress = {});
  // On Removed, the kind of removal (see kindOf(); nothing: any) shown besides the search and
  // the step, from the next setFilter() or setFilterAnyOf() on (which then filter once).
  void chooseKind(std::optional<std::string> kind) { removed_.kind = std::move(kind); }
  const std::optional<std::string>& kindFilter() const { return removed_.kind; }
  std::optional<StepId> stepFilter() const { return removed_.step; }
  // Orders the rows by a column; Kept starts in list order, Removed by line.
  void sortBy(Table t, int column, bool descending, const ReviewProgress& progress = {});
  // The current order: a column, or -1 for Kept's list order.
  int sortColumn(Table t) const { return of(t).column; }
  bool sortDescending(Table t) const { return of(t).descending; }

 private:
  struct Rows {
    std::vector<uint32_t> all;    // in the order chosen
    std::vector<uint32_t> shown;  // filtered, same order
    // Each folded to small letters; one empty text shows every row, nothing none.
    std::optional<std::vector<std::string>> search = std::vector<std::string>{std::string()};
    std::optional<StepId> step;
    std::optional<std::string> kind;  // Removed only
    int column = -1;
    bool descending = false;
  };
  Rows& of(Table t) { return t == Table::Kept ? kept_ : removed_; }
  const Rows& of(Table t) const { return t == Table::Kept ? kept_ : removed_; }
  bool order(Table t, std::vector<uint32_t>& rows, const ReviewProgress& progress);
  // Orders rows (indexes) by field k of their table rows, and (Removed) by reason.
  void orderByField(Table t, size_t k, std::vector<uint32_t>& all) const;
  void orderByReason(std::vector<uint32_t>& all) const;
  bool filter(Table t, std::vector<uint32_t>& out, const ReviewProgress& progress);
  std::string_view address(Table t, uint32_t index) const;
  // Field k of the table row an entry (by its offset) lies in; empty when the row has none.
  std::string tableField(Place offset, size_t k) const;
  // A removal's reason as the removed-address file gives it ("(row kept)" after it when its
  // table row stays).
  std::string reasonOf(const Removal& r) const;

  const AddressList* list_ = nullptr;
  // Built from the loaded bytes once per load (see AddressList::loadId()).
  std::unique_ptr<RemovalReasons> reasons_;
  uint64_t reasonsFor_ = 0;
  // For a table of several addresses a row: which rows are kept (see rowsKept()).
  std::vector<bool> rowsKept_;
  Rows kept_;
  Rows removed_{{}, {}, std::vector<std::string>{std::string()}, {}, {}, kLine, false};
};

// Whether text holds needle, ASCII letters of text compared in small letters (needle must be
// folded already).
bool holdsFolded(std::string_view text, std::string_view foldedNeedle);

}  // namespace brisko
