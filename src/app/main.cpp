// Brisko's entry: reads the command line, then creates the window and its controller, runs the
// start-up sequence, shows the window, loads the file named on the command line if any, and
// runs the event loop until the window is closed.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "settings/settings_keyword_store.h"
#include "ui/controller.h"
#include "ui/qt_main_window.h"

namespace {

// What the command line asks for.
struct CommandLine {
  enum Action { Run, Help, Version, UsageError } action = Run;
  std::optional<std::string> file;  // Run: the list to load, as local file-name bytes
  std::string error;                // UsageError: what is wrong
  std::string usage;                // the help text
};

// Reads the command line before any window exists, so --help, --version and usage errors
// need no display. Qt's own window options (-platform, -style, ...) are accepted and left to
// QApplication.
CommandLine readCommandLine(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      "Brisko cleans lists of e-mail addresses: it removes duplicates, addresses holding unwanted "
      "keywords and badly formed addresses, sorts the list and saves it.");
  const QCommandLineOption help(QStringList{"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version(QStringList{"v", "version"}, "Show the version and exit.");
  parser.addOption(help);
  parser.addOption(version);
  for (const char* name : {"platform", "style", "stylesheet", "display", "session",
                           "qwindowgeometry", "qwindowtitle", "qwindowicon"}) {
    QCommandLineOption qtOption(name, "A Qt window option.", "value");
    qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qtOption);
  }
  QCommandLineOption reverse("reverse", "A Qt window option.");
  reverse.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(reverse);
  parser.addPositionalArgument("file", "A list file to load at start, as if chosen with Browse...",
                               "[file]");

  CommandLine line;
  // With no application object yet, Qt names the program by a placeholder.
  line.usage = parser.helpText().replace("<executable_name>", "brisko").toStdString();
  if (!parser.parse(args)) {
    line.action = CommandLine::UsageError;
    line.error = parser.errorText().toStdString();
    return line;
  }
  if (parser.isSet(help)) {
    line.action = CommandLine::Help;
    return line;
  }
  if (parser.isSet(version)) {
    line.action = CommandLine::Version;
    return line;
  }
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    line.action = CommandLine::UsageError;
    line.error =
        "Only one file can be loaded at a time (" + std::to_string(files.size()) + " were given).";
    return line;
  }
  if (files.size() == 1) {
    // The name's own bytes, even when they are not valid in the locale's encoding.
    std::string bytes = QFile::encodeName(files.first()).toStdString();
    for (int i = argc - 1; i > 0; --i) {
      if (QString::fromLocal8Bit(argv[i]) == files.first()) {
        bytes = argv[i];
        break;
      }
    }
    // A full path, as the open dialog gives.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(bytes, ec);
    line.file = ec ? bytes : full.lexically_normal().string();
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName("brisko");
  const brisko::AppInfo version = brisko::builtAppInfo({});
  QCoreApplication::setApplicationVersion(
      QString("%1.%2.%3").arg(version.major).arg(version.minor).arg(version.revision));
  const CommandLine line = readCommandLine(argc, argv);
  switch (line.action) {
    case CommandLine::Help:
      std::fputs(line.usage.c_str(), stdout);
      return 0;
    case CommandLine::Version:
      std::printf("brisko %s\n", qPrintable(QCoreApplication::applicationVersion()));
      return 0;
    case CommandLine::UsageError:
      std::fprintf(stderr, "brisko: %s\n\n%s", line.error.c_str(), line.usage.c_str());
      return 2;
    case CommandLine::Run:
      break;
  }

  // Qt's own event loop: a yield during a long operation costs half what the GLib one does.
  if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
  QApplication app(argc, argv);
  const QString exe = QCoreApplication::applicationFilePath();
  const std::string baseName = QFileInfo(exe).completeBaseName().toStdString();
  const std::string exeDir = QCoreApplication::applicationDirPath().toLocal8Bit().toStdString();

  brisko::SettingsKeywordStore store(baseName);
  brisko::QtMainWindow window;
  brisko::MainController controller(window, store, brisko::builtAppInfo(exeDir));
  window.setEvents(&controller);
  controller.Form_Load();
  window.show();
  // The file named on the command line loads once the event loop runs, as a file chosen
  // with Browse... would.
  if (line.file) QTimer::singleShot(0, &window, [&] { controller.openFile(*line.file); });
  return app.exec();
}
