// Timings of loading, saving and the steps on a 1,000,000-address list, through the
// controller with the progress display attached (as the window runs them) and bare.
#include <benchmark/benchmark.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>

#include "list/list_loader.h"
#include "list/list_saver.h"
#include "list_generator.h"
#include "settings/keyword_store.h"
#include "steps/current_rules.h"
#include "steps/duplicates.h"
#include "steps/keyword_filter.h"
#include "steps/sorting.h"
#include "steps/suppression.h"
#include "steps/validation.h"
#include "support/colliding_list.h"
#include "support/fake_window.h"
#include "support/fixed_keywords.h"
#include "ui/controller.h"

namespace brisko::bench {
namespace {

// Every generated list, crafted and random, has this many entries; suppressionAddresses takes its
// counts from the size of the loaded list instead.
constexpr size_t kAddresses = 1'000'000;

const std::string& listPath() {
  // The function-local static runs this lambda once per process, so every benchmark shares one
  // path and the existence check happens only once. A file already in the folder is reused as it
  // is and is not regenerated.
  static const std::string path = [] {
    const std::filesystem::path dir = BRISKO_BENCH_DATA_DIR;
    std::filesystem::create_directories(dir);
    const auto file = dir / ("list-" + std::to_string(kAddresses) + ".txt");
    if (!std::filesystem::exists(file)) {
      // The temporary stream is flushed and closed at the end of this statement, so the file is
      // complete before its path is returned.
      std::ofstream(file, std::ios::binary) << generateList(kAddresses, 20261212);
    }
    return file.string();
  }();
  return path;
}

// A list file made once in the bench folder.
std::string benchFile(const std::string& name, std::string (*make)()) {
  const std::filesystem::path dir = BRISKO_BENCH_DATA_DIR;
  std::filesystem::create_directories(dir);
  const auto file = dir / name;
  // Unlike listPath nothing is cached: each call checks the folder again, and make runs only when
  // the file is absent.
  if (!std::filesystem::exists(file)) std::ofstream(file, std::ios::binary) << make();
  return file.string();
}

// Controller_Save writes this one file again on every iteration.
std::string outputPath() { return std::string(BRISKO_BENCH_DATA_DIR) + "/bench-out.txt"; }

// A controller over the headless window with the 50 keywords stored.
struct Rig {
  // Window and store are declared before controller, so both exist when the controller takes them.
  // The keyword value and the dialog fallbacks are set before Form_Load runs.
  Rig() : controller(window, store, builtAppInfo("/tmp")) {
    store.value = formatKeywords(benchKeywords());
    window.openFallback = listPath();
    window.saveFallback = outputPath();
    controller.Form_Load();
  }
  // The Browse click's open dialog is answered with openFallback, so every load reads the
  // million-address list.
  void load() { controller.cmdBrowse_Click(); }
  test::FakeWindow window;
  test::MemoryKeywordStore store;
  MainController controller;
};

void setCounters(benchmark::State& state, const Rig& rig) {
  // This is the list's size after the last iteration only.
  state.counters["entries"] = rig.controller.addressList().size();
  // processEventsCount is never cleared in this file, so it sums the yields of every iteration,
  // including the untimed loads in ControllerStep.
  state.counters["yields"] = static_cast<double>(rig.window.processEventsCount);
}

void Controller_Load(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) rig.load();
  setCounters(state, rig);
}

void Controller_Save(benchmark::State& state) {
  Rig rig;
  rig.load();
  for (auto _ : state) rig.controller.cmdSaveList_Click();
  setCounters(state, rig);
}

template <void (MainController::*Step)()>
void ControllerStep(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    // Each step changes the list, so every iteration reloads it untimed. Old messages and log
    // lines are dropped so the label reflects only the final run.
    state.PauseTiming();
    rig.load();
    rig.window.messages.clear();
    rig.window.log.clear();
    state.ResumeTiming();
    (rig.controller.*Step)();
  }
  setCounters(state, rig);
  // The label is the last message box's text when the step showed one, and otherwise the status
  // line.
  state.SetLabel(rig.window.messages.empty() ? rig.window.statusText : rig.window.lastMessage());
}

void Controller_RemoveDuplicates(benchmark::State& s) {
  ControllerStep<&MainController::cmdRemoveDupes_Click>(s);
}
void Controller_Validate(benchmark::State& s) {
  ControllerStep<&MainController::cmdValidate_Click>(s);
}
void Controller_Filter50(benchmark::State& s) {
  ControllerStep<&MainController::cmdFilter_Click>(s);
}
void Controller_QuickSort(benchmark::State& s) {
  ControllerStep<&MainController::cmdSort_Click>(s);
}

