// The address list's storage handling.
#include "list/address_list.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <stdexcept>

#include "core/ascii.h"
#include "core/byte_scan.h"
#include "list/table.h"

namespace brisko {

AddressList AddressList::fromTexts(const std::vector<std::string>& texts) {
  return fromViews(std::vector<std::string_view>(texts.begin(), texts.end()));
}

AddressList AddressList::fromViews(const std::vector<std::string_view>& texts) {
  // One text per line, as a file would hold them, so that line numbers mean something.
  size_t total = 0;
  for (const auto& t : texts) total += t.size() + 1;
  if (total >= Entry::kMaxLoaded || texts.size() > kMaxEntries) {
    throw std::length_error("more texts than a list holds");
  }
  auto bytes = std::make_unique<char[]>(total + kTextsSpare);
  AddressList list;
  list.adoptBytes(std::move(bytes), total);
  list.entries_.reserve(texts.size());
  char* p = list.bytes_.get();
  size_t offset = 0;
  for (const auto& t : texts) {
    if (!t.empty()) std::memcpy(p + offset, t.data(), t.size());
    list.appendSlice(offset, t.size());
    offset += t.size();
    p[offset++] = '\n';
  }
  return list;
}

void LongSizes::add(Place place, uint64_t size) {
  const auto at = std::lower_bound(sizes_.begin(), sizes_.end(), std::pair<Place, uint64_t>{place, 0});
  if (at == sizes_.end() || at->first != place) sizes_.insert(at, {place, size});
}

uint64_t LongSizes::at(Place place) const {
  const auto at = std::lower_bound(sizes_.begin(), sizes_.end(), std::pair<Place, uint64_t>{place, 0});
  assert(at != sizes_.end() && at->first == place);  // every long entry's size is recorded
  return at != sizes_.end() && at->first == place ? at->second : 0;
}

void LongSizes::merge(const LongSizes& other, Place shift) {
  for (const auto& [place, size] : other.sizes_) add(place & kOwnPlace ? place : place + shift, size);
}

Entry AddressList::entryAt(Place place, uint64_t size) {
  if (!(place & kOwnPlace)) return sliceOf(base_, place, size, longSizes_);
  const auto offset = static_cast<uint32_t>(place & ~kOwnPlace);
  uint32_t n = static_cast<uint32_t>(size);
  if (size >= Entry::kLongSize) {
    longSizes_.add(place, size);
    n = Entry::kLongSize;
  }
  return Entry{packHead(own_.data() + offset, n), offset | Entry::kOwnText,
               n};
}

uint64_t AddressList::nextLoadId() {
  static std::atomic<uint64_t> next{1};
  return next++;
}

uint32_t AddressList::recordKeywords(const std::vector<std::string>& keywords, bool ignoreCase) {
  if (keywordLists_.empty() || keywordLists_.back() != keywords ||
      keywordCase_.back() != ignoreCase) {
    keywordLists_.push_back(keywords);
    keywordCase_.push_back(ignoreCase);
  }
  return static_cast<uint32_t>(keywordLists_.size() - 1);
}

uint32_t AddressList::recordText(std::string_view text) {
  if (texts_.empty() || texts_.back() != text) texts_.emplace_back(text);
  return static_cast<uint32_t>(texts_.size() - 1);
}

std::vector<uint32_t> AddressList::linesOf(const std::vector<Place>& sortedPlaces) const {
  std::vector<uint32_t> lines;
  lines.reserve(sortedPlaces.size());
  LineCounter counter(*this);
  for (const Place place : sortedPlaces) lines.push_back(counter.lineOf(place));
  return lines;
}

uint32_t AddressList::LineCounter::lineOf(Place place) {
  if (place & kOwnPlace) return 0;
  const char* p = list_.base_;
  const size_t size = list_.loadedSize_;
  const size_t stop = std::min<size_t>(place, size);
  if (pos_ >= stop) return line_;
  // Sixteen bytes at a time up to the last byte of the loaded ones, which is taken on its own:
  // the count reads the byte after the part counted.
  const size_t bulk = stop == size ? stop - 1 : stop;
  if (pos_ < bulk) {
    line_ += static_cast<uint32_t>(countFieldEnds(p + pos_, bulk - pos_, '\n'));
    pos_ = bulk;
  }
  for (; pos_ < stop; ++pos_) {
    // A CR followed by LF ends its line at the LF.
    line_ += (p[pos_] == '\n') | ((p[pos_] == '\r') & (pos_ + 1 >= size || p[pos_ + 1] != '\n'));
  }
  return line_;
}

void AddressList::setText(int32_t i, std::string_view text) {
  if (own_.size() + text.size() >= Entry::kRecordBit) throw std::length_error("own texts full");
  const Place place = kOwnPlace | own_.size();
  own_.insert(own_.end(), text.begin(), text.end());
  entries_[static_cast<size_t>(i)] = entryAt(place, text.size());
}

void AddressList::resetToOneEmptySlot() {
  entries_.clear();
  entries_.shrink_to_fit();
  bytes_.reset();
  table_.reset();
  sources_.clear();
  base_ = nullptr;
  loadedSize_ = 0;
  loadId_ = nextLoadId();
  own_.assign(kRemovedMarker.begin(), kRemovedMarker.end());
  removals_.clear();
  putBack_.clear();
  keywordLists_.clear();
  keywordCase_.clear();
  texts_.clear();
  longSizes_ = LongSizes();
  entries_.push_back(Entry{0, Entry::kOwnText, 0});
}

std::vector<int32_t> AddressList::slotsOf(const std::vector<uint32_t>& records) const {
  std::vector<int32_t> wanted(removals_.size(), -2);  // -2: not asked for
  for (const uint32_t r : records) {
    if (r < wanted.size()) wanted[r] = -1;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    const auto r = recordOf(entries_[i]);
    if (r && *r < wanted.size() && wanted[*r] == -1) wanted[*r] = static_cast<int32_t>(i);
  }
  std::vector<int32_t> slots;
  slots.reserve(records.size());
  for (const uint32_t r : records)
    slots.push_back(r < wanted.size() ? std::max(wanted[r], -1) : -1);
  return slots;
}

int32_t AddressList::putBack(const std::vector<uint32_t>& records) {
  const size_t count = removals_.size();
  // The records' new indexes, kNoRecord for those dropped.
  std::vector<uint32_t> renumbered(count, 0);
  for (const uint32_t r : records) {
    if (r < count) renumbered[r] = Entry::kNoRecord;
  }
  uint32_t next = 0;
  for (size_t r = 0; r < count; ++r) {
    if (renumbered[r] != Entry::kNoRecord) renumbered[r] = next++;
  }
  if (next == count) return 0;
  int32_t restored = 0;
  std::vector<size_t> slots;  // of the entries put back, in a sorted list
  for (size_t i = 0; i < entries_.size(); ++i) {
    Entry& e = entries_[i];
    const auto r = recordOf(e);
    if (!r || *r >= count) continue;
    if (renumbered[*r] == Entry::kNoRecord) {
      const Removal& removal = removals_[*r];
      e = entryAt(removal.place(), removal.size());
      ++restored;
      putBack_.push_back(removal.place());
      if (order_ != Order::None) slots.push_back(i);
    } else {
      e.where = Entry::kOwnText | Entry::kRecordBit | renumbered[*r];
    }
  }
  if (!slots.empty()) placeInOrder(slots);
  std::sort(putBack_.begin(), putBack_.end());
  putBack_.erase(std::unique(putBack_.begin(), putBack_.end()), putBack_.end());
  RemovalLog kept;
  for (size_t r = 0; r < count; ++r) {
    if (renumbered[r] != Entry::kNoRecord) kept.push_back(removals_[r]);
  }
  removals_ = std::move(kept);
  return restored;
}

void AddressList::placeInOrder(const std::vector<size_t>& slots) {
  // The entries at slots out, the others closed up, the ones taken out sorted and merged back:
  // n + k log k, however many come back.
  std::vector<Entry> back;
  back.reserve(slots.size());
  size_t to = 0, next = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (next < slots.size() && slots[next] == i) {
      back.push_back(entries_[i]);
      ++next;
    } else {
      entries_[to++] = entries_[i];
    }
  }
  const bool descending = order_ == Order::Descending;
  const auto before = [&](const Entry& a, const Entry& b) {
    const int c = compare(a, b);
    return descending ? c > 0 : c < 0;
  };
  std::sort(back.begin(), back.end(), before);
  // Merged from the back, into the room the entries taken out left at the end. Removed entries
  // are passed over (a step after the sort marks them where they stand): the order is that of
  // the entries left, which Save File writes.
  size_t kept = to, w = entries_.size();
  for (size_t b = back.size(); b > 0;) {
    if (kept > 0 && (entries_[kept - 1].isRemoved() || before(back[b - 1], entries_[kept - 1]))) {
      entries_[--w] = entries_[--kept];
    } else {
      entries_[--w] = back[--b];
    }
  }
}

