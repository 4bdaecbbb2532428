// The Summary tab of Review List through the real widgets: its figures against the list's and
// the runs' own counts over several lists and steps, following later steps; the chart as a
// screen reader reads it, a bar opening its removals; drawn in a dark palette and at a larger
// text size; and Save Report... and Save Verdicts....
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>
#include <filesystem>
#include <map>

#include "steps/removal_report.h"
#include "support/answering_window.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"
#include "ui/controller.h"
#include "ui/qt_summary_chart.h"
#include "ui/review_rows.h"

namespace brisko {

using test::AnsweringWindow;

namespace {

using Rig = test::WindowRig;

template <typename T>
T* find(QWidget& w, const char* name) {
  return test::findControl<T>(w, name);
}

void click(QWidget& window, const char* name) {
  QTest::mouseClick(find<QPushButton>(window, name), Qt::LeftButton);
}

// Loads the file, opens Review List on its Summary tab; the review window.
QWidget* openSummary(AnsweringWindow& window, const std::string& path) {
  window.openPath = path;
  click(window, "cmdBrowse");
  click(window, "cmdReview");
  auto* frm = window.findChild<QWidget*>("frmReview");
  if (!frm || !QTest::qWaitForWindowExposed(frm)) return nullptr;
  find<QTabWidget>(*frm, "tabReview")->setCurrentIndex(2);
  return frm;
}

// Runs step `tab` (its page's 0-based position) by its button.
void runStep(AnsweringWindow& window, int tab, const char* button) {
  find<QTabBar>(window, "tabStep")->setCurrentIndex(tab);
  click(window, button);
}

// The real window shown with a list loaded, Review List open on its Summary, and duplicates
// and badly formed addresses removed; frm is the review window (nothing when it did not show).
struct CleanedSummary {
  explicit CleanedSummary(const std::string& path) : rig(store) {
    if (!rig.show(true)) return;
    frm = openSummary(rig.window, path);
    runStep(rig.window, 0, "cmdRemoveDupes");
    runStep(rig.window, 2, "cmdValidate");
  }
  test::MemoryKeywordStore store;
  Rig rig;
  QWidget* frm = nullptr;
};

int64_t number(const QString& text) {
  QString digits;
  for (const QChar c : text) {
    if (c.isDigit()) digits += c;
  }
  return digits.toLongLong();
}

// Every name in the accessibility tree under a, depth first.
void readTree(QAccessibleInterface* a, QStringList& out) {
  if (!a) return;
  out << a->text(QAccessible::Name);
  for (int k = 0; k < a->childCount(); ++k) readTree(a->child(k), out);
}

}  // namespace

class QtSummaryTest : public QObject {
  Q_OBJECT

 private slots:
  // For each list and steps, the Summary's figures are the list's: entries, kept, removed,
  // and per step the sum of its kinds is what its run counted; a step run while the Summary is
  // open shows at once.
  void figuresAreTheListsAndFollowLaterSteps() {
    struct Case {
      const char* name;
      const char* list;
      std::vector<std::pair<int, const char*>> steps;  // page, button
    };
    const Case cases[] = {
        {"duplicates and validation",
         "ann@example.com\nANN@example.com\nbad\nbo@x.com\nann@example.com\ncarl@example.com\n",
         {{0, "cmdRemoveDupes"}, {2, "cmdValidate"}}},
        {"keywords then sort",
         "zed@spam.example.com\nbob@example.net\nspam@example.org\nann@example.org\n",
         {{1, "cmdFilter"}, {3, "cmdSort"}}},
        {"nothing to remove", "ann@example.com\nbob@example.net\n", {{0, "cmdRemoveDupes"}}},
    };
    for (const Case& c : cases) {
      test::TempDir dir;
      const std::string path = dir.write("list.txt", c.list);
      test::MemoryKeywordStore store;
      store.value = "spam,";
      Rig rig(store);
      AnsweringWindow& window = rig.window;
      QVERIFY(rig.show(true));
      QWidget* frm = openSummary(window, path);
      QVERIFY2(frm, c.name);
      for (const auto& [page, button] : c.steps) runStep(window, page, button);
      const AddressList& list = rig.controller.addressList();
      int64_t kept = 0;
      for (int32_t i = 0; i <= list.upper(); ++i) kept += !list.isRemoved(i);
      const QStringList lines = find<QLabel>(*frm, "lblSummary")->text().split('\n');
      QVERIFY2(lines.size() >= 3, c.name);
      QCOMPARE(number(lines[0]), int64_t{list.size()});
      QVERIFY2(lines[1].startsWith("Kept: " + QString::number(kept) + " ("), c.name);
      QVERIFY2(lines[2].startsWith("Removed: " + QString::number(list.size() - kept) + " ("),
               c.name);
      // Each step's kinds add up to what its run counted.
      auto* kinds = find<QTableWidget>(*frm, "tblSummary");
      auto* runs = find<QTableWidget>(*frm, "tblStepRuns");
      QCOMPARE(runs->rowCount(), static_cast<int>(c.steps.size()));
      std::map<QString, int64_t> byStep;
      for (int r = 0; r < kinds->rowCount(); ++r) {
        byStep[kinds->item(r, 0)->text()] += number(kinds->item(r, 2)->text());
      }
      int64_t removed = 0;
      for (int r = 0; r < runs->rowCount(); ++r) {
        const QString step = runs->item(r, 0)->text();
        if (step != "sort") QCOMPARE(byStep[step], number(runs->item(r, 2)->text()));
        removed += byStep[step];
      }
      QCOMPARE(removed, static_cast<int64_t>(list.removals().size()));
      QCOMPARE(find<SummaryChart>(*frm, "chartSummary")->bars().size(),
               static_cast<size_t>(kinds->rowCount()));
    }
  }

