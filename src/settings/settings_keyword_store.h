// The keyword store as a per-user INI file, through QSettings.
#pragma once

#include <optional>
#include <string>

#include "settings/keyword_store.h"

namespace brisko {

// The store as a per-user INI file through QSettings. Keywords are bytes (Latin-1).
class SettingsKeywordStore final : public KeywordStore {
 public:
  // The user's own store for the given application name (the executable's base name).
  explicit SettingsKeywordStore(std::string application);
  // A store in the given file (for tests and other callers that pick the place).
  static SettingsKeywordStore atFile(std::string path);

  std::optional<std::string> read() override;
  void remove() override;
  void write(const std::string& value) override;

 private:
  SettingsKeywordStore() = default;
  std::string application_;
  std::string filePath_;
};

}  // namespace brisko
