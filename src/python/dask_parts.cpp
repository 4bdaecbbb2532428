// brisko._brisko's part for brisko.dask: Part, KeyPiece and Losers as Python objects that
// pickle as compact bytes (and tell Dask their size), and the steps over them, each with the
// interpreter's lock released. Every operation returns a new object and leaves its inputs as
// they were: Dask may give the same result to several tasks.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "python/module.h"
#include "python/partitions.h"
#include "core/progress.h"
#include "steps/mail_domains.h"
#include "steps/removal_report.h"

namespace py = pybind11;

namespace brisko {
namespace {

using dask::KeyPiece;
using dask::Losers;
using dask::MailVerdicts;
using dask::Part;

// The verdicts as one Python object (a map of its own would turn into a dict).
struct Verdicts {
  MailVerdicts map;
};

// Every positional argument must be an instance of the bound class T, else TypeError "<what>
// expected". The pointers refer to the objects args holds, so they last only while the call's args
// do. They are gathered before any caller releases the interpreter's lock, which isinstance and
// cast need.
template <typename T>
std::vector<const T*> pointers(const py::args& items, const char* what) {
  std::vector<const T*> out;
  for (const py::handle item : items) {
    if (!py::isinstance<T>(item)) throw py::type_error(std::string(what) + " expected");
    out.push_back(&item.cast<const T&>());
  }
  return out;
}

// Asks DNS servers about domains (each once), as Check Domains asks: their verdicts, or
// RuntimeError when no server answered or one cannot be trusted, ValueError for servers that
// are no addresses.
Verdicts askDomains(const std::vector<std::string>& domains, const std::string& servers,
                    double timeout) {
  // The verdicts come back in the order of domains, one each. emplace keeps the first verdict when
  // a domain is listed twice.
  const MailCheck check = askMailDomains(domains, servers, timeout);
  Verdicts out;
  for (size_t i = 0; i < domains.size(); ++i) out.map.emplace(domains[i], check.verdicts[i]);
  return out;
}

// insert never overwrites, so for a domain found in several chunks the earliest chunk's verdict
// wins. No chunks give an empty map.
Verdicts mergeVerdicts(const py::args& chunks) {
  Verdicts out;
  for (const Verdicts* chunk : pointers<Verdicts>(chunks, "MailVerdicts")) {
    out.map.insert(chunk->map.begin(), chunk->map.end());
  }
  return out;
}

Part loadPart(const std::string& path, uint32_t index, bool plain,
              const std::vector<std::string>& words, int first) {
  // The words say how to read a table (--column and its options) as well as the steps.
  std::optional<CleanOptions> steps = stepOptions(words, false);
  // The table shape is taken before steps may be reset below. With first 0 the options are dropped
  // altogether and the load runs no step.
  const std::optional<TableShape> table = steps->table;
  // A negative first becomes huge when cast to size_t, so it raises IndexError too.
  if (static_cast<size_t>(first) > steps->steps.size()) throw py::index_error("no such step");
  steps->steps.resize(static_cast<size_t>(first));
  steps->keep.reset();
  if (first == 0) steps.reset();
  std::string loadError;
  std::optional<std::pair<int, std::string>> failed;
  Part part;
  {
    py::gil_scoped_release unlocked;
    part = Part::load(path, index, plain, table, steps ? &*steps : nullptr, loadError, failed);
  }
  // Both failures are raised only after the lock is held again. A load error becomes OSError
  // prefixed with the path, and a step failure goes through throwFailure with its code and
  // message.
  if (!loadError.empty()) {
    PyErr_SetString(PyExc_OSError, (path + ": " + loadError).c_str());
    throw py::error_already_set();
  }
  if (failed) throwFailure(failed->first, failed->second);
  return part;
}

Part withStep(const Part& part, const std::vector<std::string>& words, int only,
              const Verdicts* known) {
  CleanOptions options = stepOptions(words, false);
  // only must name one of the words' steps, else IndexError; a negative only is refused here too.
  // The step runs on a copy with the lock released, and known, when given, lends its map of DNS
  // verdicts.
  if (only < 0 || static_cast<size_t>(only) >= options.steps.size()) {
    throw py::index_error("no such step");
  }
  options.steps = {options.steps[static_cast<size_t>(only)]};
  options.keep.reset();
  Part out = part;
  std::optional<std::pair<int, std::string>> failed;
  {
    py::gil_scoped_release unlocked;
    failed = out.run(options, known ? &known->map : nullptr);
  }
  if (failed) throwFailure(failed->first, failed->second);
  return out;
}

Part withDuplicates(const Part& part, const std::vector<std::string>& names,
                    const py::args& losers) {
  // The Losers objects are checked while the lock is still held. It is released for the rest of
  // the call, which touches no Python object.
  const auto pieces = pointers<Losers>(losers, "Losers");
  Part out = part;
  py::gil_scoped_release unlocked;
  out.markDuplicates(pieces, names);
  return out;
}

std::vector<Losers> losersOf(uint32_t parts, const py::args& pieces) {
  // Same order as withDuplicates: the pieces are checked under the lock and bucketed without it.
  // The release ends on return, before the vector is turned into Python objects.
  const auto keys = pointers<KeyPiece>(pieces, "KeyPiece");
  py::gil_scoped_release unlocked;
  return dask::bucketLosers(keys, parts);
}

py::tuple sortedText(bool descending, const std::string& lineEnd, const py::args& pieces) {
  const auto keys = pointers<KeyPiece>(pieces, "KeyPiece");
  size_t count = 0;
  std::string text;
  {
    // The text is built without the lock, but py::bytes needs it, so the release ends before the
    // tuple is made.
    py::gil_scoped_release unlocked;
    text = dask::sortedText(keys, descending, lineEnd, count);
  }
  return py::make_tuple(py::bytes(text), count);
}

// Pickling as the compact bytes of serialize(), and the size Dask accounts memory by.
template <typename T, typename Class>
void compact(Class& c, std::string (*write)(const T&), T (*read)(std::string_view),
             size_t (*size)(const T&)) {
  // Pickling goes through write and read alone, so an unpickled object is whatever read builds
  // from the bytes. __sizeof__ reports the size function's figure.
  c.def(py::pickle([write](const T& t) { return py::bytes(write(t)); },
                   [read](const py::bytes& b) { return read(std::string_view(b)); }));
  c.def("__sizeof__", [size](const T& t) { return size(t); });
}

}  // namespace

void addDaskParts(py::module_& m) {
  // Part, KeyPiece, Losers and MailVerdicts each get compact pickling and __sizeof__ before their
  // methods.
  auto part = py::class_<Part>(m, "Part", "One input file's entries and what the steps decided.");
  compact<Part>(
      part, [](const Part& p) { return p.serialize(); },
      [](std::string_view b) { return Part::deserialize(b); },
      [](const Part& p) { return p.memoryUse(); });
  // words default to none and first to 0, so a plain load runs no step.
  part.def_static("load", &loadPart, py::arg("path"), py::arg("index"), py::arg("plain"),
                  py::arg("words") = std::vector<std::string>(), py::arg("first") = 0,
                  "The list file at path, loaded as brisko-clean loads it (a table when words "
                  "give --column), with the first `first` steps of words run over it as loaded.")
      .def_static(
          "from_values",
          [](py::handle values, uint32_t index, uint32_t firstLine) {
            // readValues works on Python objects, so it runs under the lock; the lock is released
            // only while the part is built.
            const Values v = readValues(values, "values");
            py::gil_scoped_release unlocked;
            return Part::fromTexts(v.texts, index, firstLine);
          },
          py::arg("values"), py::arg("index"), py::arg("first_line"),
          "Values in memory (str or bytes), one entry each, numbered from first_line.")
      .def(
          "verdicts",
          [](const Part& p) {
            // An empty step name marks an entry that no step removed, and it gives None for both.
            // Reasons are decoded with "replace", so bytes that are not UTF-8 become U+FFFD
            // instead of raising.
            auto [steps, reasons] = p.verdicts();
            py::list s(steps.size()), r(reasons.size());
            for (size_t i = 0; i < steps.size(); ++i) {
              s[i] = steps[i].empty() ? py::object(py::none()) : py::object(py::str(steps[i]));
              r[i] = steps[i].empty()
                         ? py::object(py::none())
                         : py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
                               reasons[i].data(), static_cast<Py_ssize_t>(reasons[i].size()),
                               "replace"));
            }
            return py::make_tuple(s, r);
          },
          "Each entry's step and reason, None where no step removed it.")
      .def_property_readonly("index", &Part::index)
      .def("__len__", &Part::size)
      .def("with_step", &withStep, py::arg("words"), py::arg("only"),
           py::arg("known") = nullptr,
           "A copy with step `only` of words run over the entries left (DNS verdicts taken from "
           "known where it has them).")
      .def("domains", &Part::domains, py::call_guard<py::gil_scoped_release>(),
           "The domains of the entries left, each once, as Check Domains asks them.")
      .def("bucket_keys", &Part::bucketKeys, py::arg("buckets"),
           py::call_guard<py::gil_scoped_release>(),
           "The keys of the entries left, dealt into buckets by a hash.")
      .def("with_duplicates", &withDuplicates, py::arg("names"),
           "A copy with the duplicates the buckets' Losers name marked.")
      .def(
          "sample",
          [](const Part& p, size_t count) {
            py::list out;
            for (const auto& [text, index, entry] : p.sample(count)) {
              out.append(py::make_tuple(py::bytes(text), index, entry));
            }
            return out;
          },
          py::arg("count"), "About count entries left, spread, as (text, part, entry).")
      .def("ranges", &Part::ranges, py::arg("bounds"), py::call_guard<py::gil_scoped_release>(),
           "The entries left, dealt into the ranges the bounds make.")
      .def(
          "kept_text",
          [](const Part& p, const std::string& lineEnd) { return py::bytes(p.keptText(lineEnd)); },
          py::arg("line_end"), "The entries left, each followed by line_end.")
      .def("kept_count", &Part::keptCount)
      .def(
          "removed_text",
          [](const Part& p, std::optional<std::string> file, bool header,
             const std::vector<std::string>& columns) {
            return py::bytes(p.removedText(file, header, columns));
          },
          py::arg("file"), py::arg("header"), py::arg("columns") = std::vector<std::string>(),
          "Rows of the removed addresses' file; a table's header names columns (its own "
          "when none are given).")
      .def(
          "head_text",
          [](const Part& p, const std::string& lineEnd) { return py::bytes(p.headText(lineEnd)); },
          py::arg("line_end"), "What a saved list starts with: a table's mark and header.")
      .def_property_readonly(
          "columns",
          [](const Part& p) -> std::optional<std::vector<std::string>> {
            // None marks a list; a table's names come back as a list of str.
            if (!p.table()) return std::nullopt;
            return p.table()->names;
          },
          "A table's column names (\"column 1\"... without a header); None for a list.")
      .def_property_readonly(
          "line_end",
          [](const Part& p) -> std::optional<py::bytes> {
            if (!p.table()) return std::nullopt;
            return py::bytes(p.table()->lineEnd);
          },
          "A table's own line end, which a saved table keeps; None for a list.")
      .def_property_readonly(
          "has_header", [](const Part& p) { return p.table() && p.table()->header; },
          "Whether the part is a table with a header.")
      .def(
          "join_difference",
          [](const Part& first, const Part& other) { return dask::joinDifference(first, other); },
          py::arg("other"),
          "Why other, a later file's table, cannot join this first one; empty when it can.")
      .def("counts", &Part::counts, "How many each step removed.")
      .def(
          "kind_counts",
          [](const Part& p) {
            py::list out;
            // Each step appears twice in the tuple: as its index and as its name from stepName.
            for (const auto& [step, kind, count] : p.kindCounts()) {
              out.append(py::make_tuple(static_cast<int>(step), std::string(stepName(step)),
                                        kind, count));
            }
            return out;
          },
          "How many each step removed of each kind of reason, as (step's index, step, kind, "
          "count).");

  auto piece = py::class_<KeyPiece>(m, "KeyPiece", "Keys of one part in one bucket or range.");
  compact<KeyPiece>(piece, &dask::serializePiece, &dask::deserializePiece,
                    [](const KeyPiece& k) { return sizeof k + k.keys.capacity() + k.size() * 16; });
  piece.def("__len__", &KeyPiece::size);

  auto losers = py::class_<Losers>(m, "Losers", "The duplicates a bucket found in one part.");
  // Estimated as the struct plus 12 bytes per entry.
  compact<Losers>(losers, &dask::serializeLosers, &dask::deserializeLosers,
                  [](const Losers& l) { return sizeof l + l.entries.size() * 12; });
  losers.def("__len__", [](const Losers& l) { return l.entries.size(); });

  auto verdicts = py::class_<Verdicts>(m, "MailVerdicts", "DNS verdicts by domain.");
  // Verdicts pickle as the bare map and are wrapped again on reading. Their size is estimated at
  // 64 bytes per domain.
  compact<Verdicts>(
      verdicts, [](const Verdicts& v) { return dask::serializeVerdicts(v.map); },
      [](std::string_view b) { return Verdicts{dask::deserializeVerdicts(b)}; },
      [](const Verdicts& v) { return sizeof v + v.map.size() * 64; });
  verdicts.def("__len__", [](const Verdicts& v) { return v.map.size(); });
  m.def("ask_domains", &askDomains, py::arg("domains"), py::arg("servers"), py::arg("timeout"),
        "Asks DNS servers about each domain once.");
  m.def("merge_verdicts", &mergeVerdicts, "The verdicts of several MailVerdicts as one.");
  // parts is given by name, and the KeyPiece objects follow as positional arguments.
  m.def("bucket_losers", &losersOf, py::arg("parts"),
        "The duplicates among one bucket's pieces, by part.");
  m.def("sorted_text", &sortedText, py::arg("descending"), py::arg("line_end"),
        "One range's keys in the sort's order, each followed by line_end, and their count.");
}

}  // namespace brisko
