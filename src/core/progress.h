// The progress interface that long operations report into: a percentage for the bar, a
// status text, and a yield to the window's event queue.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brisko {

// A status line built from two literal pieces around a decimal number. It is formatted only
// when it is shown, so an operation may report it for every entry at almost no cost.
// The pieces must outlive the report (string literals in practice).
struct StatusText {
  std::string_view before;
  int64_t number = 0;
  std::string_view after;

  std::string toString() const;
  bool operator==(const StatusText&) const = default;
};

// Whole percentage of part / whole: rounded to the nearest, ties to even, kept within 0..100.
// A zero whole (a one-entry list) counts as done: 100.
int percentage(double part, double whole);

class Progress {
 public:
  virtual ~Progress() = default;
  virtual void setValue(int percent) = 0;
  virtual void setStatus(const StatusText& status) = 0;
  // Lets the window process its pending events. May throw to abandon the operation when the
  // window is closing; operations must leave no half-done resources behind when it does.
  virtual void yield() = 0;
};

// Reports nowhere.
class NoProgress final : public Progress {
 public:
  void setValue(int) override {}
  void setStatus(const StatusText&) override {}
  void yield() override {}
};

}  // namespace brisko
