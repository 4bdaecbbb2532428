// Temporary files that must not outlive the process. A save writes its list to a temporary
// file beside the target before renaming it into place; when the process is ended by SIGINT,
// SIGTERM or SIGHUP meanwhile, the handler installed here removes every temporary file that is
// registered at that moment, then lets the signal end the process with its usual status. The
// handler only reads fixed buffers and calls unlink(), so it is safe to run at any point.
#pragma once

#include <signal.h>

#include <string>

namespace brisko {

// Installs the handler for SIGINT, SIGTERM, SIGHUP and SIGPIPE. A signal that the process was
// started with ignored (SIGHUP under nohup, say) stays ignored. Call once, early, from the program.
void installTempFileCleanup();

// The signals above held back while a temporary file is made and registered, so that none
// can end the process between the two.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;  // the thread's signal mask before
};

// Registers a temporary file's path for the handler while it lives. Paths longer than the
// system's path limit, or beyond a handful of files at once, go unregistered (a save never has
// more than two pending).
class TempFileRegistration {
 public:
  TempFileRegistration() = default;
  explicit TempFileRegistration(const std::string& path);
  ~TempFileRegistration() { release(); }
  TempFileRegistration(TempFileRegistration&& other) noexcept : slot_(other.slot_) {
    other.slot_ = -1;
  }
  TempFileRegistration& operator=(TempFileRegistration&& other) noexcept;
  TempFileRegistration(const TempFileRegistration&) = delete;
  TempFileRegistration& operator=(const TempFileRegistration&) = delete;

  // Takes the path off the list: the file was renamed into place or removed.
  void release();

 private:
  int slot_ = -1;
};

}  // namespace brisko
