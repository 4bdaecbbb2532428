// Tables through the real window: the "Load Table" dialog and each of its buttons, the status
// line, the review window's other columns, and Save File proposing a CSV file that keeps them.
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <fstream>
#include <sstream>

#include "support/contact_exports.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

namespace brisko {

namespace {

const char* const kExport =
    "Name,Email,Company\r\n"
    "Ann,ann@example.com,\"Acme, Inc.\"\r\n"
    "Bob,bob@example.com,Acme\r\n"
    "Cy,BOB@example.com,\"Widgets\r\nand more\"\r\n";

QString status(QWidget& window) { return test::findControl<QLabel>(window, "lblProgress")->text(); }

// Presses a button of the Load Table dialog once it is up, after checking what it shows and
// choosing a column.
void answerLoadTable(const char* button, int column, QStringList* seen) {
  QTimer::singleShot(0, [=] {
    QDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())));
    *seen << dialog->windowTitle() << test::findControl<QLabel>(*dialog, "lblLoadTable")->text();
    auto* columns = test::findControl<QComboBox>(*dialog, "cboColumn");
    for (int k = 0; k < columns->count(); ++k) *seen << columns->itemText(k);
    *seen << QString::number(columns->currentIndex());
    *seen << (test::findControl<QPushButton>(*dialog, "cmdCleanAsTable")->isDefault() ? "default"
                                                                                      : "");
    // What the column proposed holds, then the column chosen.
    auto* look = test::findControl<QLabel>(*dialog, "lblColumnLook");
    *seen << look->text();
    columns->setCurrentIndex(column);
    *seen << look->text();
    QTest::mouseClick(test::findControl<QPushButton>(*dialog, button), Qt::LeftButton);
  });
}

// Presses a button of the long-field question once it is up, after noting its title, text,
// icon, buttons and default button. It comes after the Load Table dialog and a load, so it is
// looked for every few milliseconds rather than waited for (which would hold up the load).
void answerLongField(const char* button, QStringList* seen) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || box->objectName() != "frmLongField") return;
    poll->stop();
    poll->deleteLater();
    *seen << box->windowTitle() << box->text()
          << (box->icon() == QMessageBox::Warning ? "warning" : "other icon");
    for (QAbstractButton* b : box->buttons()) *seen << b->objectName() + ":" + b->text();
    *seen << "default " + box->defaultButton()->objectName();
    QTest::mouseClick(test::findControl<QPushButton>(*box, button), Qt::LeftButton);
  });
  poll->start(5);
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// The window with the export in a file of its own, to be picked with Browse....
struct ExportRig {
  ExportRig() : rig(store) { rig.window.openPath = in; }
  test::TempDir dir;
  const std::string in = dir.write("contacts.csv", kExport);
  test::MemoryKeywordStore store;
  test::WindowRig rig;
};

class QtTableTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanAsTable() {
    ExportRig e;
    auto& dir = e.dir;
    auto& window = e.rig.window;
    QVERIFY(e.rig.show());
    QStringList seen;
    answerLoadTable("cmdCleanAsTable", 1, &seen);
    QTest::mouseClick(test::findControl<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    QCOMPARE(seen, (QStringList{"Load Table",
                                "This file looks like a table. Clean the addresses in column:",
                                "Name", "Email", "Company", "1", "default",
                                "Values such as ann@example.com and bob@example.com. 3 of the "
                                "first 3 look like addresses.",
                                "Values such as ann@example.com and bob@example.com. 3 of the "
                                "first 3 look like addresses."}));
    QCOMPARE(status(window), QString("Loaded 3 rows (column \"Email\")."));
    QTest::mouseClick(test::findControl<QPushButton>(window, "cmdRemoveDupes"), Qt::LeftButton);

    // The review window shows every column of the rows.
    QTest::mouseClick(test::findControl<QPushButton>(window, "cmdReview"), Qt::LeftButton);
    auto* frm = window.findChild<QWidget*>("frmReview");
    QVERIFY(frm);
    QTRY_VERIFY(frm->isVisible());
    auto* kept = test::findControl<QTableView>(*frm, "tblKept");
    QStringList titles;
    for (int c = 0; c < kept->model()->columnCount(); ++c) {
      titles << kept->model()->headerData(c, Qt::Horizontal).toString();
    }
    QCOMPARE(titles, (QStringList{"Line", "Address", "Name", "Email", "Company"}));
    QCOMPARE(kept->model()->index(0, 4).data().toString(), QString("Acme, Inc."));
    frm->close();

    window.savePath = dir.file("contacts-clean.csv");
    QTest::mouseClick(test::findControl<QPushButton>(window, "cmdSaveList"), Qt::LeftButton);
    QCOMPARE(window.saveSettings.fileName, dir.file("contacts-clean.csv"));
    QCOMPARE(window.saveSettings.filter, std::string("CSV Files (*.csv)|*.csv"));
    QCOMPARE(fileText(dir.file("contacts-clean.csv")),
             std::string("Name,Email,Company\r\n"
                         "Ann,ann@example.com,\"Acme, Inc.\"\r\n"
                         "Bob,bob@example.com,Acme\r\n"));
  }

