// The DNS check against a real DNS server the test starts on 127.0.0.1 (unbound), with every
// kind of answer, a server that never answers and one that is down.
#include "steps/mail_domains.h"

#include <gtest/gtest.h>

#include <chrono>

#include "support/dns_server.h"

namespace brisko {
namespace {

TEST(MailDomains, EveryKindOfAnswer) {
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  const struct {
    const char* domain;
    MailVerdict verdict;
  } cases[] = {
      {"mx.test", MailVerdict::Receives},         {"nullmx.test", MailVerdict::NullMx},
      {"aonly.test", MailVerdict::Receives},      {"aaaaonly.test", MailVerdict::Receives},
      {"nomail.test", MailVerdict::NoMailServer}, {"missing.test", MailVerdict::NoDomain},
      {"alias.test", MailVerdict::Receives},      {"xn--bcher-kva.test", MailVerdict::Receives},
      {"big.test", MailVerdict::Receives},  // over TCP
      {"refused.test", MailVerdict::NotChecked},  {"servfail.test", MailVerdict::NotChecked},
      {"nohost.test", MailVerdict::NoMailHost},   {"mixed.test", MailVerdict::Receives},
  };
  std::vector<std::string> domains;
  for (const auto& c : cases) domains.emplace_back(c.domain);
  DnsSettings settings;
  settings.servers = server.address();
  settings.timeoutMs = 500;
  NoProgress none;
  std::vector<size_t> order;
  const MailCheck check =
      checkMailDomains(domains, settings, none, [&](size_t i, MailVerdict) { order.push_back(i); });
  ASSERT_FALSE(check.error);
  EXPECT_FALSE(check.noServerAnswered);
  EXPECT_EQ(check.decided, domains.size());
  EXPECT_EQ(order.size(), domains.size());
  for (size_t i = 0; i < domains.size(); ++i) {
    EXPECT_EQ(static_cast<int>(check.verdicts[i]), static_cast<int>(cases[i].verdict))
        << domains[i];
  }
}

TEST(MailDomains, TheResolverConfigurationNamesTheServers) {
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  DnsSettings settings;
  settings.resolverConfig = server.resolverConfig();
  NoProgress none;
  const MailCheck check = checkMailDomains({"nullmx.test"}, settings, none);
  EXPECT_EQ(static_cast<int>(check.verdicts.at(0)), static_cast<int>(MailVerdict::NullMx));
}

TEST(MailDomains, ResolverConfigurationLines) {
  EXPECT_EQ(serversOfResolverConfig("# comment\nnameserver 192.0.2.1\nsearch example\n"
                                    "nameserver\t::1 # local\nnameserver 127.0.0.1:5353\r\n"
                                    "nameservers 10.0.0.1\nnameserver dns.example\n"),
            "192.0.2.1,::1,127.0.0.1:5353");
  EXPECT_EQ(serversOfResolverConfig("options ndots:1\n"), "127.0.0.1");
}

// Server lists are only parsed here: nothing is asked.
TEST(MailDomains, ServerListsTakeAddressesOnly) {
  const struct {
    const char* list;
    const char* bad;  // nullptr: good
  } cases[] = {
      {"192.0.2.1", nullptr},
      {"192.0.2.1:5353,[2001:db8::1]:53,2001:db8::2", nullptr},
      {"192.0.2.1:65535", nullptr},
      {"1.2.3.4/24", "1.2.3.4/24"},
      {"192.0.2.1:0", "192.0.2.1:0"},
      {"192.0.2.1:99999", "192.0.2.1:99999"},
      {"192.0.2.1:", "192.0.2.1:"},
      {"192.0.2.1:53x", "192.0.2.1:53x"},
      {"dns.example", "dns.example"},
      {"192.0.2.1,,192.0.2.2", ""},
      {"", ""},
      {"192.0.2.1,", ""},
      {"[2001:db8::1]", nullptr},
      {"[2001:db8::1]53", "[2001:db8::1]53"},
      {"[192.0.2.1]:53", "[192.0.2.1]:53"},
      {"256.0.0.1", "256.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    std::string bad = "unset";
    const auto servers = parseDnsServers(c.list, &bad);
    EXPECT_EQ(servers.has_value(), c.bad == nullptr);
    if (c.bad) {
      EXPECT_EQ(bad, c.bad);
    }
  }
  const auto parsed = parseDnsServers("192.0.2.1,[2001:db8::1]:5353");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->at(0).port, 53);
  EXPECT_EQ(parsed->at(1).port, 5353);
  EXPECT_EQ(parsed->at(1).family, AF_INET6);
  EXPECT_EQ(dnsServersError("1.2.3.4/24"),
            "Not a DNS server address: '1.2.3.4/24' (an IPv4 or IPv6 address, an IPv6 address in "
            "brackets when a port from 1 to 65535 follows it).");
  std::string nine = "192.0.2.1";
  for (int i = 2; i <= 9; ++i) nine += ",192.0.2." + std::to_string(i);
  EXPECT_EQ(dnsServersError(nine), "At most 8 DNS servers can be asked (9 were given).");
}

// A server that denies what surely exists (a filtering or captive resolver answering "does not
// exist" to every name) is not trusted: nothing is decided. One that denies only names it does
// not know is.
TEST(MailDomains, AServerThatDeniesWellKnownMailDomainsIsNotTrusted) {
  test::DnsServer liar(test::DnsServer::Options{0, "", false});
  ASSERT_TRUE(liar.ready());
  DnsSettings settings;
  settings.servers = liar.address();
  NoProgress none;
  size_t calls = 0;
  const MailCheck check = checkMailDomains({"mx.test", "gone.test"}, settings, none,
                                           [&](size_t, MailVerdict) { ++calls; });
  ASSERT_TRUE(check.untrusted);
  EXPECT_EQ(*check.untrusted,
            "The DNS server " + liar.address() + " says gmail.com does not exist.");
  EXPECT_EQ(calls, 0u);
  for (const MailVerdict v : check.verdicts) {
    EXPECT_EQ(static_cast<int>(v), static_cast<int>(MailVerdict::NotChecked));
  }
  // Beside a truthful server it is still not trusted: its denials would remove good addresses.
  test::DnsServer honest;
  settings.servers = honest.address() + "," + liar.address();
  EXPECT_TRUE(checkMailDomains({"mx.test"}, settings, none).untrusted);
}

// A server that goes silent part-way is given up after a few questions in a row: the check
// ends, the domains it did not answer for stay unchecked. A silent server beside one that
// answers is given up too, and the other answers for every domain.
TEST(MailDomains, SilentServersAreGivenUp) {
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  std::vector<std::string> domains;
  for (int i = 0; i < 300; ++i) domains.push_back("d" + std::to_string(i) + ".test");
  DnsSettings settings;
  settings.timeoutMs = 100;
  NoProgress none;
  {
    test::QuietAfter quiet(server.port(), 3 + 50);  // the three well-known names, then 50
    settings.servers = quiet.address();
    const MailCheck check = checkMailDomains(domains, settings, none);
    EXPECT_FALSE(check.noServerAnswered);
    EXPECT_FALSE(check.untrusted);
    const auto denied =
        std::count(check.verdicts.begin(), check.verdicts.end(), MailVerdict::NoDomain);
    EXPECT_EQ(denied, 50);
    EXPECT_EQ(check.decided, domains.size());  // the others settled as not checked
  }
  {
    // Questions left unanswered while the server answers others are no sign of silence: a
    // slow answer for a few domains keeps the server.
    test::QuietAfter slow(server.port(), 1000000, "slow");
    settings.servers = slow.address();
    settings.inFlight = 10;
    // Enough domains that the slow ones time out, together, while most are still to ask.
    std::vector<std::string> some;
    for (int i = 0; i < 20000; ++i) some.push_back("e" + std::to_string(i) + ".test");
    for (int i = 0; i < 3; ++i) some[static_cast<size_t>(i)] = "slow" + std::to_string(i) + ".test";
    const MailCheck check = checkMailDomains(some, settings, none);
    EXPECT_EQ(std::count(check.verdicts.begin(), check.verdicts.end(), MailVerdict::NoDomain),
              static_cast<long>(some.size() - 3));
    settings.inFlight = DnsSettings{}.inFlight;
  }
  {
    test::SilentServer silent;
    settings.servers = silent.address() + "," + server.address();
    const MailCheck check = checkMailDomains(domains, settings, none);
    EXPECT_EQ(std::count(check.verdicts.begin(), check.verdicts.end(), MailVerdict::NoDomain),
              static_cast<long>(domains.size()));
  }
}

// Under ctest every test runs with BRISKO_RESOLV_CONF naming a file that does not exist, so a
// check that a test forgot to point at its own server fails instead of asking the machine's
// resolver.
TEST(MailDomains, TestsNeverReadTheSystemsResolverConfiguration) {
  ASSERT_NE(defaultResolverConfig(), "/etc/resolv.conf");
  NoProgress none;
  const MailCheck check = checkMailDomains({"example.com"}, DnsSettings{}, none);
  ASSERT_TRUE(check.error);
  EXPECT_EQ(check.decided, 0u);
}

TEST(MailDomains, NoServerAnsweringDecidesNothing) {
  test::DnsServer server;  // for its address where nothing listens
  test::SilentServer silent;
  std::vector<std::string> domains;
  for (int i = 0; i < 30; ++i) domains.push_back("d" + std::to_string(i) + ".test");
  for (const std::string& servers : {silent.address(), server.downAddress()}) {
    DnsSettings settings;
    settings.servers = servers;
    settings.timeoutMs = 200;
    settings.tries = 1;
    NoProgress none;
    const auto started = std::chrono::steady_clock::now();
    const MailCheck check = checkMailDomains(domains, settings, none);
    EXPECT_TRUE(check.noServerAnswered) << servers;
    for (const MailVerdict v : check.verdicts) {
      EXPECT_EQ(static_cast<int>(v), static_cast<int>(MailVerdict::NotChecked));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  }
  DnsSettings bad;
  bad.servers = "not an address";
  NoProgress none;
  EXPECT_TRUE(checkMailDomains({"a.test"}, bad, none).error);
}

}  // namespace
}  // namespace brisko
