// The real Qt window: its controls, first-shown state, page switching, and whole runs from
// loading to saving through the widgets, with the dialogs answered by the test.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QtTest>
#include <deque>

#include "settings/settings_keyword_store.h"
#include "support/answering_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"
#include "support/fake_window.h"
#include "ui/qt_main_window.h"

namespace brisko {

using test::AnsweringWindow;

// The real window wired to a controller, started up as the program starts it.
struct Rig {
  explicit Rig(KeywordStore& store) : controller(window, store, builtAppInfo("/tmp")) {
    window.setEvents(&controller);
    controller.Form_Load();
  }
  bool show() {
    window.show();
    return QTest::qWaitForWindowExposed(&window);
  }
  AnsweringWindow window;
  MainController controller;
};

class QtWindowTest : public QObject {
  Q_OBJECT

 private:
  template <typename T>
  T* find(QWidget& w, const char* name) {
    T* child = w.findChild<T*>(name);
    if (!child) qFatal("no control %s", name);
    return child;
  }
  void click(QWidget& w, const char* name) {
    QTest::mouseClick(find<QPushButton>(w, name), Qt::LeftButton);
  }
  void screenshot(QWidget& w, const char* name) {
    const QByteArray dir = qgetenv("BRISKO_SCREENSHOT_DIR");
    if (!dir.isEmpty()) w.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
  }

 private slots:
  void firstShownState() {
    test::MemoryKeywordStore store;
    store.value = "junk,";
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show());
    screenshot(window, "first-shown");

    QCOMPARE(window.windowTitle(), QString("Brisko v1.5.34"));
    QCOMPARE(window.objectName(), QString("Form1"));
    QVERIFY(!window.windowIcon().isNull());
    QCOMPARE(find<QLabel>(window, "Label1")->text(), QString("Mailing List File:"));
    QCOMPARE(find<QLineEdit>(window, "txtFileLoc")->text(), QString());
    QCOMPARE(window.focusWidget(), find<QPushButton>(window, "cmdBrowse"));

    auto* tabs = find<QTabBar>(window, "tabStep");
    const char* captions[] = {"&Remove Duplicates", "&Filter Bad Words", "&Validate Format",
                              "&Sort List"};
    const char* tips[] = {"Remove Duplicate Addresses From List",
                          "Remove addresses with unwanted keywords",
                          "Validate E-Mail Address Format", "Sort The List"};
    QCOMPARE(tabs->count(), 4);
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(tabs->tabText(i), QString(captions[i]));
      QCOMPARE(tabs->tabToolTip(i), QString(tips[i]));
    }
    QCOMPARE(tabs->currentIndex(), 0);
    QVERIFY(find<QWidget>(window, "fraTab0")->isVisible());
    for (const char* hidden : {"fraTab1", "fraTab2", "fraTab3"}) {
      QVERIFY(!find<QWidget>(window, hidden)->isVisible());
    }