  // The chart read as a screen reader reads it: one item per bar with its label and figure;
  // a bar clicked (or Enter on it) shows its removals alone on the Removed tab.
  void chartReadsAsTextAndABarOpensItsRemovals() {
    test::TempDir dir;
    const std::string path =
        dir.write("list.txt",
                  "ann@example.com\nann@example.com\nno-at-sign\nxy@example.com\n"
                  "bob@example.net\nalso-no-at\n");
    CleanedSummary cleaned(path);
    QWidget* frm = cleaned.frm;
    QVERIFY(frm);
    auto* chart = find<SummaryChart>(*frm, "chartSummary");
    QCOMPARE(chart->bars().size(), size_t{3});
    frm->resize(640, 560);
    QApplication::processEvents();
    test::screenshot(*frm, "summary");
    QStringList heard;
    readTree(QAccessible::queryAccessibleInterface(frm), heard);
    for (const char* text :
         {"duplicates: duplicate: 1 (16.7 %)", "validation: no @: 2 (33.3 %)",
          "validation: part before the @ shorter than 3 characters: 1 (16.7 %)"}) {
      QVERIFY2(heard.contains(text), text);
    }
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(chart);
    QCOMPARE(a->role(), QAccessible::List);
    QCOMPARE(a->childCount(), 3);
    QCOMPARE(a->child(1)->text(QAccessible::Name), QString("validation: no @: 2 (33.3 %)"));

    // The "no @" bar, clicked: the Removed tab shows its two removals.
    const QRect bar = chart->barRect(1);
    QTest::mouseClick(chart, Qt::LeftButton, {}, bar.center());
    auto* tabs = find<QTabWidget>(*frm, "tabReview");
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(find<QComboBox>(*frm, "cboStepFilter")->currentText(), QString("validation"));
    QCOMPARE(find<QComboBox>(*frm, "cboKindFilter")->currentText(), QString("no @"));
    auto* removed = find<QTableView>(*frm, "tblRemoved");
    QCOMPARE(removed->model()->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
      QCOMPARE(removed->model()->index(row, ListReview::kReason).data().toString(),
               QString("no @"));
    }
    QCOMPARE(find<QLabel>(*frm, "lblShowingRemoved")->text(), QString("Showing 2 of 4"));
    // All reasons again; then the first bar by the keyboard.
    auto* kindFilter = find<QComboBox>(*frm, "cboKindFilter");
    kindFilter->setCurrentIndex(0);
    emit kindFilter->activated(0);
    QCOMPARE(find<QLabel>(*frm, "lblShowingRemoved")->text(), QString("Showing 3 of 4"));
    tabs->setCurrentIndex(2);
    chart->setFocus();
    QTest::keyClick(chart, Qt::Key_Home);
    QTest::keyClick(chart, Qt::Key_Return);
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(find<QLabel>(*frm, "lblShowingRemoved")->text(), QString("Showing 1 of 4"));
    frm->close();
  }

