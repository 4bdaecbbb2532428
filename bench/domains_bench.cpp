// Check Domains at the size of real lists:
// - the DNS check of 100,000 distinct domains served by a local unbound, against adnshost (from
//   adns-tools) making the same MX questions of the same server, one after the other;
// - the whole step, every check on, over a 1,000,000-address list of those domains;
// - the throwaway, role and typo checks alone on the ten-million-address list, against the
//   classic validation of the same list (the likely typos' few domains asked of the server);
// - the throwaway and role checks on 200,000 addresses whose domains were crafted to collide
//   under the fixed hash the domain cache once used, against 200,000 random domains.
// adnshost asks port 53 only, so the server listens on 127.0.0.1:53 when that port is free and
// may be bound (root, or the right to bind low ports); otherwise on a free port of 127.0.0.1
// and adnshost is not run. Every question goes to that server alone, never to another.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "list/list_loader.h"
#include "list_generator.h"
#include "steps/check_domains.h"
#include "steps/mail_domains.h"
#include "steps/step_catalogue.h"
#include "steps/validation.h"
#include "support/colliding_list.h"
#include "support/dns_server.h"

extern char** environ;

namespace brisko::bench {
namespace {

constexpr size_t kDomains = 100'000;
constexpr size_t kAddresses = 1'000'000;
constexpr int kRuns = 3;

// The bench's domains: most with an MX record, one in twenty with a null MX, one in twenty with
// no mail server (a TXT record only) and one in twenty that does not exist.
std::string domainName(size_t i) { return "shop" + std::to_string(i) + ".bench"; }

std::string zoneOf(size_t count) {
  std::string zone = "  local-zone: \"bench.\" static\n";
  zone += "  local-data: \"mx.bench. A 192.0.2.1\"\n";
  for (size_t i = 0; i < count; ++i) {
    const std::string name = domainName(i);
    switch (i % 20) {
      case 0:
        zone += "  local-data: \"" + name + ". MX 0 .\"\n";
        break;
      case 1:
        zone += "  local-data: \"" + name + ". TXT nothing\"\n";
        break;
      case 2:
        break;  // not there
      default:
        zone += "  local-data: \"" + name + ". MX 10 mx.bench.\"\n";
    }
  }
  return zone;
}

// A list of addresses over the bench's domains, ten or so to a domain in no order, with some
// role addresses, throwaway domains and typos of well-known mail domains among them.
std::string domainsList(size_t count, size_t domains, uint64_t seed) {
  std::mt19937_64 random(seed);
  static const char* const kOthers[] = {"mailinator.com", "gmial.com", "yahooo.com",
                                        "sub.guerrillamail.com"};
  std::string text;
  text.reserve(count * 28);
  for (size_t i = 0; i < count; ++i) {
    const uint64_t r = random();
    const unsigned kind = static_cast<unsigned>(r % 100);
    if (kind < 3) {
      text += "info@" + domainName((r >> 8) % domains);
    } else if (kind < 5) {
      text += "user" + std::to_string(i) + "@" + kOthers[(r >> 8) % 4];
    } else {
      text += "user" + std::to_string(i) + "+news@" + domainName((r >> 8) % domains);
    }
    text += '\n';
  }
  return text;
}

std::string fileOf(const std::string& name, size_t count, uint64_t seed, bool domains) {
  const auto file = dataDir() / name;
  if (!std::filesystem::exists(file)) {
    std::ofstream(file, std::ios::binary)
        << (domains ? domainsList(count, kDomains, seed) : generateList(count, seed));
  }
  return file.string();
}

void row(const char* what, double seconds, const std::string& note = {}) {
  std::printf("  %-60s %8.2f s  %s\n", what, seconds, note.c_str());
  std::fflush(stdout);
}

// adnshost asking the server for the MX records of names, read from a file on its standard
// input; seconds taken, or a negative number when it could not run.
double adnshostSeconds(const std::string& namesFile, const std::string& server,
                       const std::string& type) {
  const std::string config = "nameserver " + server;
  const std::string typeArg = "-t" + type;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, namesFile.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"/usr/bin/adnshost", "--config", config.c_str(), "-a",
                        typeArg.c_str(),     "-f",       nullptr};
  const auto start = Clock::now();
  pid_t pid = -1;
  const int spawned =
      posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return secondsSince(start);
}

// adnshost over the same names given a few hundred at a time, one run after another: without
// a cap on the questions in flight it floods the server (beyond some hundreds the server drops
// questions and adnshost waits two seconds before each retry).
double adnshostChunkedSeconds(const std::vector<std::string>& names, const std::string& server,
                              size_t chunk) {
  std::vector<std::string> files;
  for (size_t start = 0; start < names.size(); start += chunk) {
    files.push_back((dataDir() / ("adns-chunk-" + std::to_string(files.size()))).string());
    std::ofstream out(files.back());
    for (size_t k = start; k < std::min(names.size(), start + chunk); ++k) out << names[k] << '\n';
  }
  double seconds = 0;
  for (const std::string& file : files) {
    seconds += adnshostSeconds(file, server, "mx-");
    std::filesystem::remove(file);
  }
  return seconds;
}

const char* verdictName(MailVerdict v) {
  switch (v) {
    case MailVerdict::Receives:
      return "receive mail";
    case MailVerdict::NullMx:
      return "null MX";
    case MailVerdict::NoDomain:
      return "do not exist";
    case MailVerdict::NoMailServer:
      return "no mail server";
    case MailVerdict::NotChecked:
      return "not checked";
    case MailVerdict::NoMailHost:
      return "no mail host";
  }
  return "";
}

LoadResult load(const std::string& path) {
  NoProgress none;
  return loadListFile(path, none);
}

int32_t checkDomains(AddressList& list, std::vector<bool> options, const std::string& servers,
                     std::string* notices = nullptr) {
  NoProgress none;
  PatternMatcher matcher;
  StepInput input{.list = list,
                  .progress = none,
                  .matcher = matcher,
                  .options = std::move(options),
                  .values = {{"servers", {servers}}},
                  .self = kDomainsStep};
  DnsSettings dns;
  dns.servers = servers;
  const int32_t removed = CheckDomains(input, kDomainsStep, dns);
  if (notices) {
    for (const StepNotice& n : input.notices) *notices += n.text + " ";
  }
  return removed;
}

}  // namespace
}  // namespace brisko::bench

