// The validation walk. On large lists a helper thread tests blocks of entries ahead of the
// walk with a matcher of its own; the walk itself, the marking, the counting and every
// progress report stay on the calling thread, in list order, exactly as a walk alone.
#include "steps/validation.h"

#include "steps/removal_report.h"
#include "steps/step_catalogue.h"
#include "steps/verdicts_ahead.h"

namespace brisko {
namespace {

void installAddressPattern(PatternMatcher& matcher) {
  matcher.setIgnoreCase(true);
  matcher.setPattern(addressPattern());
}

// The classic test: the address pattern's shape, checked rule by rule as the removal reasons
// name the rules (the same verdicts as the pattern, without a regular-expression engine's
// cost). With the current rules given, an entry the pattern refuses and the current rules
// take has the verdict 3 (removed all the same); only refused entries are asked, each domain
// once.
class PatternTester {
 public:
  explicit PatternTester(const CurrentRules* current) : current_(current) {}
  uint8_t verdict(std::string_view text) {
    if (hasAcceptedShape(text)) return 1;
    return current_ && current_->verdict(text, domains_) != CurrentRules::kRefused ? 3 : 0;
  }

 private:
  const CurrentRules* current_;
  CurrentRules::DomainVerdicts domains_;
};

// The current rules' test, with the verdicts on the domains it has seen.
class CurrentTester {
 public:
  explicit CurrentTester(const CurrentRules& rules) : rules_(rules) {}
  uint8_t verdict(std::string_view text) { return rules_.verdict(text, domains_); }

 private:
  const CurrentRules& rules_;
  CurrentRules::DomainVerdicts domains_;
};

// A helper's own classic tester.
struct OwnPatternTester {
  explicit OwnPatternTester(const CurrentRules* current) : tester(current) {}
  PatternTester tester;
};

struct OwnCurrentTester {
  explicit OwnCurrentTester(const CurrentRules& rules) : tester(rules) {}
  CurrentTester tester;
};

// The walk both rule sets take: entries in list order, tested by tester (or ahead by verdicts),
// the failures (verdict 0, and 3) marked with detail and counted, those of verdict 3 in
// validByCurrent too when given, the entries of verdict 2 kept in marked when given; after each
// report's yield, afterYield runs.
template <typename Tester, typename AfterYield>
int32_t walk(AddressList& list, StepId step, Tester& tester,
             VerdictsAhead<Tester, uint8_t>* verdicts, uint32_t detail, Progress& progress,
             AfterYield afterYield, std::vector<int32_t>* marked = nullptr,
             int32_t* validByCurrent = nullptr) {
  const int32_t upper = list.upper();
  int32_t count = 0;
  for (int32_t i = 0; i <= upper; ++i) {
    if (!list.isRemoved(i)) {
      const uint8_t verdict = verdicts ? verdicts->get(i, tester) : tester.verdict(list.at(i));
      if ((verdict == 0 || verdict == 3) && list.markRemoved(i, step, detail)) {
        ++count;
        if (verdict == 3 && validByCurrent) ++*validByCurrent;
      }
      if (verdict == 2 && marked) marked->push_back(i);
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

int32_t ValidateList(AddressList& list, PatternMatcher& matcher, Progress& progress,
                     const CurrentRules* current, int32_t* validByCurrent, StepId step) {
  // The matcher holds the address pattern afterwards, as it always has, for whatever reads it.
  installAddressPattern(matcher);
  if (!validByCurrent) current = nullptr;
  PatternTester tester(current);
  auto verdicts =
      verdictsAhead<PatternTester, uint8_t>(list, [current] { return OwnPatternTester(current); });
  // Another command may install its own pattern while the walk yields.
  return walk(
      list, step, tester, verdicts.get(), 0, progress,
      [&matcher] { installAddressPattern(matcher); }, nullptr, validByCurrent);
}

int32_t ValidateCurrent(AddressList& list, const CurrentRules& rules, Progress& progress,
                        std::vector<int32_t>* compatible, StepId step) {
  CurrentTester tester(rules);
  auto verdicts =
      verdictsAhead<CurrentTester, uint8_t>(list, [&rules] { return OwnCurrentTester(rules); });
  return walk(
      list, step, tester, verdicts.get(), kCurrentRulesDetail, progress, [] {}, compatible);
}

}  // namespace brisko