void AddressList::keepListed(std::vector<std::string> foldedTexts) {
  keep_ = std::make_unique<std::unordered_set<std::string>>(
      std::make_move_iterator(foldedTexts.begin()), std::make_move_iterator(foldedTexts.end()));
}

bool AddressList::listedToKeep(std::string_view text) const {
  if (!keep_) return false;
  return keep_->count(lowerAscii(text)) != 0;
}

std::vector<std::string> AddressList::texts() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.emplace_back(text(e));
  return out;
}

void AddressList::appendLoaded(AddressList&& more, const std::string& firstName,
                               const std::string& name) {
  // A table's rows only: its header (and byte-order mark) stay out, so that the rows' bytes
  // follow one another as in one file.
  const size_t from =
      more.table_
          ? (more.table_->rowStarts.empty() ? more.loadedSize_ : more.table_->rowStarts.front())
          : 0;
  uint32_t skippedLines = 0;
  for (size_t i = 0; i < from; ++i) {
    const char c = more.base_[i];
    skippedLines +=
        c == '\n' || (c == '\r' && (i + 1 >= more.loadedSize_ || more.base_[i + 1] != '\n'));
  }
  const size_t separator = loadedSize_ > 0 && base_[loadedSize_ - 1] != '\n' ? 1 : 0;
  const size_t at = loadedSize_ + separator;
  const size_t total = at + (more.loadedSize_ - from);
  // Spare bytes after the text, as every loaded buffer has for reading ahead.
  constexpr size_t kSpare = 64;
  std::unique_ptr<char[]> bytes(new char[total + kSpare]);
  if (loadedSize_ > 0) std::memcpy(bytes.get(), base_, loadedSize_);
  if (separator) bytes[loadedSize_] = '\n';
  if (more.loadedSize_ > from)
    std::memcpy(bytes.get() + at, more.base_ + from, more.loadedSize_ - from);
  std::memset(bytes.get() + total, 0, kSpare);
  // The new file's lines follow those of the list (the last ended by its own line end or the
  // one put after it), less those left out of it.
  LineCounter lines(*this);
  const uint32_t before = loadedSize_ == 0 ? 0 : lines.lineOf(loadedSize_ - 1);
  if (sources_.empty()) sources_.push_back(Source{firstName, 0, 0});
  sources_.push_back(Source{name, at, before - skippedLines});

  // Places in the new file's bytes move by this much (at >= from: its header stays out).
  const Place shift = at - from;
  entries_.reserve(entries_.size() + more.entries_.size());
  for (Entry e : more.entries_) {
    if (!e.isOwn()) e = Entry::loaded(e.head, e.place() + shift, e.span & Entry::kSizeMask);
    entries_.push_back(e);
  }
  longSizes_.merge(more.longSizes_, shift);
  if (table_ && more.table_) {
    auto table = std::make_shared<LoadedTable>(*table_);
    const auto rows = static_cast<uint32_t>(table->rowStarts.size());
    table->rowStarts.append(more.table_->rowStarts, shift);
    table->rewritten.resize(rows);
    table->rewritten.insert(table->rewritten.end(), more.table_->rewritten.begin(),
                            more.table_->rewritten.end());
    for (const auto& [row, text] : more.table_->originals)
      table->originals.emplace(row + rows, text);
    table->severalPerRow = table->severalPerRow || more.table_->severalPerRow;
    if (!more.table_->rowStarts.empty()) table->end = more.table_->end + shift;
    table_ = std::move(table);
  }
  bytes_ = std::move(bytes);
  base_ = bytes_.get();
  loadedSize_ = total;
  loadId_ = nextLoadId();
  order_ = Order::None;
}

const AddressList::Source& AddressList::sourceOf(Place place) const {
  const auto after = std::upper_bound(sources_.begin(), sources_.end(), place,
                                      [](Place o, const Source& s) { return o < s.start; });
  return after == sources_.begin() ? sources_.front() : *(after - 1);
}

}  // namespace brisko
