// Tables at the size of real exports: a table of 10,000,000 rows and six columns (names,
// the address, company, phone, city; some fields quoted) against the plain list of the same
// addresses. Loading, duplicate removal, validation and saving, each timed on both (median of
// 3), and the peak memory of a whole run (load, both steps, save) of each in a process of its
// own. A save ends only when the disk has the file, so its time follows the bytes written
// (the table's kept rows are 2.65 times the plain list's addresses) and the disk's speed; the
// same save into a file system in memory (/dev/shm, when it has room) shows the program's
// own part of it.
//
//   table_bench [ROWS]
#include <spawn.h>
#include <sys/statvfs.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "list/list_loader.h"
#include "list/list_saver.h"
#include "list_generator.h"
#include "steps/duplicates.h"
#include "steps/pattern_matcher.h"
#include "steps/validation.h"

extern char** environ;

namespace brisko::bench {
namespace {

// A field as a table writer quotes it.
void appendField(std::string& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// The bench's two files: the plain list (the generator's addresses as the plain loader reads
// them, one a line) and the table of the same addresses, one a row.
void makeFiles(size_t rows, const std::string& plain, const std::string& table) {
  NoProgress none;
  const AddressList addresses = parseListText(generateList(rows, 20261216), none);
  static const char* const kFirst[] = {"Ann", "Bob", "Cy", "Dora", "Eve", "Finn", "Gus", "Ida"};
  static const char* const kLast[] = {"Smith", "Jones", "O'Brien", "Novak", "Berg", "Kim"};
  static const char* const kCompany[] = {"Acme", "Acme, Inc.", "Widgets \"Best\" Ltd", "Shop24",
                                         "Uni HH"};
  static const char* const kCity[] = {"Oslo", "Rome", "Hamburg", "Lyon", "Leeds"};
  std::mt19937_64 rng(7);
  std::ofstream p(plain, std::ios::binary);
  std::ofstream t(table, std::ios::binary);
  std::string line = "First Name,Last Name,Email,Company,Phone,City\r\n";
  t << line;
  const int32_t n = std::min<int32_t>(addresses.size(), static_cast<int32_t>(rows));
  for (int32_t i = 0; i < n; ++i) {
    const std::string_view address = addresses.at(i);
    p << address << "\r\n";
    line.clear();
    appendField(line, kFirst[rng() % 8]);
    line += ',';
    appendField(line, kLast[rng() % 6]);
    line += ',';
    appendField(line, address);
    line += ',';
    appendField(line, kCompany[rng() % 5]);
    line += ",+47 " + std::to_string(10000000 + rng() % 90000000) + ',';
    appendField(line, kCity[rng() % 5]);
    line += "\r\n";
    t << line;
  }
}

// The four phases on one file, as table or plain list; seconds of each, median of 3 runs.
struct Phases {
  double load = 0, dupes = 0, validate = 0, save = 0;
  double saveInMemory = -1;  // not measured: no memory file system with room
  int32_t rows = 0, kept = 0;
};
// A file in /dev/shm when that is a memory file system with room for bytes, else nothing.
std::optional<std::string> memoryFile(size_t bytes) {
  constexpr long kTmpfsMagic = 0x01021994;
  struct statfs fs {};
  struct statvfs room {};
  if (::statfs("/dev/shm", &fs) != 0 || fs.f_type != kTmpfsMagic) return std::nullopt;
  if (::statvfs("/dev/shm", &room) != 0 ||
      static_cast<double>(room.f_bavail) * static_cast<double>(room.f_frsize) < 2.0 * bytes) {
    return std::nullopt;
  }
  return "/dev/shm/brisko-table-bench-" + std::to_string(::getpid()) + ".out";
}

Phases timePhases(const std::string& path, bool table) {
  std::vector<double> load, dupes, validate, save, saveInMemory;
  Phases out;
  const std::optional<TableShape> shape =
      table ? std::optional<TableShape>(TableShape{',', true, 2, std::nullopt, false, {}}) : std::nullopt;
  const std::string saved = (dataDir() / "table-bench-out.csv").string();
  for (int run = 0; run < 3; ++run) {
    NoProgress none;
    auto start = Clock::now();
    LoadResult loaded = loadListFile(path, none, FileKinds::Any, shape);
    load.push_back(secondsSince(start));
    if (loaded.error) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), loaded.error->message().c_str());
      std::exit(1);
    }
    out.rows = loaded.list.size();
    start = Clock::now();
    RemoveDuplicates(loaded.list, none);
    dupes.push_back(secondsSince(start));
    PatternMatcher matcher;
    start = Clock::now();
    ValidateList(loaded.list, matcher, none);
    validate.push_back(secondsSince(start));
    start = Clock::now();
    out.kept = saveListFile(saved, loaded.list, none).written;
    save.push_back(secondsSince(start));
    if (const auto inMemory = memoryFile(std::filesystem::file_size(saved))) {
      start = Clock::now();
      saveListFile(*inMemory, loaded.list, none);
      saveInMemory.push_back(secondsSince(start));
      std::filesystem::remove(*inMemory);
    }
  }
  std::filesystem::remove(saved);
  if (!saveInMemory.empty()) out.saveInMemory = median(saveInMemory);
  out.load = median(load);
  out.dupes = median(dupes);
  out.validate = median(validate);
  out.save = median(save);
  return out;
}