  // A stray quote that would swallow the rows after it: the real box says where and asks.
  void aLongFieldIsAsked() {
    test::TempDir dir;
    test::MemoryKeywordStore store;
    test::WindowRig rig(store);
    auto& window = rig.window;
    window.openPath = dir.write("stray.csv", "Name,Email\nAnn,\"ann@x.com\nBob,bob@x.com\n");
    QVERIFY(rig.show());
    for (const char* button : {"cmdCancelLoad", "cmdLoadAnyway"}) {
      QStringList table, asked;
      answerLoadTable("cmdCleanAsTable", 1, &table);
      answerLongField(button, &asked);
      QTest::mouseClick(test::findControl<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
      QCOMPARE(asked.size(), 7);
      QCOMPARE(asked.mid(0, 3),
               (QStringList{"Load Table",
                            "A quoted field opened on line 2 is never closed: read as a table, "
                            "the line after it would be part of one row.",
                            "warning"}));
      QVERIFY(asked.contains("cmdLoadAnyway:Load Anyway"));
      QVERIFY(asked.contains("cmdLoadAsPlainList:Load as Plain List"));
      QVERIFY(asked.contains("cmdCancelLoad:Cancel"));
      QCOMPARE(asked.last(), QString("default cmdCancelLoad"));
    }
    QCOMPARE(status(window), QString("Loaded 1 row (column \"Email\")."));
  }

  void plainListAndCancel() {
    ExportRig e;
    const std::string& in = e.in;
    auto& window = e.rig.window;
    QVERIFY(e.rig.show());
    QStringList seen;
    answerLoadTable("cmdLoadAsPlainList", 0, &seen);
    QTest::mouseClick(test::findControl<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    QVERIFY(status(window).endsWith(" addresses."));
    const QString loaded = status(window);

    // Cancel: the list loaded before stays.
    seen.clear();
    answerLoadTable("cmdCancelLoadTable", 0, &seen);
    QTest::mouseClick(test::findControl<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
    QCOMPARE(seen.size(), 9);
    QCOMPARE(seen.last(), QString("Values such as Ann and Bob. 0 of the first 3 look like "
                                  "addresses."));
    QCOMPARE(status(window), loaded);
    QCOMPARE(test::findControl<QLineEdit>(window, "txtFileLoc")->text(),
             QString::fromStdString(in));
    QVERIFY(test::findControl<QPushButton>(window, "cmdValidate")->isEnabled());
  }

  // Both kinds of contact export, end to end through the real dialog and window: the column of
  // addresses proposed, the other e-mail column that holds addresses of its own checked with
  // it (not the labels, nor display names), and every contact with an address kept, its row
  // saved as loaded.
  void contactExportsEndToEnd() {
    const struct {
      const char* name;
      test::ContactExport contacts;
      bool bom;
      QString proposed;
      QStringList checked;
      QString loaded, duplicates, validated;
    } cases[] = {
        {"web mail",
         test::webMailExport(),
         false,
         "E-mail 1 - Value",
         {"E-mail 2 - Value (23 look like addresses)"},
         "Loaded 1200 rows (columns \"E-mail 1 - Value\" and \"E-mail 2 - Value\"), 1218 "
         "addresses.",
         "Found and removed 4 duplicates.",
         "Removed 0 bad addresses."},
        {"desktop client",
         test::desktopClientExport(),
         true,
         "E-mail Address",
         {"E-mail 2 Address (30 look like addresses)"},
         "Loaded 600 rows (columns \"E-mail Address\" and \"E-mail 2 Address\"), 624 addresses.",
         "Found and removed 6 duplicates.",
         "Removed 12 bad addresses."},
    };
    for (const auto& c : cases) {
      test::TempDir dir;
      test::MemoryKeywordStore store;
      test::WindowRig rig(store);
      auto& window = rig.window;
      window.openPath = dir.write("contacts.csv", c.contacts.text);
      QVERIFY(rig.show());
      QString proposed;
      QStringList checked;
      QTimer::singleShot(0, [&] {
        QDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())));
        proposed = test::findControl<QComboBox>(*dialog, "cboColumn")->currentText();
        auto* more = test::findControl<QListWidget>(*dialog, "lstMoreColumns");
        for (int k = 0; k < more->count(); ++k) {
          const QListWidgetItem* item = more->item(k);
          if (!item->isHidden() && item->checkState() == Qt::Checked) checked << item->text();
        }
        QTest::mouseClick(test::findControl<QPushButton>(*dialog, "cmdCleanAsTable"),
                          Qt::LeftButton);
      });
      QTest::mouseClick(test::findControl<QPushButton>(window, "cmdBrowse"), Qt::LeftButton);
      QCOMPARE(proposed, c.proposed);
      QCOMPARE(checked, c.checked);
      QCOMPARE(status(window), c.loaded);
      QTest::mouseClick(test::findControl<QPushButton>(window, "cmdRemoveDupes"), Qt::LeftButton);
      QCOMPARE(status(window), c.duplicates);
      QTest::mouseClick(test::findControl<QPushButton>(window, "cmdValidate"), Qt::LeftButton);
      QCOMPARE(QString::fromStdString(window.lastText), c.validated);
      window.savePath = dir.file("contacts-clean.csv");
      QTest::mouseClick(test::findControl<QPushButton>(window, "cmdSaveList"), Qt::LeftButton);
      QVERIFY2(fileText(dir.file("contacts-clean.csv")) == c.contacts.keptText(c.bom), c.name);
    }
  }
};

}  // namespace brisko

QTEST_MAIN(brisko::QtTableTest)
#include "qt_table_test.moc"
