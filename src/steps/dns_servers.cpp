// Reading DNS server addresses and resolver configuration files.
#include "steps/dns_servers.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdlib>

#include "core/text_lines.h"

namespace brisko {
namespace {

// Whether a port is a number from 1 to 65535.
bool parsePort(std::string_view text, int& port) {
  // Rejects more than five characters before converting, so the running value stays at most 99999
  // and cannot overflow int; port is written even when the text is then refused.
  if (text.empty() || text.size() > 5) return false;
  port = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535;
}

std::optional<DnsServerAddress> parseDnsServer(std::string_view item) {
  DnsServerAddress server;
  server.text = std::string(item);
  std::string host;
  if (!item.empty() && item.front() == '[') {
    const size_t close = item.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = std::string(item.substr(1, close - 1));
    const std::string_view rest = item.substr(close + 1);
    // After the closing bracket only nothing or ":PORT" may follow, so "[::1]x" and "[::1]:" are
    // refused.
    if (!rest.empty() && (rest.front() != ':' || !parsePort(rest.substr(1), server.port))) {
      return std::nullopt;
    }
    server.family = AF_INET6;
  } else if (std::count(item.begin(), item.end(), ':') > 1) {
    // An IPv6 address can carry a port only in brackets: "::1:53" is read whole as one address.
    host = std::string(item);  // an IPv6 address alone
    server.family = AF_INET6;
  } else {
    const size_t colon = item.find(':');
    // With no colon, substr up to npos takes the whole item and the port stays 53.
    host = std::string(item.substr(0, colon));
    if (colon != std::string_view::npos && !parsePort(item.substr(colon + 1), server.port)) {
      return std::nullopt;
    }
    server.family = AF_INET;
  }
  // inet_pton accepts only a numeric address of the chosen family, filling 4 or 16 bytes, so host
  // names and empty hosts such as "[]" fail here.
  if (::inet_pton(server.family, host.c_str(), server.address) != 1) return std::nullopt;
  return server;
}

}  // namespace

std::optional<std::vector<DnsServerAddress>> parseDnsServers(std::string_view list,
                                                             std::string* bad) {
  std::vector<DnsServerAddress> servers;
  size_t start = 0;
  for (;;) {
    // An empty list, or one with a doubled or trailing comma, yields an empty item that inet_pton
    // refuses, so the whole list fails.
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string_view item = list.substr(start, comma - start);
    auto server = parseDnsServer(item);
    if (!server) {
      if (bad) *bad = std::string(item);
      return std::nullopt;
    }
    servers.push_back(std::move(*server));
    if (comma == list.size()) return servers;
    start = comma + 1;
  }
}

std::string dnsServersError(std::string_view list) {
  std::string bad;
  const auto servers = parseDnsServers(list, &bad);
  if (!servers) {
    if (bad.size() > 60) bad = bad.substr(0, 60) + "...";
    return "Not a DNS server address: '" + bad +
           "' (an IPv4 or IPv6 address, an IPv6 address in brackets when a port from 1 to "
           "65535 follows it).";
  }
  // The count is checked only once every item has parsed.
  if (servers->size() > kMostDnsServers) {
    return "At most " + std::to_string(kMostDnsServers) + " DNS servers can be asked (" +
           std::to_string(servers->size()) + " were given).";
  }
  return {};
}

std::string defaultResolverConfig() {
  const char* chosen = std::getenv("BRISKO_RESOLV_CONF");
  // An empty variable counts as unset.
  return chosen && *chosen ? chosen : "/etc/resolv.conf";
}

std::string serversOfResolverConfig(const std::string& text) {
  std::string servers;
  forEachLine(text, [&](size_t, std::string_view line) {
    constexpr std::string_view kWord = "nameserver";
    // The word must start the line; a line indented with spaces is skipped.
    if (line.substr(0, kWord.size()) != kWord) return;
    line.remove_prefix(kWord.size());
    const size_t from = line.find_first_not_of(" \t");
    // from == 0 means letters follow the word directly ("nameservers"), and npos means nothing
    // follows it; both lines are skipped.
    if (from == 0 || from == std::string_view::npos) return;
    line.remove_prefix(from);
    const std::string_view address = line.substr(0, line.find_first_of(" \t\r#;"));
    if (address.empty() || !parseDnsServer(address)) return;
    if (!servers.empty()) servers += ',';
    servers += address;
  });
  return servers.empty() ? "127.0.0.1" : servers;
}

}  // namespace brisko