// The same steps with no window and no progress, for the cost of reporting.
template <typename Step>
void BareStep(benchmark::State& state, Step step) {
  // NoProgress serves only the untimed load; each step lambda makes its own.
  NoProgress none;
  for (auto _ : state) {
    state.PauseTiming();
    LoadResult loaded = loadListFile(listPath(), none);
    state.ResumeTiming();
    // DoNotOptimize on the step's result keeps the call from being optimised away.
    benchmark::DoNotOptimize(step(loaded.list));
  }
}

void Bare_Load(benchmark::State& state) {
  NoProgress none;
  // Here the whole loadListFile is timed, reading the file included.
  for (auto _ : state) benchmark::DoNotOptimize(loadListFile(listPath(), none));
}
void Bare_RemoveDuplicates(benchmark::State& s) {
  BareStep(s, [](AddressList& l) {
    NoProgress p;
    return RemoveDuplicates(l, p);
  });
}
void Bare_Validate(benchmark::State& s) {
  BareStep(s, [](AddressList& l) {
    NoProgress p;
    PatternMatcher m;
    return ValidateList(l, m, p);
  });
}
void Bare_ValidateCurrent(benchmark::State& s) {
  BareStep(s, [](AddressList& l) {
    NoProgress p;
    return ValidateCurrent(l, currentRules(), p);
  });
}
void Bare_Filter50(benchmark::State& s) {
  BareStep(s, [](AddressList& l) {
    NoProgress p;
    test::FixedKeywords k(benchKeywords());
    return FilterList(l, k, p);
  });
}
// A million keywords of 8 to 16 letters, digits and @ - _ . (a suppression list's worth):
// building the automaton and filtering the list, with the automaton's bytes against the
// keywords' own.
std::vector<std::string> millionKeywords() {
  std::mt19937_64 random(20261217);
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789@-_.";
  std::vector<std::string> keywords(1'000'000);
  for (std::string& k : keywords) {
    // Lengths run from 8 + 0 to 8 + 8, that is 8 to 16 characters, so the average is about 12 and
    // the text totals about 12,000,000 bytes.
    k.resize(8 + random() % 9);
    // sizeof kChars counts the terminating NUL, so subtracting 1 limits the index to 0..39 over
    // the 40 usable characters.
    for (char& c : k) c = kChars[random() % (sizeof kChars - 1)];
  }
  return keywords;
}
void Bare_Filter1MKeywords(benchmark::State& state) {
  // The keywords are built once, outside the timed loop. Each iteration still reloads the list
  // untimed.
  const test::FixedKeywords keywords(millionKeywords());
  NoProgress none;
  for (auto _ : state) {
    state.PauseTiming();
    LoadResult loaded = loadListFile(listPath(), none);
    state.ResumeTiming();
    benchmark::DoNotOptimize(FilterList(loaded.list, keywords, none));
  }
  // These counters come after the loop, from an automaton built separately from the ones
  // FilterList builds. With about 12,000,000 keyword bytes, a ratio of 10 would mean about 120 MB
  // of automaton.
  size_t text = 0;
  for (const std::string& k : keywords.list) text += k.size();
  const KeywordAutomaton automaton(keywords.list, false, KeywordAutomaton::Answers::Whether);
  state.counters["keyword_bytes"] = static_cast<double>(text);
  state.counters["automaton_bytes"] = static_cast<double>(automaton.memoryBytes());
  state.counters["automaton_per_keyword_byte"] =
      static_cast<double>(automaton.memoryBytes()) / static_cast<double>(text);
}

void Bare_QuickSort(benchmark::State& s) {
  BareStep(s, [](AddressList& l) {
    // The sort covers the whole list, from index 0 up to upper. The size is returned only so that
    // DoNotOptimize has a value.
    QuickSortList(l, l.upper(), false);
    return l.size();
  });
}

// A list crafted against an unkeyed hash, against random entries of the same length: with the
// hash keyed afresh for each run, the two take about the same time.
void RemoveDuplicatesIn(benchmark::State& state, const std::string& path) {
  // This is BareStep's pattern, but it loads from the given file rather than the standard list.
  NoProgress none;
  for (auto _ : state) {
    state.PauseTiming();
    LoadResult loaded = loadListFile(path, none);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RemoveDuplicates(loaded.list, none));
  }
}
void Bare_RemoveDuplicatesCrafted(benchmark::State& state) {
  // A lambda without captures converts to the plain function pointer that benchFile takes.
  RemoveDuplicatesIn(state, benchFile("crafted-1000000.txt",
                                      [] { return test::generateCollidingList(kAddresses); }));
}
void Bare_RemoveDuplicatesShortRandom(benchmark::State& state) {
  RemoveDuplicatesIn(state, benchFile("short-random-1000000.txt", [] {
                       return test::generateShortRandomList(kAddresses, 20261213);
                     }));
}

