// The progress bar and status label as long operations see them.
//
// Operations report through the Progress interface as often as their cadence says; the
// display holds the latest value and status text and shows them at a yield, so an operation
// that reports for every entry spends no time in widget updates. Showing is limited to one
// update per interval (the screen cannot show more), and flush() shows what is held at the
// end of an operation. Every yield processes the window's pending events.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "core/progress.h"
#include "ui/window.h"

namespace brisko {

// Thrown from yield() when the window was closed during an operation; the command handler
// that started the operation catches it and lets the program end.
struct OperationAborted {};
// Thrown from yield() after the user asked to stop the operation (Stop, or Esc); the command
// handler that started it catches it and says what the operation left.
struct OperationStopped {};

class ProgressDisplay final : public Progress {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressDisplay(Window& window,
                           Clock::duration minInterval = std::chrono::milliseconds(25));

  void setValue(int percent) override;
  void setStatus(const StatusText& status) override;
  void yield() override;

  // Sets the bar to 0 and the label to text, at once, dropping anything held.
  void ResetProgress(const std::string& text);
  // Sets the label at once, dropping any held text.
  void setStatusNow(const std::string& text);
  // Shows what is held.
  void flush();

  // Makes the next yield throw OperationAborted.
  void requestAbort() { abort_ = true; }
  bool abortRequested() const { return abort_; }
  // Makes the next yield throw OperationStopped (unless the window is closing); cleared by
  // clearStop() when the next operation starts.
  void requestStop() { stop_ = true; }
  void clearStop() { stop_ = false; }

 private:
  Window& window_;
  Clock::duration minInterval_;
  std::optional<Clock::time_point> lastShown_;  // none before the first showing
  std::optional<int> heldValue_;
  std::optional<StatusText> heldStatus_;
  bool statusFirst_ = false;  // the held text was reported before the held value
  bool abort_ = false;
  bool stop_ = false;
};

}  // namespace brisko
