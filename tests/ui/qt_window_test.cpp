// The real Qt window: its controls, first-shown state, page switching, and whole runs from
// loading to saving through the widgets, with the dialogs answered by the test.
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAbstractItemView>
#include <QAccessible>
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
#include <QScopeGuard>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <deque>
#include <filesystem>
#include <string_view>

#include "settings/settings_keyword_store.h"
#include "steps/step_catalogue.h"
#include "support/answering_window.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"
#include "ui/controller.h"
#include "ui/qt_main_window.h"

namespace brisko {

using test::AnsweringWindow;

using Rig = test::WindowRig;

// Each private slot is a Qt Test case, run in declaration order; every case builds its own keyword
// store and WindowRig, so widget state never carries from one case to the next, but the static
// handler state in the status-line case persists between runs of that case.
class QtWindowTest : public QObject {
  Q_OBJECT

 private:
  // Typed lookup of a control by its object name, passed on to test::findControl; the tests name
  // every control they check this way.
  template <typename T>
  T* find(QWidget& w, const char* name) {
    return test::findControl<T>(w, name);
  }
  void click(QWidget& w, const char* name) {
    // A real left-button press and release at the button's centre, so the button's own click
    // handling runs, not a direct call on the controller.
    QTest::mouseClick(find<QPushButton>(w, name), Qt::LeftButton);
  }
  void screenshot(QWidget& w, const char* name) { test::screenshot(w, name); }

 private slots:
  // The store holds "junk," before the rig is built, so the window fills its combo from it at
  // construction; the count of 1 at cboFilter below shows the trailing comma adds no empty
  // keyword.
  void firstShownState() {
    test::MemoryKeywordStore store;
    store.value = "junk,";
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show());
    screenshot(window, "first-shown");

    // The title and the object name are pinned exactly, version text included.
    QCOMPARE(window.windowTitle(), QString("Brisko v1.5.34"));
    QCOMPARE(window.objectName(), QString("Form1"));
    QVERIFY(!window.windowIcon().isNull());
    // Drawn from the SVG: inside the envelope, its pale fill; outside it, nothing.
    const QImage icon = window.windowIcon().pixmap(32, 32).toImage();
    QCOMPARE(icon.pixelColor(10, 20).rgb(), QColor(0xeb, 0xf2, 0xff).rgb());
    QCOMPARE(icon.pixelColor(16, 2).alpha(), 0);
    QCOMPARE(find<QLabel>(window, "Label1")->text(), QString("Mailing List File:"));
    QCOMPARE(find<QLineEdit>(window, "txtFileLoc")->text(), QString());
    QVERIFY(find<QLineEdit>(window, "txtFileLoc")->isReadOnly());  // it shows what is loaded
    // Focus starts on Browse, the one step that is possible before a list is loaded.
    QCOMPARE(window.focusWidget(), find<QPushButton>(window, "cmdBrowse"));

