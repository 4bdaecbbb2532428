// Dropping onto the real window: Qt's own drag-enter and drop events carrying one file, two
// files, a folder, a web address or plain text, onto the window and onto the path box, and a
// drop while a step yields. Local files alone are taken: one loads as Browse... loads it,
// several as one list, the others as Add List... adds them.
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "support/answering_window.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

// The real window with a hook into each yield of a running operation.
class YieldingWindow : public test::AnsweringWindow {
 public:
  void processEvents() override {
    if (onYield) onYield();
    AnsweringWindow::processEvents();
  }
  std::function<void()> onYield;
};

struct Rig {
  Rig() : controller(window, store, builtAppInfo("/tmp")) {
    window.setEvents(&controller);
    controller.Form_Load();
  }
  YieldingWindow window;
  test::MemoryKeywordStore store;
  MainController controller;
};

std::unique_ptr<QMimeData> withUrls(const QList<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return data;
}
QUrl fileUrl(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

// Drags data over `target` (the window or one of its controls) and drops it there, through
// the window's own dispatch as the platform delivers a drag. Returns whether the drag and
// the drop were accepted.
std::pair<bool, bool> dragAndDrop(QWidget& window, QWidget* target, const QMimeData& data) {
  const QPoint at = target->mapTo(&window, target->rect().center());
  QWindow* handle = window.windowHandle();
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
  enter.setAccepted(false);
  QApplication::sendEvent(handle, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  drop.setAccepted(false);
  QApplication::sendEvent(handle, &drop);
  return {enter.isAccepted(), drop.isAccepted()};
}

// A drop straight onto the window with no drag before it, as a misbehaving source could send.
bool bareDrop(QWidget& window, const QMimeData& data) {
  QDropEvent drop(QPointF(window.rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  drop.setAccepted(false);
  QApplication::sendEvent(&window, &drop);
  return drop.isAccepted();
}

}  // namespace

class QtDropTest : public QObject {
  Q_OBJECT

 private slots:
  void localFilesAreTaken() {
    test::TempDir dir;
    const std::string list = dir.write("list.txt", "a@x.com\nb@x.com\n");
    const std::string other = dir.write("other.txt", "c@x.com\n");
    std::filesystem::create_directory(dir.path() / "folder");
    std::filesystem::create_symlink(list, dir.path() / "link.txt");
    struct Case {
      const char* name;
      std::function<std::unique_ptr<QMimeData>()> data;
      bool taken;
      std::string loadedPath;
      int entries = 2;
      const char* status = "Loaded 2 addresses.";
    };
    const Case cases[] = {
        {"one file", [&] { return withUrls({fileUrl(list)}); }, true, list},
        {"a link to a file", [&] { return withUrls({fileUrl(dir.file("link.txt"))}); }, true,
         dir.file("link.txt")},
        // Several files are one list, in the drop's order.
        {"two files",
         [&] {
           return withUrls({fileUrl(list), fileUrl(other)});
         },
         true, list, 3, "Loaded 3 addresses from 2 files."},
        {"a file and a folder",
         [&] {
           return withUrls({fileUrl(list), fileUrl(dir.file("folder"))});
         },
         false, ""},
        {"a folder", [&] { return withUrls({fileUrl(dir.file("folder"))}); }, false, ""},
        {"a missing file", [&] { return withUrls({fileUrl(dir.file("gone.txt"))}); }, false, ""},
        {"a web address", [] { return withUrls({QUrl("https://example.com/list.txt")}); }, false,
         ""},
        {"plain text",
         [&] {
           auto data = std::make_unique<QMimeData>();
           data->setText(QString::fromStdString(list));
           return data;
         },
         false, ""},
    };
    for (const char* target : {"window", "txtFileLoc", "cmdBrowse", "lblUrl"}) {
      for (const auto& c : cases) {
        const QByteArray what = QByteArray(c.name) + " onto " + target;
        Rig rig;
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        QWidget* onto =
            QByteArray(target) == "window" ? &rig.window : rig.window.findChild<QWidget*>(target);
        QVERIFY2(onto, what);
        const auto data = c.data();
        const auto [entered, dropped] = dragAndDrop(rig.window, onto, *data);
        QVERIFY2(entered == c.taken, what);
        QVERIFY2(dropped == c.taken, what);
        QVERIFY2(rig.controller.listLoaded() == c.taken, what);
        QVERIFY2(rig.window.messages.empty(), what);
        auto* path = rig.window.findChild<QLineEdit*>("txtFileLoc");
        QVERIFY2(path->text().toStdString() == c.loadedPath, what);
        if (!c.taken) {
          QVERIFY2(!bareDrop(rig.window, *data), what);
          QVERIFY2(!rig.controller.listLoaded() && path->text().isEmpty(), what);
        } else {
          QVERIFY2(rig.controller.addressList().size() == c.entries, what);
          QCOMPARE(rig.window.findChild<QLabel*>("lblProgress")->text(), QString(c.status));
          QVERIFY2(rig.window.findChild<QPushButton*>("cmdValidate")->isEnabled(), what);
        }
      }
    }
  }

  // Brisko only reads the file: a drop is taken as a copy even when the source proposes a
  // move, and refused when the source offers no copy.
  void aDropIsAlwaysACopy() {
    test::TempDir dir;
    const std::string list = dir.write("list.txt", "a@x.com\n");
    const auto data = withUrls({fileUrl(list)});
    struct Case {
      Qt::DropActions offered;
      bool taken;
    };
    for (const Case c :
         {Case{Qt::CopyAction | Qt::MoveAction, true}, Case{Qt::MoveAction, false}}) {
      Rig rig;
      rig.window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
      const QPoint at = rig.window.rect().center();
      QDragEnterEvent enter(at, c.offered, data.get(), Qt::LeftButton, Qt::ShiftModifier);
      enter.setAccepted(false);
      QApplication::sendEvent(rig.window.windowHandle(), &enter);
      QDropEvent drop(QPointF(at), c.offered, data.get(), Qt::LeftButton, Qt::ShiftModifier);
      drop.setAccepted(false);
      QApplication::sendEvent(rig.window.windowHandle(), &drop);
      QCOMPARE(drop.isAccepted(), c.taken);
      QCOMPARE(rig.controller.listLoaded(), c.taken);
      if (c.taken) QCOMPARE(drop.dropAction(), Qt::CopyAction);
    }
  }

  void dropOverALoadedListAsksFirst() {
    test::TempDir dir;
    const std::string first = dir.write("first.txt", "a@x.com\n");
    const std::string second = dir.write("second.txt", "b@x.com\nc@x.com\n");
    Rig rig;
    rig.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    rig.window.openPath = first;
    QTest::mouseClick(rig.window.findChild<QPushButton*>("cmdBrowse"), Qt::LeftButton);
    QVERIFY(rig.controller.listLoaded());
    const auto data = withUrls({fileUrl(second)});
    dragAndDrop(rig.window, &rig.window, *data);
    QCOMPARE(rig.window.messages.size(), size_t(1));
    QCOMPARE(rig.window.messages[0],
             std::string("Question: Are you sure you wish to load a new file?  Changes to "
                         "current file will be lost."));
    QCOMPARE(rig.controller.addressList().size(), 2);
    QCOMPARE(rig.window.findChild<QLineEdit*>("txtFileLoc")->text().toStdString(), second);
  }

  // A file dropped while a load or a step yields is refused as a click on Browse... is.
  void dropDuringAnOperationIsIgnored() {
    test::TempDir dir;
    std::string text;
    for (int i = 0; i < 6000; ++i) text += "u" + std::to_string(i) + "@example.com\n";
    const std::string big = dir.write("big.txt", text);
    const std::string other = dir.write("other.txt", "c@x.com\n");
    for (const char* during : {"load", "duplicates"}) {
      Rig rig;
      rig.window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
      rig.window.openPath = big;
      auto* browse = rig.window.findChild<QPushButton*>("cmdBrowse");
      if (QByteArray(during) == "duplicates") QTest::mouseClick(browse, Qt::LeftButton);
      int drops = 0;
      const auto data = withUrls({fileUrl(other)});
      rig.window.onYield = [&] {
        if (!rig.controller.busy()) return;
        ++drops;
        dragAndDrop(rig.window, &rig.window, *data);
      };
      if (QByteArray(during) == "duplicates") {
        QTest::mouseClick(rig.window.findChild<QPushButton*>("cmdRemoveDupes"), Qt::LeftButton);
      } else {
        QTest::mouseClick(browse, Qt::LeftButton);
      }
      rig.window.onYield = nullptr;
      QVERIFY2(drops > 0, during);
      QVERIFY2(rig.window.messages.empty(), during);
      QVERIFY2(rig.controller.addressList().size() == 6000, during);
      QVERIFY2(rig.window.findChild<QLineEdit*>("txtFileLoc")->text().toStdString() == big, during);
    }
  }
};

}  // namespace brisko

QTEST_MAIN(brisko::QtDropTest)
#include "qt_drop_test.moc"
