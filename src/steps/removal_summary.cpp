// The figures of what the steps removed, and their JSON.
#include "steps/removal_summary.h"

#include <algorithm>
#include <cstdio>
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
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// What reasons need, made on the first question: a validation reason asks nothing, and then
// the lines of the file are never counted.
class KindContext final : public ReasonContext {
 public:
  explicit KindContext(const AddressList& list) : list_(list) {}
  const AddressList& list() const override { return list_; }
  uint32_t lineAt(uint32_t offset) override { return all().lineAt(offset); }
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

}  // namespace

RemovalSummary summarizeRemovals(const AddressList& list) {
  RemovalSummary summary;
  summary.entries = list.size();
  for (int32_t i = 0; i <= list.upper(); ++i) summary.kept += !list.isRemoved(i);
  const RemovalLog& removals = list.removals();
  summary.removed = static_cast<int64_t>(removals.size());
  summary.putBack = static_cast<int64_t>(list.putBackOffsets().size());
  // Counted by step (by hand last) and kind; a step has a few kinds, found by a short search
  // that starts at the last one found. Reasons are made only for steps whose kinds need them,
  // and lines (which duplicates' reasons name) looked up only when one asks.
  const auto& steps = stepCatalogue();
  std::vector<std::vector<std::pair<std::string, int64_t>>> counts(steps.size() + 1);
  std::vector<size_t> last(steps.size() + 1, 0);
  KindContext context(list);
  for (size_t r = 0; r < removals.size(); ++r) {
    const Removal& removal = removals[r];
    const size_t order = removal.step() == kByHand ? steps.size() : removal.step();
    std::string kind;
    if (order < steps.size() && !steps[order].kind) {
      kind = kindOf(context, removal);
    } else {
      kind = order < steps.size() ? steps[order].kind(removal.detail()) : "removed by hand";
    }
    auto& found = counts[order];
    size_t k = last[order];
    if (k >= found.size() || found[k].first != kind) {
      k = 0;
      while (k < found.size() && found[k].first != kind) ++k;
      if (k == found.size()) found.emplace_back(std::move(kind), 0);
      last[order] = k;
    }
    ++found[k].second;
  }
  for (size_t order = 0; order < counts.size(); ++order) {
    auto& found = counts[order];
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    const std::string step(
        stepName(order == steps.size() ? kByHand : static_cast<StepId>(order)));
    for (auto& [kind, count] : found) {
      summary.kinds.push_back(RemovalSummary::Kind{step, std::move(kind), count});
    }
  }
  return summary;
}

std::string summaryJson(const RemovalSummary& summary, const std::vector<std::string>& inputs,
                        const std::vector<StepRun>& runs, std::string_view version) {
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
           ", \"options\": " + jsonString(runs[k].options) + ", \"count\": " + std::to_string(runs[k].count) +
           ", \"seconds\": " + number(runs[k].seconds) + "}";
  }
  out += std::string(runs.empty() ? "" : "\n  ") + "],\n  \"kinds\": [";
  for (size_t k = 0; k < summary.kinds.size(); ++k) {
    const auto& kind = summary.kinds[k];
    out += std::string(k ? "," : "") + "\n    {\"step\": " + jsonString(kind.step) +
           ", \"kind\": " + jsonString(kind.kind) + ", \"count\": " + std::to_string(kind.count) +
           ", \"share\": " + number(static_cast<double>(kind.count) / entries) + "}";
  }
  out += std::string(summary.kinds.empty() ? "" : "\n  ") + "]\n}\n";
  return out;
}

}  // namespace brisko