    auto* tabs = find<QTabBar>(window, "tabStep");
    const char* captions[] = {"&Remove Duplicates", "&Filter Bad Words", "&Validate Format",
                              "&Sort List", "Check &Domains", "Su&ppress"};
    const char* tips[] = {"Remove Duplicate Addresses From List",
                          "Remove addresses with unwanted keywords",
                          "Validate E-Mail Address Format", "Sort The List",
                          "Remove addresses whose domain cannot receive mail",
                          "Remove the addresses your suppression lists name"};
    // All six captions and tips are pinned here; only the first four pages are looked up by their
    // fraTab names, and the steps-table case covers every page.
    QCOMPARE(tabs->count(), 6);
    for (int i = 0; i < 6; ++i) {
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
    // Only Browse and the keyword Add and Remove buttons start enabled; the step buttons and both
    // save buttons wait for a loaded list.
    const ButtonState buttons[] = {
        {"cmdBrowse", "Browse...", true},
        {"cmdRemoveDupes", "Remove Duplicates", false},
        {"cmdFilter", "Filter Bad Addresses", false},
        {"cmdAddToFilter", "Add", true},
        {"cmdRmvFromFilter", "Remove", true},
        {"cmdValidate", "Validate", false},
        {"cmdSort", "Sort List", false},
        {"cmdSaveRemoved", "Save Re&moved...", false},
        {"cmdSaveList", "Save File", false},
    };
    for (const auto& b : buttons) {
      auto* button = find<QPushButton>(window, b.name);
      QCOMPARE(button->text(), QString(b.caption));
      QCOMPARE(button->isEnabled(), b.enabled);
    }
    // The checks go by object name as the names stand; what is pinned is the "Step n" text that
    // each label holds.
    QVERIFY(find<QLabel>(window, "lblStep2")->text().startsWith("Step 1:  This step will"));
    QVERIFY(find<QLabel>(window, "Label2")
                ->text()
                .startsWith("Step 2:  This can eliminate any addresses that made it thru the "
                            "validation filter"));
    QVERIFY(find<QLabel>(window, "lblStep1")->text().startsWith("Step 3:  This step will"));
    // What each rule set keeps and removes, under the choice on the Validate page.
    auto* rulesNote = find<QLabel>(window, "lblRulesNote");
    // The note must be a child of the Validate page's frame, so it is shown and hidden with that
    // page.
    QCOMPARE(rulesNote->parentWidget(), find<QWidget>(window, "fraTab2"));
    QVERIFY(rulesNote->text().startsWith("Classic rules also remove addresses that work today"));
    QVERIFY(rulesNote->wordWrap());
    QVERIFY(find<QLabel>(window, "lblSort")->text().startsWith("This optional step"));
    auto* optLong = find<QRadioButton>(window, "optLong");
    QCOMPARE(optLong->text(), QString("List is >= 1000 items and is unsoretd."));
    // The long-list choice starts checked and Descending starts unchecked, so a sort with no
    // changes uses the long-list choice in ascending order.
    QVERIFY(optLong->isChecked());
    QCOMPARE(find<QRadioButton>(window, "optShort")->text(),
             QString("List is < 1000 Items, or partially sorted."));
    QVERIFY(!find<QCheckBox>(window, "chkDescending")->isChecked());
    QCOMPARE(find<QCheckBox>(window, "chkDescending")->text(),
             QString("Reverse alphabetical order"));
    auto* combo = find<QComboBox>(window, "cboFilter");
    QVERIFY(!combo->isEditable());
    QCOMPARE(combo->count(), 1);
    // One keyword is loaded but none is selected, which matches cmdFilter starting disabled above.
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(find<QGroupBox>(window, "frmProgress")->title(), QString("Task Progress"));
    auto* bar = find<QProgressBar>(window, "ProgressBar1");
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->value(), 0);
    QCOMPARE(find<QLabel>(window, "lblProgress")->text(), QString());
    QCOMPARE(find<QLabel>(window, "Label4")->text(), QString("Brisko e-mail list cleaner"));
    auto* url = find<QLabel>(window, "lblUrl");
    QCOMPARE(url->text(), QString("User Guide"));
    QCOMPARE(url->cursor().shape(), Qt::PointingHandCursor);
    // The file dialog's object exists under the name dlg1 before any dialog is opened; the dialog
    // cases below find it by that name while it is open.
    QVERIFY(window.findChild<QObject*>("dlg1") != nullptr);
    // The lower bound is the window's smallest allowed size; the tab-strip case resizes to 1x1 and
    // expects the width to stay at 394 or more.
    QVERIFY(window.width() >= 394 && window.height() >= 370);
    // Wide enough for the six tabs' captions whole, small on any screen.
    QVERIFY(window.width() < 720 && window.height() < 600);
  }

