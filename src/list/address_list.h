// The address list: the entries of the loaded list file, in file order, which the cleaning
// steps change in place and the saver writes out.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace brisko {

struct LoadedTable;

// The text that marks a removed entry. Nothing is ever deleted from the list: a removed entry
// is overwritten with this marker, and saving skips it.
inline constexpr std::string_view kRemovedMarker = "**";

// The first eight bytes of a text, big-endian, padded with zero bytes. For two texts a and b,
// packHead(a) < packHead(b) implies a < b in byte order, so most comparisons end here.
inline uint64_t packHead(const char* data, size_t size) {
  uint64_t v = 0;
  if (size >= 8) {
    std::memcpy(&v, data, 8);
  } else {
    for (size_t i = 0; i < size; ++i)
      v |= uint64_t{static_cast<unsigned char>(data[i])} << (8 * i);
  }
  return __builtin_bswap64(v);
}

// Where a text lies in a list's storage: a position in the loaded bytes, or, with kOwnPlace
// set, in the list's own texts (those set by hand). Loaded positions stay below 2^39.
using Place = uint64_t;
inline constexpr Place kOwnPlace = Place{1} << 63;

// One slot of the list: where its bytes are in the list's storage, how many, and their head.
// Invariant: head == packHead(text, size). Slots are 16 bytes so that sorting moves little.
// A loaded position takes 39 bits: the low 31 in `where`, the rest in the top byte of `span`,
// which is zero for lists under 2 GiB. The low 24 bits of `span` are the size, or kLongSize
// for a text of 16 MiB or more, whose size the list keeps aside (AddressList::sizeOf).
struct Entry {
  uint64_t head;
  uint32_t where;
  uint32_t span;

  bool isRemoved() const { return (span & kSizeMask) == 2 && head == kMarkerHead; }
  bool isOwn() const { return (where & kOwnText) != 0; }
  Place place() const { return placeOf(where, static_cast<uint8_t>(span >> kSizeBits)); }
  // The place in 40 bits (`where` and the top byte of `span`), as removal records keep it.
  uint64_t placeWord() const { return where | (uint64_t{span >> kSizeBits} << 32); }
  static Place placeOf(uint32_t where, uint8_t high) {
    return (where & kOwnText) ? (kOwnPlace | (where & ~kOwnText))
                              : ((Place{high} << kLowBits) | where);
  }
  // An entry of the loaded bytes at offset, of size bytes (kLongSize or less).
  static Entry loaded(uint64_t head, Place offset, uint32_t size) {
    return Entry{head, static_cast<uint32_t>(offset & kLowMask),
                 static_cast<uint32_t>(offset >> kLowBits) << kSizeBits | size};
  }

  static constexpr uint64_t kMarkerHead = 0x2A2A000000000000ull;  // "**"
  static constexpr uint32_t kOwnText = 0x80000000u;
  // With kOwnText, a marker a step wrote: the low bits are the index of its removal record
  // (kNoRecord when it has none), and its text is the marker at the start of the own texts.
  static constexpr uint32_t kRecordBit = 0x40000000u;
  static constexpr uint32_t kNoRecord = kRecordBit - 1;
  static constexpr int kLowBits = 31;
  static constexpr uint32_t kLowMask = (uint32_t{1} << kLowBits) - 1;
  static constexpr int kSizeBits = 24;
  static constexpr uint32_t kSizeMask = (uint32_t{1} << kSizeBits) - 1;
  static constexpr uint32_t kLongSize = kSizeMask;
  // Loaded bytes must be fewer than this.
  static constexpr Place kMaxLoaded = Place{1} << (kLowBits + 32 - kSizeBits);
};

// The sizes of entries of 16 MiB or more, by place (Entry::kLongSize): few, since no address
// is that long, but a file may hold such a line.
class LongSizes {
 public:
  // Records size at place, unless it is known.
  void add(Place place, uint64_t size);
  uint64_t at(Place place) const;
  // The size of e, whose long size (if it has one) is recorded here.
  uint64_t sizeOf(const Entry& e) const {
    const uint32_t size = e.span & Entry::kSizeMask;
    if (__builtin_expect(size != Entry::kLongSize, 1)) return size;
    return at(e.place());
  }
  // Takes in other's, their places moved by shift.
  void merge(const LongSizes& other, Place shift = 0);
  bool empty() const { return sizes_.empty(); }

