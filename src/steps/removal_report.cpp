// Reasons for removals, the rows of the report in file order, and the CSV file.
#include "steps/removal_report.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <future>
#include <memory>
#include <numeric>
#include <vector>

#include "core/ascii.h"
#include "core/byte_scan.h"
#include "list/table.h"
#include "steps/current_rules.h"
#include "steps/keyword_filter.h"
#include "steps/pattern_matcher.h"
#include "steps/reason_text.h"
#include "steps/step_catalogue.h"

namespace brisko {
namespace {

constexpr bool isWordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The top-level domains of the address pattern: its last group, "(com|net|...)$".
const std::vector<std::string>& acceptedTopLevelDomains() {
  static const std::vector<std::string> domains = [] {
    const std::string& pattern = addressPattern();
    const size_t open = pattern.rfind('(');
    const size_t close = pattern.rfind(')');
    std::vector<std::string> out;
    std::string_view group(pattern.data() + open + 1, close - open - 1);
    while (!group.empty()) {
      const size_t bar = std::min(group.find('|'), group.size());
      out.emplace_back(group.substr(0, bar));
      group.remove_prefix(std::min(bar + 1, group.size()));
    }
    std::sort(out.begin(), out.end());
    return out;
  }();
  return domains;
}

// The rules of the accepted address shape, in the order they are checked.
enum class Rule {
  None,
  Empty,
  NoAt,
  MoreThanOneAt,
  CharacterBeforeAt,
  LocalShort,
  LocalStartsWithDot,
  LocalEndsWithDot,
  CharacterAfterAt,
  NoDotAfterAt,
  EmptyLabel,
  LabelShort,
  LabelStartsWithHyphen,
  DomainEndsWithDot,
  TopLevelNotAccepted,
  Count
};

// The first rule text breaks, with its particulars: the position of the character (at), or
// the label or top-level domain (part).
struct Broken {
  Rule rule = Rule::None;
  size_t at = 0;
  std::string_view part;
};

Broken brokenInDomain(std::string_view text, std::string_view domain) {
  for (size_t k = 0; k < domain.size(); ++k) {
    const auto c = static_cast<unsigned char>(domain[k]);
    if (!isWordChar(c) && c != '.' && c != '-') {
      return {Rule::CharacterAfterAt, text.size() - domain.size() + k, {}};
    }
  }
  const size_t lastDot = domain.rfind('.');
  if (lastDot == std::string_view::npos) return {Rule::NoDotAfterAt};
  std::string_view labels = domain.substr(0, lastDot);
  for (;;) {
    const size_t dot = std::min(labels.find('.'), labels.size());
    const std::string_view label = labels.substr(0, dot);
    if (label.empty()) return {Rule::EmptyLabel};
    if (label.size() < 2) return {Rule::LabelShort, 0, label};
    if (label[0] == '-') return {Rule::LabelStartsWithHyphen, 0, label};
    if (dot == labels.size()) break;
    labels.remove_prefix(dot + 1);
  }
  const std::string_view top = domain.substr(lastDot + 1);
  if (top.empty()) return {Rule::DomainEndsWithDot};
  // In small letters on the stack: every accepted top-level domain is short.
  char folded[16];
  if (top.size() > sizeof folded) return {Rule::TopLevelNotAccepted, 0, top};
  for (size_t k = 0; k < top.size(); ++k) {
    folded[k] = static_cast<char>(kAsciiLower[static_cast<unsigned char>(top[k])]);
  }
  const auto& accepted = acceptedTopLevelDomains();
  if (!std::binary_search(accepted.begin(), accepted.end(), std::string_view(folded, top.size()),
                          [](std::string_view a, std::string_view b) { return a < b; })) {
    return {Rule::TopLevelNotAccepted, 0, top};
  }
  return {};
}

Broken firstBrokenRule(std::string_view text) {
  if (text.empty()) return {Rule::Empty};
  const size_t at = text.find('@');
  if (at == std::string_view::npos) return {Rule::NoAt};
  if (text.find('@', at + 1) != std::string_view::npos) return {Rule::MoreThanOneAt};
  const std::string_view local = text.substr(0, at);
  for (size_t k = 0; k < local.size(); ++k) {
    const auto c = static_cast<unsigned char>(local[k]);
    if (!isWordChar(c) && c != '.') return {Rule::CharacterBeforeAt, k, {}};
  }
  if (local.size() < 3) return {Rule::LocalShort};
  if (local.front() == '.') return {Rule::LocalStartsWithDot};
  if (local.back() == '.') return {Rule::LocalEndsWithDot};
  return brokenInDomain(text, text.substr(at + 1));
}

// The rule broken in plain words; text is the whole address, for naming a character of it.
std::string ruleText(std::string_view text, const Broken& b) {
  const std::string part(b.part);
  switch (b.rule) {
    case Rule::None:
    case Rule::Count:
      return {};
    case Rule::Empty:
      return "empty";
    case Rule::NoAt:
      return "no @";
    case Rule::MoreThanOneAt:
      return "more than one @";
    case Rule::CharacterBeforeAt:
      return "character " + shownCharacter(text, b.at) + " not allowed before the @";
    case Rule::LocalShort:
      return "part before the @ shorter than 3 characters";
    case Rule::LocalStartsWithDot:
      return "part before the @ starts with \".\"";
    case Rule::LocalEndsWithDot:
      return "part before the @ ends with \".\"";
    case Rule::CharacterAfterAt:
      return "character " + shownCharacter(text, b.at) + " not allowed after the @";
    case Rule::NoDotAfterAt:
      return "no \".\" after the @";
    case Rule::EmptyLabel:
      return "empty domain label";
    case Rule::LabelShort:
      return "domain label \"" + part + "\" shorter than 2 characters";
    case Rule::LabelStartsWithHyphen:
      return "domain label \"" + part + "\" starts with \"-\"";
    case Rule::DomainEndsWithDot:
      return "domain ends with \".\"";
    case Rule::TopLevelNotAccepted:
      return "top-level domain \"." + part + "\" is not in the accepted list";
  }
  return {};
}

}  // namespace

std::string invalidAddressReason(std::string_view text) {
  return ruleText(text, firstBrokenRule(text));
}

namespace {

// A top-level domain of at most eight bytes in small letters, as one number (bytes in order,
// zeros after): the accepted ones are a sorted array of such numbers.
uint64_t packedTop(std::string_view top) {
  uint64_t key = 0;
  for (size_t k = 0; k < top.size(); ++k) {
    key |= uint64_t{kAsciiLower[static_cast<unsigned char>(top[k])]} << (56 - 8 * k);
  }
  return key;
}

const std::vector<uint64_t>& acceptedTopKeys() {
  static const std::vector<uint64_t> keys = [] {
    std::vector<uint64_t> out;
    for (const std::string& top : acceptedTopLevelDomains()) {
      if (top.size() <= 8) out.push_back(packedTop(top));
    }
    std::sort(out.begin(), out.end());
    return out;
  }();
  return keys;
}

// Which bytes the pattern takes before the @ (word characters and dots) and in a domain's
// labels (word characters and hyphens).
constexpr std::array<bool, 256> byteClass(bool local) {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[static_cast<size_t>(c)] =
        isWordChar(static_cast<unsigned char>(c)) || c == (local ? '.' : '-');
  }
  return table;
}
constexpr std::array<bool, 256> kLocalByte = byteClass(true);
constexpr std::array<bool, 256> kLabelByte = byteClass(false);

}  // namespace

