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

// Keys and where each came from, in an open-addressing table of 8-byte slots (an index and a
// tag of the key's hash, at most half of them used), the keys' bytes one after another: per
// key its bytes, 4 bytes of start, 8 of origin and 16 to 32 of slots. The first of equal keys
// is kept.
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

  void add(std::string_view key, Origin origin);
  // The origin of the key equal to text (letters folded when the table folds), if any.
  const Origin* find(std::string_view text) const;
  size_t size() const { return origins_.size(); }
  // The bytes held: keys, starts, origins and slots.
  size_t bytes() const;

 private:
  bool equal(uint32_t index, std::string_view text) const;
  void grow();
  std::string_view keyAt(uint32_t index) const {
    return std::string_view(arena_).substr(starts_[index], starts_[index + 1] - starts_[index]);
  }

  Hash hash_;
  bool folded_;
  DuplicateHashKey key_;
  std::string arena_;
  std::vector<uint32_t> starts_{0};
  std::vector<Origin> origins_;
  std::vector<uint64_t> slots_;  // 0: empty; else (index + 1) | (hash's upper half << 32)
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
  // by a digest of it; nothing when it is not.
  const SuppressionKeys::Origin* find(std::string_view address) const;

  const std::string& fileName(uint16_t file) const { return files_[file]; }
  bool hasDigests() const { return md5_.size() + sha256_.size() > 0; }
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

}  // namespace brisko
