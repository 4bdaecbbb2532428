// Suppression lists: their entries read and filed, and the step that removes what they name.
#include "steps/suppression.h"

#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <unordered_map>

#include "core/ascii.h"
#include "core/counted.h"
#include "list/list_loader.h"
#include "list/table.h"

namespace brisko {
namespace {

// Entries read between two reports of the step's progress.
constexpr int32_t kSuppressReportEvery = 500;
// The most files one run reads (their index is kept in 16 bits).
constexpr size_t kMostSuppressionFiles = 65535;
// The bad entries a file's notice names; the others are counted.
constexpr size_t kBadNamed = 20;
// A removal's detail with this bit: the address went with its row, whose other address is
// suppressed.
constexpr uint32_t kRowDetail = uint32_t{1} << 31;

std::string_view trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const char l = asciiLower(c);
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  return -1;
}

// The bytes of hex digits, when text is all hex digits.
bool fromHex(std::string_view text, std::string& bytes) {
  bytes.clear();
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = hexValue(text[i]), lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// A domain as a suppression file writes one: labels of letters, digits, hyphens or bytes of an
// international name, with dots between them and at least one dot.
bool looksLikeDomain(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  if (text.find('.') == std::string_view::npos || text.find("..") != std::string_view::npos) {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '-' || c == '.';
  });
}

// An address as a suppression file writes one: something before the last "@", a domain-like
// part after it, and no space, tab or control byte anywhere.
bool looksLikeAddress(std::string_view text, size_t at) {
  if (at == 0 || at + 1 >= text.size()) return false;
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; });
}

// The digest form of text into out, whose room is kept from call to call.
void digestFormInto(std::string_view address, std::string& out) {
  const std::string_view t = trimmed(address);
  out.assign(t.data(), t.size());
  lowerAsciiInPlace(out);
}

std::string_view bytesOf(const std::array<uint8_t, 16>& d) {
  return {reinterpret_cast<const char*>(d.data()), d.size()};
}
std::string_view bytesOf(const std::array<uint8_t, 32>& d) {
  return {reinterpret_cast<const char*>(d.data()), d.size()};
}

}  // namespace

SuppressionKind suppressionKindOf(std::string_view entry, std::string& key) {
  const std::string_view text = trimmed(entry);
  if (text.empty()) return SuppressionKind::None;
  if ((text.size() == 32 || text.size() == 64) && fromHex(text, key)) {
    return text.size() == 32 ? SuppressionKind::Md5 : SuppressionKind::Sha256;
  }
  const size_t at = text.rfind('@');
  if (at == std::string_view::npos || at == 0) {
    const std::string_view domain = at == 0 ? text.substr(1) : text;
    if (!looksLikeDomain(domain)) return SuppressionKind::None;
    key = lowerAscii(domain);
    return SuppressionKind::Domain;
  }
  if (!looksLikeAddress(text, at)) return SuppressionKind::None;
  key = lowerAscii(text);
  return SuppressionKind::Address;
}

std::string digestForm(std::string_view address) {
  std::string out;
  digestFormInto(address, out);
  return out;
}

std::array<uint8_t, 16> md5Of(std::string_view text) {
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  std::array<uint8_t, 16> digest;
  md5_digest(&ctx, digest.size(), digest.data());
  return digest;
}

std::array<uint8_t, 32> sha256Of(std::string_view text) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
  std::array<uint8_t, 32> digest;
  sha256_digest(&ctx, digest.size(), digest.data());
  return digest;
}

void SuppressionKeys::add(std::string_view key, Origin origin) {
  if ((size() + 1) * 2 > slots_.size()) grow();
  const uint64_t h = hash_(key, key_);
  const uint64_t tag = h >> 32 << 32;
  const size_t mask = slots_.size() - 1;
  for (size_t s = h & mask;; s = (s + 1) & mask) {
    const uint64_t slot = slots_[s];
    if (slot == 0) {
      const auto index = static_cast<uint32_t>(size());
      arena_.append(key);
      starts_.push_back(static_cast<uint32_t>(arena_.size()));
      origins_.push_back(origin);
      slots_[s] = tag | (uint64_t{index} + 1);
      return;
    }
    if ((slot & ~uint64_t{0xFFFFFFFF}) == tag && equal(static_cast<uint32_t>(slot) - 1, key)) {
      return;  // the first of equal keys stays
    }
  }
}

const SuppressionKeys::Origin* SuppressionKeys::find(std::string_view text) const {
  if (slots_.empty()) return nullptr;
  const uint64_t h = hash_(text, key_);
  const uint64_t tag = h >> 32 << 32;
  const size_t mask = slots_.size() - 1;
  for (size_t s = h & mask;; s = (s + 1) & mask) {
    const uint64_t slot = slots_[s];
    if (slot == 0) return nullptr;
    const auto index = static_cast<uint32_t>(slot) - 1;
    if ((slot & ~uint64_t{0xFFFFFFFF}) == tag && equal(index, text)) return &origins_[index];
  }
}

