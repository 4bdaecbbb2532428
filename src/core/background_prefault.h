// Faulting in fresh memory on a second core while the loader fills it.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <system_error>
#include <thread>

namespace brisko {

// Faults in the pages of fresh memory on a second core while this thread fills it, so that
// filling it does not stop at every new page (a 10M-entry list's bytes and slots are about
// 100,000 pages). Populating leaves every byte as it is, so the two threads never disagree
// about the contents; where this thread gets to a page first, the page is simply skipped.
// The destructor waits for the helper. Without a second core, a helper thread or the kernel's
// support, the filling itself faults the pages in.
class BackgroundPrefault {
 public:
  BackgroundPrefault(void* data, size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
    constexpr size_t kWorthIt = size_t{8} << 20;
    if (bytes < kWorthIt || std::thread::hardware_concurrency() < 2) return;
    const auto pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<uintptr_t>(data) + pageSize - 1) & ~(pageSize - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(pageSize - 1);
    try {
      helper_ = std::thread([begin, end] {
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
      });
    } catch (const std::system_error&) {
      // No helper thread to be had.
    }
#else
    (void)data;
    (void)bytes;
#endif
  }
  ~BackgroundPrefault() {
    if (helper_.joinable()) helper_.join();
  }
  BackgroundPrefault(const BackgroundPrefault&) = delete;
  BackgroundPrefault& operator=(const BackgroundPrefault&) = delete;

 private:
  std::thread helper_;
};

}  // namespace brisko
