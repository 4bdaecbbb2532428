// Today's address rules over libidn2 and libpsl.
#include "steps/current_rules.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>

#include "steps/reason_text.h"

namespace brisko {
namespace {

// Whether text is valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool validUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      cp = b & 0x07u;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    if ((length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (length == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += length;
  }
  return true;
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

bool CurrentRules::DomainVerdicts::accepts(const CurrentRules& rules, std::string_view domain) {
  folded_.assign(domain);
  for (char& c : folded_) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto found = known_.find(folded_);
  if (found != known_.end()) return found->second;
  if (known_.size() >= (size_t{1} << 16)) known_ = decltype(known_)();
  return known_.emplace(folded_, rules.domainReason(domain).empty()).first->second;
}

// The checks before the domain's: empty when they pass, with local and domain set.
std::string addressReason(std::string_view text, std::string_view& local, std::string_view& domain);

bool CurrentRules::accepts(std::string_view text, DomainVerdicts& domains) const {
  std::string_view local, domain;
  if (!addressReason(text, local, domain).empty()) return false;
  return domains.accepts(*this, domain);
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
  if (!validUtf8(text)) return "not valid UTF-8";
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

  if (!suffixes_.available()) return "no public suffix list to check the domain against";
  const size_t lastDot = ascii.rfind('.');
  const std::string top = lastDot == std::string::npos ? ascii : ascii.substr(lastDot + 1);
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

const CurrentRules& currentRules() {
  static const CurrentRules rules(PublicSuffixes::system());
  return rules;
}

}  // namespace brisko
