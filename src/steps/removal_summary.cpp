// The figures of what the steps removed, and their JSON.
#include "steps/removal_summary.h"

#include <algorithm>
#include <cstdio>
#include <map>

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

}  // namespace

RemovalSummary summarizeRemovals(const AddressList& list) {
  RemovalSummary summary;
  summary.entries = list.size();
  for (int32_t i = 0; i <= list.upper(); ++i) summary.kept += !list.isRemoved(i);
  summary.removed = static_cast<int64_t>(list.removals().size());
  // Counted by step (by hand last) and kind.
  std::map<std::pair<int, std::string>, int64_t> counts;
  forEachRemoved(list, [&](const RemovedRow& row) {
    const int order = row.step == kByHand ? 1 << 16 : row.step;
    ++counts[{order, removalKind(row)}];
  });
  // By step, each step's kinds most first.
  std::vector<std::pair<std::pair<int, std::string>, int64_t>> sorted(counts.begin(),
                                                                      counts.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    if (a.first.first != b.first.first) return a.first.first < b.first.first;
    if (a.second != b.second) return a.second > b.second;
    return a.first.second < b.first.second;
  });
  for (const auto& [key, count] : sorted) {
    const std::string step(key.first == 1 << 16 ? stepName(kByHand)
                                                : stepName(static_cast<StepId>(key.first)));
    summary.kinds.push_back(RemovalSummary::Kind{step, key.second, count});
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
         ",\n  \"removed\": " + std::to_string(summary.removed) + ",\n  \"steps\": [";
  for (size_t k = 0; k < runs.size(); ++k) {
    out += std::string(k ? "," : "") + "\n    {\"step\": " + jsonString(runs[k].step) +
           ", \"count\": " + std::to_string(runs[k].count) +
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