    struct ButtonState {
      const char* name;
      const char* caption;
      bool enabled;
    };
    const ButtonState buttons[] = {
        {"cmdBrowse", "Browse...", true},
        {"cmdRemoveDupes", "Remove Duplicates", false},
        {"cmdFilter", "Filter Bad Addresses", false},
        {"cmdAddToFilter", "Add", true},
        {"cmdRmvFromFilter", "Remove", true},
        {"cmdValidate", "Validate", false},
        {"cmdSort", "Sort List", false},
        {"cmdSaveList", "Save File", false},
    };
    for (const auto& b : buttons) {
      auto* button = find<QPushButton>(window, b.name);
      QCOMPARE(button->text(), QString(b.caption));
      QCOMPARE(button->isEnabled(), b.enabled);
    }
    QVERIFY(find<QLabel>(window, "lblStep2")->text().startsWith("Step 1:  This step will"));
    QVERIFY(find<QLabel>(window, "Label2")
                ->text()
                .startsWith("Step 2:  This can eliminate any addresses that made it thru the "
                            "validation filter"));
    QVERIFY(find<QLabel>(window, "lblStep1")->text().startsWith("Step 3:  This step will"));
    QVERIFY(find<QLabel>(window, "lblSort")->text().startsWith("This optional step"));
    auto* optLong = find<QRadioButton>(window, "optLong");
    QCOMPARE(optLong->text(), QString("List is >= 1000 items and is unsoretd."));
    QVERIFY(optLong->isChecked());
    QCOMPARE(find<QRadioButton>(window, "optShort")->text(),
             QString("List is < 1000 Items, or partially sorted."));
    QVERIFY(!find<QCheckBox>(window, "chkDescending")->isChecked());
    QCOMPARE(find<QCheckBox>(window, "chkDescending")->text(),
             QString("Reverse alphabetical order"));
    auto* combo = find<QComboBox>(window, "cboFilter");
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(find<QGroupBox>(window, "frmProgress")->title(), QString("Task Progress"));
    auto* bar = find<QProgressBar>(window, "ProgressBar1");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(find<QLabel>(window, "lblProgress")->text(), QString());
    QCOMPARE(find<QLabel>(window, "Label4")->text(), QString("Brisko e-mail list cleaner"));
    auto* url = find<QLabel>(window, "lblUrl");
    QCOMPARE(url->text(), QString("https://brisko.example.org/"));
    QCOMPARE(url->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(window.findChild<QObject*>("dlg1") != nullptr);
    QVERIFY(window.width() >= 394 && window.height() >= 370);
    QVERIFY(window.width() < 600 && window.height() < 600);
  }

  void tabsSwitchPages() {
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    MainController& controller = rig.controller;
    QVERIFY(rig.show());
    auto* tabs = find<QTabBar>(window, "tabStep");
    for (int index : {3, 1, 0}) {
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
      for (int page = 0; page < 4; ++page) {
        QCOMPARE(find<QWidget>(window, qPrintable(QString("fraTab%1").arg(page)))->isVisible(),
                 page == index);
      }
      screenshot(window, qPrintable(QString("page-%1").arg(index)));
    }
    QCOMPARE(controller.currentStep(), 0);
  }

  void loadCleanAndSaveThroughTheWidgets() {
    test::TempDir dir;
    const std::string in =
        dir.write("in.txt",
                  "zed@example.com\r\nbad\r\nZED@example.com\r\nann@spam.example.com\r\n"
                  "bob@example.org\r\n");
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show());

    window.openPath = in;
    click(window, "cmdBrowse");
    QCOMPARE(find<QLineEdit>(window, "txtFileLoc")->text(), QString::fromStdString(in));
    QCOMPARE(find<QLabel>(window, "lblProgress")->text(), QString("Loaded 5 addresses."));
    QVERIFY(!find<QPushButton>(window, "cmdSaveList")->isEnabled());

    click(window, "cmdRemoveDupes");
    QCOMPARE(find<QLabel>(window, "lblProgress")->text(),
             QString("Found and removed 1 duplicates."));
    QVERIFY(find<QPushButton>(window, "cmdSaveList")->isEnabled());

    find<QTabBar>(window, "tabStep")->setCurrentIndex(1);
    window.inputs.push_back("spam");
    click(window, "cmdAddToFilter");
    QCOMPARE(find<QComboBox>(window, "cboFilter")->currentText(), QString("spam"));
    click(window, "cmdFilter");
    QCOMPARE(find<QLabel>(window, "lblProgress")->text(), QString("Filtered 1 addresses."));

    find<QTabBar>(window, "tabStep")->setCurrentIndex(2);
    click(window, "cmdValidate");
    QCOMPARE(window.messages.back(), std::string("Validated: Removed 1 bad addresses."));

