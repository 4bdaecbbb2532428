// Steps defined here alone, as the next steps will be: one row of the steps' table and its
// function each, added before anything reads the table. Each must appear as a tab and a page
// in the real window and run from its button, appear in brisko-clean's help, completion and
// command line, and name itself and its reason in the removed-address CSV, with no other file
// edited; the second has values (a list of files, a remembered text) that its page shows, the
// settings file keeps and the command line sets.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>
#include <map>
#include <sstream>

#include "app/clean_command.h"
#include "app/clean_completion.h"
#include "app/clean_manual.h"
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

// The second step's index in the table, once added.
StepId listedStep = 0;

// A step with values: removes the addresses whose domain is listed in one of its files (one
// domain a line) or ends with its remembered ending.
StepDescription listedDomainsRow() {
  StepDescription row;
  row.name = "listed domains";
  row.reason = [](ReasonContext& context, const Removal& r, std::string_view) {
    return "domain listed in " + context.list().recordedText(r.detail());
  };
  row.tabCaption = "L&isted Domains";
  row.toolTip = "Remove addresses at listed domains";
  row.pageName = "fraTabListed";
  row.textName = "lblListed";
  row.pageText = "Step 6:  This step removes addresses at the domains your files list.";
  row.values = {
      StepValue{.kind = StepValue::Files,
                .name = "lists",
                .objectName = "lstDomainFiles",
                .captionName = "lblDomainFiles",
                .caption = "Domain &files:",
                .toolTip = "Files of domains, one a line",
                .browseName = "cmdAddDomainFile",
                .removeName = "cmdRemoveDomainFile",
                .settingsKey = "listed/files"},
      StepValue{.kind = StepValue::Text,
                .name = "ending",
                .objectName = "txtEnding",
                .captionName = "lblEnding",
                .caption = "Also domains &ending in:",
                .settingsKey = "listed/ending",
                .firstValue = ".invalid",
                .check = [](std::string_view v) {
                  return v.empty() || v[0] == '.' ? std::string()
                                                  : std::string("An ending starts with a dot.");
                }},
  };
  row.buttonName = "cmdListed";
  row.buttonCaption = "Remove Listed";
  row.before = {StepCall::DisableButton, StepCall::BusyPointer, StepCall::DisableTabs};
  row.after = {StepCall::ClearProgress, StepCall::EnableTabs, StepCall::NormalPointer,
               StepCall::EnableSave, StepCall::DoneInStatus};
  row.doneText = [](int32_t n) { return "Removed " + std::to_string(n) + " listed addresses."; };
  CommandWord listedIn;
  listedIn.what = CommandWord::AddFile;
  listedIn.longName = "listed-in";
  listedIn.valueName = "FILE";
  listedIn.help = {"remove addresses at the domains FILE lists (may", "repeat)"};
  listedIn.value = "lists";
  listedIn.emptyText = "The domain file name is empty.";
  CommandWord ending;
  ending.what = CommandWord::Value;
  ending.longName = "ending";
  ending.valueName = "TEXT";
  ending.help = {"and those at domains ending in TEXT"};
  ending.value = "ending";
  ending.needsRunText = "--ending needs --listed-in.";
  ending.twiceText = "The ending is given twice.";
  ending.emptyText = "The ending is empty.";
  row.words = {listedIn, ending};
  row.run = [](StepInput& in) {
    std::map<std::string, std::string, std::less<>> listed;  // domain: the file listing it
    for (const std::string& file : in.files("lists")) {
      std::istringstream lines(test::readFile(file));
      for (std::string line; std::getline(lines, line);) listed.emplace(line, file);
    }
    const std::string ending = in.text("ending");
    int32_t count = 0;
    for (int32_t i = 0; i <= in.list.upper(); ++i) {
      if (in.list.isRemoved(i)) continue;
      const std::string_view text = in.list.at(i);
      const std::string_view domain = text.substr(text.rfind('@') + 1);
      const auto found = listed.find(domain);
      const bool ends = !ending.empty() && domain.ends_with(ending);
      if (found == listed.end() && !ends) continue;
      const std::string why = found != listed.end() ? found->second : "the ending " + ending;
      in.list.markRemoved(i, in.self, in.list.recordText(why));
      ++count;
    }
    return count;
  };
  return row;
}

