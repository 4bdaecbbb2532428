// The checks of Check Domains over a list.
#include "steps/check_domains.h"

#include <idn2.h>

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/counted.h"
#include "steps/domain_lists.h"
#include "steps/duplicates.h"
#include "steps/reason_text.h"
#include "steps/verdicts_ahead.h"

namespace brisko {
namespace {

constexpr int32_t kReadReportEvery = 1000;

// A removal's detail: the finding (bits 0-3), for a typo the DNS finding that proves it (bits
// 4-7), and for a typo the index of the mail domain's name recorded with the list (the rest).
uint32_t detailOf(DomainFinding finding, uint32_t index = 0, DomainFinding why = {}) {
  return static_cast<uint32_t>(finding) | (static_cast<uint32_t>(why) << 4) | (index << 8);
}

}  // namespace

DomainFinding findingOf(MailVerdict v) {
  switch (v) {
    case MailVerdict::NullMx:
      return DomainFinding::NullMx;
    case MailVerdict::NoDomain:
      return DomainFinding::NoDomain;
    case MailVerdict::NoMailHost:
      return DomainFinding::NoMailHost;
    default:
      return DomainFinding::NoMailServer;
  }
}

namespace {

// Texts are filed by a hash keyed afresh for each cache (see duplicates.h), so no list can be
// made whose domains all land in one run of slots.
struct KeyedHash {
  using is_transparent = void;
  DuplicateHashKey key = freshDuplicateHashKey();
  size_t operator()(std::string_view text) const { return exactHash(text, key); }
};

// What the lists say of a domain as an address writes it.
struct DomainFacts {
  static constexpr uint32_t kNotAsked = UINT32_MAX;
  bool named = false;  // a domain is there (not only dots)
  bool throwaway = false;
  std::optional<size_t> typoOf;    // the mail domain it is a typo of, among the providers
  std::string ascii;               // the domain in ASCII and small letters (for DNS questions)
  uint32_t mailIndex = kNotAsked;  // its place among the domains to ask about, once it has one
};

// The facts of each domain text met, worked out on first sight (the lists' checks that are on
// only). Open addressing: a slot holds a text's hash and 1 + its index in known_, or 0 when
// empty; there are at least twice as many slots as texts, a power of two.
class DomainFactsCache {
 public:
  DomainFactsCache(const DomainLists& lists, bool throwaway, bool typos, bool ascii)
      : lists_(lists), throwaway_(throwaway), typos_(typos), ascii_(ascii) {}

  // The facts of a domain text; the reference holds until the next call.
  DomainFacts& of(std::string_view domain) {
    const uint64_t hash = hash_(domain);
    size_t slot = hash & (slots_.size() - 1);
    while (slots_[slot].index != 0) {
      if (slots_[slot].hash == hash) {
        Known& known = known_[slots_[slot].index - 1];
        if (known.text == domain) return known.facts;
      }
      slot = (slot + 1) & (slots_.size() - 1);
    }
    known_.push_back(Known{std::string(domain), work(domain)});
    slots_[slot] = Slot{hash, static_cast<uint32_t>(known_.size())};
    if (known_.size() * 2 > slots_.size()) grow();
    return known_.back().facts;
  }

 private:
  struct Known {
    std::string text;
    DomainFacts facts;
  };
  struct Slot {
    uint64_t hash = 0;
    uint32_t index = 0;
  };

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old) {
      if (s.index == 0) continue;
      size_t slot = s.hash & (slots_.size() - 1);
      while (slots_[slot].index != 0) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = s;
    }
  }

  DomainFacts work(std::string_view text) {
    DomainFacts facts;
    auto parts = addressParts("@" + std::string(text));
    if (!parts) return facts;
    facts.named = true;
    facts.throwaway = throwaway_ && lists_.isThrowaway(parts->domain);
    if (typos_ && !facts.throwaway) facts.typoOf = lists_.typoIndexOf(parts->domain);
    if (ascii_) facts.ascii = std::move(parts->domain);
    return facts;
  }

