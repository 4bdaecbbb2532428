// Brisko's entry: creates the window and its controller, runs the start-up sequence, shows
// the window and runs the event loop until the window is closed.
#include <QApplication>
#include <QFileInfo>
#include <QSettings>

#include "settings/settings_folder_store.h"
#include "settings/settings_keyword_store.h"
#include "ui/controller.h"
#include "ui/qt_main_window.h"

int main(int argc, char** argv) {
  // Qt's own event loop: a yield during a long operation costs half what the GLib one does.
  if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  QApplication app(argc, argv);
  const QString exe = QCoreApplication::applicationFilePath();
  const std::string baseName = QFileInfo(exe).completeBaseName().toStdString();
  const std::string exeDir = QCoreApplication::applicationDirPath().toLocal8Bit().toStdString();

  brisko::SettingsKeywordStore store(baseName);
  brisko::QtMainWindow window;
  brisko::MainController controller(window, store, brisko::builtAppInfo(exeDir));
  brisko::SettingsFolderStore folders(baseName);
  brisko::SystemFolders system;
  controller.rememberFoldersIn(folders, system);
  const QString name = QFileInfo(exe).completeBaseName();
  window.keepGeometryIn(
      QSettings(QSettings::IniFormat, QSettings::UserScope, name, name).fileName());
  window.setEvents(&controller);
  controller.Form_Load();
  window.show();
  return app.exec();
}
