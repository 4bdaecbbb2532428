// The current standards' address rules: a table of addresses from the RFCs' examples and from real
// lists, each length limit at its edge and one past it, with the reason of every refusal.
#include "steps/current_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "steps/removal_report.h"
#include "steps/validation.h"

namespace brisko {
namespace {

struct RuleCase {
  std::string address;
  std::string reason;  // empty: accepted
};

// A domain of exactly n bytes ending in ".com", of labels of 63 bytes at most.
std::string domainOf(size_t n) {
  std::string d;
  while (d.size() + 4 < n) {
    const size_t room = n - 4 - d.size();
    if (!d.empty()) d += '.';
    const size_t label = std::min<size_t>(63, room - (d.empty() ? 0 : 1));
    d += std::string(label == 0 ? 1 : label, 'a');
  }
  return d + ".com";
}

std::string muellers(int n) {
  std::string d;
  for (int i = 0; i < n; ++i) d += (i == 0 ? "" : ".") + std::string("m\xc3\xbcller");
  return d;
}

TEST(CurrentRules, AcceptsWhatMailServicesTakeAndSaysWhyItRefusesTheRest) {
  const std::string local64(64, 'l');
  const RuleCase cases[] = {
      // Addresses that work today.
      {"first.last+news@gmail.com", ""},
      {"team@brand.xyz", ""},
      {"liz@example.dev", ""},
      {"noreply@service.app", ""},
      {"anna@m\xc3\xbcller.de", ""},
      {"info@caf\xc3\xa9.fr", ""},
      {"bo@example.com", ""},
      {"Test.User@EXAMPLE.COM", ""},
      {"user@sub.example.co.uk", ""},
      {"x@xn--mller-kva.de", ""},
      {"!#$%&'*+-/=?^_`{|}~@example.org", ""},  // every special character of a dot-atom
      {"j\xc3\xb6rg@example.de", ""},           // a non-ASCII local part (RFC 6531)
      {local64 + "@example.com", ""},
      {"a@" + domainOf(252), ""},  // 254 bytes in all
      // The refusals, one reason each.
      {"", "empty"},
      {"user", "no @"},
      {"a@b@example.com", "more than one @"},
      {"@example.com", "nothing before the @"},
      {"user@", "nothing after the @"},
      {"\"john smith\"@example.com", "a local part in quotes is not accepted"},
      {"user@[192.168.0.1]", "an address in brackets is not accepted"},
      {".john@example.com", "local part starts with a dot"},
      {"john.@example.com", "local part ends with a dot"},
      {"john..doe@example.com", "two dots in a row in the local part"},
      {"us(er@example.com", "character \"(\" not allowed in the local part"},
      {local64 + "l@example.com", "local part longer than 64 bytes"},
      {"a@" + domainOf(253), "address longer than 254 bytes"},
      // A domain short as typed, 254 bytes in its ASCII form: 18 labels "müller" (7 bytes)
      // become "xn--mller-kva" (13). libidn2 refuses it with its own words.
      {"a@" + muellers(18) + ".de",
       "international domain name not allowed: domain name longer than 255 characters"},
      {"a@" + muellers(17) + ".de", ""},
      {std::string(64, 'l') + "@" + std::string(63, 'a') + "." + std::string(63, 'b') + "." +
           std::string(57, 'c') + ".com",
       ""},  // 254 bytes in all
      {std::string(64, 'l') + "@" + std::string(63, 'a') + "." + std::string(63, 'b') + "." +
           std::string(58, 'c') + ".com",
       "address longer than 254 bytes"},
      {"user@" + std::string(64, 'a') + ".com",
       "label \"" + std::string(64, 'a') + "\" longer than 63 bytes"},
      {"user@-abc.com", "label \"-abc\" starts with a hyphen"},
      {"user@abc-.com", "label \"abc-\" ends with a hyphen"},
      {"user@nn--a.co", "label \"nn--a\" has \"--\" in its 3rd and 4th places"},
      {"user@xn---mllerkva.de",
       "international domain name not allowed: string contains invalid punycode data"},
      {"user@example..com", "empty label in the domain"},
      {"user@example.com.", "empty label in the domain"},
      {"user@exa_mple.com", "character \"_\" not allowed in the domain"},
      {"user@example.invalidtld", "top-level domain \".invalidtld\" does not exist"},
      {"user@localhost", "top-level domain \".localhost\" is kept for special use, not for mail"},
      // Top-level domains kept for special use; example.com and its kind are real domains.
      {"a@hidden.onion", "top-level domain \".onion\" is kept for special use, not for mail"},
      {"a@printer.local", "top-level domain \".local\" is kept for special use, not for mail"},
      {"a@mail.test", "top-level domain \".test\" is kept for special use, not for mail"},
      {"a@x.INVALID", "top-level domain \".invalid\" is kept for special use, not for mail"},
      {"a@site.example", "top-level domain \".example\" is kept for special use, not for mail"},
      {"a@in-addr.arpa", "top-level domain \".arpa\" is kept for special use, not for mail"},
      {"a@example.net", ""},
      {"a@example.org", ""},
      // Characters no mailbox is named with, and text that changes under NFC (from the test
      // suites of other validators).
      {"\xe2\x80\xad"
       "forward-\xe2\x80\xae"
       "reversed@example.com",
       "format character U+202D (LEFT-TO-RIGHT OVERRIDE) not allowed"},
      {"\xe2\x80\x8b@example.com", "format character U+200B (ZERO WIDTH SPACE) not allowed"},
      {"nbsp\xc2\xa0test@test.com", "space character U+00A0 (NO-BREAK SPACE) not allowed"},
      {"me.\xcd\xbe@example.com", "not in Unicode's composed form (NFC)"},
      {"cafe\xcc\x81@example.com", "not in Unicode's composed form (NFC)"},  // e + combining acute
      {"a\xc2\x85z@example.com", "control character U+0085 not allowed"},
      {"a\xee\x80\x80@example.com", "private-use character U+E000 not allowed"},
      {"a\xcd\xb8@example.com", "unassigned character U+0378 not allowed"},
      {"a\xe2\x80\xa8@example.com", "separator character U+2028 (LINE SEPARATOR) not allowed"},
      {"user@exa\xe2\x80\x8cmple.com",
       "format character U+200C (ZERO WIDTH NON-JOINER) not allowed"},
      // A domain in compatibility characters: mail software reads it as gmail.com.
      {"somename@\xef\xbd\x87\xef\xbd\x8d\xef\xbd\x81\xef\xbd\x89\xef\xbd\x8c.com", ""},
      {"info@co.uk", "\"co.uk\" is a public suffix, not a domain someone owns"},
      {"user@com", "\"com\" is a public suffix, not a domain someone owns"},
      {"\xff@example.com", "not valid UTF-8"},
      {"user@\xc3\xa9xample\xc3.com", "not valid UTF-8"},
      {"user@\xe2\x98\x83.com",
       "international domain name not allowed: string contains a disallowed character"},
  };
  const CurrentRules& rules = currentRules();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(rules.reason(c.address), c.reason);
    EXPECT_EQ(rules.accepts(c.address), c.reason.empty());
  }
}

TEST(CurrentRules, DomainsInCompatibilityCharactersAreReadInTheirUsualForm) {
  const CurrentRules& rules = currentRules();
  EXPECT_EQ(
      rules.compatibilityForm("\xef\xbd\x87\xef\xbd\x8d\xef\xbd\x81\xef\xbd\x89\xef\xbd\x8c.com"),
      "gmail.com");
  EXPECT_EQ(rules.compatibilityForm("\xef\xbc\xa7mail.com"), "gmail.com");  // a full-width capital
  for (const char* plain : {"gmail.com", "m\xc3\xbcller.de", "M\xc3\x9cLLER.de"}) {
    EXPECT_FALSE(rules.compatibilityForm(plain)) << plain;
  }
}

// A long list is tested on two threads ahead of the walk: the result is the walk's alone, the
// addresses kept with a domain in compatibility characters are named in list order, and the
// removed-address report gives today's reasons.
TEST(CurrentRules, ValidatingALongListAgreesWithEachAddressAlone) {
  const std::vector<std::string> kinds = {
      "first.last+news@gmail.com", "info@co.uk",      "Team@Brand.XYZ", "x@y.invalidtld",
      "anna@m\xc3\xbcller.de",     "john..doe@a.com", "bo@Example.com", "user@-abc.com",
      "p@\xef\xbd\x87mail.com"};
  std::vector<std::string> texts;
  for (int i = 0; i < 40000; ++i) texts.push_back(std::to_string(i % 7) + kinds[i % kinds.size()]);
  AddressList list = AddressList::fromTexts(texts);
  NoProgress progress;
  std::vector<int32_t> compatible;
  const int32_t removed = ValidateCurrent(list, currentRules(), progress, &compatible);
  int32_t expected = 0;
  std::vector<int32_t> expectedCompatible;
  for (size_t i = 0; i < texts.size(); ++i) {
    const bool accepted = currentRules().accepts(texts[i]);
    expected += accepted ? 0 : 1;
    ASSERT_EQ(list.at(static_cast<int32_t>(i)), accepted ? texts[i] : "**") << texts[i];
    if (i % kinds.size() == kinds.size() - 1) expectedCompatible.push_back(static_cast<int32_t>(i));
  }
  EXPECT_EQ(removed, expected);
  EXPECT_EQ(compatible, expectedCompatible);
  std::vector<std::string> reasons;
  forEachRemoved(list, [&](const RemovedRow& row) {
    if (reasons.size() < 4) reasons.push_back(row.reason);
  });
  EXPECT_EQ(reasons,
            (std::vector<std::string>{"\"co.uk\" is a public suffix, not a domain someone owns",
                                      "top-level domain \".invalidtld\" does not exist",
                                      "two dots in a row in the local part",
                                      "label \"-abc\" starts with a hyphen"}));
}

TEST(CurrentRules, NamesThePublicSuffixListInUse) {
  const std::string list = currentRules().listDescription();
  EXPECT_TRUE(list.rfind("the system's public suffix list of ", 0) == 0 ||
              list.rfind("libpsl's built-in public suffix list of ", 0) == 0)
      << list;
  EXPECT_EQ(list.size(), list.find(" of ") + 4 + 10) << list;  // a date, YYYY-MM-DD
}

}  // namespace
}  // namespace brisko