size_t SuppressionKeys::bytes() const {
  return arena_.capacity() + starts_.capacity() * sizeof(uint32_t) +
         origins_.capacity() * sizeof(Origin) + slots_.capacity() * sizeof(uint64_t);
}

bool SuppressionKeys::equal(uint32_t index, std::string_view text) const {
  const std::string_view key = keyAt(index);
  if (key.size() != text.size()) return false;
  if (!folded_) return key == text;
  for (size_t i = 0; i < key.size(); ++i) {
    if (static_cast<char>(kAsciiLower[static_cast<unsigned char>(text[i])]) != key[i]) {
      return false;
    }
  }
  return true;
}

void SuppressionKeys::grow() {
  std::vector<uint64_t> slots(std::max<size_t>(16, slots_.size() * 2), 0);
  const size_t mask = slots.size() - 1;
  for (uint32_t index = 0; index < size(); ++index) {
    const uint64_t h = hash_(keyAt(index), key_);
    size_t s = h & mask;
    while (slots[s] != 0) s = (s + 1) & mask;
    slots[s] = (h >> 32 << 32) | (uint64_t{index} + 1);
  }
  slots_ = std::move(slots);
}

SuppressionSet::SuppressionSet()
    : key_(freshDuplicateHashKey()),
      addresses_(&duplicateHash, true, key_),
      domains_(&duplicateHash, true, key_),
      md5_(&exactHash, false, key_),
      sha256_(&exactHash, false, key_) {}

SuppressionSet::FileRead SuppressionSet::addFile(const std::string& name, const AddressList& list) {
  FileRead read;
  const auto file = static_cast<uint16_t>(files_.size());
  files_.push_back(name);
  // Every entry's line, in one pass (the entries lie in file order).
  std::vector<uint32_t> offsets;
  offsets.reserve(static_cast<size_t>(list.size()));
  for (int32_t i = 0; i <= list.upper(); ++i) offsets.push_back(list.entries()[i].offset);
  const std::vector<uint32_t> lines = list.linesOf(offsets);
  std::string key;
  for (int32_t i = 0; i <= list.upper(); ++i) {
    const std::string_view entry = list.at(i);
    if (trimmed(entry).empty()) continue;  // a blank line or an empty cell
    // A one-column export's header ("email"): a name, not an entry.
    if (i == 0 && !list.table() && lines[0] == 1 && namesAddressColumn(entry)) continue;
    const SuppressionKeys::Origin origin{lines[static_cast<size_t>(i)], file};
    switch (suppressionKindOf(entry, key)) {
      case SuppressionKind::Address:
        addresses_.add(key, origin);
        break;
      case SuppressionKind::Domain:
        domains_.add(key, origin);
        break;
      case SuppressionKind::Md5:
        md5_.add(key, origin);
        break;
      case SuppressionKind::Sha256:
        sha256_.add(key, origin);
        break;
      case SuppressionKind::None:
        ++read.badCount;
        if (read.bad.size() < kBadNamed) read.bad.emplace_back(origin.line, std::string(entry));
        continue;
    }
    ++read.usable;
  }
  return read;
}

const SuppressionKeys::Origin* SuppressionSet::find(std::string_view address) const {
  if (const auto* o = addresses_.find(address)) return o;
  const size_t at = address.rfind('@');
  if (at != std::string_view::npos && domains_.size() > 0) {
    if (const auto* o = domains_.find(address.substr(at + 1))) return o;
  }
  if (!hasDigests()) return nullptr;
  thread_local std::string form;
  digestFormInto(address, form);
  if (md5_.size() > 0) {
    if (const auto* o = md5_.find(bytesOf(md5Of(form)))) return o;
  }
  if (sha256_.size() > 0) {
    if (const auto* o = sha256_.find(bytesOf(sha256Of(form)))) return o;
  }
  return nullptr;
}

size_t SuppressionSet::bytes() const {
  return addresses_.bytes() + domains_.bytes() + md5_.bytes() + sha256_.bytes();
}

std::string suppressionFileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Reads one suppression file: as a table by its address column when its first line looks like
// a table's header, else a field a line; nothing with a notice when it cannot be read.
std::optional<AddressList> readSuppressionFile(const std::string& path, const std::string& name,
                                               Progress& progress, StepInput& input) {
  LoadResult loaded =
      loadListFile(path, progress, FileKinds::RegularOnly, std::nullopt, TableLike::Refuse);
  if (loaded.tableLike) {
    const TableGuess& guess = *loaded.tableLike;
    TableShape shape{guess.delimiter, true, guess.column, std::nullopt, false, {}};
    for (const size_t k : guess.more) shape.more.push_back(ColumnRef{k, std::nullopt});
    loaded = loadListFile(path, progress, FileKinds::RegularOnly, shape);
  }
  if (loaded.error) {
    input.notices.push_back(StepNotice{
        "Remove Suppressed",
        "The suppression list " + name + " cannot be read: " + loaded.error->message(),
        true,
        {}});
    return std::nullopt;
  }
  return std::move(loaded.list);
}

