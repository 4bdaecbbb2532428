// brisko._brisko, the Python module's compiled half: brisko-clean's steps over a sequence of
// str or bytes, each value one entry, with the interpreter's lock released while they run.
// The Python half (brisko/__init__.py) gives these their friendly names and types.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/clean_command.h"
#include "app/clean_support.h"
#include "python/module.h"
#include "python/step_runner.h"
#include "core/ascii.h"
#include "core/brisko_version.h"
#include "core/progress.h"
#include "list/address_list.h"
#include "steps/check_domains.h"
#include "steps/step_catalogue.h"
#include "steps/mail_domains.h"
#include "steps/removal_report.h"

namespace py = pybind11;

namespace brisko {

Values readValues(py::handle values, const char* what) {
  if (PyUnicode_Check(values.ptr()) || PyBytes_Check(values.ptr())) {
    throw py::type_error(std::string(what) + " must be a sequence of str or bytes, not a single " +
                         Py_TYPE(values.ptr())->tp_name);
  }
  PyObject* fast = PySequence_Fast(values.ptr(), "");
  if (!fast) {
    PyErr_Clear();
    throw py::type_error(std::string(what) + " must be a sequence of str or bytes, not " +
                         Py_TYPE(values.ptr())->tp_name);
  }
  Values out;
  out.held = py::reinterpret_steal<py::object>(fast);
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast);
  PyObject** items = PySequence_Fast_ITEMS(fast);
  out.texts.reserve(static_cast<size_t>(n));
  out.isText.reserve(static_cast<size_t>(n));
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = items[i];
    if (PyUnicode_Check(item)) {
      Py_ssize_t size = 0;
      const char* data = PyUnicode_AsUTF8AndSize(item, &size);
      if (!data) throw py::error_already_set();
      out.texts.emplace_back(data, static_cast<size_t>(size));
      out.isText.push_back(1);
    } else if (PyBytes_Check(item)) {
      out.texts.emplace_back(PyBytes_AS_STRING(item), static_cast<size_t>(PyBytes_GET_SIZE(item)));
      out.isText.push_back(0);
    } else {
      throw py::type_error(std::string(what) + "[" + std::to_string(i) + "] is " +
                           Py_TYPE(item)->tp_name + ", not str or bytes");
    }
  }
  return out;
}

namespace {

// A new str (decoded as UTF-8, bad bytes replaced) or bytes object.
PyObject* newValue(std::string_view text, bool asText) {
  PyObject* o = asText ? PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()),
                                              "surrogateescape")
                       : PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  if (!o) throw py::error_already_set();
  return o;
}

PyObject* newText(std::string_view text) {
  PyObject* o =
      PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (!o) throw py::error_already_set();
  return o;
}

// Fills out[i] = make(i) for i below n on both cores when n is large.
template <typename Make>
void onBothCores(size_t n, Make make) {
  constexpr size_t kTwoThreadsFrom = 100000;
  if (n < kTwoThreadsFrom || std::thread::hardware_concurrency() < 2) {
    for (size_t i = 0; i < n; ++i) make(i);
    return;
  }
  std::thread helper([&] {
    for (size_t i = n / 2; i < n; ++i) make(i);
  });
  for (size_t i = 0; i < n / 2; ++i) make(i);
  helper.join();
}

// The key duplicate removal compares: ASCII letters in small letters, every other byte as it is.
py::list dedupeKey(py::handle values) {
  const Values v = readValues(values, "values");
  std::vector<std::string> keys(v.texts.size());
  {
    py::gil_scoped_release unlocked;
    onBothCores(keys.size(), [&](size_t i) { keys[i] = lowerAscii(v.texts[i]); });
  }
  py::list out(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), newValue(keys[i], v.isText[i]));
  }
  return out;
}

// The key the sort orders by: the value's bytes (a str's UTF-8), compared byte by byte.
py::list sortKey(py::handle values) {
  const Values v = readValues(values, "values");
  py::list out(v.texts.size());
  for (size_t i = 0; i < v.texts.size(); ++i) {
    PyList_SET_ITEM(out.ptr(), static_cast<Py_ssize_t>(i), newValue(v.texts[i], false));
  }
  return out;
}

// Raises what a failed run says (see throwFailure).
void throwIfFailed(const StepOutcome& outcome) {
  if (outcome.failed) throwFailure(*outcome.failed, outcome.said);
}

}  // namespace