  // Over the steps' table: each row's tab (caption and tip) shows its page alone, and the page
  // holds the row's text, options and button under their names.
  void tabsSwitchPages() {
    // An empty store, so the combo starts empty and the catalogue alone decides what each page
    // shows.
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    MainController& controller = rig.controller;
    QVERIFY(rig.show());
    auto* tabs = find<QTabBar>(window, "tabStep");
    const auto& steps = stepCatalogue();
    QCOMPARE(static_cast<size_t>(tabs->count()), steps.size());
    // The walk runs from the last tab to the first, so every click changes the page (the first
    // click leaves page 0), and the final click brings back tab 0, which the controller check
    // after the loop expects.
    for (int index = static_cast<int>(steps.size()) - 1; index >= 0; --index) {
      const StepDescription& step = steps[static_cast<size_t>(index)];
      QCOMPARE(tabs->tabText(index), QString::fromStdString(step.tabCaption));
      QCOMPARE(tabs->tabToolTip(index), QString::fromStdString(step.toolTip));
      // The click lands at the centre of the tab's rectangle, so it goes through the tab bar's own
      // mouse handling.
      QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
      // Exactly one page is visible after each click: the one whose index matches the clicked tab.
      for (size_t page = 0; page < steps.size(); ++page) {
        QCOMPARE(find<QWidget>(window, steps[page].pageName.c_str())->isVisible(),
                 page == static_cast<size_t>(index));
      }
      auto* page = find<QWidget>(window, step.pageName.c_str());
      QCOMPARE(find<QLabel>(*page, step.textName.c_str())->text(),
               QString::fromStdString(step.pageText));
      // Each option's caption and first check state come from the catalogue row, and each option
      // is looked up inside its page only.
      for (const StepOption& option : step.options) {
        auto* box = find<QAbstractButton>(*page, option.objectName.c_str());
        QCOMPARE(box->text(), QString::fromStdString(option.caption));
        QCOMPARE(box->isChecked(), option.checkedAtFirst);
      }
      QCOMPARE(find<QPushButton>(*page, step.buttonName.c_str())->text(),
               QString::fromStdString(step.buttonCaption));
      screenshot(window, qPrintable(QString("page-%1").arg(index)));
    }
    // Clicking tabs reaches the controller, so its current step follows the tab bar back to 0.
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

    // openPath answers the open dialog that the Browse click raises; the path box then shows the
    // path chosen.
    window.openPath = in;
    click(window, "cmdBrowse");
    QCOMPARE(find<QLineEdit>(window, "txtFileLoc")->text(), QString::fromStdString(in));
    QCOMPARE(find<QLabel>(window, "lblProgress")->text(), QString("Loaded 5 addresses."));
    // Save File stays disabled after a load alone and becomes enabled only once a step has run.
    QVERIFY(!find<QPushButton>(window, "cmdSaveList")->isEnabled());

    click(window, "cmdRemoveDupes");
    QCOMPARE(find<QLabel>(window, "lblProgress")->text(),
             QString("Found and removed 1 duplicates."));
    QVERIFY(find<QPushButton>(window, "cmdSaveList")->isEnabled());

    // The page is chosen by setting the bar's index directly; the tab-switch case already covers
    // clicks on the tabs.
    find<QTabBar>(window, "tabStep")->setCurrentIndex(1);
    // inputs is a queue of answers to the keyword prompt that Add opens; "spam" is added and
    // becomes the combo's current text.
    window.inputs.push_back("spam");
    click(window, "cmdAddToFilter");
    QCOMPARE(find<QComboBox>(window, "cboFilter")->currentText(), QString("spam"));
    click(window, "cmdFilter");
    QCOMPARE(find<QLabel>(window, "lblProgress")->text(), QString("Filtered 1 addresses."));

    find<QTabBar>(window, "tabStep")->setCurrentIndex(2);
    click(window, "cmdValidate");
    // Validation reports through a message box, which the answering window records in messages,
    // not in the status label.
    QCOMPARE(window.messages.back(), std::string("Validated: Removed 1 bad addresses."));

    find<QTabBar>(window, "tabStep")->setCurrentIndex(3);
    // Descending order puts zed before bob, which is the order the output file must have.
    find<QCheckBox>(window, "chkDescending")->setChecked(true);
    click(window, "cmdSort");
    QCOMPARE(window.messages.back(), std::string("Sort: Finished Sorting List."));
    // Sort disables itself once the list is sorted.
    QVERIFY(!find<QPushButton>(window, "cmdSort")->isEnabled());
    screenshot(window, "after-steps");

    // savePath answers the save dialog: the file is written to out.txt, while the name the dialog
    // proposed, in-clean.txt, comes from the loaded in.txt.
    window.savePath = dir.file("out.txt");
    click(window, "cmdSaveList");
    QCOMPARE(window.saveSettings.fileName, dir.file("in-clean.txt"));
    QCOMPARE(window.messages.back(),
             std::string("Done: Successfully wrote 2 lines of data to file."));
    // Each line written ends with CRLF, and only the two kept addresses remain.
    QCOMPARE(test::readFile(dir.file("out.txt")),
             std::string("zed@example.com\r\nbob@example.org\r\n"));
    // After the save the busy cursor is gone and the arrow is back.
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
  }

  // Save Removed...: left of Save File on its row, Save File still at the right edge; enabled
  // exactly when Save File is; a click (or Alt+M) writes the removed addresses.
  void saveRemovedBesideSaveFile() {
    test::TempDir dir;
    const std::string in = dir.write("in.txt", "ann@example.com\nbad\nANN@example.com\n");
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show());
    auto* saveRemoved = find<QPushButton>(window, "cmdSaveRemoved");
    auto* saveList = find<QPushButton>(window, "cmdSaveList");
    // The '&' is removed before comparing, since the caption marks M as its access key.
    QCOMPARE(saveRemoved->text().remove('&'), QString("Save Removed..."));
    QCOMPARE(saveRemoved->shortcut(), QKeySequence(Qt::ALT | Qt::Key_M));
    QVERIFY(saveRemoved->isVisible());
    // Same row: equal vertical centres, Save Removed wholly to the left, and Save File flush with
    // the tab area's right edge.
    QCOMPARE(saveRemoved->geometry().center().y(), saveList->geometry().center().y());
    QVERIFY(saveRemoved->geometry().right() < saveList->geometry().left());
    QCOMPARE(saveList->geometry().right(),
             find<QWidget>(window, "tabStepArea")->geometry().right());
    QVERIFY(saveRemoved->width() >= saveRemoved->sizeHint().width());  // caption whole

    // Evaluated again after each step, so every check compares the two buttons' current states.
    auto sameAsSaveFile = [&] { return saveRemoved->isEnabled() == saveList->isEnabled(); };
    QVERIFY(!saveRemoved->isEnabled());
    window.openPath = in;
    click(window, "cmdBrowse");
    QVERIFY(!saveRemoved->isEnabled());
    QVERIFY(sameAsSaveFile());
    click(window, "cmdRemoveDupes");
    QVERIFY(saveRemoved->isEnabled());
    QVERIFY(sameAsSaveFile());
    find<QTabBar>(window, "tabStep")->setCurrentIndex(2);
    click(window, "cmdValidate");