 private:
  std::vector<std::pair<Place, uint64_t>> sizes_;  // sorted by place
};

// An entry of the loaded bytes base at offset, size bytes long, its size put in longs when long.
inline Entry sliceOf(const char* base, Place offset, uint64_t size, LongSizes& longs) {
  if (size < Entry::kLongSize) {
    const auto n = static_cast<uint32_t>(size);
    return Entry::loaded(packHead(base + offset, n), offset, n);
  }
  longs.add(offset, size);
  return Entry::loaded(packHead(base + offset, size), offset, Entry::kLongSize);
}

// The most entries a list holds: their indexes are 32-bit.
inline constexpr size_t kMaxEntries = INT32_MAX;

// The step that removed an entry: its index in the steps' table (steps/step_catalogue.h), or
// kByHand for an entry the user removed in the review window. The list stores it and knows no
// step by name.
using StepId = uint8_t;
inline constexpr StepId kByHand = 255;

// What the list remembers of one removal: the entry as it was just before the marker replaced
// it (its text stays in the list's storage), the step, and a detail whose meaning is the
// step's own (the entry a duplicate repeats, the keyword list the filter held, the index of a
// text recorded with recordText(), or nothing), read back when the report is written.
class Removal {
 public:
  Removal() = default;
  // detail takes 40 bits: a place's word (Entry::placeWord()) fits.
  Removal(const Entry& e, uint64_t size, StepId step, uint64_t detail)
      : where_(e.where),
        size_(static_cast<uint32_t>(size)),
        detail_(static_cast<uint32_t>(detail)),
        step_(step),
        placeHigh_(static_cast<uint8_t>(e.span >> Entry::kSizeBits)),
        sizeHigh_(static_cast<uint8_t>(size >> 32)),
        detailHigh_(static_cast<uint8_t>(detail >> 32)) {}

  // Where the entry lay, as Entry::place() gave it.
  Place place() const { return Entry::placeOf(where_, placeHigh_); }
  uint64_t size() const { return (uint64_t{sizeHigh_} << 32) | size_; }
  StepId step() const { return step_; }
  uint32_t detail() const { return detail_; }
  // The place a detail that is a place's word names (the entry a duplicate repeats).
  Place detailPlace() const { return Entry::placeOf(detail_, detailHigh_); }

 private:
  uint32_t where_;
  uint32_t size_;
  uint32_t detail_;
  StepId step_;
  uint8_t placeHigh_;
  uint8_t sizeHigh_;
  uint8_t detailHigh_;
};
static_assert(sizeof(Removal) == 16);
static_assert(sizeof(Entry) == 16);

// The removals of a list, in the order they happened. Kept in blocks, so that growing never
// copies what is there or holds two copies at once.
class RemovalLog {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  const Removal& operator[](size_t i) const { return blocks_[i >> kShift][i & (kBlock - 1)]; }
  void push_back(const Removal& r) {
    // Pages of a new block are touched only as records fill them.
    if ((count_ & (kBlock - 1)) == 0) {
      blocks_.push_back(std::make_unique_for_overwrite<Removal[]>(kBlock));
    }
    blocks_.back()[count_ & (kBlock - 1)] = r;
    ++count_;
  }
  void clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    count_ = 0;
  }

 private:
  static constexpr size_t kShift = 16;
  static constexpr size_t kBlock = size_t{1} << kShift;
  std::vector<std::unique_ptr<Removal[]>> blocks_;
  size_t count_ = 0;
};

// A resizable array of byte strings, indexed from 0 to upper(). Entries are slices of
// storage the list owns: the bytes of the loaded file, held once, and a small store of texts
// written later (the removed marker among them). The list is move-only and never copies
// texts when steps mark or reorder entries.
// Invariants: upper() == size() - 1; an empty list has upper() == -1; indexes of entries
// never shift, because no operation deletes or compacts slots; the loaded bytes are fewer
// than Entry::kMaxLoaded, and the own texts fewer than 2^30 bytes, so an own offset never has
// the kRecordBit; every removal record but those past 2^30 - 1 is named by exactly one slot's
// marker; every entry of kLongSize has its size in the long sizes.
class AddressList {
 public:
  AddressList() : own_(kRemovedMarker.begin(), kRemovedMarker.end()) {}
  AddressList(AddressList&&) noexcept = default;
  AddressList& operator=(AddressList&&) noexcept = default;
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;

