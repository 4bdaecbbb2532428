// Suppression lists: the addresses a sender must never mail again (unsubscribed, complained,
// bounced), as a mailing service exports them. A suppression file holds, one a line or in a
// table's address column, addresses, domains ("@example.com" or "example.com") and digests of
// addresses (32 hex digits for MD5, 64 for SHA-256, of the address trimmed of spaces and tabs
// with the letters A-Z made small); the step removes every address of the list that one of its
// files names. Knows no Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/progress.h"
#include "list/address_list.h"
#include "steps/duplicates.h"
#include "steps/step_catalogue.h"

namespace brisko {

// What a suppression file's entry holds.
enum class SuppressionKind : uint8_t { Address, Domain, Md5, Sha256, None };

// The kind of an entry (a line's field, as the list loader reads it), and into key what is
// kept of it: an address or a domain with the letters A-Z made small, or a digest's bytes.
// Spaces and tabs around it do not count. None for anything else (a name, a sentence, an
// address with a space inside).
SuppressionKind suppressionKindOf(std::string_view entry, std::string& key);

// The text a digest is taken of: the address trimmed of spaces and tabs, A-Z made a-z, every
// other byte as it is (an international address stays in its UTF-8 bytes).
std::string digestForm(std::string_view address);
// MD5 and SHA-256 through Nettle.
std::array<uint8_t, 16> md5Of(std::string_view text);
std::array<uint8_t, 32> sha256Of(std::string_view text);

// Keys and where each came from. Each key is a record in one arena: its size (2 bytes), its
// origin (6 bytes) and its bytes; an open-addressing table of 8-byte slots (a tag of the key's
// hash and the record's place, at most half of them used) finds it. Per key: its bytes, 8
// bytes of record and 16 to 32 of slots. The first of equal keys is kept; keys are at most
// 65,535 bytes.
class SuppressionKeys {
 public:
  struct Origin {
    uint32_t line = 0;  // 1-based, in its file
    uint16_t file = 0;  // index among the files read
  };
  using Hash = uint64_t (*)(std::string_view text, const DuplicateHashKey& key);
  // folded: keys compare with ASCII letters folded (addresses, domains); else byte for byte.
  SuppressionKeys(Hash hash, bool folded, const DuplicateHashKey& key)
      : hash_(hash), folded_(folded), key_(key) {}

  // Room for more keys, taken once.
  void reserve(size_t more);
  // A text's hash, and the slot it is looked for in fetched ahead of the look; then, once the
  // slot is at hand, the record it points to when its tag is the hash's.
  uint64_t hashOf(std::string_view text) const { return hash_(text, key_); }
  void prefetch(uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  void prefetchRecord(uint64_t hash) const;
  void add(std::string_view key, Origin origin) { add(key, origin, hashOf(key)); }
  void add(std::string_view key, Origin origin, uint64_t hash);
  // The origin of the key equal to text (letters folded when the table folds), if any; hash
  // is text's.
  std::optional<Origin> find(std::string_view text) const { return find(text, hashOf(text)); }
  std::optional<Origin> find(std::string_view text, uint64_t hash) const;
  size_t size() const { return count_; }
  // The bytes held: records and slots.
  size_t bytes() const { return arena_.capacity() + slots_.capacity() * sizeof(uint64_t); }

 private:
  static constexpr size_t kRecordHead = 8;  // size and origin
  static constexpr int kPlaceBits = 40;
  static constexpr uint64_t kPlaceMask = (uint64_t{1} << kPlaceBits) - 1;
  static uint64_t tagOf(uint64_t hash) { return hash & ~kPlaceMask; }
  bool equal(uint64_t place, std::string_view text) const;
  std::string_view keyAt(uint64_t place) const;
  void grow(size_t slots);

  Hash hash_;
  bool folded_;
  DuplicateHashKey key_;
  std::vector<char> arena_;
  size_t count_ = 0;
  // 0: empty; else the hash's upper 24 bits and the record's place in the arena, plus one.
  std::vector<uint64_t> slots_;
};

// What the suppression files say, read one after another: every entry filed by its kind.
class SuppressionSet {
 public:
  SuppressionSet();

  // What a file held.
  struct FileRead {
    size_t usable = 0;
    // Entries that are no address, domain or digest: their count, and the first ones with
    // their lines.
    size_t badCount = 0;
    std::vector<std::pair<uint32_t, std::string>> bad;
  };
  // Files the entries of list (a suppression file as loaded, plain or as a table) under name.
  FileRead addFile(const std::string& name, const AddressList& list);

  // Where address (as the list to clean holds it) is suppressed: by itself, by its domain, or
  // by a digest of it; nothing when it is not. A look may be readied ahead (its hashes worked
  // out and its slots fetched) while other addresses are looked for.
  struct Look {
    uint64_t address = 0, domain = 0, md5 = 0, sha256 = 0;  // hashes
    std::array<uint8_t, 16> md5Digest{};
    std::array<uint8_t, 32> sha256Digest{};
  };
  Look ready(std::string_view address) const;
  // The second stage of a look readied a while before: the records its slots point to.
  void readyRecords(const Look& look) const;
  std::optional<SuppressionKeys::Origin> find(std::string_view address, const Look& look) const;
  std::optional<SuppressionKeys::Origin> find(std::string_view address) const {
    return find(address, ready(address));
  }

  const std::string& fileName(uint16_t file) const { return files_[file]; }
  bool hasDigests() const { return md5_.size() + sha256_.size() > 0; }
  bool hasDomains() const { return domains_.size() > 0; }
  size_t bytes() const;

 private:
  DuplicateHashKey key_;
  SuppressionKeys addresses_, domains_, md5_, sha256_;
  std::vector<std::string> files_;
};

// The files' names shown in reasons and messages: the last part of the path.
std::string suppressionFileName(const std::string& path);

// The step: reads each file (a table by its address column when its first line looks like a
// table's header), then removes every address the files name, even one on the list of addresses
// to keep; in a table with several addresses a row, the row's other addresses go with it.
// Returns the count removed; a file that cannot be read, or holds no usable entry, leaves the
// list as it is and says why in a critical notice.
int32_t RemoveSuppressed(StepInput& input, const std::vector<std::string>& files);

// The reason of a removal the step recorded with detail: "on suppression list
// unsubscribes.csv (line 12)", or for an address that went with its row, what its row held.
std::string suppressionReason(const AddressList& list, uint32_t detail);
// Its kind: "on a suppression list", or "row holds a suppressed address".
std::string_view suppressionKind(uint32_t detail);

}  // namespace brisko
