// Check Domains through the real window, against a DNS server the test starts on 127.0.0.1
// (named in a resolver configuration file, the program's default path): the tab, its page and
// options, a run with its status line and message box, the CSV, and Stop while it runs.
#include <stdlib.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QtTest>

#include "steps/removal_report.h"
#include "support/dns_server.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

namespace brisko {

namespace {

// Forwards to test::findControl with the widget type as the template argument, so each call site
// names the type once.
template <typename T>
T* find(QWidget& w, const char* name) {
  return test::findControl<T>(w, name);
}

// Points the program's default resolver configuration at a file for the life of the object.
class ResolverConfig {
 public:
  explicit ResolverConfig(const std::string& path) {
    // getenv gives null when the variable is unset; that case is stored as an empty string, and
    // the destructor then sets the variable to empty.
    const char* was = getenv("BRISKO_RESOLV_CONF");
    before_ = was ? was : "";
    setenv("BRISKO_RESOLV_CONF", path.c_str(), 1);
  }
  ~ResolverConfig() { setenv("BRISKO_RESOLV_CONF", before_.c_str(), 1); }

 private:
  std::string before_;
};

}  // namespace

class QtCheckDomainsTest : public QObject {
  Q_OBJECT

 private slots:
  void tabPageAndARun() {
    test::DnsServer server;
    QVERIFY(server.ready());
    // Created after the server, because the file it names comes from it; at scope exit it is
    // destroyed before the server.
    const ResolverConfig config(server.resolverConfig());
    test::TempDir dir;
    // Six addresses. The run below expects four of them removed, all by the domains step, and
    // refused.test reported as unchecked, with its address kept.
    const std::string in =
        dir.write("in.txt",
                  "ann@mx.test\nbob@mailinator.com\nsales@mx.test\ncarl@gmial.com\n"
                  "dora@nullmx.test\njon@refused.test\n");
    test::MemoryKeywordStore store;
    test::WindowRig rig(store);
    auto& window = rig.window;
    QVERIFY(rig.show());
    auto* tabs = find<QTabBar>(window, "tabStep");
    // Index 4 is the fifth tab, which matches the "Step 5" label checked below.
    QCOMPARE(tabs->tabText(4), QString("Check &Domains"));
    QCOMPARE(tabs->tabToolTip(4), QString("Remove addresses whose domain cannot receive mail"));
    tabs->setCurrentIndex(4);
    QVERIFY(find<QWidget>(window, "fraTab4")->isVisible());
    QCOMPARE(find<QLabel>(window, "lblStep5")->text(),
             QString("Step 5:  This optional step asks your DNS server whether each domain can "
                     "receive mail, and can also remove throwaway, role and mistyped addresses. "
                     "Only domain names are sent; no mail is sent."));
    const std::pair<const char*, const char*> options[] = {
        {"chkNoMail", "Domains that cannot receive mail (asks your DNS server)"},
        {"chkThrowaway", "Throwaway-address domains"},
        {"chkRoles", "Role addresses such as info@ and sales@"},
        {"chkTypos", "Likely typos of well-known mail domains that cannot receive mail"}};
    // All four options start checked, so the run applies every check.
    for (const auto& [name, caption] : options) {
      QCOMPARE(find<QCheckBox>(window, name)->text(), QString(caption));
      QVERIFY(find<QCheckBox>(window, name)->isChecked());
    }
    auto* button = find<QPushButton>(window, "cmdCheckDomains");
    QCOMPARE(button->text(), QString("Check Domains"));
    // The button stays disabled until a list is loaded; clicking Browse with openPath set loads
    // in.txt without a dialog.
    QVERIFY(!button->isEnabled());

    window.openPath = in;
    QTest::mouseClick(find<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    QVERIFY(button->isEnabled());
    // The click returns only after the step ends, so the status and message can be checked right
    // away.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(find<QLabel>(window, "lblProgress")->text(),
             QString("Check Domains removed 4 addresses."));
    QCOMPARE(window.messages.back(),
             std::string("Check Domains: 1 domain could not be checked, so its addresses were "
                         "kept.\n\nrefused.test"));
    QVERIFY(!button->isEnabled());
    QVERIFY(find<QPushButton>(window, "cmdSaveList")->isEnabled());
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    std::vector<std::string> steps;
    // Visits each removed row and collects the name of its step; all four rows must name
    // "domains".
    forEachRemoved(rig.controller.addressList(),
                   [&](const RemovedRow& r) { steps.emplace_back(stepName(r.step)); });
    QCOMPARE(steps, std::vector<std::string>(4, "domains"));
  }

  void stopWhileItAsks() {
    // The silent server first: each question waits on it, so Stop comes while the step runs.
    test::DnsServer server;
    QVERIFY(server.ready());
    test::SilentServer silent;
    test::TempDir dir;
    // The silent server is listed first, so each question waits on it before the working server
    // answers.
    const std::string conf =
        dir.write("resolv.conf",
                  "nameserver " + silent.address() + "\nnameserver " + server.address() + "\n");
    const ResolverConfig config(conf);
    std::string text;
    // Thirty distinct domains, d0.test to d29.test, so there are thirty questions to ask.
    for (int i = 0; i < 30; ++i) text += "u@d" + std::to_string(i) + ".test\n";
    test::MemoryKeywordStore store;
    test::WindowRig rig(store);
    auto& window = rig.window;
    QVERIFY(rig.show());
    window.openPath = dir.write("in.txt", text);
    QTest::mouseClick(find<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    find<QTabBar>(window, "tabStep")->setCurrentIndex(4);
    auto* stop = find<QPushButton>(window, "cmdStop");
    // The timer fires 300 ms later while the step's click is still running and processing events,
    // so Stop is pressed from inside the run.
    QTimer::singleShot(300, &window, [&] { QTest::mouseClick(stop, Qt::LeftButton); });
    QTest::mouseClick(find<QPushButton>(window, "cmdCheckDomains"), Qt::LeftButton);
    const QString status = find<QLabel>(window, "lblProgress")->text();
    // Any number of checked domains passes; only the form of the message and the total of 30 are
    // fixed.
    QVERIFY2(
        QRegularExpression("^Stopped: checked [0-9]+ of 30 domains\\.$").match(status).hasMatch(),
        qPrintable(status));
    QVERIFY(find<QPushButton>(window, "cmdCheckDomains")->isEnabled());
    QVERIFY(window.messages.empty());
  }
};

}  // namespace brisko

// QTEST_MAIN supplies main and runs each private slot as a test; the .moc include supplies the
// code Q_OBJECT needs.
QTEST_MAIN(brisko::QtCheckDomainsTest)
#include "qt_check_domains_test.moc"
