// Running brisko-clean's steps over texts: a list of them, one a line, and each removal mapped
// back to its text by where its bytes lie.
#include "python/step_runner.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "core/unique_fd.h"
#include "steps/removal_report.h"

namespace brisko {
namespace {

// What a run says on standard error, kept in a file of memory and read back.
std::string readBack(int fd) {
  std::string out;
  char buffer[4096];
  off_t at = 0;
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
    at += got;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

StepOutcome runOverList(AddressList& list, const CleanOptions& options) {
  StepOutcome outcome;
  UniqueFd said(::memfd_create("brisko-said", MFD_CLOEXEC));
  CleanStreams streams;
  streams.in = -1;
  streams.err = said.get();
  outcome.failed = runCleanSteps(options, streams, list, outcome.runs);
  if (outcome.failed && said.valid()) outcome.said = readBack(said.get());
  return outcome;
}

StepOutcome runOverTexts(const std::vector<std::string_view>& texts, const CleanOptions& options,
                         bool kinds) {
  StepOutcome outcome;
  AddressList list;
  try {
    list = AddressList::fromViews(texts);
  } catch (const std::length_error&) {
    outcome.failed = -1;
    return outcome;
  }
  outcome = runOverList(list, options);
  if (outcome.failed) return outcome;
  // The texts are one a line in the list's bytes, so an offset names its text.
  std::vector<uint64_t> starts(texts.size());
  uint64_t at = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    starts[i] = at;
    at += texts[i].size() + 1;
  }
  const auto textAt = [&](uint64_t offset) {
    return static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), offset) -
                               starts.begin()) - 1;
  };
  forEachRemoved(list, [&](const RemovedRow& row) {
    outcome.removed.push_back(TextVerdict{textAt(row.offset), row.step, row.reason,
                                          kinds ? removalKind(row) : std::string()});
  });
  std::sort(outcome.removed.begin(), outcome.removed.end(),
            [](const TextVerdict& a, const TextVerdict& b) { return a.text < b.text; });
  outcome.order.reserve(static_cast<size_t>(list.size()));
  const Entry* entries = list.entries();
  for (int32_t i = 0; i <= list.upper(); ++i) {
    if (!entries[i].isRemoved()) outcome.order.push_back(textAt(entries[i].place()));
  }
  return outcome;
}

}  // namespace brisko
