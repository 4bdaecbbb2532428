// The checks of Check Domains that need no network: throwaway-address domains, role mailboxes
// and likely typos of well-known mail domains, by the lists in data/domains (built into the
// program; scripts/refresh-throwaway-domains renews the first).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "steps/public_suffixes.h"

namespace brisko {

// The lists' texts as built in: one name a line, lines starting with "#" are comments.
std::string_view builtInThrowawayDomains();
std::string_view builtInRoleMailboxes();
std::string_view builtInMailProviders();

// Invariants: every name is in small letters; throwaway_ is sorted for binary search;
// rolesByLength_[n] holds the role mailboxes n letters long (none longer than kLongestRole is
// kept). Views point into the texts given.
class DomainLists {
 public:
  // Lists from texts in the built-in format; throwaway entries are matched up to the
  // registrable part of a domain as suffixes tells it.
  DomainLists(std::string_view throwaway, std::string_view roles, std::string_view providers,
              const PublicSuffixes& suffixes = PublicSuffixes::system());
  // The lists built into the program, read once.
  static const DomainLists& builtIn();

  // Whether domain (ASCII, small letters) or one of its parent domains down to its registrable
  // part is a throwaway-address domain ("a.b.mailinator.com" is, through "mailinator.com"). An
  // entry that is a public suffix, of either section of the list ("edu.pl", "ddns.net"),
  // matches nothing: what lies below it belongs to others.
  bool isThrowaway(std::string_view domain) const;
  // Whether the part before the @ (letter case ignored), without a "+tag", is a role mailbox;
  // the mailbox, when it is.
  std::optional<std::string_view> roleOf(std::string_view local) const;
  // The well-known mail domain that domain (small letters) is one edit from, when it is not
  // one itself: a letter changed, added or dropped, or two neighbours swapped.
  std::optional<std::string_view> typoOf(std::string_view domain) const;
  // The same, as the mail domain's place among providers().
  std::optional<size_t> typoIndexOf(std::string_view domain) const;
  const std::vector<std::string_view>& providers() const { return providers_; }

 private:
  static constexpr size_t kLongestRole = 32;
  const PublicSuffixes& suffixes_;
  std::vector<std::string_view> throwaway_, providers_;
  std::vector<std::vector<std::string_view>> rolesByLength_;
};

// Whether a and b are at most one edit apart (see DomainLists::typoOf).
bool oneEditApart(std::string_view a, std::string_view b);

}  // namespace brisko