  // In a dark palette the bars take the palette's highlight and the text its light colour; at
  // one and a half times the text size the rows grow with it and every label still shows.
  void drawnInTheDarkPaletteAndAtALargerTextSize() {
    test::TempDir dir;
    const std::string path = dir.write(
        "list.txt", "ann@example.com\nann@example.com\nann@example.com\nbad\nbob@example.net\n");
    const QPalette before = QApplication::palette();
    const QFont font = QApplication::font();
    const auto restore = qScopeGuard([&] {
      QApplication::setPalette(before);
      QApplication::setFont(font);
    });
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xe0));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    QApplication::setPalette(dark);
    CleanedSummary cleaned(path);
    QWidget* frm = cleaned.frm;
    QVERIFY(frm);
    frm->resize(720, 640);
    auto* chart = find<SummaryChart>(*frm, "chartSummary");
    QApplication::processEvents();
    const QImage image = chart->grab().toImage();
    const QRect first = chart->barRect(0);
    // Left of the number written on the bar, and the row's background.
    QCOMPARE(image.pixelColor(first.left() + 2, first.top() + 2), QColor(0x3d, 0x8e, 0xe0));
    QCOMPARE(image.pixelColor(2, first.top() + 2), QColor(0x20, 0x20, 0x20));

    const int rowHeight = chart->barRect(1).top() - chart->barRect(0).top();
    QFont larger = font;
    larger.setPointSizeF(font.pointSizeF() * 1.5);
    QApplication::setFont(larger);
    QApplication::processEvents();
    const int largerRow = chart->barRect(1).top() - chart->barRect(0).top();
    QVERIFY2(largerRow >= rowHeight * 13 / 10, qPrintable(QString::number(largerRow)));
    QTRY_VERIFY(chart->height() >= chart->sizeHint().height());
    const QFontMetrics metrics(chart->font());
    for (const auto& bar : chart->bars()) {
      QVERIFY(metrics.horizontalAdvance(bar.label) <= chart->barRect(0).left());
    }
    frm->close();
  }

  // Save Report... (with examples when checked) and Save Verdicts... write their files where
  // the dialog says and say so; a target that cannot be written gets the error box.
  void savesTheReportAndTheVerdicts() {
    test::TempDir dir;
    const std::string path =
        dir.write("list.txt", "ann@example.com\nann@example.com\nno-at-sign\nbob@example.net\n");
    CleanedSummary cleaned(path);
    AnsweringWindow& window = cleaned.rig.window;
    QWidget* frm = cleaned.frm;
    QVERIFY(frm);

    window.savePath = dir.file("report.html");
    click(*frm, "cmdSaveReport");
    QCOMPARE(window.saveSettings.fileName, dir.file("list-report.html"));
    QCOMPARE(window.lastText, std::string("Wrote the report to file."));
    std::string html = test::readFile(dir.file("report.html"));
    QVERIFY(html.find("id=\"entries\" data-value=\"4\"") != std::string::npos);
    QVERIFY(html.find("no-at-sign") == std::string::npos);
    find<QCheckBox>(*frm, "chkReportExamples")->setChecked(true);
    click(*frm, "cmdSaveReport");
    html = test::readFile(dir.file("report.html"));
    QVERIFY(html.find("no-at-sign") != std::string::npos);

    window.savePath = dir.file("verdicts.csv");
    click(*frm, "cmdSaveVerdicts");
    QCOMPARE(window.saveSettings.fileName, dir.file("list-verdicts.csv"));
    QCOMPARE(window.lastText, std::string("Wrote 4 entries with their verdicts to file."));
    QCOMPARE(test::readFile(dir.file("verdicts.csv")),
             std::string("line,address,status,step,reason,suggestion\r\n"
                         "1,ann@example.com,kept,,,\r\n"
                         "2,ann@example.com,removed,duplicates,same as line 1,\r\n"
                         "3,no-at-sign,removed,validation,no @,\r\n"
                         "4,bob@example.net,kept,,,\r\n"));

    window.savePath = dir.path().string();  // a folder
    click(*frm, "cmdSaveVerdicts");
    QVERIFY(window.messages.back().rfind("File Error: ", 0) == 0);
    // The loaded list's own file is never replaced by either.
    const std::string listBytes = test::readFile(path);
    window.savePath = path;
    for (const char* button : {"cmdSaveReport", "cmdSaveVerdicts"}) {
      click(*frm, button);
      QCOMPARE(window.messages.back(),
               std::string("File Error: That file is the list that is loaded. Choose another "
                           "name to keep the list file as it is."));
    }
    QCOMPARE(test::readFile(path), listBytes);
    frm->close();
  }
};

}  // namespace brisko

QTEST_MAIN(brisko::QtSummaryTest)
#include "qt_summary_test.moc"
