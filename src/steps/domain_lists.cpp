// Reading the domain lists and answering from them.
#include "steps/domain_lists.h"

#include <algorithm>

#include "core/ascii.h"

namespace brisko {
namespace {

// Returned views point into text, which must outlive them; leading spaces are kept, and only
// trailing spaces and carriage returns are trimmed.
std::vector<std::string_view> namesOf(std::string_view text) {
  std::vector<std::string_view> names;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // The min keeps the last line, which has no newline, from running past the end.
    text.remove_prefix(std::min(end + 1, text.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (!line.empty() && line.front() != '#') names.push_back(line);
  }
  return names;
}

}  // namespace

DomainLists::DomainLists(std::string_view throwaway, std::string_view roles,
                         std::string_view providers, const PublicSuffixes& suffixes)
    : suffixes_(suffixes),
      throwaway_(namesOf(throwaway)),
      providers_(namesOf(providers)),
      rolesByLength_(kLongestRole + 1) {
  // Sorted so that isThrowaway can use binary search; duplicate names are harmless.
  std::sort(throwaway_.begin(), throwaway_.end());
  for (const std::string_view role : namesOf(roles)) {
    // Roles longer than kLongestRole are dropped, keeping each length within rolesByLength_.
    if (role.size() <= kLongestRole) rolesByLength_[role.size()].push_back(role);
  }
}

const DomainLists& DomainLists::builtIn() {
  static const DomainLists lists(builtInThrowawayDomains(), builtInRoleMailboxes(),
                                 builtInMailProviders());
  return lists;
}

bool DomainLists::isThrowaway(std::string_view domain) const {
  const std::string_view whole = domain;
  for (;;) {
    // Tries the whole domain and then each parent in turn: "a.b.mailinator.com", then
    // "b.mailinator.com", then "mailinator.com".
    if (std::binary_search(throwaway_.begin(), throwaway_.end(), domain)) {
      // Found: it counts when it lies at or below the registrable part (looked up only now,
      // as most domains are on no list).
      const auto registrable = suffixes_.registrablePart(std::string(whole));
      // If "ddns.net" matches for "x.ddns.net", whose registrable part is "x.ddns.net", the match
      // is shorter, so this gives false; with no registrable part it also gives false.
      return registrable && domain.size() >= registrable->size();
    }
    const size_t dot = domain.find('.');
    if (dot == std::string_view::npos) return false;
    domain.remove_prefix(dot + 1);
    // A top-level domain alone is never one.
    if (domain.find('.') == std::string_view::npos) return false;
  }
}

std::optional<std::string_view> DomainLists::roleOf(std::string_view local) const {
  // "Info+news" becomes "Info", compared letter by letter in small letters; an empty part finds no
  // role, as namesOf keeps no empty names.
  local = local.substr(0, local.find('+'));
  if (local.size() > kLongestRole) return std::nullopt;
  for (const std::string_view role : rolesByLength_[local.size()]) {
    size_t k = 0;
    while (k < local.size()) {
      const char c = local[k];
      if (asciiLower(c) != role[k]) break;
      ++k;
    }
    if (k == local.size()) return role;
  }
  return std::nullopt;
}

std::optional<std::string_view> DomainLists::typoOf(std::string_view domain) const {
  const auto index = typoIndexOf(domain);
  if (!index) return std::nullopt;
  return providers_[*index];
}

std::optional<size_t> DomainLists::typoIndexOf(std::string_view domain) const {
  // An exact provider is never its own typo; otherwise the first provider in list order that is
  // one edit away wins.
  if (std::find(providers_.begin(), providers_.end(), domain) != providers_.end()) {
    return std::nullopt;
  }
  for (size_t k = 0; k < providers_.size(); ++k) {
    if (oneEditApart(domain, providers_[k])) return k;
  }
  return std::nullopt;
}

bool oneEditApart(std::string_view a, std::string_view b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (i == a.size()) return true;  // equal, or b has one more at the end
  // "gmial.com" against "gmail.com": they first differ at index 2, the tails after it differ, and
  // the swap test finds 'i' and 'a' crossed, so it gives true.
  if (a.size() == b.size()) {
    // One letter changed, or two neighbours swapped.
    if (a.substr(i + 1) == b.substr(i + 1)) return true;
    return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
           a.substr(i + 2) == b.substr(i + 2);
  }
  // "gmal.com" against "gmail.com": they first differ at index 3, and "l.com" equals b's tail
  // after the extra 'i'.
  return a.substr(i) == b.substr(i + 1);  // one letter added
}

}  // namespace brisko