bool hasAcceptedShape(std::string_view text) {
  // The rules in one pass, in whatever order is quickest: the answer is whether any is broken.
  const size_t n = text.size();
  size_t at = 0;
  while (at < n && kLocalByte[static_cast<unsigned char>(text[at])]) ++at;
  if (at == n || text[at] != '@' || at < 3 || text[0] == '.' || text[at - 1] == '.') return false;
  size_t labelStart = at + 1;
  size_t lastDot = std::string_view::npos;
  for (size_t k = at + 1; k < n; ++k) {
    const char c = text[k];
    if (c == '.') {
      // A label: two bytes at least, the first no hyphen.
      if (k - labelStart < 2 || text[labelStart] == '-') return false;
      lastDot = k;
      labelStart = k + 1;
    } else if (!kLabelByte[static_cast<unsigned char>(c)]) {
      return false;
    }
  }
  if (lastDot == std::string_view::npos) return false;
  const std::string_view top = text.substr(lastDot + 1);
  if (top.empty() || top.size() > 8) return false;
  const auto& keys = acceptedTopKeys();
  return std::binary_search(keys.begin(), keys.end(), packedTop(top));
}

std::string_view invalidAddressKind(std::string_view text) {
  // Each rule's text without its particulars, made once from a sample of its particulars, so
  // that it is the kind any reason of the rule gives.
  static const auto kinds = [] {
    std::array<std::string, static_cast<size_t>(Rule::Count)> out;
    for (size_t r = 1; r < out.size(); ++r) {
      out[r] = withoutParticulars(ruleText("x", Broken{static_cast<Rule>(r), 0, "x"}));
    }
    return out;
  }();
  return kinds[static_cast<size_t>(firstBrokenRule(text).rule)];
}