  const DomainLists& lists_;
  const bool throwaway_, typos_, ascii_;
  const KeyedHash hash_;
  std::vector<Known> known_;
  std::vector<Slot> slots_ = std::vector<Slot>(1024);
};

// What the lists say of one entry: no domain to check, kept by the lists (then asked about
// when the DNS check is on), or a finding of theirs (a typo with the mail domain's place among
// the providers in the bits above the fourth).
enum ListVerdict : uint32_t { kNoDomain = 0, kListsKeep = 15 };

// The lists' checks of one entry, with the domains it has seen.
class ListTester {
 public:
  ListTester(const DomainLists& lists, bool throwaway, bool roles, bool typos)
      : lists_(lists), roles_(roles), domains_(lists, throwaway, typos, false) {}

  uint32_t verdict(std::string_view address) {
    const size_t at = address.rfind('@');
    if (at == std::string_view::npos) return kNoDomain;
    const DomainFacts& domain = domains_.of(address.substr(at + 1));
    if (!domain.named) return kNoDomain;
    if (domain.throwaway) return static_cast<uint32_t>(DomainFinding::Throwaway);
    if (roles_ && lists_.roleOf(address.substr(0, at))) {
      return static_cast<uint32_t>(DomainFinding::Role);
    }
    if (domain.typoOf) {
      return detailOf(DomainFinding::Typo, static_cast<uint32_t>(*domain.typoOf));
    }
    return kListsKeep;
  }

 private:
  const DomainLists& lists_;
  const bool roles_;
  DomainFactsCache domains_;
};

// A helper thread's own tester.
struct OwnListTester {
  ListTester tester;
};

}  // namespace

std::optional<AddressParts> addressParts(std::string_view address) {
  const size_t at = address.rfind('@');
  if (at == std::string_view::npos || at + 1 >= address.size()) return std::nullopt;
  AddressParts parts{lowerAscii(address.substr(0, at)), lowerAscii(address.substr(at + 1))};
  while (!parts.domain.empty() && parts.domain.back() == '.') parts.domain.pop_back();
  if (parts.domain.empty()) return std::nullopt;
  bool ascii = true;
  for (const unsigned char c : parts.domain) ascii = ascii && c < 0x80;
  if (!ascii) {
    char* converted = nullptr;
    if (idn2_to_ascii_8z(parts.domain.c_str(), &converted, IDN2_NONTRANSITIONAL) == IDN2_OK) {
      parts.domain = lowerAscii(converted);
    }
    std::free(converted);
  }
  return parts;
}

namespace {

// The domains to ask about, in the order first met, with the entries of each, and for a
// likely typo the mail domain it is one of (the index of its name recorded with the list).
struct DomainsToAsk {
  static constexpr uint32_t kNoTypo = UINT32_MAX;
  std::vector<std::string> names;
  std::vector<std::vector<int32_t>> slots;
  std::vector<uint32_t> typoOf;
  std::unordered_map<std::string, uint32_t, KeyedHash, std::equal_to<>> index;

  // Files entry i under its domain (facts.ascii), found once per way the list writes it.
  void add(DomainFacts& facts, int32_t i, uint32_t typo) {
    if (facts.mailIndex == DomainFacts::kNotAsked) {
      const auto [found, added] =
          index.try_emplace(facts.ascii, static_cast<uint32_t>(names.size()));
      if (added) {
        names.push_back(facts.ascii);
        slots.emplace_back();
        typoOf.push_back(kNoTypo);
      }
      facts.mailIndex = found->second;
    }
    if (typo != kNoTypo) typoOf[facts.mailIndex] = typo;
    slots[facts.mailIndex].push_back(i);
  }
};

}  // namespace

