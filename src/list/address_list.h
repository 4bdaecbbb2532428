// The address list: the entries of the loaded list file, in file order, which the cleaning
// steps change in place and the saver writes out.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

// The text that marks a removed entry. Nothing is ever deleted from the list: a removed entry
// is overwritten with this marker, and saving skips it.
inline constexpr std::string_view kRemovedMarker = "**";

// The first four bytes of a text, big-endian, padded with zero bytes. For two texts a and b,
// packHead(a) < packHead(b) implies a < b in byte order, so most comparisons end here.
inline uint32_t packHead(const char* data, uint32_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(data);
  if (size >= 4) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
  uint32_t head = 0;
  for (uint32_t i = 0; i < 4; ++i) head = (head << 8) | (i < size ? p[i] : 0u);
  return head;
}

// One slot of the list: a view of its bytes and their packed head.
// Invariant: head == packHead(data, size); data stays valid as long as the owning list lives.
struct Entry {
  const char* data;
  uint32_t size;
  uint32_t head;

  std::string_view text() const { return {data, size}; }
  bool isRemoved() const { return size == 2 && head == kMarkerHead; }

  static constexpr uint32_t kMarkerHead = 0x2A2A0000u;  // "**"
};

// Byte-wise ordering of two entries: negative, zero or positive. Each byte is one character
// whose code is the byte's value; a text that is a prefix of another comes first.
inline int compareEntries(const Entry& a, const Entry& b) {
  if (a.head != b.head) return a.head < b.head ? -1 : 1;
  const uint32_t n = a.size < b.size ? a.size : b.size;
  if (n > 4) {
    const int c = std::memcmp(a.data + 4, b.data + 4, n - 4);
    if (c != 0) return c;
  }
  return a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
}

// A resizable array of byte strings, indexed from 0 to upper(). Entries are views into
// storage the list owns (usually the bytes of the loaded file, held once), so the list is
// move-only and never copies texts when steps mark or reorder entries.
// Invariants: upper() == size() - 1; an empty list has upper() == -1; indexes of entries
// never shift, because no operation deletes or compacts slots.
class AddressList {
 public:
  AddressList() = default;
  AddressList(AddressList&&) noexcept = default;
  AddressList& operator=(AddressList&&) noexcept = default;
  AddressList(const AddressList&) = delete;
  AddressList& operator=(const AddressList&) = delete;

  // A list whose entries are copies of the given texts (for callers that build lists by hand).
  static AddressList fromTexts(const std::vector<std::string>& texts);

  // Takes ownership of a buffer; entries added with appendView may point into it.
  void adoptBuffer(std::unique_ptr<char[]> buffer);
  void reserve(size_t count) { entries_.reserve(count); }
  // Appends an entry viewing bytes that the list owns (see adoptBuffer).
  void appendView(const char* data, uint32_t size) {
    entries_.push_back(Entry{data, size, packHead(data, size)});
  }

  int32_t upper() const { return static_cast<int32_t>(entries_.size()) - 1; }
  int32_t size() const { return static_cast<int32_t>(entries_.size()); }
  bool empty() const { return entries_.empty(); }

  std::string_view at(int32_t i) const { return entries_[static_cast<size_t>(i)].text(); }
  bool isRemoved(int32_t i) const { return entries_[static_cast<size_t>(i)].isRemoved(); }
  void markRemoved(int32_t i) { entries_[static_cast<size_t>(i)] = markerEntry(); }
  // Overwrites slot i with a copy of text.
  void setText(int32_t i, std::string_view text);
  // Drops every entry and leaves one empty slot (upper index 0).
  void resetToOneEmptySlot();

  Entry* entries() { return entries_.data(); }
  const Entry* entries() const { return entries_.data(); }
  std::vector<std::string> texts() const;

  static Entry markerEntry() { return Entry{kRemovedMarker.data(), 2, Entry::kMarkerHead}; }

 private:
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<char[]>> storage_;
};

}  // namespace brisko
