// Remove Suppressed through the real window: its tab and page, its files added and removed
// with the page's buttons, a run with its status line, a file with lines it cannot use, and a
// file gone since it was added, which removes nothing.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>
#include <cstdio>

#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

namespace brisko {

// Drives the Remove Suppressed step through the shown window, the test rig's file answers and the
// controller's list, checking each stage by what the page, status line and messages show.
class QtSuppressionTest : public QObject {
  Q_OBJECT

 private slots:
  void pageFilesAndRuns() {
    test::TempDir dir;
    const std::string in = dir.write("in.txt", "ann@x.org\r\nbob@gone.example\r\ncy@z.org\r\n");
    // The address in unsub.csv differs from the list's only in case, yet the run removes it, so
    // matching ignores case; its "email" header line draws no message.
    const std::string unsub = dir.write("unsub.csv", "email\nANN@x.org\n");
    const std::string bounces = dir.write("bounces.txt", "@gone.example\nAnn Lee\n");
    test::MemoryKeywordStore store;
    test::WindowRig rig(store);
    auto& window = rig.window;
    QVERIFY(rig.show());
    auto* tabs = test::findControl<QTabBar>(window, "tabStep");
    QCOMPARE(tabs->tabText(5), QString("Su&ppress"));
    tabs->setCurrentIndex(5);
    QVERIFY(test::findControl<QWidget>(window, "fraTab5")->isVisible());
    QVERIFY(test::findControl<QLabel>(window, "lblStep6")->text().startsWith("Step 6:  "));
    auto* files = test::findControl<QListWidget>(window, "lstSuppress");
    auto* add = test::findControl<QPushButton>(window, "cmdAddSuppress");
    auto* remove = test::findControl<QPushButton>(window, "cmdRmvSuppress");
    auto* run = test::findControl<QPushButton>(window, "cmdSuppress");
    QCOMPARE(add->text(), QString("Add File..."));
    QCOMPARE(run->text(), QString("Remove Suppressed"));
    QVERIFY(!run->isEnabled());  // no list yet

    // Files go in the order unsub, bounces, in, so removing row 2 takes out in.txt and leaves
    // bounces.txt at row 1.
    for (const std::string& file : {unsub, bounces, in}) {
      window.openPath = file;
      QTest::mouseClick(add, Qt::LeftButton);
    }
    QCOMPARE(files->count(), 3);
    files->setCurrentRow(2);
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(files->count(), 2);
    QCOMPARE(files->item(1)->text(), QString::fromStdString(bounces));

    window.openPath = in;
    QTest::mouseClick(test::findControl<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    tabs->setCurrentIndex(5);
    QVERIFY(run->isEnabled());
    // Cleared so the comparison below sees only the messages of this run.
    window.messages.clear();
    QTest::mouseClick(run, Qt::LeftButton);
    QCOMPARE(test::findControl<QLabel>(window, "lblProgress")->text(),
             QString("Removed 2 suppressed addresses."));
    // Removed entries read as "**": ann from unsub.csv and bob from the bounces domain, leaving 2
    // as the status line counts.
    QCOMPARE(rig.controller.addressList().texts(),
             (std::vector<std::string>{"**", "**", "cy@z.org"}));
    QCOMPARE(window.messages,
             (std::vector<std::string>{"Remove Suppressed: 1 line in bounces.txt is not an "
                                       "address, a domain or a hash; it was left out.\n\n"
                                       "line 2: Ann Lee"}));
    // After a run the button stays off until the list is loaded again, while Save List becomes
    // available.
    QVERIFY(!run->isEnabled());
    QVERIFY(test::findControl<QPushButton>(window, "cmdSaveList")->isEnabled());

    // A file gone since it was added: nothing is removed, and the window says why.
    std::remove(unsub.c_str());
    window.openPath = in;
    QTest::mouseClick(test::findControl<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    tabs->setCurrentIndex(5);
    QTest::mouseClick(run, Qt::LeftButton);
    QCOMPARE(rig.controller.addressList().texts(),
             (std::vector<std::string>{"ann@x.org", "bob@gone.example", "cy@z.org"}));
    QVERIFY(QString::fromStdString(window.messages.back())
                .startsWith("Remove Suppressed: The suppression list unsub.csv cannot be read: "
                            "Error 2."));
  }
};

}  // namespace brisko

QTEST_MAIN(brisko::QtSuppressionTest)
#include "qt_suppression_test.moc"
