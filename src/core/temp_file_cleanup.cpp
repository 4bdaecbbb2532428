// Removing pending temporary files when a signal ends the process.
#include "core/temp_file_cleanup.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace brisko {
namespace {

// A slot's states: free, being filled by a registration, armed (the handler removes its file),
// or taken by the handler.
enum : int { kFree, kFilling, kArmed, kTaken };

struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};

constexpr int kSlots = 8;
Slot slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs lock-free slots");

void removeTempFilesAndDie(int sig) {
  const int savedErrno = errno;
  for (Slot& slot : slots) {
    int expected = kArmed;
    if (slot.state.compare_exchange_strong(expected, kTaken)) ::unlink(slot.path);
  }
  errno = savedErrno;
  // End the way the signal would have ended the process had nothing caught it.
  ::signal(sig, SIG_DFL);
  ::raise(sig);  // delivered once this handler returns, the signal being blocked in it
}

}  // namespace

void installTempFileCleanup() {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removeTempFilesAndDie;
    sigemptyset(&action.sa_mask);
    // The others wait while one is being handled, so the slots are walked once.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    sigaddset(&action.sa_mask, SIGPIPE);
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, nullptr);
  }
}

HeldSignals::HeldSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&held, sig);
  ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

HeldSignals::~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

TempFileRegistration::TempFileRegistration(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!slots[i].state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
    slots[i].state.store(kArmed);
    slot_ = i;
    return;
  }
}

TempFileRegistration& TempFileRegistration::operator=(TempFileRegistration&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void TempFileRegistration::release() {
  if (slot_ < 0) return;
  int expected = kArmed;
  // Taken means the handler is removing the file and the process is ending: leave it be.
  slots[slot_].state.compare_exchange_strong(expected, kFree);
  slot_ = -1;
}

}  // namespace brisko