  // A list whose entries are copies of the given texts, one a line in its bytes (for callers
  // that build lists by hand, and the Python module); std::length_error for more than a list
  // holds (Entry::kMaxLoaded bytes, kMaxEntries texts).
  static AddressList fromTexts(const std::vector<std::string>& texts);
  static AddressList fromViews(const std::vector<std::string_view>& texts);

  // Takes the loaded bytes, size of them; entries added with appendSlice point into them. The
  // loader may rewrite bytes inside a field, but never moves a line end.
  void adoptBytes(std::unique_ptr<char[]> bytes, size_t size) {
    bytes_ = std::move(bytes);
    table_.reset();
    sources_.clear();
    base_ = bytes_.get();
    loadedSize_ = size;
    loadId_ = nextLoadId();
    longSizes_ = LongSizes();
  }
  void reserve(size_t count) { entries_.reserve(count); }
  // Appends the entry at [offset, offset + size) of the adopted bytes.
  void appendSlice(Place offset, uint64_t size) {
    entries_.push_back(sliceOf(base_, offset, size, longSizes_));
  }

  // Appends entries made elsewhere over the adopted bytes (each head packed from its text),
  // with the sizes of the long ones among them.
  void appendEntries(const std::vector<Entry>& more, const LongSizes& longs = {}) {
    entries_.insert(entries_.end(), more.begin(), more.end());
    longSizes_.merge(longs);
  }

  // Puts other entries over the adopted bytes in place of all of them, while loading (before
  // any step, while no removal is recorded), with the sizes of the long ones among them.
  void replaceEntries(std::vector<Entry> entries, LongSizes longs = {}) {
    entries_ = std::move(entries);
    longSizes_ = std::move(longs);
  }

  int32_t upper() const { return static_cast<int32_t>(entries_.size()) - 1; }
  // The entries, however many (a load refuses more than kMaxEntries).
  size_t count() const { return entries_.size(); }
  int32_t size() const { return static_cast<int32_t>(entries_.size()); }
  bool empty() const { return entries_.empty(); }

