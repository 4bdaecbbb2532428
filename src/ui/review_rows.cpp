// Building, filtering and ordering the review window's rows.
#include "ui/review_rows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <numeric>
#include <utility>

#include "core/ascii.h"
#include "list/table.h"
#include "steps/step_catalogue.h"

namespace brisko {
namespace {

// Every byte is folded through this 256-entry table, both the search texts and the text searched,
// so both sides agree on case.
constexpr const std::array<unsigned char, 256>& kFolded = kAsciiLower;

// Rows are checked in runs of this many between reports.
constexpr size_t kReportEvery = size_t{1} << 16;

// Sorts v by less. Rows often come as a few runs already in order (the records of each step
// in file order, one run per step): those are merged; anything else is sorted in two halves on
// two threads, then merged.
template <typename T, typename Less>
void sortInRuns(std::vector<T>& v, Less less) {
  // starts holds the first index of each ascending run; counting stops once there are 33, which
  // already means too many runs to merge.
  std::vector<size_t> starts{0};
  for (size_t k = 1; k < v.size() && starts.size() <= 32; ++k) {
    if (less(v[k], v[k - 1])) starts.push_back(k);
  }
  // Merges neighbouring runs pairwise each pass, so the run count halves each time: 5 runs become
  // 3, then 2, then 1. An odd last run is carried to the next pass unmerged.
  const auto mergeRuns = [&] {
    while (starts.size() > 1) {
      std::vector<size_t> next;
      for (size_t r = 0; r < starts.size(); r += 2) {
        next.push_back(starts[r]);
        if (r + 1 >= starts.size()) break;
        const size_t end = r + 2 < starts.size() ? starts[r + 2] : v.size();
        std::inplace_merge(v.begin() + static_cast<std::ptrdiff_t>(starts[r]),
                           v.begin() + static_cast<std::ptrdiff_t>(starts[r + 1]),
                           v.begin() + static_cast<std::ptrdiff_t>(end), less);
      }
      starts = std::move(next);
    }
  };
  // Up to 32 runs, merging is used; more than that means the input is not a few sorted pieces.
  if (starts.size() <= 32) return mergeRuns();
  const auto middle = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  // Below about a million elements a single-threaded sort is used; above it the two halves are
  // sorted in parallel and merged.
  if (v.size() < (size_t{1} << 20)) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  auto firstHalf = std::async(std::launch::async, [&] { std::sort(v.begin(), middle, less); });
  std::sort(middle, v.end(), less);
  // Waiting on the first half before the merge is required, since the merge reads both halves.
  firstHalf.get();
  std::inplace_merge(v.begin(), middle, v.end(), less);
}

// A line of 0 is shown as an empty cell.
std::string lineText(uint32_t line) { return line == 0 ? std::string() : std::to_string(line); }

}  // namespace

bool holdsFolded(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  if (text.size() < needle.size()) return false;
  const auto first = static_cast<unsigned char>(needle[0]);
  const size_t last = text.size() - needle.size();
  for (size_t i = 0; i <= last; ++i) {
    // The first byte is checked on its own as a quick reject before the inner comparison.
    if (kFolded[static_cast<unsigned char>(text[i])] != first) continue;
    size_t k = 1;
    while (k < needle.size() && kFolded[static_cast<unsigned char>(text[i + k])] ==
                                    static_cast<unsigned char>(needle[k])) {
      ++k;
    }
    if (k == needle.size()) return true;
  }
  return false;
}

void ListReview::setList(const AddressList* list, const ReviewProgress& progress) {
  list_ = list;
  // Reasons are kept across calls only while the list is the same load; a null list or a new load
  // drops them so they are built again.
  if (!list || list->loadId() != reasonsFor_) reasons_.reset();
  for (Rows* rows : {&kept_, &removed_}) {
    rows->all.clear();
    // shrink_to_fit gives back the old list's memory before the new rows are built.
    rows->all.shrink_to_fit();
    rows->shown.clear();
    rows->shown.shrink_to_fit();
  }
  rowsKept_.clear();
  if (!list) return;
  // Row-kept flags are only needed for tables holding several addresses a row; reasonOf() appends
  // to a reason only when these flags are present.
  if (list->table() && list->table()->severalPerRow) rowsKept_ = rowsKept(*list);
  // An order by a table's column the new list does not have goes back to the first order.
  for (const Table t : {Table::Kept, Table::Removed}) {
    Rows& rows = of(t);
    // Kept falls back to list order (-1) and Removed to line order, the same orders each table
    // starts in.
    if (rows.column >= columnCount(t)) {
      rows.column = t == Table::Kept ? -1 : kLine;
      rows.descending = false;
    }
  }
  // The lines of a new load are found on a second thread while the rows are made.
  std::future<std::unique_ptr<RemovalReasons>> reasons;
  if (!reasons_) {
    // The reasons are built on another thread while the kept and removed rows are made and ordered
    // below.
    reasons =
        std::async(std::launch::async, [list] { return std::make_unique<RemovalReasons>(*list); });
    reasonsFor_ = list->loadId();
  }
  const int32_t upper = list->upper();
  // Every slot from 0 to upper is tried, so the reserve is for the case where none is removed.
  kept_.all.reserve(static_cast<size_t>(upper + 1));
  for (int32_t i = 0; i <= upper; ++i) {
    if (!list->isRemoved(i)) kept_.all.push_back(static_cast<uint32_t>(i));
  }
  removed_.all.resize(list->removals().size());
  // Removed rows are every record of the log, 0 to n-1, before ordering.
  std::iota(removed_.all.begin(), removed_.all.end(), 0u);
  // The list changed: the new rows are shown whatever progress says.
  const ReviewProgress goOn = [&](int percent) {
    if (progress) progress(percent);
    return true;
  };
  order(Table::Kept, kept_.all, goOn);
  // Reasons are needed to order by them.
  if (removed_.column == kReason && reasons.valid()) reasons_ = reasons.get();
  order(Table::Removed, removed_.all, goOn);
  if (reasons.valid()) reasons_ = reasons.get();
  for (const Table t : {Table::Kept, Table::Removed}) filter(t, of(t).shown, goOn);
}

std::string_view ListReview::address(Table t, uint32_t index) const {
  // Kept rows are slots of the list and removed rows are records of its log, so each table reads
  // its text from a different place.
  if (t == Table::Kept) return list_->at(static_cast<int32_t>(index));
  return list_->removedText(list_->removals()[index]);
}

int ListReview::columnCount(Table t) const {
  const brisko::LoadedTable* table = list_ ? list_->table() : nullptr;
  return baseColumns(t) + (table ? static_cast<int>(table->names.size()) : 0);
}

std::string ListReview::columnTitle(Table t, int column) const {
  static const char* const kNames[] = {"Line", "Address", "Step", "Reason"};
  // Kept uses only the first two names, Line and Address.
  if (column < baseColumns(t)) return kNames[column];
  return list_->table()->names.at(static_cast<size_t>(column - baseColumns(t)));
}

std::string ListReview::tableField(Place offset, size_t k) const {
  const brisko::LoadedTable* table = list_->table();
  const auto row = table->rowOf(offset);
  // An entry that lies in no table row gets an empty field.
  if (!row) return {};
  std::vector<std::string> fields =
      splitRecord(table->rowText(*row, list_->loadedBytes()), table->delimiter);
  // A row with fewer fields than k gives an empty cell rather than an error.
  return k < fields.size() ? std::move(fields[k]) : std::string();
}

std::string ListReview::reasonOf(const Removal& r) const {
  std::string reason = reasons_->reason(r);
  if (!rowsKept_.empty()) {
    if (const auto row = list_->table()->rowOf(r.place()); row && rowsKept_[*row]) {
      reason += kRowKept;
    }
  }
  return reason;
}

std::string ListReview::cell(Table t, size_t row, int column) {
  // at() throws std::out_of_range for a row past the shown ones.
  const uint32_t index = of(t).shown.at(row);
  if (column >= baseColumns(t)) {
    // Table columns come after the base ones; column 2 of Kept and column 4 of Removed are both
    // the table's first field.
    const Place offset =
        t == Table::Kept ? list_->entries()[index].place() : list_->removals()[index].place();
    return tableField(offset, static_cast<size_t>(column - baseColumns(t)));
  }
  if (t == Table::Kept) {
    const Entry& e = list_->entries()[index];
    return column == kLine ? lineText(reasons_->lineAt(e.place())) : std::string(list_->text(e));
  }
  const Removal& r = list_->removals()[index];
  switch (column) {
    case kLine:
      return lineText(reasons_->lineOf(r));
    case kAddress:
      return std::string(list_->removedText(r));
    case kStep:
      return std::string(stepName(r.step()));
    default:
      return reasonOf(r);
  }
}

std::vector<StepId> ListReview::stepsPresent() const {
  // Indexed by the step byte, so it covers every possible step value.
  std::array<bool, 256> present{};
  if (list_) {
    const RemovalLog& log = list_->removals();
    for (size_t i = 0; i < log.size(); ++i) present[log[i].step()] = true;
  }
  std::vector<StepId> steps;
  for (size_t s = 0; s < stepCatalogue().size(); ++s) {
    if (present[s]) steps.push_back(static_cast<StepId>(s));
  }
  // kByHand is appended after the catalogue's steps, so it comes last.
  if (present[kByHand]) steps.push_back(kByHand);
  return steps;
}

bool ListReview::setFilter(Table t, std::optional<std::string> search, std::optional<StepId> step,
                           const ReviewProgress& progress) {
  std::optional<std::vector<std::string>> searches;
  // A single search becomes a list of one spelling; no search stays no search, which shows no
  // rows.
  if (search) searches.emplace().push_back(std::move(*search));
  return setFilterAnyOf(t, std::move(searches), step, progress);
}

bool ListReview::setFilterAnyOf(Table t, std::optional<std::vector<std::string>> search,
                                std::optional<StepId> step, const ReviewProgress& progress) {
  if (search) {
    for (std::string& s : *search) {
      // The searches are folded once here, so holdsFolded() only folds the text it searches.
      for (char& c : s) c = static_cast<char>(kFolded[static_cast<unsigned char>(c)]);
    }
  }
  Rows& rows = of(t);
  // The old search and step are kept so that a filter given up by progress can put them back.
  const std::optional<std::vector<std::string>> oldSearch =
      std::exchange(rows.search, std::move(search));
  const std::optional<StepId> oldStep = std::exchange(rows.step, step);
  std::vector<uint32_t> shown;
  // Without a list the new search and step are still stored, with no rows shown, and used at the
  // next setList().
  if (!list_ || filter(t, shown, progress)) {
    rows.shown = std::move(shown);
    return true;
  }
  rows.search = oldSearch;
  rows.step = oldStep;
  return false;
}

bool ListReview::filter(Table t, std::vector<uint32_t>& out, const ReviewProgress& progress) {
  const Rows& rows = of(t);
  out.clear();
  if (!list_) return true;
  // No search shows no row at all.
  if (!rows.search) return true;
  const std::vector<std::string>& searches = *rows.search;
  const bool any =
      std::any_of(searches.begin(), searches.end(), [](const std::string& s) { return s.empty(); });
  const bool byKind = t == Table::Removed && rows.kind;
  // An empty search shows everything, unless on Removed a step or kind still narrows the rows, in
  // which case each row is still checked.
  if (any && (t == Table::Kept || (!rows.step && !byKind))) {
    out = rows.all;
    return true;
  }
  const RemovalLog& log = list_->removals();
  // The reason is searched only on Removed and only for a non-empty search.
  const bool readsReasons = t == Table::Removed && !any;
  // prepare() is called here, before any second thread starts reading reasons.
  if (readsReasons || byKind) reasons_->prepare();
  const auto holds = [&](std::string_view text) {
    return std::any_of(searches.begin(), searches.end(),
                       [&](const std::string& s) { return holdsFolded(text, s); });
  };
  const auto shows = [&](uint32_t index) {
    if (t == Table::Removed && rows.step && log[index].step() != *rows.step) return false;
    if (byKind && kindOf(*reasons_, log[index]) != *rows.kind) return false;
    if (any) return true;
    // The address is tried first, so the reason, which costs more to make, is built only for rows
    // whose address does not match.
    return holds(address(t, index)) || (readsReasons && holds(reasonOf(log[index])));
  };
  // Reasons take long to make: with many rows, a second thread takes the second half.
  const size_t n = rows.all.size();
  // Only passes that read reasons are split, and only from 262,144 rows up; otherwise half equals
  // n and no helper runs.
  const size_t half = (readsReasons || byKind) && n >= (size_t{1} << 18) ? n / 2 : n;
  std::atomic<bool> givenUp{false};
  std::vector<uint32_t> second;
  std::future<void> helper;
  if (half < n) {
    helper = std::async(std::launch::async, [&] {
      // The helper checks givenUp each row, so a give-up on the main thread stops it early too.
      for (size_t k = half; k < n && !givenUp; ++k) {
        if (shows(rows.all[k])) second.push_back(rows.all[k]);
      }
    });
  }
  for (size_t k = 0; k < half; ++k) {
    // Progress is asked once every 65,536 rows on the main thread's half: with half 200,000, at k
    // 65,535 it is told 32 percent.
    if (k % kReportEvery == kReportEvery - 1 && progress &&
        !progress(static_cast<int>(k * 100 / half))) {
      givenUp = true;
      break;
    }
    if (shows(rows.all[k])) out.push_back(rows.all[k]);
  }
  // The helper is always joined before its vector or the out vector is touched or returned.
  if (helper.valid()) helper.get();
  if (givenUp) return false;
  // The helper's rows come from the second half of all, so appending them keeps the shown rows in
  // the order of all.
  out.insert(out.end(), second.begin(), second.end());
  return true;
}

void ListReview::sortBy(Table t, int column, bool descending, const ReviewProgress& progress) {
  Rows& rows = of(t);
  rows.column = column;
  rows.descending = descending;
  // Without a list the column and direction are kept, and setList() orders by them later.
  if (!list_) return;
  order(t, rows.all, progress);
  // The filter after a sort ignores a give-up, since the old shown rows would be in the old order.
  filter(t, rows.shown, [&](int percent) {
    if (progress) progress(percent);
    return true;
  });
}

namespace {

// A row's sort key, worked out once into an array that is sorted in place.
struct Keyed {
  // The first eight bytes of the text, or the step's rank or the place, depending on the column.
  uint64_t key;
  uint64_t key2;
  uint32_t index;
  uint32_t size;  // for addresses: the text's size, which settles ties of short texts
};

// Orders all (indexes) by the keys keyOf gives; ties are broken by tieLess where the key is
// only the texts' head (texts over 16 bytes), then by index, so that every order is one order.
template <typename KeyOf, typename TieLess>
void sortByKeys(std::vector<uint32_t>& all, KeyOf keyOf, TieLess tieLess) {
  const auto less = [&](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    if (a.key2 != b.key2) return a.key2 < b.key2;
    // When both texts fit in the two keys, equal keys leave only their size to differ, shorter
    // first: "ab" before "ab" followed by more bytes.
    if (a.size != b.size && a.size <= 16 && b.size <= 16) return a.size < b.size;
    // When either text is longer than 16 bytes the keys hold only its head, so the full texts
    // decide.
    if (a.size > 16 || b.size > 16) {
      if (tieLess(a.index, b.index)) return true;
      if (tieLess(b.index, a.index)) return false;
    }
    // The index decides last, so equal rows always land in one order, and a descending order lists
    // them by falling index.
    return a.index < b.index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(all.size());
  for (const uint32_t index : all) keyed.push_back(keyOf(index));
  // Each key is computed once into keyed, so the comparisons never go back to the list.
  sortInRuns(keyed, less);
  for (size_t k = 0; k < keyed.size(); ++k) all[k] = keyed[k].index;
}

// Each step's place when the steps are ordered by name ("by hand" among them).
std::array<uint64_t, 256> stepRanksByName() {
  std::vector<StepId> byName;
  // Every catalogue step and kByHand get a rank; any other step byte keeps rank 0.
  for (size_t s = 0; s < stepCatalogue().size(); ++s) byName.push_back(static_cast<StepId>(s));
  byName.push_back(kByHand);
  std::sort(byName.begin(), byName.end(),
            [](StepId a, StepId b) { return stepName(a) < stepName(b); });
  std::array<uint64_t, 256> rank{};
  for (size_t k = 0; k < byName.size(); ++k) rank[byName[k]] = k;
  return rank;
}

}  // namespace

void ListReview::orderByField(Table t, size_t k, std::vector<uint32_t>& all) const {
  // The fields are made once per row for the sort, then dropped.
  std::vector<std::pair<std::string, uint32_t>> fields;
  fields.reserve(all.size());
  for (const uint32_t index : all) {
    const Place offset =
        t == Table::Kept ? list_->entries()[index].place() : list_->removals()[index].place();
    fields.emplace_back(tableField(offset, k), index);
  }
  // Pairs sort by field text, then by index for equal fields.
  std::sort(fields.begin(), fields.end());
  for (size_t n = 0; n < fields.size(); ++n) all[n] = fields[n].second;
}

void ListReview::orderByReason(std::vector<uint32_t>& all) const {
  // Reasons are made once per row for the sort, then dropped.
  const RemovalLog& log = list_->removals();
  // all is put in index order first so that position can map each index to its reason's slot in
  // reasons.
  std::sort(all.begin(), all.end());
  std::vector<std::string> reasons;
  reasons.reserve(all.size());
  for (const uint32_t index : all) reasons.push_back(reasonOf(log[index]));
  // position is sized for the whole log, since all may hold any record's index.
  std::vector<uint32_t> position(log.size());
  for (size_t k = 0; k < all.size(); ++k) position[all[k]] = static_cast<uint32_t>(k);
  std::sort(all.begin(), all.end(), [&](uint32_t a, uint32_t b) {
    const std::string& ra = reasons[position[a]];
    const std::string& rb = reasons[position[b]];
    // Equal reasons are ordered by index, which keeps ties in line order.
    return ra != rb ? ra < rb : a < b;
  });
}

bool ListReview::order(Table t, std::vector<uint32_t>& all, const ReviewProgress& progress) {
  const Rows& rows = of(t);
  if (progress) progress(0);
  const Entry* entries = list_->entries();
  const RemovalLog& log = list_->removals();
  const auto noTie = [](uint32_t, uint32_t) { return false; };
  // Any column past the base ones is one of the table's own columns.
  if (rows.column >= baseColumns(t)) {  // a table's own column
    orderByField(t, static_cast<size_t>(rows.column - baseColumns(t)), all);
  } else if (rows.column == kLine) {
    sortByKeys(
        all,
        [&](uint32_t index) {
          // Line order is place order; Kept and Removed each read the place from their own array.
          return Keyed{t == Table::Kept ? entries[index].place() : log[index].place(), 0, index, 0};
        },
        noTie);
  } else if (rows.column == kAddress) {
    // The first sixteen bytes in the keys: the texts are read again only where they agree.
    sortByKeys(
        all,
        [&](uint32_t index) {
          const std::string_view text = t == Table::Removed ? list_->removedText(log[index])
                                                            : list_->text(entries[index]);
          const uint64_t second =
              text.size() > 8 ? packHead(text.data() + 8, text.size() - 8) : 0;
          return Keyed{packHead(text.data(), text.size()), second, index,
                       static_cast<uint32_t>(text.size())};
        },
        [&](uint32_t a, uint32_t b) { return address(t, a) < address(t, b); });
  } else if (rows.column == kStep) {
    // Steps by name, then by line.
    const std::array<uint64_t, 256> rank = stepRanksByName();
    sortByKeys(
        all,
        [&](uint32_t index) {
          // Rank by step name first, then place, so one step's rows stay in file order.
          return Keyed{rank[log[index].step()], log[index].place(), index, 0};
        },
        noTie);
  } else if (rows.column == kReason) {
    orderByReason(all);
  } else if (!std::is_sorted(all.begin(), all.end())) {  // the list's own order
    std::sort(all.begin(), all.end());
  }
  // Descending reverses the whole ascending order, ties included.
  if (rows.descending) std::reverse(all.begin(), all.end());
  if (progress) progress(100);
  // This pass does not stop early, so it always reports true.
  return true;
}

}  // namespace brisko
