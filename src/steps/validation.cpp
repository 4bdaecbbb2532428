// The validation walk. On large lists a helper thread tests blocks of entries ahead of the
// walk with a matcher of its own; the walk itself, the marking, the counting and every
// progress report stay on the calling thread, in list order, exactly as a walk alone.
#include "steps/validation.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "steps/step_catalogue.h"

namespace brisko {
namespace {

constexpr int32_t kBlock = 4096;
constexpr int32_t kParallelFrom = 4 * kBlock;

void installAddressPattern(PatternMatcher& matcher) {
  matcher.setIgnoreCase(true);
  matcher.setPattern(addressPattern());
}

// The classic test: the address pattern, in a matcher of the tester's own.
class PatternTester {
 public:
  explicit PatternTester(PatternMatcher& matcher) : matcher_(matcher) {}
  bool valid(std::string_view text) { return IsValidAddress(matcher_, text); }

 private:
  PatternMatcher& matcher_;
};

// Today's test, with the verdicts on the domains it has seen.
class CurrentTester {
 public:
  explicit CurrentTester(const CurrentRules& rules) : rules_(rules) {}
  bool valid(std::string_view text) { return rules_.accepts(text, domains_); }

 private:
  const CurrentRules& rules_;
  CurrentRules::DomainVerdicts domains_;
};

// Verdicts for the list's entries, worked out block by block by two threads, each with a
// tester of its own (makeTester makes the helper's, on the helper).
template <typename Tester>
class Verdicts {
 public:
  template <typename MakeTester>
  Verdicts(const AddressList& list, MakeTester makeTester)
      : list_(list),
        blocks_((list.size() + kBlock - 1) / kBlock),
        valid_(static_cast<size_t>(list.size())),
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
  ~Verdicts() {
    stop_ = true;
    helper_.join();
  }

  // Whether entry i is an address; waits for its block, helping while it waits.
  bool valid(int32_t i, Tester& tester) {
    const int32_t block = i / kBlock;
    for (;;) {
      const uint8_t state = state_[static_cast<size_t>(block)].load(std::memory_order_acquire);
      if (state == kDone) break;
      if (state == kDropped) {  // the helper failed on it: the walk tests it itself
        test(block, tester);
        continue;
      }
      if (!computeNext(tester)) std::this_thread::yield();
    }
    return valid_[static_cast<size_t>(i)] != 0;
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
    const int32_t end = std::min(list_.size(), (block + 1) * kBlock);
    for (int32_t i = block * kBlock; i < end; ++i) {
      valid_[static_cast<size_t>(i)] = list_.isRemoved(i) || tester.valid(list_.at(i));
    }
    state_[static_cast<size_t>(block)].store(kDone, std::memory_order_release);
  }

  // A block's state: open (not tested, or being tested), done, or dropped by a tester that
  // failed on it.
  static constexpr uint8_t kOpen = 0, kDone = 1, kDropped = 2;

  const AddressList& list_;
  const int32_t blocks_;
  std::vector<uint8_t> valid_;
  std::unique_ptr<std::atomic<uint8_t>[]> state_;
  std::atomic<int32_t> next_{0};
  std::atomic<bool> stop_{false};
  std::thread helper_;
};

// A helper's own classic tester, with its own matcher.
struct OwnPatternTester {
  OwnPatternTester() : tester(matcher) { installAddressPattern(matcher); }
  PatternMatcher matcher;
  PatternTester tester;
};

struct OwnCurrentTester {
  explicit OwnCurrentTester(const CurrentRules& rules) : tester(rules) {}
  CurrentTester tester;
};

// Two threads for a list long enough, when a helper thread can be had.
template <typename Tester, typename MakeTester>
std::unique_ptr<Verdicts<Tester>> verdictsAhead(const AddressList& list, MakeTester make) {
  if (list.size() < kParallelFrom || std::thread::hardware_concurrency() < 2) return nullptr;
  try {
    return std::make_unique<Verdicts<Tester>>(list, make);
  } catch (const std::system_error&) {
    return nullptr;  // no helper thread to be had: the walk tests every entry itself
  }
}

}  // namespace

namespace {

// The walk both rule sets take: entries in list order, tested by tester (or ahead by verdicts),
// the failures marked with detail and counted; after each report's yield, afterYield runs.
template <typename Tester, typename AfterYield>
int32_t walk(AddressList& list, Tester& tester, Verdicts<Tester>* verdicts, uint32_t detail,
             Progress& progress, AfterYield afterYield) {
  const int32_t upper = list.upper();
  int32_t count = 0;
  for (int32_t i = 0; i <= upper; ++i) {
    const bool valid =
        list.isRemoved(i) || (verdicts ? verdicts->valid(i, tester) : tester.valid(list.at(i)));
    if (!valid) {
      if (list.markRemoved(i, kValidationStep, detail)) ++count;
    }
    if (i % kValidateReportEvery == 0) {
      progress.setValue(percentage(i, upper));
      progress.setStatus(StatusText{"Checked ", i, " addresses."});
      progress.yield();
      afterYield();
    }
  }
  return count;
}

}  // namespace

int32_t ValidateList(AddressList& list, PatternMatcher& matcher, Progress& progress) {
  installAddressPattern(matcher);
  PatternTester tester(matcher);
  auto verdicts = verdictsAhead<PatternTester>(list, [] { return OwnPatternTester(); });
  // Another command may install its own pattern while the walk yields.
  return walk(list, tester, verdicts.get(), 0, progress,
              [&matcher] { installAddressPattern(matcher); });
}

int32_t ValidateCurrent(AddressList& list, const CurrentRules& rules, Progress& progress) {
  CurrentTester tester(rules);
  auto verdicts = verdictsAhead<CurrentTester>(list, [&rules] { return OwnCurrentTester(rules); });
  return walk(list, tester, verdicts.get(), kCurrentRulesDetail, progress, [] {});
}

}  // namespace brisko