std::string_view stepName(StepId step) {
  if (step == kByHand) return "by hand";
  return stepCatalogue().at(step).name;
}

std::string removalReason(ReasonContext& context, const Removal& removal,
                          std::string_view address) {
  if (removal.step() == kByHand) return "removed in the review window";
  const StepDescription& step = stepCatalogue().at(removal.step());
  return step.reason ? step.reason(context, removal, address) : std::string();
}

RemovalReasons::RemovalReasons(const AddressList& list) : list_(list), lines_(list) {}
RemovalReasons::~RemovalReasons() = default;

void RemovalReasons::prepare() {
  for (size_t i = automatons_.size(); i < list_.recordedKeywordListCount(); ++i) {
    const auto index = static_cast<uint32_t>(i);
    automatons_.push_back(std::make_unique<KeywordAutomaton>(
        list_.recordedKeywords(index), list_.recordedKeywordsIgnoreCase(index)));
  }
}

const std::string& RemovalReasons::keywordFoundIn(uint32_t listIndex, std::string_view text) {
  if (automatons_.size() <= listIndex) prepare();
  return list_.recordedKeywords(
      listIndex)[static_cast<size_t>(automatons_[listIndex]->firstFoundIn(text))];
}

namespace {

// Sorts keys by rank, eleven bits a pass (millions of them: a comparison sort takes several
// times as long).
template <typename Key, typename Rank>
void radixSort(std::vector<Key>& keys, Rank rank) {
  if (keys.size() < 4096) {
    std::sort(keys.begin(), keys.end(), [&](Key a, Key b) { return rank(a) < rank(b); });
    return;
  }
  uint64_t largest = 0;
  for (const Key k : keys) largest = std::max<uint64_t>(largest, rank(k));
  std::vector<Key> other(keys.size());
  for (int shift = 0; shift == 0 || (largest >> shift) != 0; shift += 11) {
    std::array<size_t, 2049> starts{};
    for (const Key v : keys) ++starts[((rank(v) >> shift) & 2047) + 1];
    for (size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
    for (const Key v : keys) other[starts[(rank(v) >> shift) & 2047]++] = v;
    keys.swap(other);
  }
}

// What the reasons of many records ask, made for all at once: the lines of the positions that
// records' details name (the entries duplicates repeat), found in one pass over the file and
// then looked up by place in a hash table (a look-up costs one fetch, which a walk can start
// ahead with prefetch()); and the keyword lists the filter used, with an automaton for each
// built as reasons need it. Under 2 GiB a place is keyed by its 32 bits (Entry::where), so the
// table's slots take 8 bytes; past that, by the whole place.
class PositionLines final : public ReasonContext {
 public:
  explicit PositionLines(const AddressList& list)
      : list_(list), wide_(list.loadedBytes().size() > Entry::kLowMask) {
    if (wide_) {
      fill(wideTable_, [](const Removal& r) { return r.detailPlace(); },
           [](Place p) { return (p & kOwnPlace) ? Entry::kMaxLoaded | (p & ~kOwnPlace) : p; },
           [](Place p) { return p; });
    } else {
      fill(narrowTable_, [](const Removal& r) { return r.detail(); },
           [](uint32_t k) { return uint64_t{k}; },
           [](uint32_t k) { return Entry::placeOf(k, 0); });
    }
  }
  const AddressList& list() const override { return list_; }
  void prefetch(Place place) const {
    if (wide_) {
      __builtin_prefetch(&wideTable_[home(place)]);
    } else {
      __builtin_prefetch(&narrowTable_[home(narrowKey(place))]);
    }
  }
  // Makes the automaton of every keyword list the list recorded: after it, reasons may be made
  // on several threads at once.
  void prepare() {
    for (uint32_t k = 0; k < list_.recordedKeywordListCount(); ++k) automaton(k);
  }
  uint32_t lineAt(Place place) override {
    return list_.lineInSource(place,
                              wide_ ? find(wideTable_, place) : find(narrowTable_, narrowKey(place)));
  }
  const std::string& keywordFoundIn(uint32_t listIndex, std::string_view text) override {
    return list_.recordedKeywords(
        listIndex)[static_cast<size_t>(automaton(listIndex).firstFoundIn(text))];
  }

 private:
  const KeywordAutomaton& automaton(uint32_t listIndex) {
    if (automatons_.size() <= listIndex) automatons_.resize(listIndex + 1);
    if (!automatons_[listIndex]) {
      automatons_[listIndex] = std::make_unique<KeywordAutomaton>(
          list_.recordedKeywords(listIndex), list_.recordedKeywordsIgnoreCase(listIndex));
    }
    return *automatons_[listIndex];
  }
  template <typename Key>
  struct Slot {
    Key key;  // ~0 for none: no entry's
    uint32_t line;
  };
  size_t home(uint64_t key) const { return (key * 0x9E3779B97F4A7C15ull) >> shift_; }
  // A place's 32-bit key, as Entry::where has it, for lists under 2 GiB.
  static uint32_t narrowKey(Place place) {
    return (place & kOwnPlace) ? Entry::kOwnText | static_cast<uint32_t>(place & ~kOwnPlace)
                               : static_cast<uint32_t>(place);
  }
  // The table of every position a record names (keyOf) with its line, counted in one walk
  // over the positions in file order (rank; placeOf gives a key's place).
  template <typename Key, typename KeyOf, typename Rank, typename PlaceOf>
  void fill(std::vector<Slot<Key>>& table, KeyOf keyOf, Rank rank, PlaceOf placeOf) {
    const RemovalLog& removals = list_.removals();
    const auto& steps = stepCatalogue();
    std::vector<Key> keys;
    for (size_t i = 0; i < removals.size(); ++i) {
      // Repeats of one entry come in runs: each run is taken once.
      if (removals[i].step() != kByHand && steps.at(removals[i].step()).detailIsPosition &&
          (keys.empty() || keys.back() != keyOf(removals[i]))) {
        keys.push_back(keyOf(removals[i]));
      }
    }
    radixSort(keys, rank);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    // At most half full.
    int bits = 4;
    while ((size_t{1} << bits) < 2 * keys.size()) ++bits;
    shift_ = 64 - bits;
    table.assign(size_t{1} << bits, Slot<Key>{static_cast<Key>(~Key{0}), 0});
    AddressList::LineCounter lines(list_);
    for (const Key key : keys) {
      size_t at = home(key);
      while (table[at].key != static_cast<Key>(~Key{0})) at = (at + 1) & (table.size() - 1);
      table[at] = Slot<Key>{key, lines.lineOf(placeOf(key))};
    }
  }
  template <typename Key>
  uint32_t find(const std::vector<Slot<Key>>& table, Key key) const {
    size_t at = home(key);
    while (table[at].key != key && table[at].key != static_cast<Key>(~Key{0})) {
      at = (at + 1) & (table.size() - 1);
    }
    return table[at].key == key ? table[at].line : 0;
  }

  const AddressList& list_;
  const bool wide_;
  std::vector<Slot<uint32_t>> narrowTable_;
  std::vector<Slot<Place>> wideTable_;
  int shift_ = 60;
  std::vector<std::unique_ptr<KeywordAutomaton>> automatons_;
};

}  // namespace

void forEachRemoved(const AddressList& list, const std::function<void(const RemovedRow&)>& visit) {
  const RemovalLog& removals = list.removals();
  // Rows in file order. The log is in that order already when the steps walked the list as
  // loaded, and then no copy is made (a list of 100M repeats has 100M rows).
  bool inFileOrder = true;
  for (size_t i = 1; i < removals.size() && inFileOrder; ++i) {
    inFileOrder = removals[i - 1].place() <= removals[i].place();
  }
  std::vector<uint32_t> order;
  if (!inFileOrder) {
    order.resize(removals.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return removals[a].place() < removals[b].place();
    });
  }
  // The rows' own lines are counted as the rows go by.
  AddressList::LineCounter rowLines(list);
  PositionLines context(list);