  const char* data(const Entry& e) const {
    if (!e.isOwn()) return base_ + e.place();
    return own_.data() + ((e.where & Entry::kRecordBit) ? 0 : e.where & ~Entry::kOwnText);
  }
  uint64_t sizeOf(const Entry& e) const { return longSizes_.sizeOf(e); }
  std::string_view text(const Entry& e) const { return {data(e), sizeOf(e)}; }
  std::string_view at(int32_t i) const { return text(entries_[static_cast<size_t>(i)]); }
  bool isRemoved(int32_t i) const { return entries_[static_cast<size_t>(i)].isRemoved(); }
  // Overwrites slot i with the marker, keeping no record (for lists built by hand).
  void markRemoved(int32_t i) { entries_[static_cast<size_t>(i)] = markerEntry(); }
  // Overwrites slot i with the marker and records the removal, unless the slot already holds
  // the marker a step wrote (that removal was recorded then). A "**" read from the file is an
  // entry of its own and is recorded. The marker keeps the record's index, so that the entry
  // can be put back.
  // Returns false, and leaves the entry, when it is on the list of addresses to keep, unless
  // evenIfKept (a suppressed address goes whatever the list of addresses to keep says).
  bool markRemoved(int32_t i, StepId step, uint64_t detail, bool evenIfKept = false) {
    Entry& e = entries_[static_cast<size_t>(i)];
    if (isStepMarker(e)) return true;
    if (keep_ && !evenIfKept && listedToKeep(text(e))) return false;
    const size_t index = removals_.size();
    removals_.push_back(Removal(e, sizeOf(e), step, detail));
    e = markerEntry();
    if (index < Entry::kNoRecord)
      e.where = Entry::kOwnText | Entry::kRecordBit | static_cast<uint32_t>(index);
    return true;
  }
  // Addresses that no step removes: entries equal to one of these, ASCII letters compared in
  // small letters (the texts must be given in small letters).
  void keepListed(std::vector<std::string> foldedTexts);
  // Whether text is on that list.
  bool listedToKeep(std::string_view text) const;
  // The removals recorded since the list was loaded, in the order they happened, less those
  // put back.
  const RemovalLog& removals() const { return removals_; }
  // The slot that holds the marker of removal record r, or -1 when no slot does; one pass
  // over the list for any number of records.
  std::vector<int32_t> slotsOf(const std::vector<uint32_t>& records) const;
  // Puts the entries of the given removal records back with the text they had when removed,
  // and drops those records (the indexes of the others close up). Each comes back to its
  // marker's slot; in a sorted list (see order()) the entries put back then go where the order
  // puts them, the others moving up or down by one, so the list stays sorted. Returns how many
  // came back.
  int32_t putBack(const std::vector<uint32_t>& records);
  // Where the entries put back lay (as Entry::place()), ascending, each once; an entry put
  // back and then removed again stays here (its removal record tells).
  const std::vector<Place>& putBackPlaces() const { return putBack_; }
  bool wasPutBack(Place place) const {
    return std::binary_search(putBack_.begin(), putBack_.end(), place);
  }
  // The order a whole sort left the list in (byte order, see compare()); None as loaded, and
  // while or after a sort that did not finish.
  enum class Order { None, Ascending, Descending };
  Order order() const { return order_; }
  void setOrder(Order order) { order_ = order; }
  // The text a removal took out of the list.
  std::string_view removedText(const Removal& r) const { return {dataAt(r.place()), r.size()}; }
  // The bytes at a place of the list's storage.
  const char* dataAt(Place place) const {
    return (place & kOwnPlace) ? own_.data() + (place & ~kOwnPlace) : base_ + place;
  }
  // Records a copy of a keyword list that removal records refer to by index; the same list
  // recorded twice in a row shares one index. (Not to be mixed up with keepListed(), the
  // addresses no step removes.)
  uint32_t recordKeywords(const std::vector<std::string>& keywords, bool ignoreCase = false);
  const std::vector<std::string>& recordedKeywords(uint32_t index) const {
    return keywordLists_[index];
  }
  size_t recordedKeywordListCount() const { return keywordLists_.size(); }
  // Whether the filter that recorded that list ignored letter case.
  bool recordedKeywordsIgnoreCase(uint32_t index) const { return keywordCase_[index]; }
  // Records a text a removal's reason names (a domain, a rule), for the detail of its record;
  // the same text recorded twice in a row shares one index.
  uint32_t recordText(std::string_view text);
  const std::string& recordedText(uint32_t index) const { return texts_[index]; }

  // The 1-based line of the loaded bytes on which each place (as Entry::place() gives it)
  // lies, for places sorted in increasing order. Line ends are CR, LF and CR LF. Places in the
  // list's own texts have no line: 0.
  std::vector<uint32_t> linesOf(const std::vector<Place>& sortedPlaces) const;

  // The same one offset at a time, for offsets given in increasing order, with no array.
  class LineCounter {
   public:
    explicit LineCounter(const AddressList& list) : list_(list) {}
    // Resuming at byte pos of the loaded bytes, which lies on line `line`.
    LineCounter(const AddressList& list, size_t pos, uint32_t line)
        : list_(list), pos_(pos), line_(line) {}
    uint32_t lineOf(Place place);

   private:
    const AddressList& list_;
    size_t pos_ = 0;
    uint32_t line_ = 1;
  };
  // Overwrites slot i with a copy of text.
  void setText(int32_t i, std::string_view text);
  // Drops every entry and leaves one empty slot (upper index 0).
  void resetToOneEmptySlot();

  // Byte-wise ordering of two entries: negative, zero or positive. Each byte is one character
  // whose code is the byte's value; a text that is a prefix of another comes first.
  int compare(const Entry& a, const Entry& b) const {
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    const uint64_t sa = sizeOf(a), sb = sizeOf(b);
    const uint64_t n = sa < sb ? sa : sb;
    if (n > 8) {
      const int c = std::memcmp(data(a) + 8, data(b) + 8, n - 8);
      if (c != 0) return c;
    }
    return sa == sb ? 0 : (sa < sb ? -1 : 1);
  }