int main(int argc, char** argv) {
  using namespace brisko;
  using namespace brisko::bench;
  // Parts to run: dns, adnshost, step, lists, crafted (all when none is named).
  const auto part = [&](const char* name) {
    if (argc < 2) return true;
    for (int i = 1; i < argc; ++i) {
      if (std::string(argv[i]) == name) return true;
    }
    return false;
  };

  std::printf("Check Domains\n");
  std::fflush(stdout);
  const auto startServer = Clock::now();
  const std::string zone = zoneOf(kDomains);
  auto server = std::make_unique<test::DnsServer>(test::DnsServer::Options{53, zone});
  bool onPort53 = server->ready();
  if (!onPort53) {
    std::printf(
        "  (127.0.0.1:53 is taken or not open to this user: the server takes a free port of "
        "127.0.0.1 and adnshost is not run)\n");
    server = std::make_unique<test::DnsServer>(test::DnsServer::Options{0, zone});
    if (!server->ready()) {
      std::printf("  unbound did not start: the domain benchmarks are skipped\n");
      return 1;
    }
  }
  row("starting unbound with 100,000 domains", secondsSince(startServer));

  // The DNS check alone over the distinct domains.
  std::vector<std::string> domains(kDomains);
  for (size_t i = 0; i < kDomains; ++i) domains[i] = domainName(i);
  std::vector<double> brisko;
  if (part("dns")) {
    MailCheck last;
    for (int run = 0; run < kRuns; ++run) {
      NoProgress none;
      DnsSettings dns;
      dns.servers = server->address();
      const auto start = Clock::now();
      last = checkMailDomains(domains, dns, none);
      brisko.push_back(secondsSince(start));
    }
    std::string counts;
    for (const MailVerdict v :
         {MailVerdict::Receives, MailVerdict::NullMx, MailVerdict::NoDomain,
          MailVerdict::NoMailServer, MailVerdict::NoMailHost, MailVerdict::NotChecked}) {
      const auto n = std::count(last.verdicts.begin(), last.verdicts.end(), v);
      counts += std::to_string(n) + " " + verdictName(v) + "; ";
    }
    row("Brisko: 100,000 domains, 100 questions in flight (median)", median(brisko), counts);
  }

  if (onPort53 && part("adnshost")) {
    const auto namesFile = dataDir() / "domains-100000.txt";
    {
      std::ofstream names(namesFile);
      for (const std::string& d : domains) names << d << '\n';
    }
    for (const std::string type : {"mx-", "mx"}) {
      std::vector<double> adns;
      for (int run = 0; run < kRuns; ++run) {
        adns.push_back(adnshostSeconds(namesFile.string(), "127.0.0.1", type));
      }
      const std::string what = "adnshost -a -t" + type + " -f: the same 100,000 names (median)";
      char ratio[64] = "";
      if (!brisko.empty()) {
        std::snprintf(ratio, sizeof ratio, "Brisko / adnshost = %.2f",
                      median(brisko) / median(adns));
      }
      row(what.c_str(), median(adns), ratio);
    }
    std::vector<double> adns;
    for (int run = 0; run < kRuns; ++run) {
      adns.push_back(adnshostChunkedSeconds(domains, "127.0.0.1", 200));
    }
    char ratio[64] = "";
    if (!brisko.empty()) {
      std::snprintf(ratio, sizeof ratio, "Brisko / adnshost = %.2f", median(brisko) / median(adns));
    }
    row("adnshost -a -tmx- -f, 200 names a run, 500 runs (median)", median(adns), ratio);
  }

  // The whole step on a million addresses over those domains.
  if (part("step")) {
    const std::string path = fileOf("domains-list-1000000.txt", kAddresses, 20261215, true);
    std::vector<double> times;
    int32_t removed = 0;
    std::string notices;
    for (int run = 0; run < kRuns; ++run) {
      LoadResult loaded = load(path);
      notices.clear();
      const auto start = Clock::now();
      removed = checkDomains(loaded.list, {true, true, true, true}, server->address(), &notices);
      times.push_back(secondsSince(start));
    }
    row("the whole step, every check, on 1,000,000 addresses (median)", median(times),
        std::to_string(removed) + " removed " + notices);
  }

  // The checks without the network against the classic validation, ten million addresses.
  if (part("lists")) {
    const std::string path = fileOf("list-10000000.txt", 10'000'000, 20261214, false);
    std::vector<double> validate, lists;
    int32_t validated = 0, removed = 0;
    for (int run = 0; run < kRuns; ++run) {
      LoadResult loaded = load(path);
      NoProgress none;
      PatternMatcher matcher;
      auto start = Clock::now();
      validated = ValidateList(loaded.list, matcher, none);
      validate.push_back(secondsSince(start));
      loaded = load(path);
      start = Clock::now();
      removed = checkDomains(loaded.list, {false, true, true, true}, server->address());
      lists.push_back(secondsSince(start));
    }
    row("classic validation, 10,000,000 addresses (median)", median(validate),
        std::to_string(validated) + " removed");
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "%d removed; / validation = %.2f", removed,
                  median(lists) / median(validate));
    row("throwaway, role and typo checks, 10,000,000 addresses (median)", median(lists), ratio);
  }
  server.reset();

  // Domains crafted to pile up in one run of slots under a fixed hash, against random ones.
  if (part("crafted")) {
    constexpr size_t kCrafted = 200'000;
    const auto write = [](const std::string& name, const std::string& text) {
      const auto file = dataDir() / name;
      if (!std::filesystem::exists(file)) std::ofstream(file, std::ios::binary) << text;
      return file.string();
    };
    const std::string crafted =
        write("crafted-domains-200000.txt", test::generateCollidingDomainList(kCrafted));
    const std::string random =
        write("random-domains-200000.txt", test::generateRandomDomainList(kCrafted, 20261216));
    std::vector<double> craftedTimes, randomTimes;
    for (int run = 0; run < kRuns; ++run) {
      for (const auto& [path, times] :
           {std::pair{crafted, &craftedTimes}, std::pair{random, &randomTimes}}) {
        LoadResult loaded = load(path);
        const auto start = Clock::now();
        checkDomains(loaded.list, {false, true, true, false}, "");
        times->push_back(secondsSince(start));
      }
    }
    row("throwaway and role checks, 200,000 random domains (median)", median(randomTimes));
    char ratio[64];
    std::snprintf(ratio, sizeof ratio, "/ random = %.2f",
                  median(craftedTimes) / median(randomTimes));
    row("the same, 200,000 domains crafted to collide (median)", median(craftedTimes), ratio);
  }
  return 0;
}