CleanOptions stepOptions(const std::vector<std::string>& words, bool strict) {
  std::vector<std::string> args = words;
  if (strict) {
    args.emplace_back("--");
    args.emplace_back("-");
  } else {
    args.emplace_back("-");  // an input, for a line that names none
  }
  CleanOptions options = readCleanCommandLine(args);
  if (options.action == CleanOptions::UsageError) throw py::value_error(options.error);
  if (options.action != CleanOptions::Run) {
    throw py::value_error("--help and --version are not steps");
  }
  if (strict && (options.output != "-" || options.removed || options.summary || options.report ||
                 options.mark || options.table || options.inputs.size() > 1)) {
    throw py::value_error(
        "only steps and their options can be given here: the values are the list, and the "
        "results come back to Python (write files with brisko-clean)");
  }
  options.quiet = true;
  return options;
}

namespace {

// Runs the steps of words over values (with only >= 0, the only-th step alone, the rest of
// the words, files and inputs, left unread). Returns (kept, steps, reasons, order, runs): kept
// a bytes object of 0 and 1 per value (0 also for a value "**", the list's own mark of a
// removed entry, which brisko-clean never writes); steps and reasons None where no step
// removed the value; order the indexes of the values kept, in the order the steps left them;
// runs (step, count, seconds, options).
py::tuple runSteps(py::handle values, const std::vector<std::string>& words, int only) {
  CleanOptions options = stepOptions(words, only < 0);
  if (only >= 0) {
    if (static_cast<size_t>(only) >= options.steps.size()) throw py::index_error("no such step");
    options.steps = {options.steps[static_cast<size_t>(only)]};
    options.keep.reset();
  }
  const Values v = readValues(values, "values");
  const size_t n = v.texts.size();
  StepOutcome outcome;
  {
    py::gil_scoped_release unlocked;
    outcome = runOverTexts(v.texts, options);
  }
  throwIfFailed(outcome);
  std::string kept(n, '\0');
  for (const size_t i : outcome.order) kept[i] = '\1';
  py::list stepList(n), reasonList(n), orderList(outcome.order.size()),
      runList(outcome.runs.size());
  for (size_t i = 0; i < n; ++i) {
    Py_INCREF(Py_None);
    Py_INCREF(Py_None);
    PyList_SET_ITEM(stepList.ptr(), static_cast<Py_ssize_t>(i), Py_None);
    PyList_SET_ITEM(reasonList.ptr(), static_cast<Py_ssize_t>(i), Py_None);
  }
  for (const TextVerdict& r : outcome.removed) {
    stepList[r.text] = py::reinterpret_steal<py::object>(newText(stepName(r.step)));
    reasonList[r.text] = py::reinterpret_steal<py::object>(newText(r.reason));
  }
  for (size_t k = 0; k < outcome.order.size(); ++k) {
    PyList_SET_ITEM(orderList.ptr(), static_cast<Py_ssize_t>(k),
                    PyLong_FromSize_t(outcome.order[k]));
  }
  for (size_t k = 0; k < outcome.runs.size(); ++k) {
    const StepRun& run = outcome.runs[k];
    runList[k] = py::make_tuple(run.step, run.count, run.seconds, run.options);
  }
  return py::make_tuple(py::bytes(kept), stepList, reasonList, orderList, runList);
}

// The steps of a command line, in order, as brisko.dask plans them: each step's name and, for
// the sort, its order ("asc" or "desc", else None).
py::list plan(const std::vector<std::string>& words) {
  const CleanOptions options = stepOptions(words, false);
  py::list out;
  for (const CleanStep& run : options.steps) {
    const StepDescription& step = stepCatalogue()[run.step];
    py::dict d;
    d["step"] = step.name;
    d["order"] = py::none();
    if (step.name == "sort") {
      // The sort's third option is the reverse order.
      d["order"] = run.options.size() > 2 && run.options[2] ? "desc" : "asc";
    }
    // Check Domains asks DNS servers for its mail and typo checks.
    const auto on = [&](size_t check) { return run.options.size() > check && run.options[check]; };
    d["asks_dns"] = step.name == "domains" && (on(kCheckMail) || on(kCheckTypos));
    const auto servers = run.values.find("servers");
    d["servers"] = servers != run.values.end() && !servers->second.empty() ? servers->second.front()
                                                                          : std::string();
    out.append(d);
  }
  return out;
}

// What brisko.dask's command line says beyond its steps: inputs, output, and the flags it
// takes; a ValueError with brisko-clean's message for a line it refuses.
py::dict commandLine(const std::vector<std::string>& args) {
  const CleanOptions options = readCleanCommandLine(args);
  if (options.action == CleanOptions::UsageError) throw py::value_error(options.error);
  py::dict d;
  d["help"] = options.action == CleanOptions::Help || options.action == CleanOptions::Version;
  d["inputs"] = inputsOf(options);
  d["output"] = options.output;
  d["lf"] = options.lf;
  d["quiet"] = options.quiet;
  d["plain"] = options.plain;
  d["steps"] = args;
  if (options.removed || options.summary || options.report || options.mark || options.keep) {
    throw py::value_error(
        "brisko.dask writes its own removed and summary files: -r, --summary, --report, "
        "--mark and --keep are brisko-clean's");
  }
  return d;
}

}  // namespace