    find<QTabBar>(window, "tabStep")->setCurrentIndex(3);
    find<QCheckBox>(window, "chkDescending")->setChecked(true);
    click(window, "cmdSort");
    QCOMPARE(window.messages.back(), std::string("Sort: Finished Sorting List."));
    QVERIFY(!find<QPushButton>(window, "cmdSort")->isEnabled());
    screenshot(window, "after-steps");

    window.savePath = dir.file("out.txt");
    click(window, "cmdSaveList");
    QCOMPARE(window.saveSettings.fileName, in);
    QCOMPARE(window.messages.back(),
             std::string("Done: Successfully wrote 2 lines of data to file."));
    QCOMPARE(test::readFile(dir.file("out.txt")),
             std::string("zed@example.com\r\nbob@example.org\r\n"));
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
  }

  void fileDialogsShowTheirFiltersAndEveryFileForAllFiles() {
    test::TempDir dir;
    dir.write("list.txt", "a\n");
    dir.write("README", "no dot in this name\n");
    QtMainWindow window;
    struct Seen {
      QString filter;
      QStringList files;
      bool confirms = false;
    } open, save;
    // The folder is listed, and filtered, in the background: wait until the listing shows
    // what the filter should, then look.
    auto listing = [&](QFileDialog* dialog) {
      auto* view = dialog->findChild<QAbstractItemView*>("listView");
      QStringList files;
      const auto root = view->rootIndex();
      for (int r = 0; r < view->model()->rowCount(root); ++r) {
        files << view->model()->index(r, 0, root).data().toString();
      }
      return files;
    };
    auto inspect = [&](Seen& seen, bool readmeShown) {
      QTimer::singleShot(0, [&, readmeShown] {
        auto* dialog = window.findChild<QFileDialog*>("dlg1");
        QVERIFY(dialog != nullptr && dialog->isVisible());
        seen.filter = dialog->findChild<QComboBox*>("fileTypeCombo")->currentText();
        seen.confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        (void)QTest::qWaitFor(
            [&] {
              const QStringList files = listing(dialog);
              return files.contains("list.txt") && files.contains("README") == readmeShown;
            },
            10000);
        seen.files = listing(dialog);
        dialog->reject();
      });
    };
    FileDialogSettings settings;
    settings.initialDir = dir.path().string();
    settings.filter = "All Files (*.*)|*.*";
    inspect(open, true);
    QVERIFY(!window.openFileDialog(settings).has_value());  // cancelled
    settings.filter = "Text Files (*.txt)|*.txt";
    settings.confirmOverwrite = true;
    inspect(save, false);
    QVERIFY(!window.saveFileDialog(settings).has_value());
    QCOMPARE(open.filter, QString("All Files (*.*)"));
    QVERIFY(open.files.contains("README"));
    QVERIFY(open.files.contains("list.txt"));
    QCOMPARE(save.filter, QString("Text Files (*.txt)"));
    QVERIFY(!save.files.contains("README"));
    QVERIFY(save.confirms);
  }

  void keywordsSurviveARestartThroughTheSettingsFile() {
    test::TempDir dir;
    const std::string file = dir.file("brisko.ini");
    {
      auto store = SettingsKeywordStore::atFile(file);
      Rig first(store);
      first.window.inputs = {"junk", "@junk.example"};
      click(first.window, "cmdAddToFilter");
      click(first.window, "cmdAddToFilter");
      QVERIFY(first.show());
      first.window.close();  // the unload stores the keywords
    }
    QVERIFY(test::readFile(file).find("filters=\"junk,@junk.example,\"") != std::string::npos);
    auto store = SettingsKeywordStore::atFile(file);
    Rig second(store);
    AnsweringWindow& window = second.window;
    auto* combo = find<QComboBox>(window, "cboFilter");
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QString("junk"));
    QCOMPARE(combo->itemText(1), QString("@junk.example"));
    QVERIFY(!find<QPushButton>(window, "cmdFilter")->isEnabled());
  }
};

}  // namespace brisko

QTEST_MAIN(brisko::QtWindowTest)
#include "qt_window_test.moc"
