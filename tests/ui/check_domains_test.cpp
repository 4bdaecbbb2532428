// Check Domains through the controller and the fake window, against a DNS server the test
// starts on 127.0.0.1: what each check removes and why, the notices, a stop, no server
// answering, the remembered check boxes, and the resolver configuration as the default.
#include "steps/check_domains.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/controller_rig.h"
#include "support/dns_server.h"
#include "support/fake_window.h"
#include "support/removed_rows.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

using Texts = std::vector<std::string>;

// One address of every kind, in the order of the checks.
const char* const kList =
    "ann@mx.test\n"
    "bob@mailinator.com\n"
    "Info+news@mx.test\n"
    "carl@gmial.com\n"
    "dora@nullmx.test\n"
    "eve@missing.test\n"
    "fay@nomail.test\n"
    "gus@aonly.test\n"
    "hal@alias.test\n"
    "ida@b\xc3\xbc"
    "cher.test\n"
    "jon@refused.test\n"
    "kim@big.test\n"
    "lou@NULLMX.test\n";

class CheckDomainsTest : public ::testing::Test, public test::ControllerRig {
 protected:
  CheckDomainsTest() { controller.rememberChoicesIn(choices); }
};

TEST_F(CheckDomainsTest, EachCheckRemovesWithItsReasonAndDomainsNotCheckedAreKept) {
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  choices.values["domains/servers"] = server.address();
  controller.Form_Load();
  load(kList);
  EXPECT_TRUE(window.isEnabled(stepButton(kDomainsStep)));
  window.log.clear();
  controller.stepButton_Click(kDomainsStep);
  EXPECT_EQ(window.statusText, "Check Domains removed 7 addresses.");
  EXPECT_EQ(test::removedRows(controller.addressList()),
            (Texts{"2|bob@mailinator.com|domains|throwaway-address domain",
                   "3|Info+news@mx.test|domains|role address (info@)",
                   "4|carl@gmial.com|domains|likely typo of gmail.com: gmial.com does not exist",
                   "5|dora@nullmx.test|domains|domain nullmx.test accepts no mail (null MX)",
                   "6|eve@missing.test|domains|domain missing.test does not exist",
                   "7|fay@nomail.test|domains|domain nomail.test has no mail server (no MX, A "
                   "or AAAA record)",
                   "13|lou@NULLMX.test|domains|domain nullmx.test accepts no mail (null MX)"}));
  // The calls of a step like validation's; the status line says what was done.
  EXPECT_EQ(window.log,
            (Texts{"disable cmdCheckDomains", "hourglass", "disable tabStep", "enable tabStep",
                   "default pointer", "enable cmdSaveList",
                   "message 1 domain could not be checked, so its addresses were kept.\n\n"
                   "refused.test"}));
  EXPECT_EQ(window.messages.back().title, "Check Domains");
  EXPECT_EQ(window.messages.back().icon, Icon::Information);
  EXPECT_FALSE(window.isEnabled(stepButton(kDomainsStep)));
}

TEST_F(CheckDomainsTest, ChecksLeftClearRemoveNothingAndTheChoicesAreRemembered) {
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  choices.values["domains/servers"] = server.address();
  controller.Form_Load();
  load(kList);
  // Only the typos: the DNS server is asked about the likely typo alone, and gmial.com does
  // not exist.
  for (size_t k : {kCheckMail, kCheckThrowaway, kCheckRoles}) {
    window.setOptionChecked(kDomainsStep, k, false);
  }
  controller.stepButton_Click(kDomainsStep);
  EXPECT_EQ(window.statusText, "Check Domains removed 1 address.");
  EXPECT_EQ(test::removedRows(controller.addressList()),
            (Texts{"4|carl@gmial.com|domains|likely typo of gmail.com: gmial.com does not exist"}));
  EXPECT_TRUE(window.messages.empty());
  controller.Form_Unload();
  EXPECT_EQ(choices.values["domains/mail"], "no");
  EXPECT_EQ(choices.values["domains/typos"], "yes");

  test::FakeWindow next;
  test::MemoryKeywordStore nextStore;
  MainController again(next, nextStore, AppInfo{1, 5, 34, "/opt/brisko"}, {});
  again.rememberChoicesIn(choices);
  again.Form_Load();
  EXPECT_FALSE(next.optionChecked(kDomainsStep, kCheckMail));
  EXPECT_FALSE(next.optionChecked(kDomainsStep, kCheckRoles));
  EXPECT_TRUE(next.optionChecked(kDomainsStep, kCheckTypos));
}

TEST_F(CheckDomainsTest, NoServerAnsweringRemovesNothingAndSaysSo) {
  test::SilentServer silent;
  choices.values["domains/servers"] = silent.address();
  controller.Form_Load();
  load(kList);
  controller.stepButton_Click(kDomainsStep);
  EXPECT_EQ(window.statusText, "Check Domains removed 0 addresses.");
  ASSERT_FALSE(window.messages.empty());
  EXPECT_EQ(window.messages.back().text, "No DNS server answered. Check the network connection.");
  EXPECT_EQ(window.messages.back().icon, Icon::Critical);
  EXPECT_TRUE(controller.addressList().removals().empty());
  for (int32_t i = 0; i <= controller.addressList().upper(); ++i) {
    EXPECT_FALSE(controller.addressList().isRemoved(i));
  }
}

