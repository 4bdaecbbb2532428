// brisko.dask's parts and the pieces dealt between them (see partitions.h).
#include "python/partitions.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

#include "core/ascii.h"
#include "core/progress.h"
#include "list/line_starts.h"
#include "list/list_loader.h"
#include "python/step_runner.h"
#include "steps/check_domains.h"
#include "steps/duplicates.h"
#include "steps/removal_report.h"
#include "steps/step_catalogue.h"

namespace brisko::dask {
namespace {

// A hash of a key that every process computes alike (FNV-1a), for dealing keys into buckets.
uint64_t stableHash(std::string_view key) {
  // These are the FNV-1a offset basis and 64-bit prime. Each byte is XORed in before the multiply,
  // so the result depends only on the key's bytes. Unlike std::hash, it is the same in every
  // worker process, which lets every part send equal keys to the same bucket.
  uint64_t h = 0xcbf29ce484222325ull;
  for (const char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

// Finds the step by a linear search of stepCatalogue. A StepId is a position in that catalogue,
// which is also how steps_, Removed::step and kindCounts index steps. Callers pass fixed names
// such as "duplicates", so an unknown name is a logic_error rather than a user error.
StepId stepNamed(std::string_view name) {
  const auto& steps = stepCatalogue();
  for (size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].name == name) return static_cast<StepId>(i);
  }
  throw std::logic_error("no such step");
}

// Writing and reading the pieces' bytes: numbers as they lie in memory (the cluster's machines
// share one build), texts with their length before them.
class Writer {
 public:
  // Appends the value's raw bytes, so byte order and padding are those of the writing build.
  // Reader::number must read the same type at the same point, or every later field shifts.
  template <typename T>
  void number(T v) {
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
  // The uint64_t length goes first so that Reader::text knows how many bytes to take; an empty
  // text is only its length.
  void text(std::string_view t) {
    number<uint64_t>(t.size());
    out.append(t);
  }
  template <typename T>
  void numbers(const std::vector<T>& v) {
    number<uint64_t>(v.size());
    out.append(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
  }
  std::string out;
};

class Reader {
 public:
  // Reader only views the bytes: they must outlive it, and text() copies out whatever it returns.
  explicit Reader(std::string_view in) : in_(in) {}
  template <typename T>
  T number() {
    // The value is copied with memcpy because the pointer from take has no alignment for T.
    T v;
    std::memcpy(&v, take(sizeof v), sizeof v);
    return v;
  }
  std::string text() {
    // take compares n with what is left, so a damaged length throws instead of reading past the
    // end.
    const auto n = number<uint64_t>();
    return std::string(take(n), n);
  }
  template <typename T>
  std::vector<T> numbers() {
    const auto n = number<uint64_t>();
    // This is checked before allocating, so a damaged count cannot make a huge vector before take
    // refuses. Dividing, not multiplying n by sizeof(T), keeps the test itself from overflowing.
    if (n > in_.size() / sizeof(T)) throw std::runtime_error("a damaged piece of a list");
    std::vector<T> v(n);
    std::memcpy(v.data(), take(n * sizeof(T)), n * sizeof(T));
    return v;
  }
  // Callers use this at the end to refuse trailing bytes, and inside counted loops to stop as soon
  // as nothing is left.
  bool done() const { return in_.empty(); }

 private:
  // This is the one bounds check for every read: it returns where the n bytes start and moves past
  // them.
  const char* take(uint64_t n) {
    if (n > in_.size()) throw std::runtime_error("a damaged piece of a list");
    const char* p = in_.data();
    in_.remove_prefix(n);
    return p;
  }
  std::string_view in_;
};

// Only a serialized Part begins with this tag, and deserialize refuses bytes without it; KeyPiece,
// Losers and verdict bytes carry no tag.
constexpr uint32_t kPartTag = 0x42525031;  // "BRP1"

}  // namespace

// Loads one file with no progress output. On a load error or a table with several addresses a row
// it sets loadError and returns a part holding only its index. If the first steps fail, it sets
// failed and returns before any texts are attached. Callers must check both out-parameters before
// using the part.
Part Part::load(const std::string& path, uint32_t index, bool plain,
                const std::optional<TableShape>& table, const CleanOptions* steps,
                std::string& loadError, std::optional<std::pair<int, std::string>>& failed) {
  NoProgress quiet;
  LoadResult loaded = loadListFile(path, quiet, FileKinds::Any, table,
                                   plain ? TableLike::Load : TableLike::Refuse);
  Part part;
  part.index_ = index;
  if (loaded.error) {
    loadError = loaded.error->message();
    return part;
  }
  AddressList& list = loaded.list;
  const LoadedTable* rows = list.table();
  // Each entry must match exactly one row, because row(i), keptText and removedText pair entry i
  // with row i.
  if (rows && (rows->severalPerRow || rows->rows() != list.count())) {
    loadError = "brisko.dask reads tables of one address a row; this one has rows of several "
                "(more address columns, or addresses joined in one cell): clean it with "
                "brisko-clean.";
    return part;
  }
  auto texts = std::make_shared<Texts>();
  const size_t n = static_cast<size_t>(list.size());
  texts->starts.reserve(n + 1);
  texts->lines.reserve(n);
  // Every entry starts alive. Entries the loader already marked as removed become kMarker, and
  // steps later overwrite an entry with its step number plus one.
  part.steps_.assign(n, kAlive);
  const Entry* e = list.entries();
  AddressList::LineCounter lines(list);  // entries come in file order
  for (size_t i = 0; i < n; ++i) {
    // All texts go into one buffer: starts records the offset after each text, and lines records
    // the line of the file it came from.
    texts->bytes.append(list.text(e[i]));
    texts->starts.push_back(texts->bytes.size());
    texts->lines.push_back(lines.lineOf(e[i].place()));
    if (e[i].isRemoved()) part.steps_[i] = kMarker;
  }
  // Only the header's facts are kept, so that headText, removedText and serialize can rebuild the
  // table's head without the loaded file.
  if (rows) {
    auto head = std::make_shared<TableHead>();
    head->header = rows->header;
    head->headerText = rows->headerText;
    head->bom = rows->bom;
    head->delimiter = rows->delimiter;
    head->names = rows->names;
    head->lineEnd = rows->lineEnd;
    part.table_ = std::move(head);
    // One entry a row, in row order.
    texts->rowStarts.reserve(n + 1);
    texts->rowStarts.push_back(0);
    for (uint32_t r = 0; r < n; ++r) {
      // Row r is cut from the loaded file's bytes, so a row is written back exactly as it was
      // read, delimiter and quoting included.
      texts->rows.append(rows->rowText(r, list.loadedBytes()));
      texts->rowStarts.push_back(texts->rows.size());
    }
  }
  // Steps run here only when some are given; with none, every entry stays as loaded.
  if (steps && !steps->steps.empty()) {
    // The first steps run over the list as loaded, as brisko-clean runs them, instead of over
    // one made again of its texts; each removal comes back to its entry by where it lay.
    std::vector<Place> offsets(n);
    // Places are taken before running, while entries are in file order, so offsets is sorted
    // ascending as lower_bound needs.
    for (size_t i = 0; i < n; ++i) offsets[i] = e[i].place();
    StepOutcome outcome = runOverList(list, *steps);
    if (outcome.failed) {
      // The failure's status and message go back through failed, and no entry is marked.
      failed = std::make_pair(*outcome.failed, std::move(outcome.said));
      return part;
    }
    forEachRemoved(list, [&](const RemovedRow& row) {
      const auto at = std::lower_bound(offsets.begin(), offsets.end(), row.offset);
      // A removal whose offset matches no entry's place is ignored rather than given to a wrong
      // entry.
      if (at == offsets.end() || *at != row.offset) return;
      const auto entry = static_cast<uint32_t>(at - offsets.begin());
      part.steps_[entry] = static_cast<uint8_t>(1 + row.step);
      // The reason is kept for output, and the kind is stored as an index into kinds_ through
      // kindIndex.
      part.removed_.push_back(Removed{entry, row.step, row.reason, part.kindIndex(removalKind(row))});
    });
  }
  part.texts_ = std::move(texts);
  return part;
}

Part Part::fromTexts(const std::vector<std::string_view>& texts, uint32_t index,
                     uint32_t firstLine) {
  Part part;
  part.index_ = index;
  auto t = std::make_shared<Texts>();
  t->starts.reserve(texts.size() + 1);
  t->lines.reserve(texts.size());
  part.steps_.assign(texts.size(), kAlive);
  for (size_t i = 0; i < texts.size(); ++i) {
    t->bytes.append(texts[i]);
    t->starts.push_back(t->bytes.size());
    t->lines.push_back(firstLine + static_cast<uint32_t>(i));
    if (texts[i] == kRemovedMarker) part.steps_[i] = kMarker;
  }
  part.texts_ = std::move(t);
  return part;
}

// Returns two columns with one slot per entry: the step's name and the reason, both empty for
// entries nobody removed. If an entry had two Removed records, the later one would fill its slots.
std::pair<std::vector<std::string>, std::vector<std::string>> Part::verdicts() const {
  std::pair<std::vector<std::string>, std::vector<std::string>> out;
  out.first.resize(size());
  out.second.resize(size());
  for (const Removed& r : removed_) {
    out.first[r.entry] = std::string(stepName(r.step));
    out.second[r.entry] = r.reason;
  }
  return out;
}

// Collects the domains of alive entries that addressParts can split, sorted and without repeats,
// so that each domain is asked about once.
std::vector<std::string> Part::domains() const {
  std::vector<std::string> out;
  for (size_t i = 0; i < size(); ++i) {
    if (!alive(i)) continue;
    if (auto parts = addressParts(text(i))) out.push_back(std::move(parts->domain));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Runs the steps over the alive entries' texts only. A verdict's text index points into views, and
// alive maps it back to the entry. On failure it returns the status and message with nothing
// marked; on success it returns nullopt.
std::optional<std::pair<int, std::string>> Part::run(const CleanOptions& options,
                                                     const MailVerdicts* known) {
  std::optional<KnownMailVerdicts> answers;
  if (known) answers.emplace(*known);
  std::vector<uint32_t> alive;
  std::vector<std::string_view> views;
  for (size_t i = 0; i < size(); ++i) {
    if (!this->alive(i)) continue;
    alive.push_back(static_cast<uint32_t>(i));
    views.push_back(text(i));
  }
  StepOutcome outcome = runOverTexts(views, options, true);
  if (outcome.failed) return std::make_pair(*outcome.failed, std::move(outcome.said));
  for (TextVerdict& v : outcome.removed) {
    const uint32_t entry = alive[v.text];
    steps_[entry] = static_cast<uint8_t>(1 + v.step);
    removed_.push_back(Removed{entry, v.step, std::move(v.reason), kindIndex(v.kind)});
  }
  return std::nullopt;
}

std::vector<KeyPiece> Part::bucketKeys(uint32_t buckets) const {
  std::vector<KeyPiece> out(buckets);
  for (KeyPiece& piece : out) piece.part = index_;
  std::string key;
  for (size_t i = 0; i < size(); ++i) {
    if (!alive(i)) continue;
    // A table's row with no address is no duplicate of another such row.
    if (table_ && text(i).empty()) continue;
    key.assign(text(i));
    lowerAsciiInPlace(key);
    out[stableHash(key) % buckets].add(key, static_cast<uint32_t>(i), line(i));
  }
  return out;
}

// Marks the entries that bucketLosers found for this part as removed by "duplicates". Each reason
// names the kept copy's line and, when names are given, the file of the part that kept it. An
// entry out of range or already removed is refused as damage, so the same losers cannot be applied
// twice.
void Part::markDuplicates(const std::vector<const Losers*>& losers,
                          const std::vector<std::string>& names) {
  const StepId step = stepNamed("duplicates");
  // The duplicate kind is interned once, before the loop, and shared by every entry marked here.
  const uint32_t duplicate = kindIndex(namedKind(step, 0, {}));
  for (const Losers* l : losers) {
    for (size_t k = 0; k < l->entries.size(); ++k) {
      const uint32_t entry = l->entries[k];
      if (entry >= size() || !alive(entry)) throw std::runtime_error("a damaged piece of a list");
      steps_[entry] = static_cast<uint8_t>(1 + step);
      const std::string_view file =
          names.empty() ? std::string_view() : std::string_view(names.at(l->keptParts[k]));
      removed_.push_back(Removed{entry, step, duplicateReason(l->keptLines[k], file), duplicate});
    }
  }
}

// Takes every every-th alive text as a sampled split point, with its part and entry as
// tie-breakers. With 1,000 alive entries and count 10, every is 100, which picks positions 0, 100,
// … 900. A count above the number left, or a count of 0, makes every 1, so all are taken.
std::vector<std::tuple<std::string, uint32_t, uint32_t>> Part::sample(size_t count) const {
  std::vector<std::tuple<std::string, uint32_t, uint32_t>> out;
  const size_t left = keptCount();
  const size_t every = std::max<size_t>(1, left / std::max<size_t>(count, 1));
  size_t seen = 0;
  for (size_t i = 0; i < size(); ++i) {
    if (!alive(i)) continue;
    if (seen++ % every == 0) out.emplace_back(std::string(text(i)), index_, static_cast<uint32_t>(i));
  }
  return out;
}

// Splits alive entries by bounds, which must be sorted by (text, part, entry), into bounds.size()
// + 1 pieces. With bounds {b1, b2}, items below b1 go to piece 0, items from b1 up to b2 go to
// piece 1, and the rest go to piece 2. Comparing the whole triple sends equal texts from different
// parts or entries to a consistent side of each bound.
std::vector<KeyPiece> Part::ranges(
    const std::vector<std::tuple<std::string, uint32_t, uint32_t>>& bounds) const {
  std::vector<KeyPiece> out(bounds.size() + 1);
  for (KeyPiece& piece : out) piece.part = index_;
  for (size_t i = 0; i < size(); ++i) {
    if (!alive(i)) continue;
    const std::string_view t = text(i);
    const auto item = std::make_tuple(t, index_, static_cast<uint32_t>(i));
    const auto at = std::upper_bound(
        bounds.begin(), bounds.end(), item, [](const auto& a, const auto& b) {
          return std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(a)) <
                 std::make_tuple(std::string_view(std::get<0>(b)), std::get<1>(b), std::get<2>(b));
        });
    KeyPiece& piece = out[static_cast<size_t>(at - bounds.begin())];
    piece.add(t, static_cast<uint32_t>(i), line(i));
    // Tables also carry each entry's row, so sortedText can write rows instead of addresses.
    if (table_) piece.addRow(row(i));
  }
  return out;
}

// Returns an empty string for a plain list; for a table it returns the BOM if the file had one,
// then the header line if there was one.
std::string Part::headText(std::string_view lineEnd) const {
  std::string out;
  if (!table_) return out;
  if (table_->bom) out.append(kUtf8Bom);
  if (table_->header) {
    out.append(table_->headerText);
    out.append(lineEnd);
  }
  return out;
}

// Writes alive entries in entry order, as rows for a table and as texts otherwise, each followed
// by lineEnd, the last one too.
std::string Part::keptText(std::string_view lineEnd) const {
  std::string out;
  out.reserve((table_ ? texts_->rows.size() : texts_->bytes.size()) + size() * lineEnd.size());
  for (size_t i = 0; i < size(); ++i) {
    if (!alive(i)) continue;
    out.append(table_ ? row(i) : text(i));
    out.append(lineEnd);
  }
  return out;
}

size_t Part::keptCount() const {
  return static_cast<size_t>(std::count(steps_.begin(), steps_.end(), kAlive));
}

// Removals are recorded in the order steps ran, so they are sorted by entry to list them in file
// order. Given columns replace the table's own names in the header. Each line ends in CRLF
// whatever lineEnd the list uses.
std::string Part::removedText(const std::optional<std::string>& file, bool header,
                              const std::vector<std::string>& columns) const {
  std::string out;
  if (header) {
    appendRemovedHeader(out, file.has_value(),
                        !table_ ? nullptr : columns.empty() ? &table_->names : &columns);
  }
  std::vector<const Removed*> rows;
  rows.reserve(removed_.size());
  for (const Removed& r : removed_) rows.push_back(&r);
  std::sort(rows.begin(), rows.end(),
            [](const Removed* a, const Removed* b) { return a->entry < b->entry; });
  for (const Removed* r : rows) {
    appendRemovedFields(out, file ? std::optional<std::string_view>(*file) : std::nullopt,
                        line(r->entry), text(r->entry), stepName(r->step), r->reason);
    if (table_) appendRowFields(out, row(r->entry), table_->delimiter);
    out.append("\r\n");
  }
  return out;
}

// Counts removals by step name, in the order each step first removed something. The linear search
// suits the few steps a part can hold.
std::vector<std::pair<std::string, size_t>> Part::counts() const {
  std::vector<std::pair<std::string, size_t>> out;
  for (const Removed& r : removed_) {
    const std::string name(stepName(r.step));
    auto it = std::find_if(out.begin(), out.end(), [&](const auto& c) { return c.first == name; });
    if (it == out.end()) {
      out.emplace_back(name, 1);
    } else {
      ++it->second;
    }
  }
  return out;
}

// Interns kind strings so that each Removed stores a small index; the search runs from the back
// because the newest kind is the likeliest match.
uint32_t Part::kindIndex(std::string_view kind) {
  // A part holds a few kinds, the last one found most often.
  for (size_t k = kinds_.size(); k > 0; --k) {
    if (kinds_[k - 1] == kind) return static_cast<uint32_t>(k - 1);
  }
  kinds_.emplace_back(kind);
  return static_cast<uint32_t>(kinds_.size() - 1);
}

// Tallies a step-by-kind table, then lists the non-zero cells ordered by step and, within a step,
// by the order the kinds were first seen.
std::vector<std::tuple<StepId, std::string, size_t>> Part::kindCounts() const {
  std::vector<std::tuple<StepId, std::string, size_t>> out;
  std::vector<std::vector<size_t>> counts(stepCatalogue().size(),
                                          std::vector<size_t>(kinds_.size(), 0));
  for (const Removed& r : removed_) ++counts[r.step][r.kind];
  for (size_t s = 0; s < counts.size(); ++s) {
    for (size_t k = 0; k < kinds_.size(); ++k) {
      if (counts[s][k] > 0) out.emplace_back(static_cast<StepId>(s), kinds_[k], counts[s][k]);
    }
  }
  return out;
}

// Writes fields in exactly the order deserialize reads them; the table fields follow only when the
// flag byte is 1.
std::string Part::serialize() const {
  Writer w;
  w.number(kPartTag);
  w.number(index_);
  w.text(texts_->bytes);
  w.numbers(texts_->starts);
  w.numbers(texts_->lines);
  w.numbers(steps_);
  w.number<uint8_t>(table_ ? 1 : 0);
  if (table_) {
    w.number<uint8_t>(table_->header);
    w.text(table_->headerText);
    w.number<uint8_t>(table_->bom);
    w.number(table_->delimiter);
    w.number<uint64_t>(table_->names.size());
    for (const std::string& name : table_->names) w.text(name);
    w.text(table_->lineEnd);
    w.text(texts_->rows);
    w.numbers(texts_->rowStarts);
  }
  w.number<uint64_t>(kinds_.size());
  for (const std::string& kind : kinds_) w.text(kind);
  w.number<uint64_t>(removed_.size());
  for (const Removed& r : removed_) {
    w.number(r.entry);
    w.number(r.step);
    w.text(r.reason);
    w.number(r.kind);
  }
  return std::move(w.out);
}

// Reads a part back and checks that the arrays agree before trusting them. starts must have n + 1
// offsets ending at the byte count and never decreasing, and steps must have n values. Each
// removal must name an existing entry, step and kind. Any mismatch is reported as a damaged piece.
Part Part::deserialize(std::string_view bytes) {
  Reader r(bytes);
  if (r.number<uint32_t>() != kPartTag) throw std::runtime_error("not a piece of a list");
  Part part;
  part.index_ = r.number<uint32_t>();
  auto texts = std::make_shared<Texts>();
  texts->bytes = r.text();
  texts->starts = r.numbers<uint64_t>();
  texts->lines = r.numbers<uint32_t>();
  part.steps_ = r.numbers<uint8_t>();
  const size_t n = texts->lines.size();
  if (texts->starts.size() != n + 1 || part.steps_.size() != n ||
      texts->starts.back() != texts->bytes.size() ||
      !std::is_sorted(texts->starts.begin(), texts->starts.end())) {
    throw std::runtime_error("a damaged piece of a list");
  }
  if (r.number<uint8_t>() != 0) {
    auto head = std::make_shared<TableHead>();
    head->header = r.number<uint8_t>() != 0;
    head->headerText = r.text();
    head->bom = r.number<uint8_t>() != 0;
    head->delimiter = r.number<char>();
    const auto names = r.number<uint64_t>();
    for (uint64_t k = 0; k < names; ++k) {
      if (r.done()) throw std::runtime_error("a damaged piece of a list");
      head->names.push_back(r.text());
    }
    head->lineEnd = r.text();
    texts->rows = r.text();
    texts->rowStarts = r.numbers<uint64_t>();
    if (texts->rowStarts.size() != n + 1 || texts->rowStarts.front() != 0 ||
        texts->rowStarts.back() != texts->rows.size() ||
        !std::is_sorted(texts->rowStarts.begin(), texts->rowStarts.end())) {
      throw std::runtime_error("a damaged piece of a list");
    }
    part.table_ = std::move(head);
  }
  const auto kinds = r.number<uint64_t>();
  for (uint64_t k = 0; k < kinds; ++k) {
    if (r.done()) throw std::runtime_error("a damaged piece of a list");
    part.kinds_.push_back(r.text());
  }
  const auto removed = r.number<uint64_t>();
  for (uint64_t k = 0; k < removed; ++k) {
    Removed one;
    one.entry = r.number<uint32_t>();
    one.step = r.number<StepId>();
    one.reason = r.text();
    one.kind = r.number<uint32_t>();
    // These bounds let verdicts, removedText and kindCounts index entries, steps and kinds without
    // further checks.
    if (one.entry >= n || one.step >= stepCatalogue().size() || one.kind >= part.kinds_.size()) {
      throw std::runtime_error("a damaged piece of a list");
    }
    part.removed_.push_back(std::move(one));
  }
  if (!r.done()) throw std::runtime_error("a damaged piece of a list");
  part.texts_ = std::move(texts);
  return part;
}

// Estimates the part's bytes from buffer capacities; 8 and 4 are the sizes of the uint64_t starts
// and rowStarts and the uint32_t lines.
size_t Part::memoryUse() const {
  size_t reasons = 0;
  for (const Removed& r : removed_) reasons += sizeof r + r.reason.capacity();
  return sizeof *this + texts_->bytes.capacity() + texts_->starts.capacity() * 8 +
         texts_->lines.capacity() * 4 + texts_->rows.capacity() +
         texts_->rowStarts.capacity() * 8 + steps_.capacity() + reasons;
}

std::vector<Losers> bucketLosers(const std::vector<const KeyPiece*>& pieces, uint32_t parts) {
  std::vector<const KeyPiece*> ordered = pieces;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const KeyPiece* a, const KeyPiece* b) { return a->part < b->part; });
  size_t total = 0;
  for (const KeyPiece* p : ordered) total += p->size();
  // The map's keys view into the pieces, which outlive it because it lives only inside this call.
  std::unordered_map<std::string_view, std::pair<uint32_t, uint32_t>> first;
  first.reserve(total);
  std::vector<Losers> out(parts);
  for (const KeyPiece* p : ordered) {
    if (p->part >= parts) throw std::runtime_error("a damaged piece of a list");
    for (size_t i = 0; i < p->size(); ++i) {
      const auto [at, added] = first.try_emplace(p->key(i), p->part, p->lines[i]);
      if (added) continue;
      Losers& l = out[p->part];
      l.entries.push_back(p->entries[i]);
      l.keptParts.push_back(at->second.first);
      l.keptLines.push_back(at->second.second);
    }
  }
  return out;
}

// Compares header names only when both parts are tables and the first has a header; otherwise
// there is nothing to join, and it returns an empty string.
std::string joinDifference(const Part& first, const Part& other) {
  if (!first.table() || !other.table() || !first.table()->header) return {};
  return headerDifference(first.table()->names, other.table()->names);
}

// Sorts one range's entries by their raw, case-sensitive text and writes each as its key or its
// row, followed by lineEnd. count returns how many were written.
std::string sortedText(const std::vector<const KeyPiece*>& pieces, bool descending,
                       std::string_view lineEnd, size_t& count) {
  struct Item {
    std::string_view key;
    uint32_t part, entry;
    std::string_view text;  // what is written: the key, or a table's row
  };
  std::vector<Item> items;
  size_t bytes = 0;
  for (const KeyPiece* p : pieces) {
    const bool rows = !p->rowEnds.empty();
    for (size_t i = 0; i < p->size(); ++i) {
      items.push_back(Item{p->key(i), p->part, p->entries[i], rows ? p->row(i) : p->key(i)});
      bytes += items.back().text.size() + lineEnd.size();
    }
  }
  std::sort(items.begin(), items.end(), [descending](const Item& a, const Item& b) {
    if (a.key != b.key) return descending ? a.key > b.key : a.key < b.key;
    // Ties stay in part-then-entry order even when descending, since only the key comparison is
    // flipped.
    return std::tie(a.part, a.entry) < std::tie(b.part, b.entry);  // equal keys in list order
  });
  std::string out;
  out.reserve(bytes);
  for (const Item& item : items) {
    out.append(item.text);
    out.append(lineEnd);
  }
  count = items.size();
  return out;
}

// Writes the count, then each domain followed by its verdict as one byte.
std::string serializeVerdicts(const MailVerdicts& verdicts) {
  Writer w;
  w.number<uint64_t>(verdicts.size());
  for (const auto& [domain, verdict] : verdicts) {
    w.text(domain);
    w.number(static_cast<uint8_t>(verdict));
  }
  return std::move(w.out);
}

MailVerdicts deserializeVerdicts(std::string_view bytes) {
  Reader r(bytes);
  MailVerdicts out;
  const auto n = r.number<uint64_t>();
  for (uint64_t i = 0; i < n; ++i) {
    std::string domain = r.text();
    const auto verdict = r.number<uint8_t>();
    // Only values from 0 up to NoMailHost are accepted, so NoMailHost is treated as the highest
    // verdict.
    if (verdict > static_cast<uint8_t>(MailVerdict::NoMailHost)) {
      throw std::runtime_error("a damaged piece of a list");
    }
    out.emplace(std::move(domain), static_cast<MailVerdict>(verdict));
  }
  if (!r.done()) throw std::runtime_error("a damaged piece of a list");
  return out;
}

// A piece carries no tag; fields are read back in this same order by deserializePiece.
std::string serializePiece(const KeyPiece& piece) {
  Writer w;
  w.number(piece.part);
  w.text(piece.keys);
  w.numbers(piece.ends);
  w.numbers(piece.entries);
  w.numbers(piece.lines);
  w.text(piece.rows);
  w.numbers(piece.rowEnds);
  return std::move(w.out);
}

KeyPiece deserializePiece(std::string_view bytes) {
  Reader r(bytes);
  KeyPiece piece;
  piece.part = r.number<uint32_t>();
  piece.keys = r.text();
  piece.ends = r.numbers<uint64_t>();
  piece.entries = r.numbers<uint32_t>();
  piece.lines = r.numbers<uint32_t>();
  piece.rows = r.text();
  piece.rowEnds = r.numbers<uint64_t>();
  // These checks keep key(i) and row(i) within the buffers. Unlike a Part's starts, ends has one
  // offset per entry with no leading zero, and it must never decrease and must end at the keys'
  // size. rowEnds is empty for a plain list; otherwise it follows the same rules for rows.
  if (!r.done() || piece.ends.size() != piece.entries.size() ||
      (!piece.rowEnds.empty() &&
       (piece.rowEnds.size() != piece.entries.size() ||
        !std::is_sorted(piece.rowEnds.begin(), piece.rowEnds.end()) ||
        piece.rowEnds.back() != piece.rows.size())) ||
      piece.lines.size() != piece.entries.size() ||
      !std::is_sorted(piece.ends.begin(), piece.ends.end()) ||
      (!piece.ends.empty() && piece.ends.back() != piece.keys.size())) {
    throw std::runtime_error("a damaged piece of a list");
  }
  return piece;
}

std::string serializeLosers(const Losers& losers) {
  Writer w;
  w.numbers(losers.entries);
  w.numbers(losers.keptParts);
  w.numbers(losers.keptLines);
  return std::move(w.out);
}

Losers deserializeLosers(std::string_view bytes) {
  Reader r(bytes);
  Losers l;
  l.entries = r.numbers<uint32_t>();
  l.keptParts = r.numbers<uint32_t>();
  l.keptLines = r.numbers<uint32_t>();
  // The three arrays run in parallel, one slot per losing entry, so their lengths must match.
  if (!r.done() || l.keptParts.size() != l.entries.size() ||
      l.keptLines.size() != l.entries.size()) {
    throw std::runtime_error("a damaged piece of a list");
  }
  return l;
}

}  // namespace brisko::dask
