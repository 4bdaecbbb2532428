// A step defined here alone, as the next steps will be: one row of the steps' table and its
// function, added before anything reads the table. It must appear as a tab and a page in the
// real window and run from its button, appear in brisko-clean's help and command line, and
// name itself and its reason in the removed-address CSV, with no other file edited.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

#include "app/clean_command.h"
#include "steps/removal_report.h"
#include "steps/step_catalogue.h"
#include "support/answering_window.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

// The step's index in the table, once added.
StepId addedStep = 0;

// The step: removes the addresses of one domain (example.test, or any .test domain when its
// option is checked), naming the domain in the reason.
StepDescription testDomainsRow() {
  StepDescription row;
  row.name = "test domains";
  row.reason = [](ReasonContext& context, const Removal& r, std::string_view) {
    return "domain " + context.list().recordedText(r.detail()) + " is for tests";
  };
  row.tabCaption = "&Test Domains";
  row.toolTip = "Remove addresses at test domains";
  row.pageName = "fraTabTest";
  row.textName = "lblTestDomains";
  row.pageText = "Step 5:  This step removes addresses at domains kept for tests.";
  row.options = {StepOption{
      .kind = StepOption::CheckBox, .objectName = "chkAnyTest", .caption = "Every .test domain"}};
  row.buttonName = "cmdTestDomains";
  row.buttonCaption = "Remove Test Addresses";
  row.before = {StepCall::DisableButton, StepCall::BusyPointer, StepCall::DisableTabs};
  row.after = {StepCall::ClearProgress, StepCall::EnableTabs, StepCall::NormalPointer,
               StepCall::EnableSave, StepCall::DoneInMessage};
  row.doneTitle = "Test Domains";
  row.doneText = [](int32_t n) { return "Removed " + std::to_string(n) + " test addresses."; };
  CommandWord word;
  word.shortName = 't';
  word.longName = "test-domains";
  word.help = {"remove addresses at test domains"};
  CommandWord any;
  any.what = CommandWord::Modifier;
  any.longName = "any-test";
  any.help = {"every .test domain"};
  any.option = 0;
  any.needsRunText = "--any-test needs -t.";
  row.words = {word, any};
  row.run = [](StepInput& in) {
    int32_t count = 0;
    for (int32_t i = 0; i <= in.list.upper(); ++i) {
      if (in.list.isRemoved(i)) continue;
      const std::string_view text = in.list.at(i);
      const size_t at = text.rfind('@');
      if (at == std::string_view::npos) continue;
      const std::string_view domain = text.substr(at + 1);
      const bool test = domain == "example.test" || (in.options.at(0) && domain.size() > 5 &&
                                                     domain.substr(domain.size() - 5) == ".test");
      if (!test) continue;
      in.list.markRemoved(i, in.self, in.list.recordText(domain));
      ++count;
    }
    return count;
  };
  return row;
}

// Added before main runs anything, so the window and the command line see five steps.
const bool kAdded = [] {
  addedStep = addStep(testDomainsRow());
  return true;
}();

const std::string kList =
    "ann@example.test\r\nbob@site.net\r\ncid@lab.test\r\ndan@example.test\r\n";

class AddedStepTest : public QObject {
  Q_OBJECT

 private slots:
  void isATabAndAPageOfTheRealWindow() {
    test::TempDir dir;
    const std::string in = dir.write("in.txt", kList);
    test::MemoryKeywordStore store;
    test::AnsweringWindow window;
    MainController controller(window, store, builtAppInfo("/tmp"));
    window.setEvents(&controller);
    controller.Form_Load();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* tabs = window.findChild<QTabBar*>("tabStep");
    // A tab after the table's own.
    const int at = tabs->count() - 1;
    QCOMPARE(static_cast<StepId>(at), addedStep);
    // Once read, the table takes no more rows: callers hold references into it.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, addStep(testDomainsRow()));
    QCOMPARE(tabs->tabText(at), QString("&Test Domains"));
    QCOMPARE(tabs->tabToolTip(at), QString("Remove addresses at test domains"));
    auto* button = window.findChild<QPushButton*>("cmdTestDomains");
    QVERIFY(button != nullptr);
    QVERIFY(!button->isEnabled());  // no list yet
    QVERIFY(window.findChild<QLabel*>("lblTestDomains") != nullptr);

    window.openPath = in;
    QTest::mouseClick(window.findChild<QPushButton*>("cmdBrowse"), Qt::LeftButton);
    QVERIFY(button->isEnabled());
    tabs->setCurrentIndex(at);
    QVERIFY(window.findChild<QWidget*>("fraTabTest")->isVisible());
    window.findChild<QCheckBox*>("chkAnyTest")->setChecked(true);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(window.messages.back(), std::string("Test Domains: Removed 3 test addresses."));
    QVERIFY(!button->isEnabled());
    QVERIFY(window.findChild<QPushButton*>("cmdSaveList")->isEnabled());
    QCOMPARE(controller.addressList().texts(),
             (std::vector<std::string>{"**", "bob@site.net", "**", "**"}));
  }

  void isAnOptionOfTheCommandLineAndAStepOfItsHelp() {
    const std::string usage = cleanUsage();
    QVERIFY(usage.find("  -t, --test-domains     remove addresses at test domains\n") !=
            std::string::npos);
    QVERIFY(usage.find("      --any-test         every .test domain\n") != std::string::npos);
    CleanOptions options = readCleanCommandLine({"-dt", "--any-test", "list.txt"});
    QCOMPARE(options.action, CleanOptions::Run);
    QCOMPARE(options.steps.size(), size_t{2});
    QCOMPARE(options.steps[1].step, static_cast<size_t>(addedStep));
    QCOMPARE(options.steps[1].options, std::vector<bool>{true});
    QCOMPARE(readCleanCommandLine({"--any-test", "list.txt"}).error,
             std::string("--any-test needs -t."));
  }

  void namesItselfAndItsReasonInTheRemovedFile() {
    test::TempDir dir;
    dir.write("list.txt", kList);
    CleanOptions options = readCleanCommandLine({"-t", "-q", "-o", dir.file("out.txt"), "-r",
                                                 dir.file("removed.csv"), dir.file("list.txt")});
    QCOMPARE(options.action, CleanOptions::Run);
    QCOMPARE(runClean(options, CleanStreams{}), 0);
    QCOMPARE(test::readFile(dir.file("out.txt")), std::string("bob@site.net\r\ncid@lab.test\r\n"));
    QCOMPARE(test::readFile(dir.file("removed.csv")),
             std::string("line,address,step,reason\r\n"
                         "1,ann@example.test,test domains,domain example.test is for tests\r\n"
                         "4,dan@example.test,test domains,domain example.test is for tests\r\n"));
  }
};

}  // namespace
}  // namespace brisko

QTEST_MAIN(brisko::AddedStepTest)
#include "added_step_test.moc"
