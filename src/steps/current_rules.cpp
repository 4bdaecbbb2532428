// The current standards' address rules over libidn2 and libpsl.
#include "steps/current_rules.h"

#include <idn2.h>
#include <unicase.h>
#include <unictype.h>
#include <uniname.h>
#include <uninorm.h>
#include <unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "core/ascii.h"
#include "steps/reason_text.h"

namespace brisko {
namespace {

// Why a character other than ASCII has no place in an address: a control, format (invisible:
// zero-width and direction marks), private-use or unassigned character, a space or a line or
// paragraph separator; empty for any other. No mailbox is named with one, and several make an
// address show as another.
std::string characterReason(ucs4_t c) {
  struct Kind {
    uint32_t mask;
    const char* name;
  };
  static constexpr Kind kKinds[] = {
      {UC_CATEGORY_MASK_Cc, "control character"},
      {UC_CATEGORY_MASK_Cf, "format character"},
      {UC_CATEGORY_MASK_Co, "private-use character"},
      {UC_CATEGORY_MASK_Cn, "unassigned character"},
      {UC_CATEGORY_MASK_Zs, "space character"},
      {UC_CATEGORY_MASK_Zl | UC_CATEGORY_MASK_Zp, "separator character"},
  };
  for (const Kind& kind : kKinds) {
    if (!uc_is_general_category_withtable(c, kind.mask)) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    std::string reason = std::string(kind.name) + " " + code;
    char name[UNINAME_MAX];
    if (unicode_character_name(c, name) != nullptr) reason += std::string(" (") + name + ")";
    return reason + " not allowed";
  }
  return {};
}

// The checks of the characters of valid UTF-8 that holds some beyond ASCII: each character's
// own, then the whole text's form, which must be Unicode's composed one (NFC), as a mailbox's
// name is stored.
std::string unicodeReason(std::string_view text) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size();) {
    ucs4_t c = 0;
    const int length = u8_mbtouc(&c, bytes + i, text.size() - i);
    if (c >= 0x80) {
      if (std::string reason = characterReason(c); !reason.empty()) return reason;
    }
    i += static_cast<size_t>(length);
  }
  size_t length = 0;
  uint8_t* composed = u8_normalize(UNINORM_NFC, bytes, text.size(), nullptr, &length);
  const bool same =
      composed != nullptr && length == text.size() && std::memcmp(composed, bytes, length) == 0;
  std::free(composed);
  return same ? std::string() : "not in Unicode's composed form (NFC)";
}

// Top-level domains kept for special use (RFC 6761 and RFC 7686, and the infrastructure's
// own): no mail is delivered there.
bool specialUseTopLevel(std::string_view top) {
  for (const std::string_view name :
       {"onion", "local", "localhost", "test", "invalid", "example", "arpa"}) {
    if (top == name) return true;
  }
  return false;
}

// A text in small letters with letter case folded beyond ASCII too, in normal form nf.
std::string foldedIn(uninorm_t nf, std::string_view text) {
  size_t length = 0;
  uint8_t* folded = u8_casefold(reinterpret_cast<const uint8_t*>(text.data()), text.size(), nullptr,
                                nf, nullptr, &length);
  if (folded == nullptr) return {};
  std::string out(reinterpret_cast<const char*>(folded), length);
  std::free(folded);
  return out;
}

bool isAtext(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char s : std::string_view("!#$%&'*+-/=?^_`{|}~")) {
    if (c == static_cast<unsigned char>(s)) return true;
  }
  return c >= 0x80;  // the bytes of a non-ASCII character (UTF-8 checked before)
}

std::string localPartReason(std::string_view local) {
  if (local.size() > 64) return "local part longer than 64 bytes";
  if (local.front() == '.') return "local part starts with a dot";
  if (local.back() == '.') return "local part ends with a dot";
  if (local.find("..") != std::string_view::npos) return "two dots in a row in the local part";
  for (const char ch : local) {
    const auto c = static_cast<unsigned char>(ch);
    if (c != '.' && !isAtext(c))
      return "character " + shownByte(c) + " not allowed in the local part";
  }
  return {};
}

// The checks of an ASCII domain's labels.
std::string labelsReason(std::string_view domain) {
  size_t start = 0;
  for (;;) {
    const size_t dot = std::min(domain.find('.', start), domain.size());
    const std::string_view label = domain.substr(start, dot - start);
    if (label.empty()) return "empty label in the domain";
    if (label.size() > 63) return "label \"" + std::string(label) + "\" longer than 63 bytes";
    for (const char ch : label) {
      const auto c = static_cast<unsigned char>(ch);
      const bool ok =
          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
      if (!ok) return "character " + shownByte(c) + " not allowed in the domain";
    }
    if (label.front() == '-') {
      return "label \"" + std::string(label) + "\" starts with a hyphen";
    }
    if (label.back() == '-') return "label \"" + std::string(label) + "\" ends with a hyphen";
    // Labels with "--" in their 3rd and 4th places are kept for encodings; only "xn--" (an
    // international label's ASCII form, checked by libidn2) is in use.
    if (label.size() >= 4 && label.substr(2, 2) == "--" && label.substr(0, 2) != "xn") {
      return "label \"" + std::string(label) + "\" has \"--\" in its 3rd and 4th places";
    }
    if (dot == domain.size()) return {};
    start = dot + 1;
  }
}

}  // namespace