// A resolver that denies every name (a filtering or captive one) would empty the list: it is
// not trusted, nothing is removed (not even what the lists found), and the window says why.
TEST_F(CheckDomainsTest, AServerThatDeniesEverythingIsNotTrusted) {
  test::DnsServer liar(test::DnsServer::Options{0, "", false});
  ASSERT_TRUE(liar.ready());
  choices.values["domains/servers"] = liar.address();
  controller.Form_Load();
  load(kList);
  controller.stepButton_Click(kDomainsStep);
  EXPECT_EQ(window.statusText, "Check Domains removed 0 addresses.");
  ASSERT_FALSE(window.messages.empty());
  EXPECT_EQ(window.messages.back().text,
            "The DNS server " + liar.address() +
                " says gmail.com does not exist. Its answers cannot be trusted, so nothing was "
                "removed.");
  EXPECT_EQ(window.messages.back().icon, Icon::Critical);
  EXPECT_TRUE(controller.addressList().removals().empty());
}

// A near-miss of a well-known mail domain is removed only when its domain cannot receive mail;
// one that receives mail is kept and named.
TEST_F(CheckDomainsTest, LikelyTyposThatReceiveMailAreKept) {
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  choices.values["domains/servers"] = server.address();
  controller.Form_Load();
  load("ann@mail.com\nbob@gmial.com\ncy@aon.com\ndee@Mail.com\neve@nohost.test\n");
  controller.stepButton_Click(kDomainsStep);
  EXPECT_EQ(window.statusText, "Check Domains removed 2 addresses.");
  EXPECT_EQ(test::removedRows(controller.addressList()),
            (Texts{"2|bob@gmial.com|domains|likely typo of gmail.com: gmial.com does not exist",
                   "5|eve@nohost.test|domains|domain nohost.test names no mail host"}));
  ASSERT_EQ(window.messages.size(), 1u);
  EXPECT_EQ(window.messages[0].text,
            "3 addresses look like typos of well-known mail domains, but their domains receive "
            "mail, so they were kept.\n\nmail.com (like gmail.com)\naon.com (like aol.com)");
  EXPECT_EQ(window.messages[0].icon, Icon::Information);
}

// The window names the domains it could not check, as brisko-clean does: twenty, then how
// many more.
TEST_F(CheckDomainsTest, TheDomainsNotCheckedAreNamed) {
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  choices.values["domains/servers"] = server.address();
  controller.Form_Load();
  std::string list;
  for (int i = 0; i < 22; ++i) list += "u@r" + std::to_string(i) + ".refused.test\n";
  load(list);
  controller.stepButton_Click(kDomainsStep);
  ASSERT_EQ(window.messages.size(), 1u);
  std::string expected = "22 domains could not be checked, so their addresses were kept.\n";
  for (int i = 0; i < 20; ++i) expected += "\nr" + std::to_string(i) + ".refused.test";
  expected += "\nand 2 more";
  EXPECT_EQ(window.messages[0].text, expected);
}

TEST_F(CheckDomainsTest, StopKeepsTheDomainsDecidedSoFar) {
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  test::SilentServer silent;
  // The silent server first: every question waits on it before the real one answers, so the
  // check is still running when Stop arrives.
  choices.values["domains/servers"] = silent.address() + "," + server.address();
  controller.Form_Load();
  load(kList);
  int yields = 0;
  window.onProcessEvents = [&] {
    if (++yields == 3) controller.cmdStop_Click();
  };
  controller.stepButton_Click(kDomainsStep);
  ASSERT_EQ(window.statusText.rfind("Stopped: checked ", 0), 0u) << window.statusText;
  // The likely typo is asked about too.
  EXPECT_NE(window.statusText.find(" of 10 domains."), std::string::npos) << window.statusText;
  EXPECT_TRUE(window.isEnabled(stepButton(kDomainsStep)));
  // The lists' findings were made before the DNS questions and stay.
  EXPECT_GE(controller.addressList().removals().size(), 2u);
}

TEST_F(CheckDomainsTest, TheResolverConfigurationIsTheDefault) {
  test::DnsServer server;
  ASSERT_TRUE(server.ready());
  const std::string before = getenv("BRISKO_RESOLV_CONF") ? getenv("BRISKO_RESOLV_CONF") : "";
  setenv("BRISKO_RESOLV_CONF", server.resolverConfig().c_str(), 1);
  controller.Form_Load();
  load("dora@nullmx.test\nann@mx.test\n");
  controller.stepButton_Click(kDomainsStep);
  setenv("BRISKO_RESOLV_CONF", before.c_str(), 1);
  EXPECT_EQ(window.statusText, "Check Domains removed 1 address.");
}

}  // namespace
}  // namespace brisko