    window.savePath = dir.file("removed.csv");
    click(window, "cmdSaveRemoved");
    // The proposed name is built from the loaded in.txt, while the file goes to removed.csv, which
    // savePath answers.
    QCOMPARE(window.saveSettings.fileName, dir.file("in-removed.csv"));
    // The filter is in description|pattern form; the save dialog is asked to confirm an overwrite.
    QCOMPARE(window.saveSettings.filter, std::string("CSV Files (*.csv)|*.csv"));
    QVERIFY(window.saveSettings.confirmOverwrite);
    QCOMPARE(window.messages.back(), std::string("Done: Wrote 2 removed addresses to file."));
    QCOMPARE(test::readFile(dir.file("removed.csv")),
             std::string("line,address,step,reason\r\n"
                         "2,bad,validation,no @\r\n"
                         "3,ANN@example.com,duplicates,same as line 1\r\n"));
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);

    // The access key, to the active window, clicks at once: the file is there when it returns.
    window.activateWindow();
    // The window must be active before the key is sent, or the shortcut would not receive Alt+M.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.savePath = dir.file("by-key.csv");
    // Alt+M goes to the window handle as a real key event; the checks right after keyClick show
    // the save has finished by the time it returns.
    QTest::keyClick(window.windowHandle(), Qt::Key_M, Qt::AltModifier);
    QCOMPARE(window.messages.back(), std::string("Done: Wrote 2 removed addresses to file."));
    QVERIFY(std::filesystem::exists(dir.file("by-key.csv")));

    // A second list: the reset disables both, whatever the dialog then answers.
    window.openPath.reset();
    // With openPath cleared the open dialog answers nothing; both buttons still end up disabled
    // and equal.
    click(window, "cmdBrowse");
    QVERIFY(!saveRemoved->isEnabled());
    QVERIFY(sameAsSaveFile());
  }

  // Every access key on the window (the tabs', the buttons', the labels') is used once.
  void accessKeysAreDistinct() {
    // The window is never shown here; findChildren reaches hidden pages as well, so every page's
    // access keys are counted.
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QStringList texts;
    auto* tabs = find<QTabBar>(window, "tabStep");
    for (int i = 0; i < tabs->count(); ++i) texts << tabs->tabText(i);
    // The window's own controls; the file dialog's are in a window of their own.
    auto own = [&](QWidget* w) { return w->window() == &window; };
    for (auto* b : window.findChildren<QAbstractButton*>()) {
      if (own(b)) texts << b->text();
    }
    for (auto* l : window.findChildren<QLabel*>()) {
      if (own(l)) texts << l->text();
    }
    for (auto* g : window.findChildren<QGroupBox*>()) {
      if (own(g)) texts << g->title();
    }
    // mnemonic() turns the '&' letter of a text into its Alt key, for example "&Sort List" into
    // Alt+S; texts with no '&' give an empty sequence and are skipped, and a repeated key fails
    // with both texts named.
    QMap<QKeySequence, QString> seen;
    for (const QString& text : texts) {
      const QKeySequence key = QKeySequence::mnemonic(text);
      if (key.isEmpty()) continue;
      QVERIFY2(!seen.contains(key), qPrintable(text + " and " + seen.value(key)));
      seen.insert(key, text);
    }
    // The six tabs, Add List..., Review List..., Save Removed..., the two rule sets and the
    // suppression lists' caption.
    QCOMPARE(seen.size(), 12);
  }

  void loadsAFileWhoseNameIsNotText() {
    // A name with a byte that is no UTF-8 (as old Latin-1 folders have): the path box can only
    // show it approximately, but the file chosen is the file loaded.
    test::TempDir dir;
    // The test writes a file name that is not valid UTF-8 and answers the dialog with those same
    // bytes.
    const std::string in = dir.write("list-\xE9t\xE9.txt", "ann@example.com\nbob@example.com\n");
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show());
    window.openPath = in;
    click(window, "cmdBrowse");
    // No messages means the load raised no error box; the status line proves the chosen file was
    // read.
    QVERIFY(window.messages.empty());
    QCOMPARE(find<QLabel>(window, "lblProgress")->text(), QString("Loaded 2 addresses."));
  }

  void fileDialogsShowTheirFiltersAndEveryFileForAllFiles() {
    test::TempDir dir;
    dir.write("list.txt", "a\n");
    dir.write("README", "no dot in this name\n");
    // A bare main window with no rig, so its real modal dialogs open; each inspection is queued
    // with singleShot(0) before the call and runs inside the dialog's own event loop.
    QtMainWindow window;
    // What each dialog showed, recorded while it is open and checked after the dialog call has
    // returned.
    struct Seen {
      QString filter;
      QStringList files;
      bool confirms = false;
    } open, save;
    // The folder is listed, and filtered, in the background: wait until the listing shows
    // what the filter should, then look.
    auto listing = [&](QFileDialog* dialog) {
      // The file list view of the dialog's widget-based form, found by its object name.
      auto* view = dialog->findChild<QAbstractItemView*>("listView");
      QStringList files;
      const auto root = view->rootIndex();
      // Only the rows under the root index are read, that is, the files of the folder currently
      // shown.
      for (int r = 0; r < view->model()->rowCount(root); ++r) {
        files << view->model()->index(r, 0, root).data().toString();
      }
      return files;
    };
    auto inspect = [&](Seen& seen, bool readmeShown) {
      // seen is captured by reference and outlives the dialog; readmeShown is copied, since the
      // lambda runs after inspect has returned.
      QTimer::singleShot(0, [&, readmeShown] {
        auto* dialog = window.findChild<QFileDialog*>("dlg1");
        QVERIFY(dialog != nullptr && dialog->isVisible());
        seen.filter = dialog->findChild<QComboBox*>("fileTypeCombo")->currentText();
        // The save dialog must confirm an overwrite when settings ask for it, which shows as
        // DontConfirmOverwrite being off.
        seen.confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
        (void)QTest::qWaitFor(
            [&] {
              const QStringList files = listing(dialog);
              // Polls for up to ten seconds until list.txt is listed and README is present or
              // absent as the filter demands; the result is ignored, and the checks after the call
              // fail if the listing never settles.
              return files.contains("list.txt") && files.contains("README") == readmeShown;
            },
            10000);
        seen.files = listing(dialog);
        // Rejecting the dialog makes the open or save call return an empty optional.
        dialog->reject();
      });
    };
    FileDialogSettings settings;
    settings.initialDir = dir.path().string();
    settings.filter = "All Files (*.*)|*.*";
    inspect(open, true);
    // The empty result is what a cancelled dialog returns.
    QVERIFY(!window.openFileDialog(settings).has_value());  // cancelled
    // README has no .txt ending, so under this filter the save dialog must hide it.
    settings.filter = "Text Files (*.txt)|*.txt";
    settings.confirmOverwrite = true;
    inspect(save, false);
    QVERIFY(!window.saveFileDialog(settings).has_value());
    QCOMPARE(open.filter, QString("All Files (*.*)"));
    QVERIFY(open.files.contains("README"));
    QVERIFY(open.files.contains("list.txt"));
    // Lists and tables first, every file second.
    QStringList offered;
    // This third dialog only reads every filter entry offered and then closes.
    QTimer::singleShot(0, [&] {
      auto* dialog = window.findChild<QFileDialog*>("dlg1");
      auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
      for (int k = 0; k < types->count(); ++k) offered << types->itemText(k);
      dialog->reject();
    });
    // Two description|pattern pairs; the semicolon-separated patterns of the first pair stay in
    // one entry, and its description is shown as written.
    settings.filter = "Lists and tables (*.txt *.csv *.tsv)|*.txt;*.csv;*.tsv|All Files (*.*)|*.*";
    settings.confirmOverwrite = false;
    QVERIFY(!window.openFileDialog(settings).has_value());
    QCOMPARE(offered, (QStringList{"Lists and tables (*.txt *.csv *.tsv)", "All Files (*.*)"}));
    // The save dialog's findings were recorded earlier and are checked only now.
    QCOMPARE(save.filter, QString("Text Files (*.txt)"));
    QVERIFY(!save.files.contains("README"));
    QVERIFY(save.confirms);
  }

  // The dialog opens in the folder of the file it proposes; with no file, or once the file's
  // folder is gone, in the start folder, still proposing the file's name.
  void fileDialogStartsInTheFilesFolderElseTheStartFolder() {
    test::TempDir dir;
    const std::string start = dir.path().string();
    std::filesystem::create_directories(dir.path() / "lists");
    const std::string lists = (dir.path() / "lists").string();
    struct Case {
      std::string fileName;
      std::string folder, name;
    };
    // With no file, the start folder and an empty name; with a file whose folder exists, that
    // folder; with a file under a missing folder, the start folder and the bare file name.
    const Case cases[] = {
        {"", start, ""},
        {lists + "/in.txt", lists, "in.txt"},
        {start + "/gone/in.txt", start, "in.txt"},
    };
    QtMainWindow window;
    for (const Case& c : cases) {
      // Each case runs through both the open dialog and the save dialog.
      for (bool save : {false, true}) {
        QString folder, name;
        // Queued before the modal call and run inside its event loop; it reads the folder and name
        // the dialog opened with, then closes it.
        QTimer::singleShot(0, [&] {
          auto* dialog = window.findChild<QFileDialog*>("dlg1");
          folder = dialog->directory().absolutePath();
          name = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
          dialog->reject();
        });
        FileDialogSettings settings;
        settings.fileName = c.fileName;
        settings.initialDir = start;
        settings.filter = "All Files (*.*)|*.*";
        if (save) {
          window.saveFileDialog(settings);
        } else {
          window.openFileDialog(settings);
        }
        QCOMPARE(folder, QString::fromStdString(c.folder));
        QCOMPARE(name, QString::fromStdString(c.name));
      }
    }
  }

  // A yield reads the window system's queue (input, timers) at most once a millisecond and
  // delivers posted events every time; a timer due when a long step starts still runs within
  // the step, as a click would be seen within it.
  void timerRunsDuringALongStep() {
    test::TempDir dir;
    std::string text;
    // 300,000 lines, so that validation runs long enough for posted events to be handled while it
    // is still busy.
    for (int i = 0; i < 300000; ++i) text += "user" + std::to_string(i) + "@example.com\n";
    test::MemoryKeywordStore store;
    Rig rig(store);
    QVERIFY(rig.show());
    rig.window.openPath = dir.write("big.txt", text);
    click(rig.window, "cmdBrowse");
    QVERIFY(rig.controller.listLoaded());
    int ranDuringStep = 0;
    int ranAfter = 0;
    // Posted before the click; busy() at the moment it runs tells whether it ran inside the step
    // or after it, and exactly one run inside is expected.
    QTimer::singleShot(0, [&] { ++(rig.controller.busy() ? ranDuringStep : ranAfter); });
    click(rig.window, "cmdValidate");
    QCOMPARE(ranDuringStep, 1);
    QCOMPARE(ranAfter, 0);
  }

  void keywordsSurviveARestartThroughTheSettingsFile() {
    test::TempDir dir;
    const std::string file = dir.file("brisko.ini");
    {
      // A store backed by an ini file at the given path, so a second window can read what the
      // first one wrote.
      auto store = SettingsKeywordStore::atFile(file);
      Rig first(store);
      // Two answers for the keyword prompt, used up in order by the two Add clicks.
      first.window.inputs = {"junk", "@junk.example"};
      click(first.window, "cmdAddToFilter");
      click(first.window, "cmdAddToFilter");
      // The keywords were added before the window was shown; it is shown so that closing it runs
      // the unload.
      QVERIFY(first.show());
      first.window.close();  // the unload stores the keywords
    }
    // The file holds the keywords as one quoted, comma-separated value with a trailing comma.
    QVERIFY(test::readFile(file).find("filters=\"junk,@junk.example,\"") != std::string::npos);
    auto store = SettingsKeywordStore::atFile(file);
    Rig second(store);
    AnsweringWindow& window = second.window;
    auto* combo = find<QComboBox>(window, "cboFilter");
    // Read back as two items; the trailing comma adds no empty one.
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QString("junk"));
    QCOMPARE(combo->itemText(1), QString("@junk.example"));
    // Filter stays disabled: no list is loaded and no keyword is selected.
    QVERIFY(!find<QPushButton>(window, "cmdFilter")->isEnabled());
  }
  // The tab strip is the style's own (no style sheet), every caption whole and no scroll
  // arrows, at the window's first size and at the smallest it can be made.
  void tabStripShowsEveryCaptionWhole() {
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show());
    auto* tabs = find<QTabBar>(window, "tabStep");
    // An empty style sheet on both the strip and the window means the platform style draws the
    // tabs.
    QVERIFY(tabs->styleSheet().isEmpty());
    QVERIFY(window.styleSheet().isEmpty());
    QVERIFY(tabs->drawBase());
    // First the window's shown size, then 1x1, which the window's minimum size must clamp to a
    // width of at least 394.
    for (const QSize size : {window.size(), QSize(1, 1)}) {
      window.resize(size);
      // Lets the resize and the layout it triggers be handled before the tab rectangles are read.
      QTest::qWait(0);
      QVERIFY(window.width() >= 394);
      // A tab bar's scroll arrows are tool buttons among its children; none may be visible.
      for (auto* arrow : tabs->findChildren<QToolButton*>()) QVERIFY(!arrow->isVisible());
      for (int i = 0; i < tabs->count(); ++i) {
        const QRect r = tabs->tabRect(i);
        QVERIFY2(tabs->rect().contains(r), qPrintable(tabs->tabText(i)));
        const QString caption = tabs->tabText(i).remove('&');
        // The '&' is removed because it is drawn as an underline, not as a character, so it takes
        // no width.
        QVERIFY2(r.width() > tabs->fontMetrics().horizontalAdvance(caption), qPrintable(caption));
      }
      QVERIFY(tabs->tabRect(tabs->count() - 1).right() <= tabs->rect().right());
    }
  }

  // The link is drawn in the palette's link colour (a dark palette's light blue, not a fixed
  // blue), is reached with Tab and opens with Enter, the keypad Enter and Space.
  void linkFollowsThePaletteAndTheKeyboard() {
    // The palette in force before the test, restored by Restore on any exit, a failed check
    // included.
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    const QColor text(0xe0, 0xe0, 0xe0), back(0x30, 0x30, 0x30), shade(0x24, 0x24, 0x24);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                      QPalette::ToolTipText, QPalette::HighlightedText, QPalette::BrightText}) {
      dark.setColor(role, text);
    }
    for (auto role : {QPalette::Window, QPalette::Button, QPalette::ToolTipBase}) {
      dark.setColor(role, back);
    }
    dark.setColor(QPalette::Base, shade);
    dark.setColor(QPalette::AlternateBase, back);
    dark.setColor(QPalette::Light, QColor(0x50, 0x50, 0x50));
    dark.setColor(QPalette::Midlight, QColor(0x40, 0x40, 0x40));
    dark.setColor(QPalette::Mid, QColor(0x28, 0x28, 0x28));
    dark.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x6f, 0xc9));
    dark.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x90));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      dark.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    }
    // The link colour is the one the label must take; its red channel is well above the blue
    // check's limit, so the link's own pixels never count as a plain blue.
    dark.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    QApplication::setPalette(dark);
    struct Restore {
      QPalette p;
      ~Restore() { QApplication::setPalette(p); }
    } restore{before};

    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show());
    auto* url = find<QLabel>(window, "lblUrl");
    // The label's text colour comes from the palette's Link role, not from a fixed colour.
    QCOMPARE(url->palette().color(url->foregroundRole()), dark.color(QPalette::Link));
    QCOMPARE(url->cursor().shape(), Qt::PointingHandCursor);
    const QImage image = url->grab().toImage();
    int linkPixels = 0, bluePixels = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        const QColor l = dark.color(QPalette::Link);
        // A pixel counts as link-coloured when its three channel differences from the link colour
        // add up to less than 30.
        if (std::abs(c.red() - l.red()) + std::abs(c.green() - l.green()) +
                std::abs(c.blue() - l.blue()) <
            30) {
          ++linkPixels;
        }
        // Any strongly saturated blue pixel would mean a fixed blue link colour; none may appear.
        if (c.blue() > 200 && c.red() < 60 && c.green() < 60) ++bluePixels;
      }
    }
    QVERIFY(linkPixels > 0);
    QCOMPARE(bluePixels, 0);

    // Tab from the path box reaches the link.
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    find<QLineEdit>(window, "txtFileLoc")->setFocus();
    // At most 40 Tab presses from the path box; focus must never be lost on the way.
    for (int i = 0; i < 40 && window.focusWidget() != url; ++i) {
      QVERIFY(window.focusWidget() != nullptr);
      QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(window.focusWidget(), static_cast<QWidget*>(url));
    screenshot(window, "dark");
    // Return, keypad Enter and Space each open the link once, so three openings are expected.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
      QTest::keyClick(url, key);
    }
    QTest::keyClick(url, Qt::Key_A);  // other keys do nothing
    // urls records the openings; each is the guide address that builtAppInfo gives.
    QCOMPARE(window.urls, std::vector<std::string>(3, builtAppInfo("/tmp").guideUrl));
    QVERIFY(window.messages.empty());
  }

  void sizeAndPositionSurviveARestart() {
    test::TempDir dir;
    const QString file = QString::fromStdString(dir.file("brisko.ini"));
    // A size and position that the window should keep across the restart.
    const QRect placed(60, 70, 720, 460);
    {
      test::MemoryKeywordStore store;
      Rig first(store);
      // The geometry is kept in the ini file at this path, apart from the keyword store.
      first.window.keepGeometryIn(file);
      QVERIFY(first.show());
      first.window.setGeometry(placed);
      // Gives the window system time to apply the new geometry before it is compared.
      QTest::qWait(50);
      QCOMPARE(first.window.geometry(), placed);
      first.window.close();
    }
    // The closed window has written a [window] group to the file.
    QVERIFY(test::readFile(dir.file("brisko.ini")).find("[window]") != std::string::npos);
    test::MemoryKeywordStore store;
    Rig second(store);
    second.window.keepGeometryIn(file);
    QVERIFY(second.show());
    // Size is compared before full geometry, so a failure shows whether size or position was lost.
    QCOMPARE(second.window.size(), placed.size());
    QCOMPARE(second.window.geometry(), placed);
  }

  // What a screen reader reads: every control the user can reach, the progress bar and the
  // status line have a name; the path box is tied to its caption.
  void everyControlHasAnAccessibleName() {
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show());
    QCOMPARE(find<QLabel>(window, "Label1")->buddy(),
             static_cast<QWidget*>(find<QLineEdit>(window, "txtFileLoc")));
    QCOMPARE(find<QLabel>(window, "Label1")->text(), QString("Mailing List File:"));
    // All four pages are made visible, so the controls on hidden pages are checked too.
    for (int page = 0; page < 4; ++page) window.setPageVisible(page, true);
    int checked = 0;
    for (QWidget* w : window.findChildren<QWidget*>()) {
      // Skips the dialog's widgets and any widget the window does not show.
      if (w->window() != &window || !w->isVisibleTo(&window)) continue;
      const bool reachable = w->focusPolicy() != Qt::NoFocus;
      // The progress bar takes no focus, yet it is checked because it shows the task's state.
      const bool shows = w->objectName() == "ProgressBar1";
      if (!reachable && !shows) continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      QVERIFY(a != nullptr);
      QVERIFY2(!a->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(w->objectName()));
      ++checked;
    }
    // At least 15 controls had to be checked, so the loop cannot pass by finding nothing.
    QVERIFY(checked >= 15);
    const std::pair<const char*, const char*> named[] = {{"txtFileLoc", "Mailing list file"},
                                                         {"cboFilter", "Filter keywords"},
                                                         {"ProgressBar1", "Task progress"},
                                                         {"frmProgress", "Task Progress"},
                                                         {"lblUrl", "Brisko user guide"}};
    for (const auto& [name, accessible] : named) {
      auto* w = find<QWidget>(window, name);
      // The group box takes its accessible name from its title, so only the interface's name is
      // compared for it.
      if (std::string_view(name) != "frmProgress")
        QCOMPARE(w->accessibleName(), QString(accessible));
      QCOMPARE(QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name),
               QString(accessible));
    }
    // The strip names itself; its accessible text is the selected tab's caption.
    QCOMPARE(find<QWidget>(window, "tabStep")->accessibleName(), QString("Steps"));
    QVERIFY(!find<QWidget>(window, "ProgressBar1")->accessibleDescription().isEmpty());
    QVERIFY(!find<QWidget>(window, "lblProgress")->accessibleDescription().isEmpty());
  }

  // A screen reader reads the status line through the accessibility interface, as a label's
  // name, and hears each new status as a change of that name; the bar gives its value.
  void statusLineReachesAssistiveTechnology() {
    test::TempDir dir;
    // Three lines, the second a case variant of the first, giving 3 loaded and 1 duplicate.
    const std::string in = dir.write("in.txt", "a@x.com\nA@X.COM\nb@x.com\n");
    test::MemoryKeywordStore store;
    Rig rig(store);
    AnsweringWindow& window = rig.window;
    QVERIFY(rig.show());
    auto* status = find<QLabel>(window, "lblProgress");
    auto* bar = find<QProgressBar>(window, "ProgressBar1");
    QAccessibleInterface* statusA11y = QAccessible::queryAccessibleInterface(status);
    QAccessibleInterface* barA11y = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(statusA11y != nullptr && barA11y != nullptr);
    QVERIFY(barA11y->valueInterface() != nullptr);

    // What a screen reader hears: the events of a session with assistive technology on.
    static QStringList heard;
    static QAccessibleInterface* watched = nullptr;
    heard.clear();
    watched = statusA11y;
    QPlatformAccessibility* platform =
        QGuiApplicationPrivate::platformIntegration()->accessibility();
    // The test is skipped when the window system offers no accessibility backend.
    if (platform == nullptr) QSKIP("this window system has no assistive technology");
    const bool wasActive = platform->isActive();
    // Accessibility is switched on so that update events reach the handler; the scope guard
    // restores the previous state and handler.
    platform->setActive(true);
    const auto previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
      // Only name changes of the status label are recorded, each as the name it has at that
      // moment.
      if (event->type() == QAccessible::NameChanged && event->accessibleInterface() == watched) {
        heard << watched->text(QAccessible::Name);
      }
    });
    const auto restore = qScopeGuard([previous, platform, wasActive] {
      QAccessible::installUpdateHandler(previous);
      platform->setActive(wasActive);
    });

    window.openPath = in;
    click(window, "cmdBrowse");
    QCOMPARE(statusA11y->text(QAccessible::Name), QString("Loaded 3 addresses."));
    QVERIFY(heard.contains("Loaded 3 addresses."));
    click(window, "cmdRemoveDupes");
    QCOMPARE(statusA11y->text(QAccessible::Name), QString("Found and removed 1 duplicates."));
    // The newest name heard must be the newest status.
    QCOMPARE(heard.last(), QString("Found and removed 1 duplicates."));
    QCOMPARE(barA11y->valueInterface()->currentValue().toInt(), bar->value());
    // The frame that holds the two names them.
    QCOMPARE(statusA11y->parent()->text(QAccessible::Name), QString("Task Progress"));
    QCOMPARE(barA11y->parent()->text(QAccessible::Name), QString("Task Progress"));
  }
};

}  // namespace brisko

// QTEST_MAIN builds the QApplication and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(brisko::QtWindowTest)
#include "qt_window_test.moc"
