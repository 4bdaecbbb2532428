// The QSettings-backed keyword store.
#include "settings/settings_keyword_store.h"

#include <QFile>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "settings/settings_file.h"

namespace brisko {
namespace {

const QString kKey = QStringLiteral("prefs/filters");

}  // namespace

SettingsKeywordStore SettingsKeywordStore::atFile(std::string path) {
  SettingsKeywordStore store;
  store.filePath_ = std::move(path);
  return store;
}

static std::unique_ptr<QSettings> open(const std::string& filePath) {
  return std::make_unique<QSettings>(QString::fromLocal8Bit(filePath), QSettings::IniFormat);
}

namespace {
std::string fileOf(const QSettings& settings) {
  return QFile::encodeName(settings.fileName()).toStdString();
}
}  // namespace

std::optional<std::string> SettingsKeywordStore::read() {
  auto settings = open(filePath_);
  if (settings->status() != QSettings::NoError || !settingsFileMayBeWritten(fileOf(*settings))) {
    readFailed_ = true;
    return std::nullopt;
  }
  const QVariant value = settings->value(kKey);
  if (!value.isValid()) return std::nullopt;
  // A hand-edited file may hold an unquoted list; join it back into one text. Qt reads it as
  // a list of texts, or, when an item starts with a single "@" (as "@junk.example" does), as a
  // list of values.
  if (value.userType() == QMetaType::QStringList) {
    return value.toStringList().join(QLatin1Char(',')).toLatin1().toStdString();
  }
  if (value.userType() == QMetaType::QVariantList) {
    QStringList items;
    for (const QVariant& item : value.toList()) items << item.toString();
    return items.join(QLatin1Char(',')).toLatin1().toStdString();
  }
  return value.toString().toLatin1().toStdString();
}

void SettingsKeywordStore::remove() {
  auto settings = open(filePath_);
  if (readFailed_ || !settingsFileMayBeWritten(fileOf(*settings))) return;
  settings->remove(kKey);
}

void SettingsKeywordStore::write(const std::string& value) {
  auto settings = open(filePath_);
  if (readFailed_ || !settingsFileMayBeWritten(fileOf(*settings))) return;
  settings->setValue(kKey, QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size())));
  settings->sync();
}

}  // namespace brisko
