// Choices the window keeps between runs, each a text under a key of the settings file
// ("validate/rules" holds "classic" or "current").
#pragma once

#include <optional>
#include <string>

namespace brisko {

class ChoiceStore {
 public:
  virtual ~ChoiceStore() = default;
  // The stored text; nothing when absent or unreadable.
  virtual std::optional<std::string> read(const std::string& key) = 0;
  // Failures are ignored: a choice not kept is asked again next time.
  virtual void write(const std::string& key, const std::string& value) = 0;
};

}  // namespace brisko