// Remove Suppressed with a million entries over the list: half of them addresses of the list
// (every other one in capitals), the rest addresses it does not hold; then the same as MD5
// digests, which makes the step hash every address of the list once.
std::string suppressionAddresses() {
  NoProgress none;
  LoadResult loaded = loadListFile(listPath(), none);
  std::string out;
  // Only even indexes are taken, so a million-entry list gives 500,000 addresses. Of those,
  // indexes 2, 6, 10 and so on (i % 4 == 2) are uppercased, which is 250,000.
  for (int32_t i = 0; i <= loaded.list.upper(); i += 2) {
    std::string address(loaded.list.at(i));
    if (i % 4 == 2) {
      for (char& c : address) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    out += address + "\n";
  }
  // Half the list's size again in addresses the list does not hold, for example 500,000, makes
  // about a million lines in all.
  for (int32_t k = 0; k < loaded.list.size() / 2; ++k) {
    out += "gone" + std::to_string(k) + "@suppressed.example\n";
  }
  return out;
}
std::string suppressionDigests() {
  NoProgress none;
  // The digests are built from the address file, so calling this also creates that file when it is
  // missing.
  LoadResult loaded =
      loadListFile(benchFile("suppress-addresses-1000000.txt", suppressionAddresses), none);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (int32_t i = 0; i <= loaded.list.upper(); ++i) {
    for (const uint8_t b : md5Of(digestForm(loaded.list.at(i)))) {
      // Each byte becomes two lowercase hex digits, high nibble first; for example 0xa3 gives
      // "a3", so each line holds 32 characters.
      out += hex[b >> 4];
      out += hex[b & 15];
    }
    out += '\n';
  }
  return out;
}
std::string suppressionFile(bool digests) {
  return digests ? benchFile("suppress-md5-1000000.txt", suppressionDigests)
                 : benchFile("suppress-addresses-1000000.txt", suppressionAddresses);
}
void SuppressIn(benchmark::State& state, bool digests) {
  // The suppression file is created, if needed, before the loop, so its cost is not timed.
  const std::string file = suppressionFile(digests);
  NoProgress none;
  PatternMatcher matcher;
  for (auto _ : state) {
    state.PauseTiming();
    LoadResult loaded = loadListFile(listPath(), none);
    state.ResumeTiming();
    StepInput input{
        .list = loaded.list, .progress = none, .matcher = matcher, .self = kSuppressionStep};
    benchmark::DoNotOptimize(RemoveSuppressed(input, {file}));
  }
}
void Bare_Suppress1M(benchmark::State& s) { SuppressIn(s, false); }
void Bare_Suppress1MDigests(benchmark::State& s) { SuppressIn(s, true); }

// Each benchmark runs exactly 10 iterations per repetition over 3 repetitions, and only the
// aggregates across the repetitions are printed. Real time is the reported time, and process CPU
// time counts the CPU used by every thread.
#define BRISKO_BENCH(name)            \
  BENCHMARK(name)                     \
      ->Unit(benchmark::kMillisecond) \
      ->Iterations(10)                \
      ->Repetitions(3)                \
      ->ReportAggregatesOnly(true)    \
      ->MeasureProcessCPUTime()       \
      ->UseRealTime()

BRISKO_BENCH(Controller_Load);
BRISKO_BENCH(Bare_Load);
BRISKO_BENCH(Controller_Save);
BRISKO_BENCH(Controller_RemoveDuplicates);
BRISKO_BENCH(Bare_RemoveDuplicates);
BRISKO_BENCH(Bare_RemoveDuplicatesShortRandom);
BRISKO_BENCH(Bare_RemoveDuplicatesCrafted);
BRISKO_BENCH(Bare_Suppress1M);
BRISKO_BENCH(Bare_Suppress1MDigests);
BRISKO_BENCH(Controller_Validate);
BRISKO_BENCH(Bare_Validate);
BRISKO_BENCH(Bare_ValidateCurrent);
BRISKO_BENCH(Controller_Filter50);
BRISKO_BENCH(Bare_Filter50);
// The million-keyword filter runs one iteration per repetition and, unlike the macro, does not
// measure process CPU time.
BENCHMARK(Bare_Filter1MKeywords)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BRISKO_BENCH(Controller_QuickSort);
BRISKO_BENCH(Bare_QuickSort);

}  // namespace
}  // namespace brisko::bench

// BENCHMARK_MAIN supplies main, which reads the benchmark command-line flags and runs the
// registered benchmarks.
BENCHMARK_MAIN();
