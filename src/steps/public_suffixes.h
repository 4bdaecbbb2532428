// The public suffix list, through libpsl: the system's (Debian's publicsuffix package), else
// libpsl's built-in one. The current standards' address rules ask it whether a top-level domain
// exists and whether a domain is a public suffix; Check Domains asks where a domain's registrable
// part begins, so that a list entry above it (a public suffix) matches nothing. Knows no Qt.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct psl_ctx_st;

namespace brisko {

class PublicSuffixes {
 public:
  // Reads the system's list, or takes libpsl's built-in one when the system has none.
  PublicSuffixes();
  ~PublicSuffixes();
  PublicSuffixes(const PublicSuffixes&) = delete;
  PublicSuffixes& operator=(const PublicSuffixes&) = delete;

  // The list of the program, read once.
  static const PublicSuffixes& system();

  // Whether there is a list at all (libpsl may be built without one).
  bool available() const { return psl_ != nullptr; }
  // Whether a top-level domain (ASCII, small letters) is one of the ICANN section's.
  bool topLevelExists(const std::string& top) const;
  // Whether a domain (ASCII, small letters) is a public suffix of the ICANN section.
  bool isIcannSuffix(const std::string& domain) const;
  // The registrable part of a domain (ASCII, small letters), both sections of the list
  // counted: "b.ddns.net" of "a.b.ddns.net"; nothing for a public suffix itself, or without a
  // list.
  std::optional<std::string_view> registrablePart(const std::string& domain) const;
  // Which list is in use and its date: "the system's public suffix list of 2023-02-09" or
  // "libpsl's built-in public suffix list of ...".
  std::string description() const;

 private:
  psl_ctx_st* psl_ = nullptr;
  bool builtIn_ = false;
  std::string date_;
};

}  // namespace brisko
