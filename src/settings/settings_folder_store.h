// The remembered dialog folder as a key of the per-user INI file, through QSettings.
#pragma once

#include <optional>
#include <string>

#include "settings/folder_store.h"

namespace brisko {

// The folder under ("folders", "last"), in the same file as the keywords.
class SettingsFolderStore final : public FolderStore {
 public:
  // The store in the given file: userSettingsFile() for the user's own (see settings_file.h).
  static SettingsFolderStore atFile(std::string path);

  std::optional<std::string> read() override;
  void write(const std::string& folder) override;

 private:
  SettingsFolderStore() = default;
  std::string filePath_;
};

}  // namespace brisko