// Added before main runs anything, so the window and the command line see them.
const bool kAdded = [] {
  addedStep = addStep(testDomainsRow());
  listedStep = addStep(listedDomainsRow());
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
    // A tab after the table's own, in the order added.
    QCOMPARE(static_cast<StepId>(tabs->count()), listedStep + 1);
    const int at = static_cast<int>(addedStep);
    QCOMPARE(tabs->tabText(at + 1), QString("L&isted Domains"));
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

  // The listed step's values on its page: restored from the settings file (or the row's first
  // value), kept there as they change, checked as the row says, and handed to the run.
  void hasItsValuesOnItsPageRememberedAndHandedToTheRun() {
    test::TempDir dir;
    const std::string in = dir.write(
        "in.txt", "ann@a.example\r\nbob@b.example\r\ncid@c.invalid\r\ndan@d.test\r\n");
    const std::string listA = dir.write("a.txt", "a.example\n");
    const std::string listB = dir.write("b.txt", "b.example\n");
    test::MemoryKeywordStore store;
    test::MemoryChoiceStore choices;
    choices.values["listed/files"] = listA;
    test::AnsweringWindow window;
    MainController controller(window, store, builtAppInfo("/tmp"));
    controller.rememberChoicesIn(choices);
    window.setEvents(&controller);
    controller.Form_Load();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    auto* files = window.findChild<QListWidget*>("lstDomainFiles");
    auto* ending = window.findChild<QLineEdit*>("txtEnding");
    QVERIFY(files != nullptr && ending != nullptr);
    QCOMPARE(window.findChild<QLabel*>("lblDomainFiles")->buddy(), files);
    QCOMPARE(files->count(), 1);
    QCOMPARE(files->item(0)->text(), QString::fromStdString(listA));
    QCOMPARE(ending->text(), QString(".invalid"));  // nothing stored: the first value

    // Add File... lists a file once; Remove takes the selected one away; each kept at once.
    auto* add = window.findChild<QPushButton*>("cmdAddDomainFile");
    auto* remove = window.findChild<QPushButton*>("cmdRemoveDomainFile");
    window.openPath = listB;
    QTest::mouseClick(add, Qt::LeftButton);
    QTest::mouseClick(add, Qt::LeftButton);
    QCOMPARE(files->count(), 2);
    QCOMPARE(choices.values["listed/files"], listA + "\n" + listB);
    files->setCurrentRow(-1);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(window.messages.back(), std::string("Error: Invalid Item/No Item Selected"));
    files->setCurrentRow(0);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(files->count(), 1);
    QCOMPARE(choices.values["listed/files"], listB);

    // An ending is checked as the row says: a bad one is refused and the kept one shown again.
    const auto type = [&](const char* text) {
      ending->clear();
      QTest::keyClicks(ending, text);
      QTest::keyClick(ending, Qt::Key_Return);
    };
    type("invalid");
    QCOMPARE(window.messages.back(), std::string("Error: An ending starts with a dot."));
    QCOMPARE(ending->text(), QString(".invalid"));
    QVERIFY(choices.values.count("listed/ending") == 0);
    type(".test");
    QCOMPARE(choices.values["listed/ending"], std::string(".test"));

    window.openPath = in;
    QTest::mouseClick(window.findChild<QPushButton*>("cmdBrowse"), Qt::LeftButton);
    window.findChild<QTabBar*>("tabStep")->setCurrentIndex(static_cast<int>(listedStep));
    QTest::mouseClick(window.findChild<QPushButton*>("cmdListed"), Qt::LeftButton);
    QCOMPARE(window.findChild<QLabel*>("lblProgress")->text(),
             QString("Removed 2 listed addresses."));
    QCOMPARE(controller.addressList().texts(),
             (std::vector<std::string>{"ann@a.example", "**", "cid@c.invalid", "**"}));

    // The next start shows what was kept.
    test::AnsweringWindow next;
    MainController again(next, store, builtAppInfo("/tmp"));
    again.rememberChoicesIn(choices);
    next.setEvents(&again);
    again.Form_Load();
    QCOMPARE(next.findChild<QListWidget*>("lstDomainFiles")->count(), 1);
    QCOMPARE(next.findChild<QLineEdit*>("txtEnding")->text(), QString(".test"));
  }

  // Its words: files added to the run just before (or a new one), the ending for every run;
  // their help and completion lines; and a run of brisko-clean with them.
  void takesItsValuesOnTheCommandLine() {
    const std::string usage = cleanUsage();
    QVERIFY(usage.find("      --listed-in FILE   remove addresses at the domains FILE lists "
                       "(may\n                         repeat)\n") != std::string::npos);
    QVERIFY(usage.find("      --ending TEXT      and those at domains ending in TEXT\n") !=
            std::string::npos);
    QVERIFY(bashCompletion().find("    --listed-in)\n      compopt -o filenames;") !=
            std::string::npos);
    // The manual page gains entries of the help lines at the end of its steps.
    const std::string page = manualPage(test::readFile(BRISKO_SOURCE_DIR "/data/brisko-clean.1"));
    QVERIFY(page.find(".TP\n\\fB\\-\\-listed\\-in\\fR \\fIFILE\\fR\nRemove addresses at the "
                      "domains FILE lists (may repeat)\n.TP\n\\fB\\-\\-ending\\fR \\fITEXT\\fR\n"
                      "And those at domains ending in TEXT.\n.SH TABLES\n") != std::string::npos);

    const CleanOptions options = readCleanCommandLine(
        {"--listed-in", "a", "--listed-in=b", "-d", "--listed-in", "c", "--ending", ".x", "l"});
    QCOMPARE(options.action, CleanOptions::Run);
    QCOMPARE(options.steps.size(), size_t{3});
    using Values = std::map<std::string, std::vector<std::string>>;
    QCOMPARE(options.steps[0].step, static_cast<size_t>(listedStep));
    QCOMPARE(options.steps[0].values, (Values{{"lists", {"a", "b"}}, {"ending", {".x"}}}));
    QCOMPARE(options.steps[2].values, (Values{{"lists", {"c"}}, {"ending", {".x"}}}));

    const std::vector<std::pair<std::vector<std::string>, std::string>> errors = {
        {{"--ending", ".x", "l"}, "--ending needs --listed-in."},
        {{"--listed-in", "", "l"}, "The domain file name is empty."},
        {{"--listed-in", "a", "--ending", ".x", "--ending", ".y", "l"},
         "The ending is given twice."},
        {{"--listed-in", "a", "--ending", "", "l"}, "The ending is empty."},
        {{"--listed-in", "a", "--ending", "x", "l"}, "An ending starts with a dot."},
    };
    for (const auto& [line, error] : errors) {
      const CleanOptions wrong = readCleanCommandLine(line);
      QCOMPARE(wrong.action, CleanOptions::UsageError);
      QCOMPARE(wrong.error, error);
    }

    test::TempDir dir;
    dir.write("list.txt", "ann@a.example\r\nbob@b.example\r\ncid@c.test\r\n");
    const std::string domains = dir.write("domains.txt", "b.example\n");
    const CleanOptions run = readCleanCommandLine(
        {"--listed-in", domains, "--ending", ".test", "-q", "-o", dir.file("out.txt"), "-r",
         dir.file("removed.csv"), dir.file("list.txt")});
    QCOMPARE(runClean(run, CleanStreams{}), 0);
    QCOMPARE(test::readFile(dir.file("out.txt")), std::string("ann@a.example\r\n"));
    QCOMPARE(test::readFile(dir.file("removed.csv")),
             "line,address,step,reason\r\n2,bob@b.example,listed domains,domain listed in " +
                 domains + "\r\n3,cid@c.test,listed domains,domain listed in the ending .test\r\n");
  }
};

}  // namespace
}  // namespace brisko

QTEST_MAIN(brisko::AddedStepTest)
#include "added_step_test.moc"