  Entry* entries() { return entries_.data(); }
  const Entry* entries() const { return entries_.data(); }
  std::vector<std::string> texts() const;

  static Entry markerEntry() { return Entry{Entry::kMarkerHead, Entry::kOwnText, 2}; }
  // The sizes of the long entries (see Entry).
  const LongSizes& longSizes() const { return longSizes_; }
  // A marker a step wrote (with or without its record's index), as opposed to a "**" read
  // from the file or set by hand.
  static bool isStepMarker(const Entry& e) {
    return e.span == 2 &&
           (e.where == Entry::kOwnText || (e.where & (Entry::kOwnText | Entry::kRecordBit)) ==
                                              (Entry::kOwnText | Entry::kRecordBit));
  }
  // The index of the removal record a slot's marker keeps, if it keeps one.
  static std::optional<uint32_t> recordOf(const Entry& e) {
    if (!isStepMarker(e) || !(e.where & Entry::kRecordBit)) return std::nullopt;
    const uint32_t index = e.where & Entry::kNoRecord;
    if (index == Entry::kNoRecord) return std::nullopt;
    return index;
  }

  // For a list loaded as a table: its header and rows (list/table.h), in which the entries
  // lie; null for a plain list.
  const LoadedTable* table() const { return table_.get(); }
  void setTable(std::shared_ptr<const LoadedTable> table) { table_ = std::move(table); }

  // For a list loaded from several files as one: each file's name, where its bytes start in
  // the loaded bytes, and the lines of the loaded bytes before its first line (its own lines
  // are numbered from 1 after them). Empty for a list of one file.
  struct Source {
    std::string name;
    Place start = 0;
    uint32_t linesBefore = 0;
  };
  void setSources(std::vector<Source> sources) { sources_ = std::move(sources); }
  const std::vector<Source>& sources() const { return sources_; }
  // Appends a list loaded from another file (name) after this one, loaded from firstName:
  // its bytes joined after these (with a line end between them when these end without one),
  // its entries and, for tables, its rows after these. What this list recorded (removals,
  // keywords, texts) stays; a sort's order does not. Both lists are plain, or tables of one
  // header (the caller checks); together they must stay under Entry::kMaxLoaded.
  void appendLoaded(AddressList&& more, const std::string& firstName, const std::string& name);
  // The source a place in the loaded bytes lies in (several sources only).
  const Source& sourceOf(Place place) const;
  // A line of the loaded bytes (as linesOf() counts them) at place, as its own file numbers
  // it: the same for a list of one file, and 0 stays 0.
  uint32_t lineInSource(Place place, uint32_t line) const {
    return sources_.empty() || line == 0 ? line : line - sourceOf(place).linesBefore;
  }

  // The loaded bytes, in which entries not set by hand lie.
  std::string_view loadedBytes() const { return {base_ ? base_ : "", loadedSize_}; }
  // Names the loaded bytes: another load (or a reset) gives another id, never one used before
  // in this process, so that what was worked out from the bytes can be kept until then.
  uint64_t loadId() const { return loadId_; }

 private:
  // Zero bytes after texts made by hand, so that reads of eight bytes at a time stay inside.
  static constexpr size_t kTextsSpare = 64;
  std::vector<Entry> entries_;
  std::unique_ptr<char[]> bytes_;
  std::shared_ptr<const LoadedTable> table_;
  std::vector<Source> sources_;
  const char* base_ = nullptr;
  size_t loadedSize_ = 0;
  uint64_t loadId_ = 0;
  static uint64_t nextLoadId();
  std::vector<char> own_;  // starts with the marker at offset 0
  RemovalLog removals_;
  std::vector<Place> putBack_;  // see putBackPlaces()
  LongSizes longSizes_;
  std::vector<std::vector<std::string>> keywordLists_;
  std::vector<bool> keywordCase_;                          // per kept list: letter case ignored
  std::vector<std::string> texts_;                         // texts removals' reasons name
  std::unique_ptr<std::unordered_set<std::string>> keep_;  // see keepListed()
  Order order_ = Order::None;
  // An entry for the text of size bytes at place (its size put aside when long).
  Entry entryAt(Place place, uint64_t size);
  // Moves the entries at slots (increasing) to where the order puts them.
  void placeInOrder(const std::vector<size_t>& slots);
};

}  // namespace brisko
