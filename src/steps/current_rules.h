// Validation by the current standards, the second rule set beside the classic pattern: an address
// as mail services take it now, with every top-level domain that exists, plus tags and
// international addresses. Bytes of 0x80 and above are read as UTF-8. The rules, in the order
// checked (each refusal has its own reason, naming the part at fault):
// - at most 254 bytes in all; valid UTF-8; no character beyond ASCII that is a control, format
//   (zero-width, direction marks), private-use or unassigned character, a space or a line or
//   paragraph separator; the text in Unicode's composed form (NFC);
// - a local part in double quotes is refused; one "@", with something before and after it;
// - the local part: at most 64 bytes, a dot-atom (letters, digits and
//   ! # $ % & ' * + - / = ? ^ _ ` { | } ~, dots only between characters, never two together),
//   any other non-ASCII character allowed;
// - the domain: an address in brackets is refused; an international domain is converted to
//   its ASCII form with libidn2 (IDNA 2008, UTS #46 mapping, non-transitional); at most 253
//   bytes; labels of 1 to 63 letters, digits and hyphens, no hyphen at either end, no "--"
//   in the 3rd and 4th places unless the label is an international one's ASCII form ("xn--");
// - its top-level domain is none kept for special use (onion, local, localhost, test, invalid,
//   example, arpa), is one of the ICANN section of the public suffix list, and the domain is
//   not itself a public suffix ("co.uk").
// A domain written in compatibility characters (full-width letters) is accepted, as mail
// software maps it to its usual form; the verdict says so. Letter case is ignored; the entry
// is never changed. Characters are judged by libunistring (already beneath libidn2). Knows no
// Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "steps/duplicates.h"
#include "steps/public_suffixes.h"

namespace brisko {

class CurrentRules {
 public:
  // Rules over a public suffix list (the program's: PublicSuffixes::system()).
  explicit CurrentRules(const PublicSuffixes& suffixes);
  CurrentRules(const CurrentRules&) = delete;
  CurrentRules& operator=(const CurrentRules&) = delete;

  // The verdicts on the domains seen in one walk over a list, each domain checked once in
  // whatever letter case (a list names few domains many times); at most 65,536 are kept, under
  // a hash keyed afresh for each walk, so no list can be made to pile them up.
  class DomainVerdicts {
   public:
    uint8_t verdict(const CurrentRules& rules, std::string_view domain);

   private:
    // Looked up by a view of the entry's bytes, with no copy.
    struct Hash {
      using is_transparent = void;
      Hash() : key(freshDuplicateHashKey()) {}
      DuplicateHashKey key;
      size_t operator()(std::string_view s) const { return duplicateHash(s, key); }
    };
    std::unordered_map<std::string, uint8_t, Hash, std::equal_to<>> known_;
    std::string folded_;  // the domain looked up, letter case folded
  };

  // Why text is no address by these rules, in plain words; empty when it is one.
  std::string reason(std::string_view text) const;
  bool accepts(std::string_view text) const { return reason(text).empty(); }
  // The same verdict, the domain's looked up in domains: refused, accepted, or accepted with a
  // domain written in compatibility characters (see compatibilityForm).
  static constexpr uint8_t kRefused = 0, kAccepted = 1, kAcceptedMapped = 2;
  uint8_t verdict(std::string_view text, DomainVerdicts& domains) const;
  // For a domain written in compatibility characters (full-width letters, say), the form mail
  // software reads it as, through UTS #46: "gmail.com" for "ｇｍａｉｌ.com"; nothing for a
  // domain in ordinary characters.
  std::optional<std::string> compatibilityForm(std::string_view domain) const;
  // Why a domain (the part after the @) is refused; empty when it is accepted.
  std::string domainReason(std::string_view domain) const;

  // Which public suffix list is in use and its date, for --version: "the system's public
  // suffix list of 2023-02-09" or "libpsl's built-in public suffix list of ...".
  std::string listDescription() const;

 private:
  const PublicSuffixes& suffixes_;
};

// The rules shared by the program: one list read once.
const CurrentRules& currentRules();

}  // namespace brisko
