// brisko-clean's progress bar on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/clean_support.h"
#include "core/progress.h"

namespace brisko {

// Lists at least this long get a progress bar while a step runs (standard error a terminal).
inline constexpr int32_t kBarMinEntries = 200000;

// The progress bar on a terminal: drawn at most ten times a second once a step has run for a
// tenth of a second, and erased when the step ends. Reports cost a store each.
class TerminalBar final : public Progress {
 public:
  using Clock = std::chrono::steady_clock;
  TerminalBar(int fd, bool on) : fd_(fd), on_(on) {}

  void begin() {
    percent_ = 0;
    status_.reset();
    last_ = Clock::now();
  }
  void setValue(int percent) override { percent_ = percent; }
  void setStatus(const StatusText& status) override { status_ = status; }
  void yield() override {
    if (!on_) return;
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    constexpr int kWidth = 30;
    const int filled = percent_ * kWidth / 100;
    std::string line = "\r[";
    line.append(static_cast<size_t>(filled), '#');
    line.append(static_cast<size_t>(kWidth - filled), '-');
    line += "] ";
    line += std::to_string(percent_);
    line += '%';
    if (status_) {
      line += ' ';
      line += status_->toString();
    }
    line += "\033[K";
    say(fd_, line);
    drawn_ = true;
  }
  void end() {
    if (drawn_) say(fd_, "\r\033[K");
    drawn_ = false;
  }

 private:
  int fd_;
  bool on_;
  bool drawn_ = false;
  int percent_ = 0;
  std::optional<StatusText> status_;
  Clock::time_point last_;
};

}  // namespace brisko