MailCheck askMailDomains(const std::vector<std::string>& domains, const std::string& servers,
                         double timeout) {
  if (!(timeout > 0)) throw py::value_error("timeout must be more than 0 seconds");
  DnsSettings settings;
  settings.servers = servers;
  settings.timeoutMs = static_cast<int>(std::min(timeout, 600.0) * 1000);
  MailCheck check;
  {
    py::gil_scoped_release unlocked;
    NoProgress quiet;
    check = checkMailDomains(domains, settings, quiet);
  }
  if (check.error) throw py::value_error(*check.error);
  if (check.untrusted) {
    throw std::runtime_error(*check.untrusted + " Its answers cannot be trusted.");
  }
  if (check.noServerAnswered) {
    throw std::runtime_error("No DNS server answered. Check the network connection.");
  }
  return check;
}

namespace {

// What DNS says of each domain: None when it receives mail, the kind of finding when it cannot
// ("domain does not exist", ...), "not checked" when no answer came (the step keeps those).
py::list checkDomains(py::handle domains, const std::string& servers, double timeout) {
  const Values v = readValues(domains, "domains");
  std::vector<std::string> names;
  std::vector<int64_t> nameOf(v.texts.size(), -1);
  for (size_t i = 0; i < v.texts.size(); ++i) {
    const auto parts = addressParts("x@" + std::string(v.texts[i]));
    if (!parts) continue;
    nameOf[i] = static_cast<int64_t>(names.size());
    names.push_back(parts->domain);
  }
  const MailCheck check = askMailDomains(names, servers, timeout);
  py::list out(v.texts.size());
  for (size_t i = 0; i < v.texts.size(); ++i) {
    py::object verdict = py::str("domain does not exist");  // no domain can be read from it
    if (nameOf[i] >= 0) {
      const MailVerdict m = check.verdicts[static_cast<size_t>(nameOf[i])];
      if (m == MailVerdict::Receives) {
        verdict = py::none();
      } else if (m == MailVerdict::NotChecked) {
        verdict = py::str("not checked");
      } else {
        verdict = py::str(std::string(domainRemovalKind(static_cast<uint32_t>(findingOf(m)))));
      }
    }
    out[i] = verdict;
  }
  return out;
}

}  // namespace
}  // namespace brisko

PYBIND11_MODULE(_brisko, m) {
  brisko::addDaskParts(m);
  m.doc() = "The compiled half of brisko: brisko-clean's steps over Python sequences.";
  m.attr("__version__") = std::to_string(BRISKO_VERSION_MAJOR) + "." +
                          std::to_string(BRISKO_VERSION_MINOR) + "." +
                          std::to_string(BRISKO_VERSION_REVISION);
  m.def("dedupe_key", &brisko::dedupeKey, py::arg("values"),
        "The key duplicate removal compares, one per value (ASCII letters made small).");
  m.def("sort_key", &brisko::sortKey, py::arg("values"),
        "The key the sort orders by, one per value: its bytes (a str's UTF-8).");
  m.def("run_steps", &brisko::runSteps, py::arg("values"), py::arg("words"), py::arg("only") = -1,
        "Runs brisko-clean's steps (its option words) over the values, one entry each.");
  m.def("plan", &brisko::plan, py::arg("words"), "The steps of a command line, in order.");
  m.def(
      "reads_table",
      [](const std::vector<std::string>& words) {
        return brisko::stepOptions(words, false).table.has_value();
      },
      py::arg("words"), "Whether the words read the input as a table (--column).");
  m.def("command_line", &brisko::commandLine, py::arg("args"),
        "What a command line says beyond its steps.");
  m.def("check_domains", &brisko::checkDomains, py::arg("domains"), py::arg("servers"),
        py::arg("timeout"), "Asks DNS servers whether each domain can receive mail.");
}
