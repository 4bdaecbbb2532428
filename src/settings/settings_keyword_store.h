// The keyword store as a per-user INI file, through QSettings.
#pragma once

#include <optional>
#include <string>

#include "settings/keyword_store.h"

namespace brisko {

// The store as a per-user INI file through QSettings. Keywords are bytes (Latin-1).
class SettingsKeywordStore final : public KeywordStore {
 public:
  // The store in the given file: userSettingsFile() for the user's own (see settings_file.h).
  static SettingsKeywordStore atFile(std::string path);

  // Nothing when the file cannot be read; the store then never writes it (see below).
  std::optional<std::string> read() override;
  // Both do nothing once a read has failed, or while the file cannot be read: the keywords
  // written would replace the ones the program never saw.
  void remove() override;
  void write(const std::string& value) override;

 private:
  SettingsKeywordStore() = default;
  bool readFailed_ = false;
  std::string filePath_;
};

}  // namespace brisko