namespace {

// What the step says after asking DNS (no error: check.error is said already): why nothing
// was removed, or which domains could not be checked and which likely typos receive mail (in
// typoDomains, typosReceiving addresses).
void noteOutcome(StepInput& input, const MailCheck& check, const std::vector<std::string>& names,
                 size_t typosReceiving, std::vector<std::string> typoDomains) {
  if (check.untrusted) {
    input.notices.push_back(
        StepNotice{"Check Domains",
                   *check.untrusted + " Its answers cannot be trusted, so nothing was removed.",
                   true,
                   {}});
  } else if (check.noServerAnswered) {
    input.notices.push_back(StepNotice{
        "Check Domains", "No DNS server answered. Check the network connection.", true, {}});
  } else if (!check.error) {
    StepNotice notice{"Check Domains", "", false, {}};
    for (size_t d = 0; d < names.size(); ++d) {
      if (check.verdicts[d] == MailVerdict::NotChecked) notice.details.push_back(names[d]);
    }
    if (!notice.details.empty()) {
      notice.text = counted(static_cast<int64_t>(notice.details.size()),
                            "domain could not be checked, so its addresses were kept.",
                            "domains could not be checked, so their addresses were kept.");
      input.notices.push_back(std::move(notice));
    }
    if (typosReceiving > 0) {
      input.notices.push_back(StepNotice{
          "Check Domains",
          counted(static_cast<int64_t>(typosReceiving),
                  "address looks like a typo of a well-known mail domain, but its domain "
                  "receives mail, so it was kept.",
                  "addresses look like typos of well-known mail domains, but their domains "
                  "receive mail, so they were kept."),
          false, std::move(typoDomains)});
    }
  }
}

}  // namespace

int32_t CheckDomains(StepInput& input, StepId self, const DnsSettings& dns) {
  AddressList& list = input.list;
  const DomainLists& lists = DomainLists::builtIn();
  const size_t recordsBefore = list.removals().size();
  const auto on = [&](DomainCheck c) { return input.options.size() > c && input.options[c]; };
  int32_t removed = 0;
  const auto remove = [&](int32_t i, uint32_t detail) {
    if (list.markRemoved(i, self, detail)) ++removed;
  };
  // The checks that need no network, entry by entry (on long lists with a helper thread
  // working ahead); what is left, grouped by domain for the DNS questions: every domain when
  // the mail check is on, and the likely typos, which are removed only when their domain
  // cannot receive mail either (a near-miss of a well-known domain is often a real one).
  const bool throwaway = on(kCheckThrowaway), roles = on(kCheckRoles), typos = on(kCheckTypos);
  const bool mail = on(kCheckMail);
  ListTester tester(lists, throwaway, roles, typos);
  auto ahead = verdictsAhead<ListTester, uint32_t>(list, [&lists, throwaway, roles, typos] {
    return OwnListTester{ListTester(lists, throwaway, roles, typos)};
  });
  DomainFactsCache mailFacts(lists, false, false, true);
  DomainsToAsk ask;
  std::vector<uint32_t> keptProvider(lists.providers().size(), DomainsToAsk::kNoTypo);
  const int32_t upper = list.upper();
  for (int32_t i = 0; i <= upper; ++i) {
    if (i % kReadReportEvery == 0) {
      input.progress.setValue(percentage(i, upper));
      input.progress.setStatus(StatusText{"Read ", i, " addresses."});
      input.progress.yield();
    }
    if (list.isRemoved(i)) continue;
    const uint32_t verdict = ahead ? ahead->get(i, tester) : tester.verdict(list.at(i));
    if (verdict == kNoDomain) continue;
    uint32_t typo = DomainsToAsk::kNoTypo;
    if (verdict != kListsKeep) {
      if (static_cast<DomainFinding>(verdict & 0xF) != DomainFinding::Typo) {
        remove(i, verdict);
        continue;
      }
      uint32_t& kept = keptProvider[verdict >> 8];
      if (kept == DomainsToAsk::kNoTypo) kept = list.recordText(lists.providers()[verdict >> 8]);
      typo = kept;
    } else if (!mail) {
      continue;
    }
    const std::string_view address = list.at(i);
    ask.add(mailFacts.of(address.substr(address.rfind('@') + 1)), i, typo);
  }
  ahead.reset();
  ask.index.clear();
  if (ask.names.empty()) return removed;

  const std::string ofTotal =
      " of " + counted(static_cast<int64_t>(ask.names.size()), "domain", "domains") + ".";
  input.stoppedText = "Stopped: checked 0" + ofTotal;
  size_t decided = 0;
  size_t typosReceiving = 0;  // addresses
  std::vector<std::string> typoDomains;
  const MailCheck check =
      checkMailDomains(ask.names, dns, input.progress, [&](size_t d, MailVerdict v) {
        input.stoppedText = "Stopped: checked " + std::to_string(++decided) + ofTotal;
        const uint32_t typo = ask.typoOf[d];
        if (typo != DomainsToAsk::kNoTypo) {
          if (receivesNoMail(v)) {
            for (const int32_t i : ask.slots[d]) {
              remove(i, detailOf(DomainFinding::Typo, typo, findingOf(v)));
            }
          } else if (v == MailVerdict::Receives) {
            typosReceiving += ask.slots[d].size();
            typoDomains.push_back(ask.names[d] + " (like " + list.recordedText(typo) + ")");
          }
          return;
        }
        if (receivesNoMail(v)) {
          for (const int32_t i : ask.slots[d]) remove(i, detailOf(findingOf(v)));
        }
      });
  if (check.error) {
    input.notices.push_back(StepNotice{"Check Domains", *check.error, true, {}});
  }
  if (check.error || check.noServerAnswered || check.untrusted) {
    // Offline, no server to ask, or one that denies what surely exists: the step removes
    // nothing, not even what the lists found.
    std::vector<uint32_t> ours(list.removals().size() - recordsBefore);
    for (size_t k = 0; k < ours.size(); ++k) ours[k] = static_cast<uint32_t>(recordsBefore + k);
    list.putBack(ours);
    removed = 0;
  }
  noteOutcome(input, check, ask.names, typosReceiving, std::move(typoDomains));
  return removed;
}

