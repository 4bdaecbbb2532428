// Holding and showing progress reports.
#include "ui/progress_display.h"

namespace brisko {

ProgressDisplay::ProgressDisplay(Window& window, Clock::duration minInterval)
    : window_(window), minInterval_(minInterval) {}

void ProgressDisplay::setValue(int percent) {
  // When no text is held, the value counts as reported first; otherwise the order set by the
  // earlier text stands until the next flush.
  if (!heldStatus_) statusFirst_ = false;
  heldValue_ = percent;
}

void ProgressDisplay::setStatus(const StatusText& status) {
  if (!heldValue_) statusFirst_ = true;
  heldStatus_ = status;
}

void ProgressDisplay::yield() {
  if (heldValue_ || heldStatus_) {
    const auto now = Clock::now();
    // The first report shows at once. Later ones show only once minInterval_ (25 ms by default)
    // has passed since the last showing, and stay held until then.
    if (!lastShown_ || now - *lastShown_ >= minInterval_) {
      flush();
      lastShown_ = now;
    }
  }
  window_.processEvents();
  // Abort is checked before stop, so closing the window while a stop is pending ends the operation
  // as aborted.
  if (abort_) throw OperationAborted{};
  if (stop_) throw OperationStopped{};
}

void ProgressDisplay::ResetProgress(const std::string& text) {
  heldValue_.reset();
  heldStatus_.reset();
  window_.setProgressValue(0);
  window_.setStatusText(text);
}

void ProgressDisplay::setStatusNow(const std::string& text) {
  heldStatus_.reset();
  window_.setStatusText(text);
}

void ProgressDisplay::flush() {
  // In the order the operation reported them (saving writes its text first).
  if (heldStatus_ && statusFirst_) window_.setStatusText(heldStatus_->toString());
  if (heldValue_) window_.setProgressValue(*heldValue_);
  if (heldStatus_ && !statusFirst_) window_.setStatusText(heldStatus_->toString());
  heldValue_.reset();
  heldStatus_.reset();
}

}  // namespace brisko
