// Whether domains can receive mail, asked of DNS servers through c-ares: the MX records (a
// lone null MX, RFC 7505, says the domain takes no mail), and where a domain has none, its A
// and AAAA records (the fallback of RFC 5321 5.1). Each domain is asked once; many are asked at
// once, and the caller's progress gets a yield between rounds, so the window stays live.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/progress.h"

namespace brisko {

enum class MailVerdict : uint8_t {
  Receives,      // an MX, or else an A or AAAA record
  NullMx,        // "MX 0 ." alone
  NoDomain,      // NXDOMAIN
  NoMailServer,  // neither MX nor A nor AAAA
  NotChecked,    // no answer, SERVFAIL or REFUSED after the retries
};

// Where the questions go and how long an answer is awaited.
struct DnsSettings {
  // "ADDR[:PORT][,...]" (an IPv6 address in brackets when it has a port); empty: the servers of
  // the resolver configuration file.
  std::string servers;
  // The resolver configuration file; empty: the file BRISKO_RESOLV_CONF names, else the
  // system's (/etc/resolv.conf).
  std::string resolverConfig;
  int timeoutMs = 2000;
  int tries = 2;
  int inFlight = 100;
};

// The resolver configuration file a check reads when none is given: the one BRISKO_RESOLV_CONF
// names, else the system's.
std::string defaultResolverConfig();
// The servers a resolver configuration text names on its "nameserver" lines, as
// DnsSettings::servers takes them ("ADDR[:PORT]", an IPv6 address with a port in brackets);
// 127.0.0.1 when it names none, as the system's resolver does.
std::string serversOfResolverConfig(const std::string& text);

struct MailCheck {
  std::vector<MailVerdict> verdicts;  // one per domain, in the order given
  size_t decided = 0;                 // domains with an answer (or given up) so far
  bool noServerAnswered = false;      // every question went unanswered: nothing was decided
  std::optional<std::string> error;   // the servers could not be used at all (a bad address)
};

// Asks about domains (ASCII, small letters). decided(i, verdict) is called as each domain is
// settled, on the calling thread; progress gets "Checked N of M domains." and its percentage,
// and a yield every few milliseconds. When most early questions (ten, or all when fewer) go
// unanswered, the rest are not asked and every verdict is NotChecked. An exception thrown from
// a yield (the user stopping) ends the check; the domains settled stay settled.
MailCheck checkMailDomains(const std::vector<std::string>& domains, const DnsSettings& settings,
                           Progress& progress,
                           const std::function<void(size_t, MailVerdict)>& decided = {});

}  // namespace brisko
