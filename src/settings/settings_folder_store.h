// The remembered dialog folder as a key of the per-user INI file, through QSettings.
#pragma once

#include <optional>
#include <string>

#include "settings/folder_store.h"

namespace brisko {

// The folder under (application, "folders", "last"), in the same file as the keywords.
class SettingsFolderStore final : public FolderStore {
 public:
  // The user's own store for the given application name (the executable's base name).
  explicit SettingsFolderStore(std::string application);
  // A store in the given file (for tests and other callers that pick the place).
  static SettingsFolderStore atFile(std::string path);

  std::optional<std::string> read() override;
  void write(const std::string& folder) override;

 private:
  SettingsFolderStore() = default;
  std::string application_;
  std::string filePath_;
};

}  // namespace brisko
