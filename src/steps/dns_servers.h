// DNS server addresses as the user gives them ("ADDR[:PORT][,...]") and as a resolver
// configuration file names them, checked before any question is asked.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brisko {

// The most servers a check asks; a resolver configuration's further ones are left out, as
// the system's resolver leaves them out past its own limit.
inline constexpr size_t kMostDnsServers = 8;

// One DNS server: an IPv4 or IPv6 address and a port.
struct DnsServerAddress {
  int family = 0;  // AF_INET or AF_INET6
  unsigned char address[16] = {};
  int port = 53;
  std::string text;  // as given
};

// The servers of a list "ADDR[:PORT][,...]": each an IPv4 address in dotted form or an IPv6
// address (in brackets when a port follows), the port a number from 1 to 65535. Nothing but
// addresses: no names, no networks ("/24"), no empty items. On a bad item, nothing, with bad
// set to that item.
std::optional<std::vector<DnsServerAddress>> parseDnsServers(std::string_view list,
                                                             std::string* bad = nullptr);
// The usage error for a bad list, naming the bad item; empty when the list is good (at most
// kMostDnsServers servers).
std::string dnsServersError(std::string_view list);

// The resolver configuration file a check reads when none is given: the one BRISKO_RESOLV_CONF
// names, else the system's.
std::string defaultResolverConfig();
// The servers a resolver configuration text names on its "nameserver" lines, as
// DnsSettings::servers takes them ("ADDR[:PORT]", an IPv6 address with a port in brackets),
// lines that name no address left out; 127.0.0.1 when it names none, as the system's resolver
// does.
std::string serversOfResolverConfig(const std::string& text);

}  // namespace brisko
