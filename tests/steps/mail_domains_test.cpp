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
                                    "nameservers 10.0.0.1\n"),
            "192.0.2.1,::1,127.0.0.1:5353");
  EXPECT_EQ(serversOfResolverConfig("options ndots:1\n"), "127.0.0.1");
}

// Under ctest every test runs with BRISKO_RESOLV_CONF naming a file that does not exist, so a
// check that a test forgot to point at its own server fails instead of asking the machine's
// resolver.
TEST(MailDomains, TestsNeverReadTheSystemsResolverConfiguration) {
  EXPECT_NE(defaultResolverConfig(), "/etc/resolv.conf");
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
