// Whether domains can receive mail, asked of DNS servers through c-ares: the MX records (a
// lone null MX, RFC 7505, says the domain takes no mail; MX records that all name the root
// name no host), and where a domain has none, its A and AAAA records (the fallback of RFC 5321
// 5.1). Each domain is asked once; many are asked at once, and the caller's progress gets a
// yield between rounds, so the window stays live.
//
// A negative answer removes addresses, so the servers' answers are trusted only once each
// server has said that three domains which surely receive mail (gmail.com, outlook.com,
// yahoo.com) have MX records: a resolver that answers "does not exist" to every name (a
// filtering or captive one) is caught before it empties a list. A server that leaves three
// questions in a row unanswered, with no answer from it since they went out, is given up, and
// its questions go to the other servers; once no server has answered for five time-outs (10 s
// by default), or none is left, the check ends and the domains not decided stay unchecked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/progress.h"
#include "steps/dns_servers.h"

namespace brisko {

enum class MailVerdict : uint8_t {
  Receives,      // an MX naming a host, or else an A or AAAA record
  NullMx,        // "MX 0 ." alone
  NoDomain,      // NXDOMAIN
  NoMailServer,  // neither MX nor A nor AAAA
  NotChecked,    // no answer, SERVFAIL or REFUSED after the retries
  NoMailHost,    // MX records that all name the root ("MX 10 .") and no null MX alone
};

// Whether a verdict says the domain cannot receive mail.
inline bool receivesNoMail(MailVerdict v) {
  return v == MailVerdict::NullMx || v == MailVerdict::NoDomain || v == MailVerdict::NoMailServer ||
         v == MailVerdict::NoMailHost;
}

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

// The names every server must say receive mail before its answers are trusted.
inline constexpr const char* kMailCanaries[] = {"gmail.com", "outlook.com", "yahoo.com"};

struct MailCheck {
  std::vector<MailVerdict> verdicts;  // one per domain, in the order given
  size_t decided = 0;                 // domains with an answer (or given up) so far
  bool noServerAnswered = false;      // no server could be used: nothing was decided
  std::optional<std::string> error;   // the servers could not be used at all (a bad address)
  // A server denied that a name which surely receives mail does so: nothing was decided, and
  // this says which server and name ("The DNS server 127.0.0.1 says gmail.com does not
  // exist.").
  std::optional<std::string> untrusted;
};

// Asks about domains (ASCII, small letters). decided(i, verdict) is called as each domain is
// settled, on the calling thread; progress gets "Checked N of M domains." and its percentage,
// and a yield every few milliseconds. An exception thrown from a yield (the user stopping)
// ends the check; the domains settled stay settled.
// Verdicts settled elsewhere (brisko.dask asks each domain once across its cluster, then gives
// every part's step the answers): while one of these lives, checkMailDomains on this thread
// takes a domain's verdict from it instead of asking, and asks no server at all when it knows
// every domain. The verdicts must outlive it.
class KnownMailVerdicts {
 public:
  explicit KnownMailVerdicts(const std::unordered_map<std::string, MailVerdict>& verdicts);
  ~KnownMailVerdicts();
  KnownMailVerdicts(const KnownMailVerdicts&) = delete;
  KnownMailVerdicts& operator=(const KnownMailVerdicts&) = delete;

 private:
  const std::unordered_map<std::string, MailVerdict>* before_;
};

MailCheck checkMailDomains(const std::vector<std::string>& domains, const DnsSettings& settings,
                           Progress& progress,
                           const std::function<void(size_t, MailVerdict)>& decided = {});

}  // namespace brisko
