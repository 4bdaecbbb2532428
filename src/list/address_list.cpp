// The address list's storage handling.
#include "list/address_list.h"

namespace brisko {

AddressList AddressList::fromTexts(const std::vector<std::string>& texts) {
  size_t total = 0;
  for (const auto& t : texts) total += t.size();
  auto bytes = std::make_unique<char[]>(total + 8);
  AddressList list;
  list.adoptBytes(std::move(bytes));
  list.entries_.reserve(texts.size());
  char* p = list.bytes_.get();
  uint32_t offset = 0;
  for (const auto& t : texts) {
    std::memcpy(p + offset, t.data(), t.size());
    list.appendSlice(offset, static_cast<uint32_t>(t.size()));
    offset += static_cast<uint32_t>(t.size());
  }
  return list;
}

void AddressList::setText(int32_t i, std::string_view text) {
  const auto offset = static_cast<uint32_t>(own_.size());
  own_.insert(own_.end(), text.begin(), text.end());
  const auto size = static_cast<uint32_t>(text.size());
  entries_[static_cast<size_t>(i)] =
      Entry{packHead(text.data(), size), offset | Entry::kOwnText, size};
}

void AddressList::resetToOneEmptySlot() {
  entries_.clear();
  entries_.shrink_to_fit();
  bytes_.reset();
  base_ = nullptr;
  own_.assign(kRemovedMarker.begin(), kRemovedMarker.end());
  entries_.push_back(Entry{0, Entry::kOwnText, 0});
}

std::vector<std::string> AddressList::texts() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.emplace_back(text(e));
  return out;
}

}  // namespace brisko