// What a file's bad entries say: how many, and the first of them with their lines.
StepNotice badEntriesNotice(const std::string& name, const SuppressionSet::FileRead& read) {
  StepNotice notice;
  notice.title = "Remove Suppressed";
  notice.text = read.badCount == 1
                    ? "1 line in " + name + " is not an address, a domain or a hash; it was left out."
                    : std::to_string(read.badCount) + " lines in " + name +
                          " are not addresses, domains or hashes; they were left out.";
  for (const auto& [line, text] : read.bad) {
    notice.details.push_back("line " + std::to_string(line) + ": " + text);
  }
  if (read.badCount > read.bad.size()) {
    notice.details.push_back("and " + std::to_string(read.badCount - read.bad.size()) + " more");
  }
  return notice;
}

}  // namespace

int32_t RemoveSuppressed(StepInput& input, const std::vector<std::string>& files) {
  if (files.empty()) {
    input.notices.push_back(StepNotice{"Remove Suppressed",
                                       "Add a suppression list first: no address was removed.",
                                       true,
                                       {}});
    return 0;
  }
  if (files.size() > kMostSuppressionFiles) {
    input.notices.push_back(StepNotice{
        "Remove Suppressed",
        "At most " + std::to_string(kMostSuppressionFiles) + " suppression lists can be read.",
        true,
        {}});
    return 0;
  }
  // Every file is read before anything is removed: a file that fails leaves the list whole.
  SuppressionSet set;
  std::vector<StepNotice> badEntries;
  for (const std::string& path : files) {
    const std::string name = suppressionFileName(path);
    const auto list = readSuppressionFile(path, name, input.progress, input);
    if (!list) return 0;
    const SuppressionSet::FileRead read = set.addFile(name, *list);
    if (read.usable == 0) {
      input.notices.push_back(StepNotice{
          "Remove Suppressed",
          "The suppression list " + name + " holds no address, domain or hash: nothing was removed.",
          true,
          {}});
      return 0;
    }
    if (read.badCount > 0) badEntries.push_back(badEntriesNotice(name, read));
  }

  AddressList& list = input.list;
  const LoadedTable* table = list.table();
  const bool wholeRows = table && table->severalPerRow;
  // The detail of each origin's removals: its file and line, recorded once.
  std::unordered_map<uint64_t, uint32_t> details;
  const auto detailOf = [&](const SuppressionKeys::Origin& o) {
    const uint64_t id = uint64_t{o.file} << 32 | o.line;
    const auto found = details.find(id);
    if (found != details.end()) return found->second;
    const uint32_t d =
        list.recordText(set.fileName(o.file) + " (line " + std::to_string(o.line) + ")");
    details.emplace(id, d);
    return d;
  };
  std::unordered_map<uint32_t, uint32_t> rowsHit;  // row: the detail of its suppressed address
  int32_t removed = 0;
  const int32_t upper = list.upper();
  for (int32_t i = 0; i <= upper; ++i) {
    if (i % kSuppressReportEvery == 0) {
      input.progress.setValue(percentage(i, upper));
      input.progress.setStatus(StatusText{"Checked ", i, " addresses."});
      input.progress.yield();
    }
    if (list.isRemoved(i)) continue;
    const std::string_view address = list.at(i);
    if (address.empty()) continue;
    const SuppressionKeys::Origin* origin = set.find(address);
    if (!origin) continue;
    const uint32_t detail = detailOf(*origin);
    const uint32_t offset = list.entries()[i].offset;
    if (list.markRemoved(i, input.self, detail, true)) ++removed;
    if (wholeRows) {
      if (const auto row = table->rowOf(offset)) rowsHit.emplace(*row, detail);
    }
  }
  // A table's row goes whole: its other addresses with the suppressed one.
  if (!rowsHit.empty()) {
    for (int32_t i = 0; i <= upper; ++i) {
      if (list.isRemoved(i)) continue;
      const auto row = table->rowOf(list.entries()[i].offset);
      if (!row) continue;
      const auto hit = rowsHit.find(*row);
      if (hit == rowsHit.end()) continue;
      if (list.markRemoved(i, input.self, hit->second | kRowDetail, true)) ++removed;
    }
  }
  input.notices.insert(input.notices.end(), badEntries.begin(), badEntries.end());
  return removed;
}

std::string suppressionReason(const AddressList& list, uint32_t detail) {
  const std::string& where = list.recordedText(detail & ~kRowDetail);
  if (detail & kRowDetail) return "its row holds an address on suppression list " + where;
  return "on suppression list " + where;
}

}  // namespace brisko
