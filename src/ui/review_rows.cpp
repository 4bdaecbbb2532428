// Building, filtering and ordering the review window's rows.
#include "ui/review_rows.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <utility>

#include "steps/step_catalogue.h"

namespace brisko {
namespace {

constexpr std::array<unsigned char, 256> kFolded = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[static_cast<size_t>(c)] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  }
  return t;
}();

// Rows are checked in runs of this many between reports.
constexpr size_t kReportEvery = size_t{1} << 16;

std::string lineText(uint32_t line) { return line == 0 ? std::string() : std::to_string(line); }

}  // namespace

bool holdsFolded(std::string_view text, std::string_view needle) {
  if (needle.empty()) return true;
  if (text.size() < needle.size()) return false;
  const auto first = static_cast<unsigned char>(needle[0]);
  const size_t last = text.size() - needle.size();
  for (size_t i = 0; i <= last; ++i) {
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
  reasons_.reset();
  for (Rows* rows : {&kept_, &removed_}) {
    rows->all.clear();
    rows->all.shrink_to_fit();
    rows->shown.clear();
    rows->shown.shrink_to_fit();
  }
  if (!list) return;
  reasons_ = std::make_unique<RemovalReasons>(*list);
  const int32_t upper = list->upper();
  size_t kept = 0;
  for (int32_t i = 0; i <= upper; ++i) kept += !list->isRemoved(i);
  kept_.all.reserve(kept);
  for (int32_t i = 0; i <= upper; ++i) {
    if (!list->isRemoved(i)) kept_.all.push_back(static_cast<uint32_t>(i));
  }
  removed_.all.resize(list->removals().size());
  std::iota(removed_.all.begin(), removed_.all.end(), 0u);
  // The list changed: the new rows are shown whatever progress says.
  const ReviewProgress goOn = [&](int percent) {
    if (progress) progress(percent);
    return true;
  };
  for (const Table t : {Table::Kept, Table::Removed}) {
    order(t, of(t).all, goOn);
    filter(t, of(t).shown, goOn);
  }
}

std::string_view ListReview::address(Table t, uint32_t index) const {
  if (t == Table::Kept) return list_->at(static_cast<int32_t>(index));
  return list_->removedText(list_->removals()[index]);
}

std::string ListReview::cell(Table t, size_t row, int column) {
  const uint32_t index = of(t).shown.at(row);
  if (t == Table::Kept) {
    const Entry& e = list_->entries()[index];
    return column == kLine ? lineText(reasons_->lineAt(e.offset)) : std::string(list_->text(e));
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
      return reasons_->reason(r);
  }
}

std::vector<StepId> ListReview::stepsPresent() const {
  std::array<bool, 256> present{};
  if (list_) {
    const RemovalLog& log = list_->removals();
    for (size_t i = 0; i < log.size(); ++i) present[log[i].step()] = true;
  }
  std::vector<StepId> steps;
  for (size_t s = 0; s < stepCatalogue().size(); ++s) {
    if (present[s]) steps.push_back(static_cast<StepId>(s));
  }
  if (present[kByHand]) steps.push_back(kByHand);
  return steps;
}

bool ListReview::setFilter(Table t, std::optional<std::string> search, std::optional<StepId> step,
                           const ReviewProgress& progress) {
  if (search) {
    for (char& c : *search) c = static_cast<char>(kFolded[static_cast<unsigned char>(c)]);
  }
  Rows& rows = of(t);
  const std::optional<std::string> oldSearch = std::exchange(rows.search, std::move(search));
  const std::optional<StepId> oldStep = std::exchange(rows.step, step);
  std::vector<uint32_t> shown;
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
  if (!rows.search) return true;
  const std::string& search = *rows.search;
  if (search.empty() && (t == Table::Kept || !rows.step)) {
    out = rows.all;
    return true;
  }
  const RemovalLog& log = list_->removals();
  for (size_t k = 0; k < rows.all.size(); ++k) {
    if (k % kReportEvery == kReportEvery - 1 && progress &&
        !progress(static_cast<int>(k * 100 / rows.all.size()))) {
      return false;
    }
    const uint32_t index = rows.all[k];
    if (t == Table::Removed && rows.step && log[index].step() != *rows.step) continue;
    if (holdsFolded(address(t, index), search) ||
        (t == Table::Removed && !search.empty() &&
         holdsFolded(reasons_->reason(log[index]), search))) {
      out.push_back(index);
    }
  }
  return true;
}

void ListReview::sortBy(Table t, int column, bool descending, const ReviewProgress& progress) {
  Rows& rows = of(t);
  rows.column = column;
  rows.descending = descending;
  if (!list_) return;
  order(t, rows.all, progress);
  filter(t, rows.shown, [&](int percent) {
    if (progress) progress(percent);
    return true;
  });
}

bool ListReview::order(Table t, std::vector<uint32_t>& all, const ReviewProgress& progress) {
  const Rows& rows = of(t);
  if (progress) progress(0);
  const Entry* entries = list_->entries();
  const RemovalLog& log = list_->removals();
  const auto entryOf = [&](uint32_t index) {
    if (t == Table::Kept) return entries[index];
    const Removal& r = log[index];
    Entry e{0, r.offset(), r.size()};
    e.head = packHead(list_->data(e), e.size);
    return e;
  };
  // Ties are broken by index, so that every order is one order.
  const auto sortWith = [&](auto less) {
    if (!std::is_sorted(all.begin(), all.end(), less)) std::sort(all.begin(), all.end(), less);
  };
  switch (rows.column) {
    case kLine:
      sortWith([&](uint32_t a, uint32_t b) {
        const uint32_t oa = entryOf(a).offset, ob = entryOf(b).offset;
        return oa != ob ? oa < ob : a < b;
      });
      break;
    case kAddress:
      sortWith([&](uint32_t a, uint32_t b) {
        const int c = list_->compare(entryOf(a), entryOf(b));
        return c != 0 ? c < 0 : a < b;
      });
      break;
    case kStep:
      sortWith([&](uint32_t a, uint32_t b) {
        const std::string_view sa = stepName(log[a].step()), sb = stepName(log[b].step());
        if (sa != sb) return sa < sb;
        return log[a].offset() != log[b].offset() ? log[a].offset() < log[b].offset() : a < b;
      });
      break;
    case kReason: {
      // Reasons are made once per row for the sort, then dropped.
      std::sort(all.begin(), all.end());
      std::vector<std::string> reasons;
      reasons.reserve(all.size());
      for (const uint32_t index : all) reasons.push_back(reasons_->reason(log[index]));
      std::vector<uint32_t> position(log.size());
      for (size_t k = 0; k < all.size(); ++k) position[all[k]] = static_cast<uint32_t>(k);
      sortWith([&](uint32_t a, uint32_t b) {
        const std::string& ra = reasons[position[a]];
        const std::string& rb = reasons[position[b]];
        return ra != rb ? ra < rb : a < b;
      });
      break;
    }
    default:  // the list's own order
      std::sort(all.begin(), all.end());
      break;
  }
  if (rows.descending) std::reverse(all.begin(), all.end());
  if (progress) progress(100);
  return true;
}

}  // namespace brisko
