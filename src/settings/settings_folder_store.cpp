// The QSettings-backed folder store.
#include "settings/settings_folder_store.h"

#include <QFile>
#include <QSettings>
#include <QString>
#include <memory>

#include "settings/settings_file.h"

namespace brisko {
namespace {

// This is the "last" key in the "folders" group.
const QString kKey = QStringLiteral("folders/last");

// Each read and write opens its own QSettings on the file, so no state is kept between calls.
std::unique_ptr<QSettings> open(const std::string& filePath) {
  return std::make_unique<QSettings>(QString::fromLocal8Bit(filePath), QSettings::IniFormat);
}

}  // namespace

SettingsFolderStore SettingsFolderStore::atFile(std::string path) {
  SettingsFolderStore store;
  store.filePath_ = std::move(path);
  return store;
}

std::optional<std::string> SettingsFolderStore::read() {
  auto settings = open(filePath_);
  if (settings->status() != QSettings::NoError) return std::nullopt;
  const QVariant value = settings->value(kKey);
  if (!value.isValid()) return std::nullopt;
  // encodeName turns the stored text back into local file-name bytes, reversing the decodeName in
  // write.
  return QFile::encodeName(value.toString()).toStdString();
}

void SettingsFolderStore::write(const std::string& folder) {
  auto settings = open(filePath_);
  // A file that could not be read would lose everything else it holds.
  if (!settingsFileMayBeWritten(QFile::encodeName(settings->fileName()).toStdString())) return;
  // decodeName converts the folder's raw bytes into Qt text, so non-ASCII names survive the round
  // trip through read.
  settings->setValue(kKey, QFile::decodeName(QByteArray::fromStdString(folder)));
  // Flushing here puts the folder in the file at once.
  settings->sync();
}

}  // namespace brisko