  // In a table whose rows hold several addresses, a removed address may leave its row kept.
  const LoadedTable* table = list.table();
  const std::vector<bool> kept =
      table && table->severalPerRow ? rowsKept(list) : std::vector<bool>();
  uint32_t hint = 0;
  RemovedRow row;
  for (size_t k = 0; k < removals.size(); ++k) {
    const Removal& r = removals[inFileOrder ? k : order[k]];
    row.line = list.lineInSource(r.place(), rowLines.lineOf(r.place()));
    if (!list.sources().empty() && row.line != 0) row.file = list.sourceOf(r.place()).name;
    row.offset = r.place();
    row.address = list.removedText(r);
    row.step = r.step();
    row.detail = r.detail();
    row.reason = removalReason(context, r, row.address);
    if (!kept.empty()) {
      if (const auto at = table->rowOf(r.place(), hint)) {
        hint = *at;
        if (kept[*at]) row.reason += kRowKept;
      }
    }
    visit(row);
  }
}

std::string withoutParticulars(std::string_view reason) {
  // One pass, one space between the words the parts left.
  std::string out;
  out.reserve(reason.size());
  const auto put = [&](char c) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) return;
    out.push_back(c);
  };
  for (size_t i = 0; i < reason.size(); ++i) {
    const char c = reason[i];
    if (c == '"') {
      // A quote quoted: """; else a quoted part.
      if (reason.substr(i, 3) == "\"\"\"") {
        i += 2;
        continue;
      }
      if (const size_t end = reason.find('"', i + 1); end != std::string_view::npos) {
        i = end;
        continue;
      }
    } else if (c == '(') {
      if (const size_t end = reason.find(')', i + 1); end != std::string_view::npos) {
        i = end;
        continue;
      }
    } else if ((c == 'U' || c == '0') && i + 2 < reason.size() &&
               reason[i + 1] == (c == 'U' ? '+' : 'x') &&
               std::isxdigit(static_cast<unsigned char>(reason[i + 2])) &&
               (i == 0 || reason[i - 1] == ' ')) {
      // A code point, U+200B, or a byte, 0xE9.
      i += 2;
      while (i + 1 < reason.size() && std::isxdigit(static_cast<unsigned char>(reason[i + 1]))) {
        ++i;
      }
      continue;
    }
    put(c);
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == ':')) out.pop_back();
  return out;
}

