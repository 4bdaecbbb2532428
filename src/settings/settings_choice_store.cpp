// The QSettings-backed choice store.
#include "settings/settings_choice_store.h"

#include <QFile>
#include <QSettings>
#include <QString>

#include "settings/settings_file.h"

namespace brisko {

SettingsChoiceStore SettingsChoiceStore::atFile(std::string path) {
  SettingsChoiceStore store;
  store.filePath_ = std::move(path);
  return store;
}

std::optional<std::string> SettingsChoiceStore::read(const std::string& key) {
  // A new QSettings reads the file on each call. Any status other than NoError, such as a file
  // that cannot be parsed, gives nothing.
  const QSettings settings(QString::fromLocal8Bit(filePath_), QSettings::IniFormat);
  if (settings.status() != QSettings::NoError) return std::nullopt;
  const QVariant value = settings.value(QString::fromStdString(key));
  // An invalid value means the key is absent from the file.
  if (!value.isValid()) return std::nullopt;
  return value.toString().toStdString();
}

void SettingsChoiceStore::write(const std::string& key, const std::string& value) {
  // Nothing is written, and no error is reported, when the file exists but cannot be read. Writing
  // it would replace values that were never loaded.
  if (!settingsFileMayBeWritten(filePath_)) return;
  QSettings settings(QString::fromLocal8Bit(filePath_), QSettings::IniFormat);
  settings.setValue(QString::fromStdString(key), QString::fromStdString(value));
  // The value is flushed to the file now, not when the QSettings is destroyed.
  settings.sync();
}

}  // namespace brisko
