// The address list's storage handling.
#include "list/address_list.h"

namespace brisko {

AddressList AddressList::fromTexts(const std::vector<std::string>& texts) {
  size_t total = 0;
  for (const auto& t : texts) total += t.size();
  auto buffer = std::make_unique<char[]>(total + 1);
  char* p = buffer.get();
  AddressList list;
  list.entries_.reserve(texts.size());
  for (const auto& t : texts) {
    std::memcpy(p, t.data(), t.size());
    list.appendView(p, static_cast<uint32_t>(t.size()));
    p += t.size();
  }
  list.storage_.push_back(std::move(buffer));
  return list;
}

void AddressList::adoptBuffer(std::unique_ptr<char[]> buffer) {
  storage_.push_back(std::move(buffer));
}

void AddressList::setText(int32_t i, std::string_view text) {
  auto buffer = std::make_unique<char[]>(text.size() + 1);
  std::memcpy(buffer.get(), text.data(), text.size());
  const auto size = static_cast<uint32_t>(text.size());
  entries_[static_cast<size_t>(i)] = Entry{buffer.get(), size, packHead(buffer.get(), size)};
  storage_.push_back(std::move(buffer));
}

void AddressList::resetToOneEmptySlot() {
  entries_.clear();
  entries_.shrink_to_fit();
  storage_.clear();
  entries_.push_back(Entry{"", 0, 0});
}

std::vector<std::string> AddressList::texts() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& e : entries_) out.emplace_back(e.text());
  return out;
}

}  // namespace brisko
