// The Review List window and Stop through the real Qt widgets: both tables, the search, the
// step filter, sorting, Put Back and Remove with their keys; Stop and Esc during a load, a
// step, the bubble sort and a save; the Filter page's case option; and the window's minimum
// size at a larger text scale.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <filesystem>

#include "support/answering_window.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"
#include "ui/controller.h"
#include "ui/qt_main_window.h"

namespace brisko {

using test::AnsweringWindow;

namespace {

using Rig = test::WindowRig;

template <typename T>
T* find(QWidget& w, const char* name) {
  return test::findControl<T>(w, name);
}

QString status(QWidget& w) { return find<QLabel>(w, "lblProgress")->text(); }

// The texts of one column of a table, top to bottom.
QStringList column(QTableView* table, int c) {
  QStringList out;
  for (int row = 0; row < table->model()->rowCount(); ++row) {
    out << table->model()->index(row, c).data().toString();
  }
  return out;
}

void clickHeader(QTableView* table, int section) {
  QHeaderView* header = table->horizontalHeader();
  const QPoint at(header->sectionViewportPosition(section) + 5, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

class QtReviewTest : public QObject {
  Q_OBJECT

 private slots:
  void reviewWindowShowsSearchesSortsPutsBackAndRemoves() {
    test::TempDir dir;
    const std::string in =
        dir.write("contacts.txt",
                  "zed@example.com\nPromo@SPAM.example.com\nZED@example.com\nbad\nann@example.org\n"
                  "zed+news@example.com\nbob@example.net\nbob@example.net\n");
    test::MemoryKeywordStore store;
    store.value = "spam,";
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show(true));
    auto* review = find<QPushButton>(window, "cmdReview");
    QCOMPARE(review->text(), QString("Review &List..."));
    QVERIFY(!review->isEnabled());

    window.openPath = in;
    QTest::mouseClick(find<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    QVERIFY(review->isEnabled());
    QTest::mouseClick(find<QPushButton>(window, "cmdRemoveDupes"), Qt::LeftButton);
    // Letter case ignored: the keyword "spam" takes Promo@SPAM.example.com too.
    find<QTabBar>(window, "tabStep")->setCurrentIndex(1);
    auto* ignoreCase = find<QCheckBox>(window, "chkFilterIgnoreCase");
    QCOMPARE(ignoreCase->text(), QString("Ignore letter case"));
    QVERIFY(!ignoreCase->isChecked());
    QTest::mouseClick(ignoreCase, Qt::LeftButton, {}, QPoint(8, ignoreCase->height() / 2));
    QTest::mouseClick(find<QPushButton>(window, "cmdFilter"), Qt::LeftButton);
    QCOMPARE(status(window), QString("Filtered 1 addresses."));
    find<QTabBar>(window, "tabStep")->setCurrentIndex(2);
    QTest::mouseClick(find<QPushButton>(window, "cmdValidate"), Qt::LeftButton);

    // Alt+L opens it.
    QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
    auto* frm = window.findChild<QWidget*>("frmReview");
    QVERIFY(frm);
    QTRY_VERIFY(frm->isVisible());  // the button shows itself pressed first
    QCOMPARE(frm->windowTitle(), QString("Review List"));
    QVERIFY(QTest::qWaitForWindowExposed(frm));
    auto* tabs = find<QTabWidget>(*frm, "tabReview");
    QCOMPARE(tabs->tabText(0), QString("Kept (3)"));
    QCOMPARE(tabs->tabText(1), QString("Removed (5)"));
    auto* kept = find<QTableView>(*frm, "tblKept");
    auto* removed = find<QTableView>(*frm, "tblRemoved");
    // A finished step's bar shows no "0%"; the columns widen with the window.
    QVERIFY(!find<QProgressBar>(window, "ProgressBar1")->isTextVisible());
    const int addressWidth = kept->horizontalHeader()->sectionSize(1);
    frm->resize(frm->width() + 300, frm->height());
    QTRY_VERIFY(kept->horizontalHeader()->sectionSize(1) > addressWidth + 100);
    QCOMPARE(column(kept, 1),
             (QStringList{"zed@example.com", "ann@example.org", "bob@example.net"}));
    QCOMPARE(column(kept, 0), (QStringList{"1", "5", "7"}));
    QCOMPARE(column(removed, 2),
             (QStringList{"keywords", "duplicates", "validation", "validation", "duplicates"}));
    QCOMPARE(removed->model()->index(1, 3).data().toString(), QString("same as line 1"));
    QCOMPARE(find<QLabel>(*frm, "lblShowingRemoved")->text(), QString("Showing 5 of 5"));
    for (const char* name : {"tblKept", "tblRemoved", "txtSearchKept", "txtSearchRemoved"}) {
      QVERIFY2(!find<QWidget>(*frm, name)->accessibleName().isEmpty(), name);
    }
    tabs->setCurrentIndex(1);
    test::screenshot(*frm, "review");

    // Search over addresses and reasons, letter case ignored; then the step filter.
    auto* search = find<QLineEdit>(*frm, "txtSearchRemoved");
    QTest::keyClicks(search, "LINE 1");
    QTRY_COMPARE(find<QLabel>(*frm, "lblShowingRemoved")->text(), QString("Showing 1 of 5"));
    QCOMPARE(column(removed, 1), (QStringList{"ZED@example.com"}));
    search->clear();
    QTRY_COMPARE(find<QLabel>(*frm, "lblShowingRemoved")->text(), QString("Showing 5 of 5"));
    auto* steps = find<QComboBox>(*frm, "cboStepFilter");
    QCOMPARE(steps->itemText(0), QString("All steps"));
    QCOMPARE(steps->count(), 4);  // the three steps that removed something
    steps->setFocus();
    QTest::keyClick(steps, Qt::Key_Down);  // duplicates
    QCOMPARE(column(removed, 1), (QStringList{"ZED@example.com", "bob@example.net"}));

    // Sorting by address both ways, then back to all steps.
    clickHeader(removed, 1);
    QCOMPARE(column(removed, 1), (QStringList{"ZED@example.com", "bob@example.net"}));
    clickHeader(removed, 1);
    QCOMPARE(column(removed, 1), (QStringList{"bob@example.net", "ZED@example.com"}));
    QTest::keyClick(steps, Qt::Key_Home);
    QCOMPARE(column(removed, 1), (QStringList{"zed+news@example.com", "bob@example.net", "bad",
                                              "ZED@example.com", "Promo@SPAM.example.com"}));

    // Put back every plus-tag address: a search, Select All on what it shows, Enter.
    auto* putBack = find<QPushButton>(*frm, "cmdPutBack");
    QVERIFY(!putBack->isEnabled());
    QTest::keyClicks(search, "+");
    QTRY_COMPARE(find<QLabel>(*frm, "lblShowingRemoved")->text(), QString("Showing 1 of 5"));
    removed->setFocus();
    QTest::keyClick(removed, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(putBack->isEnabled());
    QTest::keyClick(removed, Qt::Key_Return);
    QCOMPARE(status(window), QString("Put back 1 address."));
    QCOMPARE(tabs->tabText(0), QString("Kept (4)"));
    QCOMPARE(tabs->tabText(1), QString("Removed (4)"));
    QCOMPARE(find<QLabel>(*frm, "lblShowingRemoved")->text(), QString("Showing 0 of 4"));

    // Remove by hand, with Delete on the Kept table.
    tabs->setCurrentIndex(0);
    QTest::keyClicks(find<QLineEdit>(*frm, "txtSearchKept"), "BOB");
    QTRY_COMPARE(find<QLabel>(*frm, "lblShowingKept")->text(), QString("Showing 1 of 4"));
    kept->setFocus();
    QTest::keyClick(kept, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(kept, Qt::Key_Delete);
    QCOMPARE(status(window), QString("Removed 1 address by hand."));
    QCOMPARE(tabs->tabText(0), QString("Kept (3)"));
    QCOMPARE(removed->model()->rowCount(), 0);  // the search "+" is still on
    search->clear();
    QTRY_COMPARE(removed->model()->rowCount(), 5);
    QVERIFY(column(removed, 2).contains("by hand"));
    QVERIFY(column(removed, 3).contains("removed in the review window"));

    // Save File writes the list as the review left it.
    window.savePath = dir.file("out.txt");
    QTest::mouseClick(find<QPushButton>(window, "cmdSaveList"), Qt::LeftButton);
    QCOMPARE(test::readFile(dir.file("out.txt")),
             std::string("zed@example.com\r\nann@example.org\r\nzed+news@example.com\r\n"));

    // A step run while it is open shows when it ends: the sort puts Kept in its new order.
    find<QTabBar>(window, "tabStep")->setCurrentIndex(3);
    QTest::mouseClick(find<QPushButton>(window, "cmdSort"), Qt::LeftButton);
    find<QLineEdit>(*frm, "txtSearchKept")->clear();
    QTRY_COMPARE(column(kept, 1),
                 (QStringList{"ann@example.org", "zed+news@example.com", "zed@example.com"}));

    // Another list empties it, then shows the new one; closing the main window closes it.
    window.openPath = dir.write("other.txt", "one@example.com\n");
    QTest::mouseClick(find<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    QCOMPARE(tabs->tabText(0), QString("Kept (1)"));
    QCOMPARE(tabs->tabText(1), QString("Removed (0)"));
    window.close();
    QVERIFY(!frm->isVisible());
  }

  // Stop (its button, or Esc) during each kind of operation, pressed from inside the
  // operation's yield as a person would press it.
  void stopEndsEveryKindOfOperation() {
    test::TempDir dir;
    std::string text;
    for (int i = 150000; i > 0; --i) text += "user" + std::to_string(i % 100000) + "@example.com\n";
    const std::string big = dir.write("big.txt", text);
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show(true));
    auto* stop = find<QPushButton>(window, "cmdStop");
    QCOMPARE(stop->text(), QString("Stop"));
    QVERIFY(!stop->isEnabled());
    bool enabledWhileRunning = false;
    // Presses Stop once the operation is under way.
    const auto stopSoon = [&](bool withEsc) {
      QTimer::singleShot(0, &window, [&, withEsc] {
        // Stop is offered, Review List... is not.
        enabledWhileRunning =
            stop->isEnabled() && !find<QPushButton>(window, "cmdReview")->isEnabled();
        if (withEsc) {
          QTest::keyClick(&window, Qt::Key_Escape);
        } else {
          QTest::mouseClick(stop, Qt::LeftButton);
        }
      });
    };

    window.openPath = big;
    stopSoon(true);
    QTest::mouseClick(find<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    QVERIFY(enabledWhileRunning);
    QCOMPARE(status(window), QString("Stopped: nothing was loaded."));
    QVERIFY(!rig.controller.listLoaded());
    QVERIFY(!stop->isEnabled());

    QTest::mouseClick(find<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    QCOMPARE(status(window), QString("Loaded 150000 addresses."));
    stopSoon(false);
    QTest::mouseClick(find<QPushButton>(window, "cmdRemoveDupes"), Qt::LeftButton);
    QVERIFY(enabledWhileRunning);
    const auto removed = rig.controller.addressList().removals().size();
    QVERIFY(removed < 50000);
    QCOMPARE(status(window), QString("Stopped: %1 %2 removed so far.")
                                 .arg(removed)
                                 .arg(removed == 1 ? "address" : "addresses"));
    QVERIFY(find<QPushButton>(window, "cmdRemoveDupes")->isEnabled());
    QVERIFY(find<QPushButton>(window, "cmdReview")->isEnabled());

    find<QTabBar>(window, "tabStep")->setCurrentIndex(3);
    find<QRadioButton>(window, "optShort")->setChecked(true);  // the bubble sort
    stopSoon(true);
    QTest::mouseClick(find<QPushButton>(window, "cmdSort"), Qt::LeftButton);
    QCOMPARE(status(window), QString("Stopped: the list is partly sorted."));
    QVERIFY(window.messages.empty());

    const std::string out = dir.write("out.txt", "precious\n");
    window.savePath = out;
    stopSoon(false);
    QTest::mouseClick(find<QPushButton>(window, "cmdSaveList"), Qt::LeftButton);
    QCOMPARE(status(window), QString("Stopped: nothing was saved."));
    QCOMPARE(test::readFile(out), std::string("precious\n"));
    QCOMPARE(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    QVERIFY(window.messages.empty());
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
  }

  // Entries in UTF-8 show as written (not one character a byte), reasons name a character as
  // itself, and a search typed with accents finds them; a Latin-1 entry still shows each byte.
  void utf8EntriesShowAsWrittenAndAreFound() {
    test::TempDir dir;
    const std::string in =
        dir.write("list.txt",
                  "anna@m\xC3\xBCller.de\nren\xC3\xA9@example.com\njos\xE9@example.com\n"
                  "zed@example.com\n");
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show(true));
    window.openPath = in;
    QTest::mouseClick(find<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    find<QTabBar>(window, "tabStep")->setCurrentIndex(2);
    QTest::mouseClick(find<QPushButton>(window, "cmdValidate"), Qt::LeftButton);
    QTest::keyClick(&window, Qt::Key_L, Qt::AltModifier);
    auto* frm = window.findChild<QWidget*>("frmReview");
    QTRY_VERIFY(frm && frm->isVisible());
    find<QTabWidget>(*frm, "tabReview")->setCurrentIndex(1);
    auto* removed = find<QTableView>(*frm, "tblRemoved");
    QCOMPARE(column(removed, 1), (QStringList{QString::fromUtf8("anna@m\u00fcller.de"),
                                              QString::fromUtf8("ren\u00e9@example.com"),
                                              QString::fromUtf8("jos\u00e9@example.com")}));
    QCOMPARE(column(removed, 3),
             (QStringList{QString::fromUtf8("character \"\u00fc\" not allowed after the @"),
                          QString::fromUtf8("character \"\u00e9\" not allowed before the @"),
                          QString("character 0xE9 not allowed before the @")}));
    auto* search = find<QLineEdit>(*frm, "txtSearchRemoved");
    search->setText(QString::fromUtf8("m\u00fcller"));  // as typed: key clicks are ASCII only
    QTRY_COMPARE(find<QLabel>(*frm, "lblShowingRemoved")->text(), QString("Showing 1 of 3"));
    search->setText(QString::fromUtf8("\u00e9@"));  // both spellings of é
    QTRY_COMPARE(find<QLabel>(*frm, "lblShowingRemoved")->text(), QString("Showing 2 of 3"));
    frm->close();
  }

  // At one and a half times the text size, the window's smallest size still shows every
  // page's text and controls whole.
  void minimumSizeFitsEveryPageAtALargerTextScale() {
    const QFont before = QApplication::font();
    QFont larger = before;
    larger.setPointSizeF(before.pointSizeF() * 1.5);
    QApplication::setFont(larger);
    const auto restore = qScopeGuard([&] { QApplication::setFont(before); });
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show(true));
    window.resize(window.minimumSize());
    auto* tabs = find<QTabBar>(window, "tabStep");
    for (int page = 0; page < tabs->count(); ++page) {
      tabs->setCurrentIndex(page);
      QApplication::processEvents();
      auto* frame = find<QFrame>(window, QString("fraTab%1").arg(page).toLatin1().constData());
      QVERIFY(frame->isVisible());
      for (QWidget* w : frame->findChildren<QWidget*>()) {
        const QRect in = QRect(w->mapTo(frame, QPoint(0, 0)), w->size());
        QVERIFY2(frame->rect().contains(in), qPrintable(w->objectName()));
        if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) {
          QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                   qPrintable(label->objectName()));
        }
      }
    }
  }
};

}  // namespace brisko

QTEST_MAIN(brisko::QtReviewTest)
#include "qt_review_test.moc"