std::string_view namedKind(StepId step, uint32_t detail, std::string_view address) {
  if (step == kByHand) return "removed by hand";
  const StepDescription& row = stepCatalogue().at(step);
  return row.kind ? row.kind(detail, address) : std::string_view();
}

std::string removalKind(const RemovedRow& row) {
  const std::string_view kind = namedKind(row.step, row.detail, row.address);
  return kind.empty() ? withoutParticulars(row.reason) : std::string(kind);
}

std::string kindOf(ReasonContext& context, const Removal& removal) {
  const std::string_view address = context.list().removedText(removal);
  const std::string_view kind = namedKind(removal.step(), removal.detail(), address);
  if (!kind.empty()) return std::string(kind);
  return withoutParticulars(removalReason(context, removal, address));
}

void appendCsvField(std::string& out, std::string_view field, char delimiter) {
  // Sixteen bytes at a time, each looked at once (a search for any of four bytes would look
  // for each in turn).
  const char* p = field.data();
  size_t i = 0;
  bool special = false;
#if defined(__SSE2__)
  const __m128i d = _mm_set1_epi8(delimiter);
  const __m128i q = _mm_set1_epi8('"');
  int mask = 0;
  for (; i + 16 <= field.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    mask |= fieldEndMask16(v, d) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, q));
  }
  special = mask != 0;
#endif
  for (; i < field.size(); ++i) {
    const char c = p[i];
    special |= c == delimiter || c == '"' || c == '\r' || c == '\n';
  }
  if (!special) {
    out.append(field);
    return;
  }
  out.push_back('"');
  for (const char c : field) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

void appendCsvTextField(std::string& out, std::string_view field, char delimiter) {
  // What a spreadsheet reads as a formula (or, for a tab, CR or LF, may turn into one once
  // trimmed); and a cell that begins with the "'" itself, so that dropping one leading "'" always
  // gives the text back.
  if (!field.empty() &&
      std::string_view("=+-@\t\r\n'").find(field.front()) != std::string_view::npos) {
    std::string text = "'";
    text.append(field);
    appendCsvField(out, text, delimiter);
    return;
  }
  appendCsvField(out, field, delimiter);
}

namespace {

// A CSV file's text, written out a megabyte at a time as its rows end.
class CsvOut {
 public:
  explicit CsvOut(int fd) : fd_(fd) { text.reserve(kFlushAt + 4096); }
  // Ends a row (CR LF) and counts it.
  void endRow() {
    text.append("\r\n");
    ++rows;
    if (text.size() >= kFlushAt) {
      writeAllOrThrow(fd_, text.data(), text.size());
      text.clear();
    }
  }
  void flush() {
    writeAllOrThrow(fd_, text.data(), text.size());
    text.clear();
  }
  int32_t finish() {
    flush();
    return rows;
  }

  std::string text;
  int32_t rows = 0;

 private:
  static constexpr size_t kFlushAt = size_t{1} << 20;
  int fd_;
};

}  // namespace

