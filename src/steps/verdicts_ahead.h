// Verdicts on a list's entries worked out ahead of a walk by a helper thread. A step whose test
// of one entry needs nothing but the entry's text walks the list on the calling thread as
// usual (marking, counting, reporting progress, in list order); the helper takes blocks of
// entries ahead of it with a tester of its own, and the walk asks for each entry's verdict,
// testing blocks itself while it waits. The walk's results are exactly those of a walk alone.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "list/address_list.h"

namespace brisko {

inline constexpr int32_t kVerdictBlock = 4096;
// Shorter lists are walked by the calling thread alone.
inline constexpr int32_t kVerdictsAheadFrom = 4 * kVerdictBlock;

// Tester: `Verdict verdict(std::string_view text)`, Verdict a small copyable type. A removed
// entry's verdict is Verdict{} (the walk passes over removed entries). A tester may also take
// a block at once: `void verdicts(const AddressList&, int32_t begin, int32_t end, Verdict* out)`
// (Verdict{} for removed entries too).
// Invariant: a block's verdicts are written before its state becomes kDone (release), and read
// only after it is seen so (acquire).
template <typename Tester, typename Verdict>
class VerdictsAhead {
 public:
  template <typename MakeTester>
  VerdictsAhead(const AddressList& list, MakeTester makeTester)
      : list_(list),
        blocks_((list.size() + kVerdictBlock - 1) / kVerdictBlock),
        verdicts_(static_cast<size_t>(list.size())),
        state_(std::make_unique<std::atomic<uint8_t>[]>(static_cast<size_t>(blocks_))) {
    for (int32_t b = 0; b < blocks_; ++b) state_[static_cast<size_t>(b)] = kOpen;
    helper_ = std::thread([this, makeTester] {
      // A failure here (memory running out) must not end the program: the helper stops, and
      // the walk tests what it left.
      try {
        auto own = makeTester();
        while (!stop_ && computeNext(own.tester)) {
        }
      } catch (...) {
      }
    });
  }
  ~VerdictsAhead() {
    stop_ = true;
    helper_.join();
  }
  VerdictsAhead(const VerdictsAhead&) = delete;
  VerdictsAhead& operator=(const VerdictsAhead&) = delete;

  // Entry i's verdict; waits for its block, helping while it waits.
  Verdict get(int32_t i, Tester& tester) {
    const int32_t block = i / kVerdictBlock;
    for (;;) {
      const uint8_t state = state_[static_cast<size_t>(block)].load(std::memory_order_acquire);
      if (state == kDone) break;
      if (state == kDropped) {  // the helper failed on it: the walk tests it itself
        test(block, tester);
        continue;
      }
      if (!computeNext(tester)) std::this_thread::yield();
    }
    return verdicts_[static_cast<size_t>(i)];
  }

 private:
  // Claims the next block nobody has taken and tests it; false when none is left.
  bool computeNext(Tester& tester) {
    const int32_t block = next_.fetch_add(1);
    if (block >= blocks_) return false;
    try {
      test(block, tester);
    } catch (...) {
      state_[static_cast<size_t>(block)].store(kDropped, std::memory_order_release);
      throw;
    }
    return true;
  }

  void test(int32_t block, Tester& tester) {
    const int32_t begin = block * kVerdictBlock;
    const int32_t end = std::min(list_.size(), (block + 1) * kVerdictBlock);
    if constexpr (requires(Verdict * out) { tester.verdicts(list_, begin, end, out); }) {
      // A tester that takes a block at once (to fetch memory ahead across its entries).
      tester.verdicts(list_, begin, end, &verdicts_[static_cast<size_t>(begin)]);
    } else {
      for (int32_t i = begin; i < end; ++i) {
        verdicts_[static_cast<size_t>(i)] =
            list_.isRemoved(i) ? Verdict{} : tester.verdict(list_.at(i));
      }
    }
    state_[static_cast<size_t>(block)].store(kDone, std::memory_order_release);
  }

  // A block's state: open (not tested, or being tested), done, or dropped by a tester that
  // failed on it.
  static constexpr uint8_t kOpen = 0, kDone = 1, kDropped = 2;

  const AddressList& list_;
  const int32_t blocks_;
  std::vector<Verdict> verdicts_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_;
  std::atomic<int32_t> next_{0};
  std::atomic<bool> stop_{false};
  std::thread helper_;
};

// Verdicts ahead for a list long enough, when a helper thread can be had; else nothing, and the
// walk tests every entry itself. make() runs on the helper and returns an object whose `tester`
// member is the helper's own tester.
template <typename Tester, typename Verdict, typename MakeTester>
std::unique_ptr<VerdictsAhead<Tester, Verdict>> verdictsAhead(const AddressList& list,
                                                              MakeTester make) {
  if (list.size() < kVerdictsAheadFrom || std::thread::hardware_concurrency() < 2) return nullptr;
  try {
    return std::make_unique<VerdictsAhead<Tester, Verdict>>(list, make);
  } catch (const std::system_error&) {
    return nullptr;
  }
}

}  // namespace brisko