// A whole run in a process of its own, which prints its peak memory.
void runForPeak(const char* self, const std::string& path, bool table) {
  std::fflush(stdout);
  const char* argv[] = {self, "--peak", path.c_str(), table ? "table" : "plain", nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, self, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return;
  int status = 0;
  ::waitpid(pid, &status, 0);
}

// This process's peak resident memory (its own, not that of the process that started it).
double ownPeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

}  // namespace
}  // namespace brisko::bench

int main(int argc, char** argv) {
  using namespace brisko;
  using namespace brisko::bench;
  if (argc == 4 && std::string(argv[1]) == "--peak") {
    NoProgress none;
    const bool table = std::string(argv[3]) == "table";
    LoadResult loaded = loadListFile(
        argv[2], none, FileKinds::Any,
        table ? std::optional<TableShape>(TableShape{',', true, 2, std::nullopt, false, {}}) : std::nullopt);
    RemoveDuplicates(loaded.list, none);
    PatternMatcher matcher;
    ValidateList(loaded.list, matcher, none);
    const std::string saved = (dataDir() / "table-bench-peak.csv").string();
    saveListFile(saved, loaded.list, none);
    std::filesystem::remove(saved);
    std::printf("  peak memory of a whole run (load, both steps, save), %s: %.0f MB\n", argv[3],
                ownPeakMegabytes());
    return 0;
  }
  const size_t rows = argc > 1 ? std::stoul(argv[1]) : 10'000'000;
  const std::string plain = (dataDir() / ("table-plain-" + std::to_string(rows) + ".txt")).string();
  const std::string table = (dataDir() / ("table-" + std::to_string(rows) + ".csv")).string();
  if (!std::filesystem::exists(plain) || !std::filesystem::exists(table)) {
    makeFiles(rows, plain, table);
  }
  std::printf(
      "Tables: %zu rows x 6 columns (%.0f MB) against the plain list of the same "
      "addresses (%.0f MB)\n",
      rows, static_cast<double>(std::filesystem::file_size(table)) / 1e6,
      static_cast<double>(std::filesystem::file_size(plain)) / 1e6);
  const Phases t = timePhases(table, true);
  const Phases p = timePhases(plain, false);
  std::printf("  %-22s %10s %10s %8s\n", "seconds (median of 3)", "table", "plain", "ratio");
  const auto row = [](const char* what, double a, double b) {
    std::printf("  %-22s %10.3f %10.3f %8.2f\n", what, a, b, a / b);
  };
  row("load", t.load, p.load);
  row("duplicates", t.dupes, p.dupes);
  row("validation", t.validate, p.validate);
  row("save", t.save, p.save);
  if (t.saveInMemory >= 0 && p.saveInMemory >= 0) {
    row("save, memory fs", t.saveInMemory, p.saveInMemory);
  } else {
    std::printf("  save, memory fs        skipped: /dev/shm is no memory file system with room\n");
  }
  row("all four", t.load + t.dupes + t.validate + t.save, p.load + p.dupes + p.validate + p.save);
  std::printf("  rows %d / %d, kept %d / %d\n", t.rows, p.rows, t.kept, p.kept);
  runForPeak(argv[0], table, true);
  runForPeak(argv[0], plain, false);
  return 0;
}
