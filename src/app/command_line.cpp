// Reading the command line with Qt's parser, before the application object exists.
#include "app/command_line.h"

#include <QCommandLineParser>
#include <QFile>
#include <QStringList>
#include <filesystem>

namespace brisko {

CommandLine readCommandLine(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);

  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      "Brisko cleans lists of e-mail addresses: it removes duplicates, addresses\n"
      "holding unwanted keywords and badly formed addresses, sorts the list and saves it.");
  const QCommandLineOption help(QStringList{"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version(QStringList{"v", "version"}, "Show the version and exit.");
  parser.addOption(help);
  parser.addOption(version);
  // Qt's own window options, passed on to the application object unlisted.
  for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "style",
                           "stylesheet", "display", "geometry", "name", "session",
                           "qwindowgeometry", "qwindowtitle", "qwindowicon", "qmljsdebugger"}) {
    QCommandLineOption qtOption(name, "A Qt window option.", "value");
    qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qtOption);
  }
  for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
    QCommandLineOption qtFlag(name, "A Qt window option.");
    qtFlag.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qtFlag);
  }
  parser.addPositionalArgument("file",
                               "List files to load at start, as if chosen with Browse... (the "
                               "first) and Add List... (the others)",
                               "[file...]");

  CommandLine line;
  // With no application object yet, Qt names the program by a placeholder.
  line.usage = parser.helpText().replace("<executable_name>", "brisko").toStdString();
  if (!parser.parse(args)) {
    line.action = CommandLine::UsageError;
    line.error = parser.errorText().toStdString();
    // Qt names an unknown option without its dashes; show it as it was typed.
    const QStringList unknown = parser.unknownOptionNames();
    const bool oneUnknown =
        unknown.size() == 1 && parser.errorText() == "Unknown option '" + unknown.first() + "'.";
    for (qsizetype i = 1; oneUnknown && i < args.size(); ++i) {
      const QString& arg = args[i];
      if (arg == "--") break;
      const QString typed = arg.section('=', 0, 0);
      qsizetype dashes = 0;
      while (dashes < 2 && dashes < typed.size() && typed[dashes] == '-') ++dashes;
      if (dashes > 0 && typed.mid(dashes) == unknown.first()) {
        line.error = "Unknown option '" + typed.toStdString() + "'.";
        break;
      }
    }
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
  for (const QString& file : files) {
    if (file.isEmpty()) {
      line.action = CommandLine::UsageError;
      line.error = "The file name is empty.";
      return line;
    }
  }
  for (const QString& file : files) {
    // The name's own bytes, even when they are not valid in the locale's encoding.
    std::string bytes = QFile::encodeName(file).toStdString();
    for (int i = argc - 1; i > 0; --i) {
      if (QString::fromLocal8Bit(argv[i]) == file) {
        bytes = argv[i];
        break;
      }
    }
    // A full path, as the open dialog gives.
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(bytes, ec);
    line.files.push_back(ec ? bytes : full.lexically_normal().string());
  }
  return line;
}

}  // namespace brisko
