// Suppression lists: their entries read and filed, and the step that removes what they name.
#include "steps/suppression.h"

#include <nettle/md5.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "core/ascii.h"
#include "core/counted.h"
#include "list/list_loader.h"
#include "list/table.h"
#include "steps/verdicts_ahead.h"

namespace brisko {
namespace {

// Entries read between two reports of the step's progress.
constexpr int32_t kSuppressReportEvery = 500;
// The most files one run reads (their index is kept in 16 bits).
constexpr size_t kMostSuppressionFiles = 65535;
// The bad entries a file's notice names; the others are counted.
constexpr size_t kBadNamed = 20;
// A removal's detail: the address went with its row, whose other address is suppressed, when
// kRowDetail is set; then, with kWholeText, the index of a recorded text "name (line N)", or
// else the index of the recorded file name (kNameBits) and the line (kLineBits), which
// covers every file of up to 8M lines whose name's index is small, with nothing recorded per
// removal.
constexpr uint32_t kRowDetail = uint32_t{1} << 31;
constexpr uint32_t kWholeText = uint32_t{1} << 30;
constexpr uint32_t kLineBits = 23;
constexpr uint32_t kMostPackedLine = (uint32_t{1} << kLineBits) - 1;
constexpr uint32_t kMostPackedName = (uint32_t{1} << (30 - kLineBits)) - 1;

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
    key.assign(domain);
    lowerAsciiInPlace(key);
    return SuppressionKind::Domain;
  }
  if (!looksLikeAddress(text, at)) return SuppressionKind::None;
  key.assign(text);
  lowerAsciiInPlace(key);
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

void SuppressionKeys::reserve(size_t more) {
  size_t slots = std::max<size_t>(16, slots_.size());
  while (slots < (size() + more) * 2) slots *= 2;
  if (slots > slots_.size()) grow(slots);
  arena_.reserve(arena_.size() + more * (kRecordHead + 24));
}

std::string_view SuppressionKeys::keyAt(uint64_t place) const {
  uint16_t size;
  std::memcpy(&size, arena_.data() + place, sizeof size);
  return {arena_.data() + place + kRecordHead, size};
}

void SuppressionKeys::prefetchRecord(uint64_t h) const {
  if (slots_.empty()) return;
  const uint64_t slot = slots_[h & (slots_.size() - 1)];
  if (slot != 0 && tagOf(slot) == tagOf(h)) __builtin_prefetch(arena_.data() + (slot & kPlaceMask) - 1);
}

void SuppressionKeys::add(std::string_view key, Origin origin, uint64_t h) {
  if (key.size() > UINT16_MAX) return;  // no address or domain is that long
  if ((size() + 1) * 2 > slots_.size()) grow(std::max<size_t>(16, slots_.size() * 2));
  const size_t mask = slots_.size() - 1;
  for (size_t s = h & mask;; s = (s + 1) & mask) {
    const uint64_t slot = slots_[s];
    if (slot == 0) {
      const uint64_t place = arena_.size();
      const auto size = static_cast<uint16_t>(key.size());
      char head[kRecordHead];
      std::memcpy(head, &size, 2);
      std::memcpy(head + 2, &origin.line, 4);
      std::memcpy(head + 6, &origin.file, 2);
      arena_.insert(arena_.end(), head, head + kRecordHead);
      arena_.insert(arena_.end(), key.begin(), key.end());
      slots_[s] = tagOf(h) | (place + 1);
      ++count_;
      return;
    }
    if (tagOf(slot) == tagOf(h) && equal((slot & kPlaceMask) - 1, key)) return;  // first stays
  }
}

std::optional<SuppressionKeys::Origin> SuppressionKeys::find(std::string_view text,
                                                             uint64_t h) const {
  if (slots_.empty()) return std::nullopt;
  const size_t mask = slots_.size() - 1;
  for (size_t s = h & mask;; s = (s + 1) & mask) {
    const uint64_t slot = slots_[s];
    if (slot == 0) return std::nullopt;
    const uint64_t place = (slot & kPlaceMask) - 1;
    if (tagOf(slot) == tagOf(h) && equal(place, text)) {
      Origin origin;
      std::memcpy(&origin.line, arena_.data() + place + 2, 4);
      std::memcpy(&origin.file, arena_.data() + place + 6, 2);
      return origin;
    }
  }
}

bool SuppressionKeys::equal(uint64_t place, std::string_view text) const {
  const std::string_view key = keyAt(place);
  if (key.size() != text.size()) return false;
  if (!folded_) return key == text;
  for (size_t i = 0; i < key.size(); ++i) {
    if (static_cast<char>(kAsciiLower[static_cast<unsigned char>(text[i])]) != key[i]) {
      return false;
    }
  }
  return true;
}

void SuppressionKeys::grow(size_t count) {
  std::vector<uint64_t> slots(count, 0);
  const size_t mask = slots.size() - 1;
  for (const uint64_t slot : slots_) {
    if (slot == 0) continue;
    const uint64_t h = hash_(keyAt((slot & kPlaceMask) - 1), key_);
    size_t s = h & mask;
    while (slots[s] != 0) s = (s + 1) & mask;
    slots[s] = tagOf(h) | (slot & kPlaceMask);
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
  std::vector<uint32_t> lines;
  lines.reserve(static_cast<size_t>(list.size()));
  AddressList::LineCounter counter(list);
  for (int32_t i = 0; i <= list.upper(); ++i) {
    lines.push_back(counter.lineOf(list.entries()[i].place()));
  }
  // The entries' kinds first, so that each table takes its room once.
  std::string key;
  std::vector<SuppressionKind> kinds(static_cast<size_t>(list.size()), SuppressionKind::None);
  size_t counts[5] = {};
  for (int32_t i = 0; i <= list.upper(); ++i) {
    const std::string_view entry = list.at(i);
    if (trimmed(entry).empty()) continue;  // a blank line or an empty cell
    // A one-column export's header ("email"): a name, not an entry.
    if (i == 0 && !list.table() && lines[0] == 1 && namesAddressColumn(entry)) continue;
    const SuppressionKind kind = suppressionKindOf(entry, key);
    kinds[static_cast<size_t>(i)] = kind;
    ++counts[static_cast<size_t>(kind)];
    if (kind == SuppressionKind::None) {
      ++read.badCount;
      if (read.bad.size() < kBadNamed) read.bad.emplace_back(lines[static_cast<size_t>(i)], entry);
    }
  }
  addresses_.reserve(counts[static_cast<size_t>(SuppressionKind::Address)]);
  domains_.reserve(counts[static_cast<size_t>(SuppressionKind::Domain)]);
  md5_.reserve(counts[static_cast<size_t>(SuppressionKind::Md5)]);
  sha256_.reserve(counts[static_cast<size_t>(SuppressionKind::Sha256)]);
  // Keys are filed a block at a time, their slots fetched ahead.
  constexpr size_t kBlock = 64;
  std::string keys[kBlock];
  uint64_t hashes[kBlock];
  const auto tableOf = [&](SuppressionKind kind) -> SuppressionKeys& {
    return kind == SuppressionKind::Address ? addresses_
           : kind == SuppressionKind::Domain ? domains_
           : kind == SuppressionKind::Md5    ? md5_
                                             : sha256_;
  };
  const auto n = static_cast<size_t>(list.size());
  for (size_t start = 0; start < n; start += kBlock) {
    const size_t end = std::min(n, start + kBlock);
    for (size_t i = start; i < end; ++i) {
      if (kinds[i] == SuppressionKind::None) continue;
      suppressionKindOf(list.at(static_cast<int32_t>(i)), keys[i - start]);
      SuppressionKeys& table = tableOf(kinds[i]);
      hashes[i - start] = table.hashOf(keys[i - start]);
      table.prefetch(hashes[i - start]);
    }
    for (size_t i = start; i < end; ++i) {
      if (kinds[i] == SuppressionKind::None) continue;
      tableOf(kinds[i]).add(keys[i - start], {lines[i], file}, hashes[i - start]);
      ++read.usable;
    }
  }
  return read;
}

SuppressionSet::Look SuppressionSet::ready(std::string_view address) const {
  Look look;
  if (addresses_.size() > 0) {
    look.address = addresses_.hashOf(address);
    addresses_.prefetch(look.address);
  }
  if (domains_.size() > 0) {
    const size_t at = address.rfind('@');
    if (at != std::string_view::npos) {
      look.domain = domains_.hashOf(address.substr(at + 1));
      domains_.prefetch(look.domain);
    }
  }
  if (hasDigests()) {
    thread_local std::string form;  // its room kept from address to address
    digestFormInto(address, form);
    if (md5_.size() > 0) {
      look.md5Digest = md5Of(form);
      look.md5 = md5_.hashOf(bytesOf(look.md5Digest));
      md5_.prefetch(look.md5);
    }
    if (sha256_.size() > 0) {
      look.sha256Digest = sha256Of(form);
      look.sha256 = sha256_.hashOf(bytesOf(look.sha256Digest));
      sha256_.prefetch(look.sha256);
    }
  }
  return look;
}

void SuppressionSet::readyRecords(const Look& look) const {
  if (addresses_.size() > 0) addresses_.prefetchRecord(look.address);
  if (domains_.size() > 0) domains_.prefetchRecord(look.domain);
  if (md5_.size() > 0) md5_.prefetchRecord(look.md5);
  if (sha256_.size() > 0) sha256_.prefetchRecord(look.sha256);
}

std::optional<SuppressionKeys::Origin> SuppressionSet::find(std::string_view address,
                                                            const Look& look) const {
  if (addresses_.size() > 0) {
    if (const auto o = addresses_.find(address, look.address)) return o;
  }
  if (domains_.size() > 0) {
    const size_t at = address.rfind('@');
    if (at != std::string_view::npos) {
      if (const auto o = domains_.find(address.substr(at + 1), look.domain)) return o;
    }
  }
  if (md5_.size() > 0) {
    if (const auto o = md5_.find(bytesOf(look.md5Digest), look.md5)) return o;
  }
  if (sha256_.size() > 0) {
    if (const auto o = sha256_.find(bytesOf(look.sha256Digest), look.sha256)) return o;
  }
  return std::nullopt;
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

// Looks for the entries [begin, end) of list, calling each(i, origin) for every one (no
// origin for a removed or empty entry), with memory fetched ahead in stages, a few entries at
// a time: the slots of the entries after next, and the records the next ones' slots point to,
// while these are looked at. More at once would overrun what the processor keeps in flight.
template <typename Each>
void findAhead(const AddressList& list, const SuppressionSet& set, int32_t begin, int32_t end,
               Each each) {
  constexpr int32_t kStep = 8;
  SuppressionSet::Look looks[3][kStep];
  const auto lookOf = [&](int32_t i) -> SuppressionSet::Look& {
    return looks[((i - begin) / kStep) % 3][(i - begin) % kStep];
  };
  const auto readyLooks = [&](int32_t from) {
    for (int32_t i = from; i < std::min(end, from + kStep); ++i) {
      if (!list.isRemoved(i)) lookOf(i) = set.ready(list.at(i));
    }
  };
  const auto readyRecords = [&](int32_t from) {
    for (int32_t i = from; i < std::min(end, from + kStep); ++i) {
      if (!list.isRemoved(i)) set.readyRecords(lookOf(i));
    }
  };
  readyLooks(begin);
  readyLooks(begin + kStep);
  readyRecords(begin);
  for (int32_t start = begin; start < end; start += kStep) {
    const int32_t stop = std::min(end, start + kStep);
    if (stop + kStep < end) readyLooks(stop + kStep);
    if (stop < end) readyRecords(stop);
    for (int32_t i = start; i < stop; ++i) {
      const bool skipped = list.isRemoved(i) || list.at(i).empty();
      each(i, skipped ? std::nullopt : set.find(list.at(i), lookOf(i)));
    }
  }
}

// The walk over the list that removes what the set names, recording each removal's file and
// line (see kRowDetail).
class SuppressionWalk {
 public:
  SuppressionWalk(StepInput& input, const SuppressionSet& set, size_t files)
      : input_(input), list_(input.list), set_(set), table_(input.list.table()) {
    for (uint16_t f = 0; f < files; ++f) names_.push_back(list_.recordText(set.fileName(f)));
  }

  // Every entry looked for, on this thread and a helper (which takes blocks of entries ahead
  // of this walk), each looking ahead as findAhead does.
  void walk() {
    struct Tester {
      const SuppressionSet* set;
      // 0 for none; else the origin, with the top bit set.
      static uint64_t verdictOf(const std::optional<SuppressionKeys::Origin>& o) {
        return o ? uint64_t{1} << 63 | uint64_t{o->file} << 32 | o->line : 0;
      }
      uint64_t verdict(std::string_view address) const {
        return address.empty() ? 0 : verdictOf(set->find(address));
      }
      void verdicts(const AddressList& list, int32_t begin, int32_t end, uint64_t* out) const {
        findAhead(list, *set, begin, end,
                  [&](int32_t i, const auto& o) { out[i - begin] = verdictOf(o); });
      }
    };
    struct OwnTester {
      Tester tester;
    };
    Tester tester{&set_};
    auto ahead = verdictsAhead<Tester, uint64_t>(list_, [this] { return OwnTester{{&set_}}; });
    if (!ahead) {  // a short list
      findAhead(list_, set_, 0, list_.size(), [&](int32_t i, const auto& origin) {
        report(i);
        if (origin) remove(i, *origin);
      });
      return;
    }
    for (int32_t i = 0; i <= list_.upper(); ++i) {
      report(i);
      if (list_.isRemoved(i)) continue;
      const uint64_t v = ahead->get(i, tester);
      if (v != 0) remove(i, {static_cast<uint32_t>(v), static_cast<uint16_t>(v >> 32)});
    }
  }

  // A table's row goes whole: its other addresses with the suppressed one.
  void wholeRows() {
    if (rowsHit_.empty()) return;
    for (int32_t i = 0; i <= list_.upper(); ++i) {
      if (list_.isRemoved(i)) continue;
      const auto row = table_->rowOf(list_.entries()[i].place());
      if (!row) continue;
      const auto hit = rowsHit_.find(*row);
      if (hit == rowsHit_.end()) continue;
      if (list_.markRemoved(i, input_.self, hit->second | kRowDetail, true)) ++removed_;
    }
  }

  int32_t removed() const { return removed_; }

 private:
  void report(int32_t i) {
    if (i % kSuppressReportEvery != 0) return;
    input_.progress.setValue(percentage(i, list_.upper()));
    input_.progress.setStatus(StatusText{"Checked ", i, " addresses."});
    input_.progress.yield();
  }

  void remove(int32_t i, const SuppressionKeys::Origin& origin) {
    const uint32_t detail = detailOf(origin);
    const Place offset = list_.entries()[i].place();
    if (list_.markRemoved(i, input_.self, detail, true)) ++removed_;
    if (table_ && table_->severalPerRow) {
      if (const auto row = table_->rowOf(offset)) rowsHit_.emplace(*row, detail);
    }
  }

  // The file's name recorded once and the line; past what a detail holds, the whole text
  // recorded once per origin.
  uint32_t detailOf(const SuppressionKeys::Origin& o) {
    if (names_[o.file] <= kMostPackedName && o.line <= kMostPackedLine) {
      return names_[o.file] << kLineBits | o.line;
    }
    const uint64_t id = uint64_t{o.file} << 32 | o.line;
    const auto found = details_.find(id);
    if (found != details_.end()) return found->second;
    const uint32_t d = kWholeText | list_.recordText(set_.fileName(o.file) + " (line " +
                                                     std::to_string(o.line) + ")");
    details_.emplace(id, d);
    return d;
  }

  StepInput& input_;
  AddressList& list_;
  const SuppressionSet& set_;
  const LoadedTable* table_;
  std::vector<uint32_t> names_;
  std::unordered_map<uint64_t, uint32_t> details_;
  std::unordered_map<uint32_t, uint32_t> rowsHit_;  // row: the detail of its suppressed address
  int32_t removed_ = 0;
};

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

  SuppressionWalk walk(input, set, files.size());
  walk.walk();
  walk.wholeRows();
  input.notices.insert(input.notices.end(), badEntries.begin(), badEntries.end());
  return walk.removed();
}

std::string suppressionReason(const AddressList& list, uint32_t detail) {
  const uint32_t d = detail & ~kRowDetail;
  const std::string where =
      (d & kWholeText) ? list.recordedText(d & ~kWholeText)
                       : list.recordedText(d >> kLineBits) + " (line " +
                             std::to_string(d & kMostPackedLine) + ")";
  if (detail & kRowDetail) return "its row holds an address on suppression list " + where;
  return "on suppression list " + where;
}

std::string_view suppressionKind(uint32_t detail) {
  return detail & kRowDetail ? "row holds a suppressed address" : "on a suppression list";
}

}  // namespace brisko