void appendRemovedFields(std::string& out, std::optional<std::string_view> file, uint32_t line,
                         std::string_view address, std::string_view step,
                         std::string_view reason) {
  if (file) {
    appendCsvTextField(out, *file);
    out.push_back(',');
  }
  if (line != 0) out.append(std::to_string(line));
  out.push_back(',');
  appendCsvTextField(out, address);
  out.push_back(',');
  out.append(step);
  out.push_back(',');
  appendCsvTextField(out, reason);
}

void appendRemovedHeader(std::string& out, bool files, const std::vector<std::string>* columns) {
  if (files) out.append(kRemovedCsvFileColumn);
  if (!columns) {
    out.append(kRemovedCsvHeader);
    return;
  }
  out.append(kRemovedCsvHeader.substr(0, kRemovedCsvHeader.size() - 2));
  for (const std::string& name : *columns) {
    out.push_back(',');
    appendCsvField(out, name);
  }
  out.append("\r\n");
}

void appendRowFields(std::string& out, std::string_view row, char delimiter) {
  for (const std::string& field : splitRecord(row, delimiter)) {
    out.push_back(',');
    appendCsvField(out, field);
  }
}

namespace {

int32_t writeRemovedCsv(int fd, const AddressList& list) {
  CsvOut csv(fd);
  std::string& out = csv.text;
  // A table's rows follow, their fields under the table's own column names.
  const LoadedTable* table = list.table();
  const bool files = !list.sources().empty();
  appendRemovedHeader(out, files, table ? &table->names : nullptr);
  forEachRemoved(list, [&](const RemovedRow& row) {
    appendRemovedFields(out, files ? std::optional<std::string_view>(row.file) : std::nullopt,
                        row.line, row.address, stepName(row.step), row.reason);
    if (table) {
      if (const auto r = table->rowOf(row.offset)) {
        appendRowFields(out, table->rowText(*r, list.loadedBytes()), table->delimiter);
      }
    }
    csv.endRow();
  });
  return csv.finish();
}

// What verdicts suggest for a kept address: its domain as mail software reads it, when it is
// written in compatibility characters (full-width letters); empty otherwise.
std::string mappedDomain(std::string_view address) {
  const size_t at = address.rfind('@');
  if (at == std::string_view::npos) return {};
  const std::string_view domain = address.substr(at + 1);
  if (std::none_of(domain.begin(), domain.end(),
                   [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return {};
  }
  return currentRules().compatibilityForm(domain).value_or(std::string());
}

// Appends n in decimal digits.
void appendNumber(std::string& out, uint32_t n) {
  char digits[10];
  char* end = digits + sizeof digits;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  out.append(p, static_cast<size_t>(end - p));
}

// How many records ahead a walk fetches the line its reason names.
constexpr size_t kAhead = 16;

// Appends the verdict rows of slots [from, to) to out; lineOf gives the line of an offset, in
// the order of the rows.
template <typename LineOf>
void appendVerdictRows(const AddressList& list, PositionLines& reasons, int32_t from, int32_t to,
                       LineOf&& lineOf, std::string& out) {
  const auto& steps = stepCatalogue();
  const bool files = !list.sources().empty();
  const bool putBack = !list.putBackPlaces().empty();
  const RemovalLog& removals = list.removals();
  for (int32_t i = from; i < to; ++i) {
    const Entry& e = list.entries()[i];
    const std::optional<uint32_t> record = AddressList::recordOf(e);
    const Removal* removal = record ? &removals[*record] : nullptr;
    // The line a record a little further on names, fetched while this row is written.
    if (record && *record + kAhead < removals.size()) {
      reasons.prefetch(removals[*record + kAhead].detailPlace());
    }
    const Place offset = removal ? removal->place() : e.place();
    if (files) {
      if (!(offset & kOwnPlace)) appendCsvTextField(out, list.sourceOf(offset).name);
      out.push_back(',');
    }
    const uint32_t line = (offset & kOwnPlace) ? 0 : lineOf(offset);
    if (line != 0) appendNumber(out, line);
    out.push_back(',');
    appendCsvTextField(out, removal ? list.removedText(*removal) : list.at(i));
    out.append(list.isRemoved(i) ? ",removed," : ",kept,");
    if (removal) {
      out.append(stepName(removal->step()));
      out.push_back(',');
      appendCsvTextField(out, removalReason(reasons, *removal, list.removedText(*removal)));
      out.push_back(',');
      if (removal->step() != kByHand && steps.at(removal->step()).suggestion) {
        appendCsvTextField(out, steps.at(removal->step()).suggestion(list, removal->detail()));
      }
    } else if (putBack && list.wasPutBack(e.place())) {
      out.append(stepName(kByHand));
      out.push_back(',');
      out.append(kPutBackReason);
      out.push_back(',');
    } else {
      out.append(",,");
    }
    if (!removal) appendCsvTextField(out, mappedDomain(list.at(i)));
    out.append("\r\n");
  }
}

int32_t writeVerdictsCsv(int fd, const AddressList& list) {
  CsvOut csv(fd);
  if (!list.sources().empty()) csv.text.append(kRemovedCsvFileColumn);
  csv.text.append(kVerdictsCsvHeader);
  PositionLines reasons(list);
  // Every automaton made before rows are made on two threads.
  reasons.prepare();
  const RemovalLog& removals = list.removals();
  const int32_t count = list.upper() + 1;
  const auto offsetOf = [&](int32_t i) {
    const Entry& e = list.entries()[i];
    const std::optional<uint32_t> record = AddressList::recordOf(e);
    return record ? removals[*record].place() : e.place();
  };
  // Rows are made a block at a time, two blocks at once, when the entries come in file order
  // (no sort moved them): each block counts its lines from the first line of its own, found
  // beforehand in one quick pass. Otherwise one block, whose lines are counted while they come
  // in file order, else looked up among all the file's lines.
  constexpr int32_t kBlock = int32_t{1} << 17;
  std::vector<std::pair<Place, uint32_t>> starts;  // each block's first place and line
  bool inOrder = count >= 2 * kBlock;
  Place last = 0;
  AddressList::LineCounter counter(list);
  for (int32_t i = 0; i < count && inOrder; ++i) {
    const Place offset = offsetOf(i);
    if (i % kBlock == 0) starts.emplace_back(offset, 0);
    if (offset & kOwnPlace) continue;
    inOrder = offset >= last;
    last = offset;
    if (starts.back().second == 0) starts.back() = {offset, counter.lineOf(offset)};
  }
  if (!inOrder) {
    AddressList::LineCounter counted(list);
    std::unique_ptr<LineStarts> anyLine;
    Place farthest = 0;
    const auto lineOf = [&](Place offset) {
      if (offset < farthest) {
        if (!anyLine) anyLine = std::make_unique<LineStarts>(list);
        return list.lineInSource(offset, anyLine->lineOf(offset));
      }
      farthest = offset;
      return list.lineInSource(offset, counted.lineOf(offset));
    };
    for (int32_t from = 0; from < count; from += kBlock) {
      appendVerdictRows(list, reasons, from, std::min(count, from + kBlock), lineOf, csv.text);
      csv.flush();
    }
    return count;
  }
  // Two buffers, made once: their pages are faulted in once, not for every block. Each on a
  // cache line of its own, as the two threads change their sizes all the time.
  struct alignas(64) Buffer {
    std::string text;
  };
  Buffer texts[2];
  const auto block = [&](size_t b) {
    std::string& text = texts[b % 2].text;
    text.clear();
    AddressList::LineCounter counted(list, starts[b].first, starts[b].second);
    const auto from = static_cast<int32_t>(b) * kBlock;
    appendVerdictRows(
        list, reasons, from, std::min(count, from + kBlock),
        [&](Place offset) { return list.lineInSource(offset, counted.lineOf(offset)); }, text);
  };
  csv.flush();
  for (size_t b = 0; b < starts.size(); b += 2) {
    std::future<void> next;
    if (b + 1 < starts.size()) next = std::async(std::launch::async, block, b + 1);
    block(b);
    writeAllOrThrow(fd, texts[0].text.data(), texts[0].text.size());
    if (next.valid()) {
      next.get();
      writeAllOrThrow(fd, texts[1].text.data(), texts[1].text.size());
    }
  }
  return count;
}

// Every row of a table as loaded, with the verdict's columns after its own.
int32_t writeTableVerdicts(int fd, const AddressList& list) {
  const LoadedTable& table = *list.table();
  const bool files = !list.sources().empty();
  PositionLines reasons(list);
  const auto& steps = stepCatalogue();
  // Each row's verdict: kept while one of its addresses is; the steps, reasons and
  // suggestions of its removed ones.
  struct RowVerdict {
    bool kept = false;
    std::string steps, reasons, suggestions;
  };
  std::vector<RowVerdict> verdicts(table.rows());
  const auto add = [](std::string& to, std::string_view what) {
    if (what.empty()) return;
    if (!to.empty()) to += "; ";
    to += what;
  };
  for (int32_t i = 0; i <= list.upper(); ++i) {
    const Entry& e = list.entries()[i];
    const std::optional<uint32_t> record = AddressList::recordOf(e);
    const Removal* removal = record ? &list.removals()[*record] : nullptr;
    const auto row = table.rowOf(removal ? removal->place() : e.place());
    if (!row) continue;
    RowVerdict& v = verdicts[*row];
    if (!list.isRemoved(i)) {
      v.kept = true;
      if (list.wasPutBack(e.place())) {
        add(v.steps, stepName(kByHand));
        add(v.reasons, kPutBackReason);
      }
      add(v.suggestions, mappedDomain(list.at(i)));
    } else if (removal) {
      add(v.steps, stepName(removal->step()));
      add(v.reasons, removalReason(reasons, *removal, list.removedText(*removal)));
      if (removal->step() != kByHand && steps.at(removal->step()).suggestion) {
        add(v.suggestions, steps.at(removal->step()).suggestion(list, removal->detail()));
      }
    }
  }
  CsvOut csv(fd);
  std::string& out = csv.text;
  if (table.bom) out.append(kUtf8Bom);
  if (table.header) {
    out.append(table.headerText);
    for (const std::string& name : verdictColumns(table.names, files)) {
      out.push_back(table.delimiter);
      appendCsvTextField(out, name, table.delimiter);
    }
    out.append(table.lineEnd);
  }
  const std::string_view loaded = list.loadedBytes();
  for (uint32_t r = 0; r < table.rows(); ++r) {
    const RowVerdict& v = verdicts[r];
    out.append(table.rowText(r, loaded));
    if (files) {
      out.push_back(table.delimiter);
      appendCsvTextField(out, list.sourceOf(table.rowStarts[r]).name, table.delimiter);
    }
    // A kept row of several addresses names those of them removed too.
    for (const std::string_view field :
         {std::string_view(v.kept ? "kept" : "removed"), std::string_view(v.steps),
          std::string_view(v.reasons), std::string_view(v.suggestions)}) {
      out.push_back(table.delimiter);
      appendCsvTextField(out, field, table.delimiter);
    }
    out.append(table.lineEnd);
    ++csv.rows;
    if (out.size() >= (size_t{1} << 20)) csv.flush();
  }
  return csv.finish();
}

int32_t writeVerdicts(int fd, const AddressList& list) {
  return list.table() ? writeTableVerdicts(fd, list) : writeVerdictsCsv(fd, list);
}

}  // namespace

std::vector<std::string> verdictColumns(const std::vector<std::string>& names, bool files) {
  std::vector<std::string> columns;
  const auto taken = [&](const std::string& name) {
    const std::string folded = lowerAscii(name);
    for (const std::string& n : names) {
      if (lowerAscii(n) == folded) return true;
    }
    return false;
  };
  const std::vector<std::string> wanted =
      files ? std::vector<std::string>{"file", "status", "step", "reason", "suggestion"}
            : std::vector<std::string>{"status", "step", "reason", "suggestion"};
  for (const std::string& want : wanted) {
    std::string name = want;
    for (int k = 2; taken(name); ++k) {
      name = "brisko " + want + (k == 2 ? "" : " " + std::to_string(k - 1));
    }
    columns.push_back(name);
  }
  return columns;
}

SaveResult prepareVerdictsFile(const std::string& path, const AddressList& list,
                               PendingSave& pending) {
  return prepareFileWith(
      path, [&](int fd) { return writeVerdicts(fd, list); }, pending);
}

SaveResult saveVerdictsFile(const std::string& path, const AddressList& list) {
  return saveFileWith(path, [&](int fd) { return writeVerdicts(fd, list); });
}

SaveResult saveVerdictsTo(int fd, const AddressList& list) {
  return saveToWith(fd, [&](int out) { return writeVerdicts(out, list); });
}

SaveResult saveRemovedFile(const std::string& path, const AddressList& list) {
  return saveFileWith(path, [&](int fd) { return writeRemovedCsv(fd, list); });
}

SaveResult prepareRemovedFile(const std::string& path, const AddressList& list,
                              PendingSave& pending) {
  return prepareFileWith(
      path, [&](int fd) { return writeRemovedCsv(fd, list); }, pending);
}

SaveResult saveRemovedTo(int fd, const AddressList& list) {
  return saveToWith(fd, [&](int out) { return writeRemovedCsv(out, list); });
}

}  // namespace brisko
