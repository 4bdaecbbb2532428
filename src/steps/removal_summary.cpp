// The figures of what the steps removed, and their JSON.
#include "steps/removal_summary.h"

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>

#include "steps/reason_text.h"
#include "steps/removal_report.h"
#include "steps/step_catalogue.h"

namespace brisko {
namespace {

// A JSON string of bytes: UTF-8 as it is where valid, each byte a character (Latin-1)
// otherwise.
std::string jsonString(std::string_view bytes) {
  const bool utf8 = checkUtf8(bytes) != Utf8::Invalid;
  std::string out = "\"";
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || (!utf8 && u >= 0x80)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string number(double value) {
  char text[32];
  // Six significant digits: 0.0123456789 gives "0.0123457" and 1234567 gives "1.23457e+06", both
  // valid JSON numbers.
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// What reasons need, made on the first question: a validation reason asks nothing, and then
// the lines of the file are never counted.
class KindContext final : public ReasonContext {
 public:
  explicit KindContext(const AddressList& list) : list_(list) {}
  const AddressList& list() const override { return list_; }
  // The full RemovalReasons, with its line starts, is built only on the first call here or to
  // keywordFoundIn; kinds that need no line or keyword never build it.
  uint32_t lineAt(Place place) override { return all().lineAt(place); }
  const std::string& keywordFoundIn(uint32_t listIndex, std::string_view text) override {
    return all().keywordFoundIn(listIndex, text);
  }

 private:
  RemovalReasons& all() {
    if (!all_) all_ = std::make_unique<RemovalReasons>(list_);
    return *all_;
  }
  const AddressList& list_;
  std::unique_ptr<RemovalReasons> all_;
};

// Removals counted by kind, per step (the table's order, by hand last). A step has a few
// kinds, found by a short search that starts at the last one found (repeats come in runs).
class KindCounts {
 public:
  // One slot per catalogue step plus a last one for removals by hand; last_ remembers, per slot,
  // the index of the kind found most recently.
  explicit KindCounts(size_t steps) : counts_(steps + 1), last_(steps + 1, 0) {}
  void add(size_t step, std::string_view kind, int64_t n = 1) {
    auto& found = counts_[step];
    size_t& k = last_[step];
    // A repeat of the kind found last adds n without searching.
    if (k < found.size() && found[k].first == kind) {
      found[k].second += n;
      return;
    }
    // Otherwise a linear search from the start; an unseen kind is appended with 0 before adding,
    // and k is left on it. For "no @", "no @", "empty": the first appends at 0, the second takes
    // the fast path, the third appends at 1.
    k = 0;
    while (k < found.size() && found[k].first != kind) ++k;
    if (k == found.size()) found.emplace_back(std::string(kind), 0);
    found[k].second += n;
  }
  // Kinds found only in other land after this side's; sorting in summarizeRemovals settles the
  // final order.
  void merge(const KindCounts& other) {
    for (size_t step = 0; step < counts_.size(); ++step) {
      for (const auto& [kind, count] : other.counts_[step]) add(step, kind, count);
    }
  }
  std::vector<std::vector<std::pair<std::string, int64_t>>>& byStep() { return counts_; }

 private:
  std::vector<std::vector<std::pair<std::string, int64_t>>> counts_;
  std::vector<size_t> last_;
};

// Counts the kinds of records [from, to) into counts.
void countKinds(const AddressList& list, size_t from, size_t to, KindCounts& counts) {
  const auto& steps = stepCatalogue();
  const RemovalLog& removals = list.removals();
  // Each call has its own context, so the two halves counted at once never share a RemovalReasons.
  KindContext context(list);
  for (size_t r = from; r < to; ++r) {
    const Removal& removal = removals[r];
    const size_t order = removal.step() == kByHand ? steps.size() : removal.step();
    const std::string_view kind =
        namedKind(removal.step(), removal.detail(), list.removedText(removal));
    if (!kind.empty()) {
      counts.add(order, kind);
    } else {
      counts.add(order, kindOf(context, removal));
    }
  }
}

}  // namespace

RemovalSummary summarizeRemovals(const AddressList& list) {
  RemovalSummary summary;
  summary.entries = list.size();
  const RemovalLog& removals = list.removals();
  summary.removed = static_cast<int64_t>(removals.size());
  // A long log is counted in two halves at once, the kept entries with the second.
  const auto& steps = stepCatalogue();
  KindCounts counts(steps.size());
  // From 65536 records the log is split: with 100000, records [0, 50000) are counted here and
  // [50000, 100000) on another thread. Below that, half is 0 and the deferred task counts the
  // whole log when get() is called.
  const size_t half = removals.size() >= (size_t{1} << 16) ? removals.size() / 2 : 0;
  std::future<KindCounts> second =
      std::async(half > 0 ? std::launch::async : std::launch::deferred, [&] {
        KindCounts more(steps.size());
        countKinds(list, half, removals.size(), more);
        return more;
      });
  // With nothing put back, the wasPutBack lookup is skipped for every kept entry.
  const bool putBack = !list.putBackPlaces().empty();
  for (int32_t i = 0; i <= list.upper(); ++i) {
    if (list.isRemoved(i)) continue;
    ++summary.kept;
    if (putBack && list.wasPutBack(list.entries()[static_cast<size_t>(i)].place())) {
      ++summary.putBack;
    }
  }
  countKinds(list, 0, half, counts);
  // Waits for the other thread, or runs the deferred count here.
  counts.merge(second.get());
  auto& byStep = counts.byStep();
  for (size_t order = 0; order < byStep.size(); ++order) {
    auto& found = byStep[order];
    // Most frequent first, ties by kind text, so the order does not depend on which half found a
    // kind first.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    // The last slot maps back to kByHand.
    const std::string step(stepName(order == steps.size() ? kByHand : static_cast<StepId>(order)));
    for (auto& [kind, count] : found) {
      summary.kinds.push_back(RemovalSummary::Kind{step, std::move(kind), count});
    }
  }
  return summary;
}

std::string summaryJson(const RemovalSummary& summary, const std::vector<std::string>& inputs,
                        const std::vector<StepRun>& runs, std::string_view version) {
  // With no entries the divisor is 1, so share avoids a division by zero; otherwise 250 of 1000
  // entries gives 0.25.
  const double entries = summary.entries > 0 ? static_cast<double>(summary.entries) : 1;
  std::string out = "{\n  \"program\": \"brisko-clean\",\n  \"version\": " + jsonString(version) +
                    ",\n  \"inputs\": [";
  for (size_t k = 0; k < inputs.size(); ++k) out += (k ? ", " : "") + jsonString(inputs[k]);
  out += "],\n  \"entries\": " + std::to_string(summary.entries) +
         ",\n  \"kept\": " + std::to_string(summary.kept) +
         ",\n  \"removed\": " + std::to_string(summary.removed) +
         ",\n  \"put_back\": " + std::to_string(summary.putBack) + ",\n  \"steps\": [";
  for (size_t k = 0; k < runs.size(); ++k) {
    out += std::string(k ? "," : "") + "\n    {\"step\": " + jsonString(runs[k].step) +
           ", \"options\": " + jsonString(runs[k].options) +
           ", \"count\": " + std::to_string(runs[k].count) +
           ", \"seconds\": " + number(runs[k].seconds) + "}";
  }
  // The closing bracket goes on its own line only after at least one object; an empty list gives
  // "[]".
  out += std::string(runs.empty() ? "" : "\n  ") + "],\n  \"kinds\": [";
  for (size_t k = 0; k < summary.kinds.size(); ++k) {
    const auto& kind = summary.kinds[k];
    out += std::string(k ? "," : "") + "\n    {\"step\": " + jsonString(kind.step) +
           ", \"kind\": " + jsonString(kind.kind) + ", \"count\": " + std::to_string(kind.count) +
           ", \"share\": " + number(static_cast<double>(kind.count) / entries) + "}";
  }
  // Same layout for kinds, then the object closes with a final newline.
  out += std::string(summary.kinds.empty() ? "" : "\n  ") + "]\n}\n";
  return out;
}

}  // namespace brisko
