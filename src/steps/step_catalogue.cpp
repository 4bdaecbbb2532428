// The steps' table: its rows in tab order, rows added at start-up, and what callers ask of it.
#include "steps/step_catalogue.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <stdexcept>

#include "steps/keyword_filter.h"
#include "steps/step_rows.h"

namespace brisko {
namespace {

// The table is a function-local static built on the first call from the six built-in rows in tab
// order, so their indexes are kDuplicatesStep through kSuppressionStep; rows from addStep follow
// them.
std::vector<StepDescription>& rows() {
  static std::vector<StepDescription> table = [] {
    std::vector<StepDescription> t;
    t.push_back(duplicatesRow());
    t.push_back(keywordsRow());
    t.push_back(validationRow());
    t.push_back(sortRow());
    t.push_back(domainsRow());
    t.push_back(suppressionRow());
    return t;
  }();
  return table;
}

// Set once the table is read, from any thread (reasons are made on several).
std::atomic<bool>& tableRead() {
  // Starts false and turns true on the first stepCatalogue() call; addStep reads it to refuse late
  // rows.
  static std::atomic<bool> read{false};
  return read;
}

}  // namespace

const std::vector<StepDescription>& stepCatalogue() {
  // The relaxed load only skips the store once the flag is set; addStep and rows() don't set it,
  // so adding rows leaves the table addable.
  if (!tableRead().load(std::memory_order_relaxed)) tableRead().store(true);
  return rows();
}

// The StepId returned is the new row's index: the first row added after the six built-in ones gets
// 6. Reading the table first, or reaching kMostSteps rows, throws before anything is pushed.
StepId addStep(StepDescription row) {
  if (tableRead()) throw std::logic_error("steps are added before the table is read");
  if (rows().size() >= kMostSteps) throw std::length_error("too many steps");
  rows().push_back(std::move(row));
  return static_cast<StepId>(rows().size() - 1);
}

std::vector<std::string> shownDetails(const StepNotice& notice) {
  constexpr size_t kMostShown = 20;
  // With 25 details the result is 20 names plus "and 5 more"; with exactly 20, or fewer, there is
  // no tail line, and with none it is empty.
  const size_t n = notice.details.size();
  std::vector<std::string> lines(
      notice.details.begin(),
      notice.details.begin() + static_cast<std::ptrdiff_t>(std::min(n, kMostShown)));
  if (n > kMostShown) lines.push_back("and " + std::to_string(n - kMostShown) + " more");
  return lines;
}

void checkOption(const StepDescription& row, std::vector<bool>& options, size_t k) {
  // Option buttons form one group, so checking one clears them all before setting k; check boxes
  // leave the others alone. In the sort row, checking 0 clears 0 and 1, then sets 0, and keeps 2.
  // options must be as long as the row's options, or at() throws.
  if (row.options.at(k).kind == StepOption::OptionButton) {
    for (size_t j = 0; j < row.options.size(); ++j) {
      if (row.options[j].kind == StepOption::OptionButton) options.at(j) = false;
    }
  }
  options.at(k) = true;
}

bool StepInput::checked(std::string_view objectName) const {
  // Looks the name up in its own row (self), then reads the flag at the same index of this run's
  // options; `this->` tells the member from the local. An unknown name throws logic_error.
  const auto& options = rows().at(self).options;
  for (size_t k = 0; k < options.size(); ++k) {
    if (options[k].objectName == objectName) return this->options.at(k);
  }
  throw std::logic_error("no option " + std::string(objectName));
}

std::string StepInput::text(const std::string& name) const {
  const auto found = values.find(name);
  // For a list of files this gives only its first name.
  return found == values.end() || found->second.empty() ? std::string() : found->second.front();
}

const std::vector<std::string>& StepInput::files(const std::string& name) const {
  // An absent name yields this shared empty vector, so the returned reference stays valid.
  static const std::vector<std::string> none;
  const auto found = values.find(name);
  return found == values.end() ? none : found->second;
}

std::string storedValue(const std::vector<std::string>& value) {
  std::string out;
  // Newlines go only between names: {"a","b"} gives "a\nb", and no names give "".
  for (size_t k = 0; k < value.size(); ++k) out += (k == 0 ? "" : "\n") + value[k];
  return out;
}

std::vector<std::string> valueFromStored(const StepValue& value, const std::string& stored) {
  // A text or single file comes back whole, even when empty.
  if (value.kind != StepValue::Files) return {stored};
  std::vector<std::string> out;
  size_t start = 0;
  while (start < stored.size()) {
    // find gives npos past the last newline, which min caps to the end; empty lines are skipped,
    // so "a\n\nb\n" gives {"a","b"}.
    const size_t end = std::min(stored.find('\n', start), stored.size());
    if (end > start) out.push_back(stored.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::map<std::string, std::vector<std::string>> firstValues(const StepDescription& row) {
  std::map<std::string, std::vector<std::string>> out;
  for (const StepValue& v : row.values) out[v.name] = valueFromStored(v, v.firstValue);
  return out;
}

// stepCatalogue() marks the table read. With the built-in orders (validation 0, duplicates 1,
// keywords 2, sort 3, domains 4, suppression 5) this gives 2, 0, 1, 3, 4, 5; stable_sort keeps tab
// order among ties, such as added rows left at 100.
std::vector<size_t> stepsInEnableOrder() {
  const auto& table = stepCatalogue();
  std::vector<size_t> order(table.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return table[a].enableOrder < table[b].enableOrder; });
  return order;
}

std::string describeRun(const StepInput& input) {
  const StepDescription& row = stepCatalogue().at(input.self);
  std::vector<std::string> parts;
  // Drops access-key marks: "&Classic rules" reads "Classic rules".
  const auto plain = [](std::string caption) {
    std::erase(caption, '&');
    return caption;
  };
  if (row.needsKeywords && input.keywords) {
    const size_t n = input.keywords->keywords().size();
    parts.push_back(std::to_string(n) + (n == 1 ? " keyword" : " keywords"));
  }
  // Bounded by both sizes, so a run with fewer flags than the row has options adds no part for the
  // rest.
  for (size_t k = 0; k < row.options.size() && k < input.options.size(); ++k) {
    if (input.options[k]) parts.push_back(plain(row.options[k].caption));
  }
  for (const StepValue& value : row.values) {
    const auto found = input.values.find(value.name);
    if (found == input.values.end() || found->second.empty()) continue;
    std::string names;
    for (const std::string& name : found->second) {
      // Without a '/', npos plus one wraps to 0 and the whole name is shown; a value whose names
      // are all empty adds no part.
      if (name.empty()) continue;
      // A file by its own name: the folders it lies in are nobody else's business.
      const std::string shown =
          value.kind == StepValue::Text ? name : name.substr(name.find_last_of('/') + 1);
      names += (names.empty() ? "" : ", ") + shown;
    }
    const std::string label = value.caption.empty() ? value.name + ":" : plain(value.caption);
    if (!names.empty()) parts.push_back(label + " " + names);
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace brisko