CurrentRules::CurrentRules(const PublicSuffixes& suffixes) : suffixes_(suffixes) {}

std::string CurrentRules::listDescription() const { return suffixes_.description(); }

uint8_t CurrentRules::DomainVerdicts::verdict(const CurrentRules& rules, std::string_view domain) {
  folded_.assign(domain);
  lowerAsciiInPlace(folded_);
  const auto found = known_.find(folded_);
  if (found != known_.end()) return found->second;
  if (known_.size() >= (size_t{1} << 16)) known_ = decltype(known_)();
  uint8_t verdict = kRefused;
  if (rules.domainReason(domain).empty()) {
    verdict = rules.compatibilityForm(domain) ? kAcceptedMapped : kAccepted;
  }
  return known_.emplace(folded_, verdict).first->second;
}

// The checks before the domain's: empty when they pass, with local and domain set.
std::string addressReason(std::string_view text, std::string_view& local, std::string_view& domain);

uint8_t CurrentRules::verdict(std::string_view text, DomainVerdicts& domains) const {
  std::string_view local, domain;
  if (!addressReason(text, local, domain).empty()) return kRefused;
  return domains.verdict(*this, domain);
}

std::string CurrentRules::reason(std::string_view text) const {
  std::string_view local, domain;
  if (std::string reason = addressReason(text, local, domain); !reason.empty()) return reason;
  return domainReason(domain);
}

std::string addressReason(std::string_view text, std::string_view& local,
                          std::string_view& domain) {
  if (text.empty()) return "empty";
  if (text.size() > 254) return "address longer than 254 bytes";
  const Utf8 form = checkUtf8(text);
  if (form == Utf8::Invalid) return "not valid UTF-8";
  if (form == Utf8::Wide) {
    if (std::string reason = unicodeReason(text); !reason.empty()) return reason;
  }
  if (text.front() == '"') return "a local part in quotes is not accepted";
  const size_t at = text.find('@');
  if (at == std::string_view::npos) return "no @";
  if (text.find('@', at + 1) != std::string_view::npos) return "more than one @";
  local = text.substr(0, at);
  domain = text.substr(at + 1);
  if (local.empty()) return "nothing before the @";
  if (domain.empty()) return "nothing after the @";
  return localPartReason(local);
}

std::string CurrentRules::domainReason(std::string_view domain) const {
  if (domain.front() == '[') return "an address in brackets is not accepted";

  // The domain's ASCII form, letter case folded.
  std::string ascii;
  bool international = false;
  for (const char c : domain) international |= static_cast<unsigned char>(c) >= 0x80;
  // A label already in its ASCII form ("xn--...") is checked by libidn2 too.
  const std::string folded = lowerAscii(domain);
  if (international || folded.rfind("xn--", 0) == 0 || folded.find(".xn--") != std::string::npos) {
    const std::string typed(domain);
    uint8_t* converted = nullptr;
    const int rc = idn2_lookup_u8(reinterpret_cast<const uint8_t*>(typed.c_str()), &converted,
                                  IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
    if (rc != IDN2_OK) {
      return std::string("international domain name not allowed: ") + idn2_strerror(rc);
    }
    ascii = lowerAscii(reinterpret_cast<const char*>(converted));
    idn2_free(converted);
  } else {
    ascii = folded;
  }
  if (ascii.size() > 253) return "domain longer than 253 bytes";
  if (std::string reason = labelsReason(ascii); !reason.empty()) return reason;

  const size_t lastDot = ascii.rfind('.');
  const std::string top = lastDot == std::string::npos ? ascii : ascii.substr(lastDot + 1);
  if (specialUseTopLevel(top)) {
    return "top-level domain \"." + top + "\" is kept for special use, not for mail";
  }
  if (!suffixes_.available()) return "no public suffix list to check the domain against";
  if (!suffixes_.topLevelExists(top)) {
    const size_t typedDot = domain.rfind('.');
    const std::string_view shownTop =
        typedDot == std::string_view::npos ? domain : domain.substr(typedDot + 1);
    return "top-level domain \"." + std::string(shownTop) + "\" does not exist";
  }
  if (suffixes_.isIcannSuffix(ascii)) {
    return "\"" + std::string(domain) + "\" is a public suffix, not a domain someone owns";
  }
  return {};
}

std::optional<std::string> CurrentRules::compatibilityForm(std::string_view domain) const {
  const auto wide = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  if (std::none_of(domain.begin(), domain.end(), wide)) return std::nullopt;
  const std::string compatible = foldedIn(UNINORM_NFKC, domain);
  if (compatible.empty() || compatible == foldedIn(UNINORM_NFC, domain)) return std::nullopt;
  // As mail software reads it: the ASCII form libidn2 makes, shown as text again.
  const std::string typed(domain);
  char* ascii = nullptr;
  if (idn2_to_ascii_8z(typed.c_str(), &ascii, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK) {
    return compatible;
  }
  char* shown = nullptr;
  std::string form = idn2_to_unicode_8z8z(ascii, &shown, 0) == IDN2_OK ? shown : ascii;
  std::free(shown);
  std::free(ascii);
  return form;
}

const CurrentRules& currentRules() {
  static const CurrentRules rules(PublicSuffixes::system());
  return rules;
}

}  // namespace brisko
