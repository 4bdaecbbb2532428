// Check Domains, the fifth step: removes addresses of throwaway-address domains, role
// addresses, likely typos of well-known mail domains and, asking DNS servers, addresses whose
// domain cannot receive mail, in that order (an address removed by one check is not examined by
// the next, so the network is asked least). A likely typo is removed only when DNS shows its
// domain cannot receive mail either; one that receives mail, or could not be checked, is kept
// and named in a notice.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "list/address_list.h"
#include "steps/mail_domains.h"
#include "steps/step_catalogue.h"

namespace brisko {

// The checks, as the row's options number them.
enum DomainCheck : size_t { kCheckMail = 0, kCheckThrowaway = 1, kCheckRoles = 2, kCheckTypos = 3 };

// What a removal's detail says: the check (low four bits); for a typo, the DNS finding that
// shows its domain cannot receive mail (the next four) and the index of the mail domain's name
// recorded with the list (the rest).
enum class DomainFinding : uint32_t {
  Throwaway = 1,
  Role = 2,
  Typo = 3,
  NullMx = 4,
  NoDomain = 5,
  NoMailServer = 6,
  NoMailHost = 7,
};

// What a DNS verdict that says a domain receives no mail finds (NoMailServer for the others).
DomainFinding findingOf(MailVerdict v);

// Runs the step over input's list with its options; returns the addresses removed.
int32_t CheckDomains(StepInput& input, StepId self, const DnsSettings& dns);

// The reason of a removal the step recorded, for the address it removed.
std::string domainRemovalReason(const AddressList& list, uint32_t detail, std::string_view address);
// Its kind: the reason without the address's particulars ("domain does not exist").
std::string_view domainRemovalKind(uint32_t detail);

// The domain of an address in ASCII and small letters (an international one through libidn2,
// from UTF-8), and its part before the @ in small letters; nothing without an @ or a domain.
struct AddressParts {
  std::string local;
  std::string domain;
};
std::optional<AddressParts> addressParts(std::string_view address);

}  // namespace brisko