std::string domainRemovalReason(const AddressList& list, uint32_t detail,
                                std::string_view address) {
  const auto parts = addressParts(address);
  const std::string local = parts ? parts->local.substr(0, parts->local.find('+')) : "";
  // The domain as the address writes it, in small letters.
  const size_t at = address.rfind('@');
  const std::string domain =
      at == std::string_view::npos ? std::string() : lowerAscii(address.substr(at + 1));
  const auto says = [&](DomainFinding finding) -> std::string {
    switch (finding) {
      case DomainFinding::NullMx:
        return domain + " accepts no mail (null MX)";
      case DomainFinding::NoDomain:
        return domain + " does not exist";
      case DomainFinding::NoMailServer:
        return domain + " has no mail server (no MX, A or AAAA record)";
      case DomainFinding::NoMailHost:
        return domain + " names no mail host";
      default:
        return {};
    }
  };
  const auto finding = static_cast<DomainFinding>(detail & 0xF);
  switch (finding) {
    case DomainFinding::Throwaway:
      return "throwaway-address domain";
    case DomainFinding::Role:
      return "role address (" + local + "@)";
    case DomainFinding::Typo:
      return "likely typo of " + list.recordedText(detail >> 8) + ": " +
             says(static_cast<DomainFinding>(detail >> 4 & 0xF));
    default:
      return "domain " + says(finding);
  }
}

std::string_view domainRemovalKind(uint32_t detail) {
  switch (static_cast<DomainFinding>(detail & 0xF)) {
    case DomainFinding::Throwaway:
      return "throwaway-address domain";
    case DomainFinding::Role:
      return "role address";
    case DomainFinding::Typo:
      return "likely typo of a well-known mail domain";
    case DomainFinding::NullMx:
      return "domain accepts no mail (null MX)";
    case DomainFinding::NoDomain:
      return "domain does not exist";
    case DomainFinding::NoMailServer:
      return "domain has no mail server";
    case DomainFinding::NoMailHost:
      return "domain names no mail host";
  }
  return "domain";
}

}  // namespace brisko
