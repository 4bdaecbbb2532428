// Brisko's entry: reads the command line, then creates the window and its controller, runs the
// start-up sequence, shows the window, loads the file named on the command line if any, and
// runs the event loop until the window is closed.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>

#include "app/command_line.h"
#include "app/printable.h"
#include "core/temp_file_cleanup.h"
#include "settings/settings_choice_store.h"
#include "settings/settings_file.h"
#include "settings/settings_folder_store.h"
#include "settings/settings_keyword_store.h"
#include "ui/controller.h"
#include "ui/qt_main_window.h"

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName("brisko");
  const brisko::AppInfo version = brisko::builtAppInfo({});
  QCoreApplication::setApplicationVersion(
      QString("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.revision));
  const brisko::CommandLine line = brisko::readCommandLine(argc, argv);
  switch (line.action) {
    case brisko::CommandLine::Help:
      std::fputs(line.usage.c_str(), stdout);
      return 0;
    case brisko::CommandLine::Version:
      std::printf("brisko %s\n", qPrintable(QCoreApplication::applicationVersion()));
      return 0;
    case brisko::CommandLine::UsageError:
      std::fprintf(stderr, "brisko: %s\n\n%s", brisko::printableText(line.error).c_str(),
                   line.usage.c_str());
      return 2;
    case brisko::CommandLine::Run:
      break;
  }

  // A save cut short by a hang-up or a kill leaves no temporary file behind.
  brisko::installTempFileCleanup();
  // Qt's own event loop: a yield during a long operation costs half what the GLib one does.
  if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  QApplication app(argc, argv);
  const std::string exeDir = QCoreApplication::applicationDirPath().toLocal8Bit().toStdString();

  // One settings file for the keywords, the dialogs' folder and the window's place, the one
  // brisko-clean reads, whatever this executable is called.
  const std::string settingsFile = brisko::userSettingsFile();
  auto store = brisko::SettingsKeywordStore::atFile(settingsFile);
  brisko::QtMainWindow window;
  brisko::MainController controller(window, store, brisko::builtAppInfo(exeDir));
  auto folders = brisko::SettingsFolderStore::atFile(settingsFile);
  brisko::SystemFolders system;
  controller.rememberFoldersIn(folders, system);
  auto choices = brisko::SettingsChoiceStore::atFile(settingsFile);
  controller.rememberChoicesIn(choices);
  window.keepGeometryIn(QFile::decodeName(QByteArray::fromStdString(settingsFile)));
  window.setEvents(&controller);
  controller.Form_Load();
  window.show();
  // The file named on the command line loads once the event loop runs, as a file chosen
  // with Browse... would.
  if (!line.files.empty()) {
    QTimer::singleShot(0, &window, [&] { controller.openFiles(line.files); });
  }
  return app.exec();
}
