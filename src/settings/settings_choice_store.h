// The window's remembered choices as keys of the per-user INI file, through QSettings.
#pragma once

#include <optional>
#include <string>

#include "settings/choice_store.h"

namespace brisko {

class SettingsChoiceStore final : public ChoiceStore {
 public:
  // The store in the given file: userSettingsFile() for the user's own (see settings_file.h).
  static SettingsChoiceStore atFile(std::string path);

  std::optional<std::string> read(const std::string& key) override;
  // Writes nothing into a file that cannot be read (see settings_file.h).
  void write(const std::string& key, const std::string& value) override;

 private:
  SettingsChoiceStore() = default;
  std::string filePath_;
};

}  // namespace brisko
