// The checks of Check Domains over a list.
#include "steps/check_domains.h"

#include <idn2.h>

#include <cstdlib>
#include <unordered_map>

#include "steps/domain_lists.h"
#include "steps/reason_text.h"

namespace brisko {
namespace {

constexpr int32_t kReadReportEvery = 1000;

uint32_t detailOf(DomainFinding finding, uint32_t index = 0) {
  return static_cast<uint32_t>(finding) | (index << 4);
}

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

int32_t CheckDomains(StepInput& input, StepId self, const DnsSettings& dns) {
  AddressList& list = input.list;
  const DomainLists& lists = DomainLists::builtIn();
  const size_t recordsBefore = list.removals().size();
  const auto on = [&](DomainCheck c) { return input.options.size() > c && input.options[c]; };
  int32_t removed = 0;
  const auto remove = [&](int32_t i, uint32_t detail) {
    if (list.markRemoved(i, self, detail)) ++removed;
  };
  // The checks that need no network, entry by entry; what is left, grouped by domain.
  std::unordered_map<std::string, size_t> domainIndex;
  std::vector<std::string> domains;
  std::vector<std::vector<int32_t>> slots;
  const int32_t upper = list.upper();
  for (int32_t i = 0; i <= upper; ++i) {
    if (i % kReadReportEvery == 0) {
      input.progress.setValue(percentage(i, upper));
      input.progress.setStatus(StatusText{"Read ", i, " addresses."});
      input.progress.yield();
    }
    if (list.isRemoved(i)) continue;
    const auto parts = addressParts(list.at(i));
    if (!parts) continue;
    if (on(kCheckThrowaway) && lists.isThrowaway(parts->domain)) {
      remove(i, detailOf(DomainFinding::Throwaway));
      continue;
    }
    if (on(kCheckRoles) && lists.roleOf(parts->local)) {
      remove(i, detailOf(DomainFinding::Role));
      continue;
    }
    if (on(kCheckTypos)) {
      if (const auto provider = lists.typoOf(parts->domain)) {
        remove(i, detailOf(DomainFinding::Typo, list.keepText(*provider)));
        continue;
      }
    }
    if (!on(kCheckMail)) continue;
    const auto [found, added] = domainIndex.try_emplace(parts->domain, domains.size());
    if (added) {
      domains.push_back(parts->domain);
      slots.emplace_back();
    }
    slots[found->second].push_back(i);
  }
  domainIndex.clear();
  if (!on(kCheckMail) || domains.empty()) return removed;

  const std::string ofTotal = " of " + std::to_string(domains.size()) + " domains.";
  input.stoppedText = "Stopped: checked 0" + ofTotal;
  size_t decided = 0;
  const MailCheck check = checkMailDomains(domains, dns, input.progress, [&](size_t d,
                                                                           MailVerdict v) {
    input.stoppedText = "Stopped: checked " + std::to_string(++decided) + ofTotal;
    const DomainFinding finding = v == MailVerdict::NullMx     ? DomainFinding::NullMx
                                  : v == MailVerdict::NoDomain ? DomainFinding::NoDomain
                                                               : DomainFinding::NoMailServer;
    if (v == MailVerdict::Receives || v == MailVerdict::NotChecked) return;
    for (const int32_t i : slots[d]) remove(i, detailOf(finding));
  });
  if (check.error) {
    input.notices.push_back(StepNotice{"Check Domains", *check.error, true, {}});
  }
  if (check.error || check.noServerAnswered) {
    // Offline, or no server to ask: the step removes nothing, not even what the lists found.
    std::vector<uint32_t> ours(list.removals().size() - recordsBefore);
    for (size_t k = 0; k < ours.size(); ++k) ours[k] = static_cast<uint32_t>(recordsBefore + k);
    list.putBack(ours);
    removed = 0;
  }
  if (check.noServerAnswered) {
    input.notices.push_back(StepNotice{
        "Check Domains", "No DNS server answered. Check the network connection.", true, {}});
  } else if (!check.error) {
    StepNotice notice{"Check Domains", "", false, {}};
    for (size_t d = 0; d < domains.size(); ++d) {
      if (check.verdicts[d] == MailVerdict::NotChecked) notice.details.push_back(domains[d]);
    }
    if (!notice.details.empty()) {
      notice.text = std::to_string(notice.details.size()) +
                    " domains could not be checked, so their addresses were kept.";
      input.notices.push_back(std::move(notice));
    }
  }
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
  switch (static_cast<DomainFinding>(detail & 0xF)) {
    case DomainFinding::Throwaway:
      return "throwaway-address domain";
    case DomainFinding::Role:
      return "role address (" + local + "@)";
    case DomainFinding::Typo:
      return "likely typo of " + list.keptText(detail >> 4);
    case DomainFinding::NullMx:
      return "domain " + domain + " accepts no mail (null MX)";
    case DomainFinding::NoDomain:
      return "domain " + domain + " does not exist";
    case DomainFinding::NoMailServer:
      return "domain " + domain + " has no mail server (no MX, A or AAAA record)";
  }
  return {};
}

}  // namespace brisko
