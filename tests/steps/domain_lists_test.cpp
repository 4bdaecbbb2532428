// The checks of Check Domains that need no network: the built-in lists, parent domains of
// throwaway domains, role mailboxes without their +tag, and typos one edit from a well-known
// mail domain, with the edit test checked against the edit distance counted in full.
#include "steps/domain_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "steps/check_domains.h"
#include "steps/duplicates.h"
#include "steps/pattern_matcher.h"
#include "steps/removal_report.h"
#include "support/colliding_list.h"
#include "support/dns_server.h"

namespace brisko {
namespace {

TEST(DomainLists, BuiltInListsAnswer) {
  const DomainLists& lists = DomainLists::builtIn();
  const struct {
    const char* domain;
    bool throwaway;
  } domains[] = {{"mailinator.com", true},         {"a.b.mailinator.com", true},
                 {"guerrillamail.com", true},      {"gmail.com", false},
                 {"example.com", false},           {"com", false},
                 {"mailinator.com.example", false}};
  for (const auto& d : domains) EXPECT_EQ(lists.isThrowaway(d.domain), d.throwaway) << d.domain;
  EXPECT_EQ(lists.roleOf("info"), "info");
  EXPECT_EQ(lists.roleOf("sales+2024"), "sales");
  EXPECT_EQ(lists.roleOf("no-reply"), "no-reply");
  EXPECT_EQ(lists.roleOf("Sales+Spring"), "sales");
  EXPECT_EQ(lists.roleOf("INFO"), "info");
  EXPECT_FALSE(lists.roleOf("ann"));
  EXPECT_FALSE(lists.roleOf("infos"));
  const struct {
    const char* domain;
    const char* typoOf;  // nullptr: none
  } typos[] = {
      {"gmial.com", "gmail.com"}, {"gmai.com", "gmail.com"},      {"gmaill.com", "gmail.com"},
      {"gnail.com", "gmail.com"}, {"hotmial.com", "hotmail.com"}, {"yahooo.com", "yahoo.com"},
      {"gmail.com", nullptr},     {"example.com", nullptr},       {"gmaul.con", nullptr}};
  for (const auto& t : typos) {
    const auto found = lists.typoOf(t.domain);
    if (t.typoOf) {
      EXPECT_EQ(found, t.typoOf) << t.domain;
    } else {
      EXPECT_FALSE(found) << t.domain;
    }
  }
}

// The lists' checks of a list, as the texts left and the reasons recorded, in file order.
struct ListChecked {
  std::vector<std::string> texts;
  std::vector<std::string> reasons;
};
// Likely typos are asked about: the tests' DNS server says they do not exist.
ListChecked checkLists(const std::vector<std::string>& texts, const test::DnsServer& server) {
  AddressList list = AddressList::fromTexts(texts);
  NoProgress progress;
  PatternMatcher matcher;
  StepInput input{.list = list,
                  .progress = progress,
                  .matcher = matcher,
                  .options = {false, true, true, true}};
  DnsSettings dns;
  dns.servers = server.address();
  CheckDomains(input, kDomainsStep, dns);
  ListChecked checked{list.texts(), {}};
  forEachRemoved(list, [&](const RemovedRow& r) { checked.reasons.push_back(r.reason); });
  return checked;
}

// Long lists are checked with a helper thread working ahead; the results are those of a walk
// alone, entry for entry.
TEST(DomainLists, ALongListIsCheckedAsAShortOne) {
  const std::vector<std::string> pattern = {
      "ann@mailinator.com",         "Info@example.com", "bob@gmial.com",
      "carl@example.com",           "no domain",        "dora@",
      "sales+x@Sub.Mailinator.com", "ed@Yahooo.com."};
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  const ListChecked shortList = checkLists(pattern, server);
  EXPECT_EQ(shortList.reasons,
            (std::vector<std::string>{"throwaway-address domain", "role address (info@)",
                                      "likely typo of gmail.com: gmial.com does not exist",
                                      "throwaway-address domain",
                                      "likely typo of yahoo.com: yahooo.com. does not exist"}));
  constexpr size_t kRepeats = 3000;  // well past the length a helper thread starts at
  std::vector<std::string> texts;
  for (size_t k = 0; k < kRepeats; ++k) texts.insert(texts.end(), pattern.begin(), pattern.end());
  const ListChecked longList = checkLists(texts, server);
  ASSERT_EQ(longList.texts.size(), texts.size());
  ASSERT_EQ(longList.reasons.size(), kRepeats * shortList.reasons.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(longList.texts[i], shortList.texts[i % pattern.size()]) << i;
  }
  for (size_t k = 0; k < longList.reasons.size(); ++k) {
    ASSERT_EQ(longList.reasons[k], shortList.reasons[k % shortList.reasons.size()]) << k;
  }
}

// An entry of the throwaway list that is a public suffix (of the system's list, either
// section) matches nothing below it: the addresses there belong to many owners. Entries below a
// public suffix match as usual, up to the registrable part of the domain.
TEST(DomainLists, ThrowawayEntriesThatArePublicSuffixesMatchNothing) {
  const DomainLists lists(
      "edu.pl\nddns.net\nmy.id\nbad.ddns.net\nbucket.s3.amazonaws.com\n"
      "amazonaws.com\n",
      "", "");
  const struct {
    const char* domain;
    bool throwaway;
  } cases[] = {
      {"uw.edu.pl", false},
      {"cs.uw.edu.pl", false},
      {"edu.pl", false},
      {"home.ddns.net", false},
      {"bad.ddns.net", true},
      {"a.bad.ddns.net", true},
      {"shop.my.id", false},
      {"x.bucket.s3.amazonaws.com", true},
      {"other.s3.amazonaws.com", false},  // amazonaws.com lies above its registrable part
  };
  for (const auto& c : cases) EXPECT_EQ(lists.isThrowaway(c.domain), c.throwaway) << c.domain;
  // The built-in list holds no public suffix at all.
  const DomainLists& builtIn = DomainLists::builtIn();
  for (const char* domain : {"uw.edu.pl", "host.ddns.net", "shop.web.id", "home.zapto.org"}) {
    EXPECT_FALSE(builtIn.isThrowaway(domain)) << domain;
  }
}

// Check Domains files each domain it meets by a hash keyed afresh for each run: domains crafted
// to share one run of slots under a fixed hash spread like any others.
TEST(DomainLists, DomainsCraftedToCollideSpreadUnderTheKeyedHash) {
  const std::string list = test::generateCollidingDomainList(20000);
  std::vector<uint64_t> domains;
  for (size_t at = 0; at < list.size(); at += 11) {
    uint64_t x;
    std::memcpy(&x, list.data() + at + 2, 8);
    domains.push_back(x);
  }
  ASSERT_EQ(domains.size(), 20000u);
  for (const uint64_t x : domains) {  // they do collide under the fixed hash
    ASSERT_EQ(test::oldDomainHash(x) & 0xFFFFFF, test::oldDomainHash(domains[0]) & 0xFFFFFF);
  }
  const DuplicateHashKey key = freshDuplicateHashKey();
  std::vector<int> buckets(4096);
  for (const uint64_t x : domains) {
    ++buckets[exactHash(std::string_view(reinterpret_cast<const char*>(&x), 8), key) & 4095];
  }
  // About 5 a bucket; a fixed hash puts all 20,000 in one.
  EXPECT_LT(*std::max_element(buckets.begin(), buckets.end()), 30);
}

TEST(DomainLists, ListsGivenAsTextSkipCommentsAndBlankLines) {
  const DomainLists lists("# throwaway\nzz.example\n\r\nyy.example\r\n", "#\nboss\n",
                          "mail.example\n");
  EXPECT_TRUE(lists.isThrowaway("a.yy.example"));
  EXPECT_FALSE(lists.isThrowaway("example"));
  EXPECT_EQ(lists.roleOf("boss+x"), "boss");
  EXPECT_EQ(lists.typoOf("mial.example"), "mail.example");
}

// The optimal string alignment distance, counted in full.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

TEST(DomainLists, OneEditAgreesWithTheEditDistance) {
  std::mt19937 rng(11);
  int near = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string a, b;
    for (size_t i = 0, n = rng() % 6; i < n; ++i) a += "abc"[rng() % 3];
    b = a;
    for (size_t e = 0, edits = rng() % 3; e < edits; ++e) {
      const size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
      switch (rng() % 4) {
        case 0:
          b.insert(at, 1, "abc"[rng() % 3]);
          break;
        case 1:
          if (at < b.size()) b.erase(at, 1);
          break;
        case 2:
          if (at < b.size()) b[at] = "abc"[rng() % 3];
          break;
        default:
          if (at + 1 < b.size()) std::swap(b[at], b[at + 1]);
      }
    }
    const bool expected = editDistance(a, b) <= 1;
    near += expected;
    ASSERT_EQ(oneEditApart(a, b), expected) << a << " / " << b;
  }
  EXPECT_GT(near, 5000);
}

}  // namespace
}  // namespace brisko
