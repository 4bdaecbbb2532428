// brisko-clean against the window: on a generated list with duplicates in other letter cases,
// keyword hits, badly formed addresses and odd fields, the same steps in the same order give
// the same saved bytes, the same status texts (so the same counts) and the same removed file
// as the window's Save File, driven through the controller with the fake window.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "run_clean.h"
#include "steps/removal_report.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

using test::FakeWindow;
using test::MemoryKeywordStore;
using test::TempDir;

std::string generatedList() {
  std::mt19937 random(2026);
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[random() % from.size()];
  };
  const std::vector<std::string> domains = {
      "example.com", "site.net",       "mail.org",     "junk.example.com", "spam-mail.net",
      "b.de",        "x.y.com",        "shop.xyz",     "-dash.com",        "host.",
      "co.uk",       "Mixed.Case.ORG", "\xe9t\xe9.fr", "a..b.com",         "JUNK.net"};
  const std::vector<std::string> locals = {"ann",    "Bob",   "c",     "dave.smith",
                                           "e+tag",  "fr-ed", "Gus_9", ".lead",
                                           "trail.", "hé",    "jo\"e", "kim"};
  std::vector<std::string> entries;
  for (int i = 0; i < 6000; ++i) {
    const unsigned kind = random() % 20;
    std::string e;
    if (kind == 0 && !entries.empty()) {  // an earlier entry again, letter case changed
      e = entries[random() % entries.size()];
      for (auto& ch : e) {
        if (std::isalpha(static_cast<unsigned char>(ch)) && random() % 2) ch ^= 0x20;
      }
    } else if (kind == 1 && !entries.empty()) {  // an earlier entry again as it was
      e = entries[random() % entries.size()];
    } else if (kind == 2) {
      e = "no-at-" + std::to_string(i);
    } else if (kind == 3) {
      e = pick(locals) + "@" + pick(domains) + "@" + pick(domains);
    } else if (kind == 4) {
      e = "";
    } else {
      e = pick(locals) + std::to_string(random() % 500) + "@" + pick(domains);
    }
    entries.push_back(e);
  }
  std::string text;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    switch (i % 7) {
      case 0:
        text += "\"" + e + "\"\r\n";
        break;
      case 1:
        text += "  " + e + " ,";
        break;
      case 2:
        text += e + "\n";
        break;
      default:
        text += e + "\r\n";
    }
  }
  return text;
}

struct Step {
  enum Kind { Dedupe, Filter, Validate, SortAsc, SortDesc } kind;
};

struct Sequence {
  std::vector<Step::Kind> steps;
  bool bubble;
  std::string stored;                // the stored keyword text; empty for none
  std::vector<std::string> added;    // keywords added in the window before the steps
  std::vector<std::string> cliArgs;  // the same steps on the command line
};

TEST(CleanVersusWindow, SameStepsGiveTheSameFileCountsAndRemovedFile) {
  const Sequence sequences[] = {
      {{Step::Dedupe, Step::Filter, Step::Validate, Step::SortDesc},
       false,
       "",
       {"junk", "spam"},
       {"-d", "-k", "junk", "-k", "spam", "-V", "-s", "desc"}},
      {{Step::SortAsc, Step::Validate, Step::Filter, Step::Dedupe},
       true,
       "junk,spam,",
       {},
       {"--sort", "asc", "--bubble", "-V", "--stored-keywords", "-d"}},
      {{Step::Filter, Step::Dedupe, Step::SortAsc},
       false,
       "@x,JUNK,",
       {"mail", "E"},
       {"--stored-keywords", "--keywords", "words.txt", "--dedupe", "-sasc"}},
      {{Step::Validate}, false, "", {}, {"-V"}},
  };
  const std::string list = generatedList();
  for (const auto& s : sequences) {
    std::string line;
    for (const auto& a : s.cliArgs) line += " " + a;
    SCOPED_TRACE("brisko-clean" + line);
    TempDir dir;
    std::filesystem::create_directories(dir.file("work"));
    std::filesystem::create_directories(dir.file("config/brisko"));
    const std::string listFile = dir.write("work/list.txt", list);
    if (!s.stored.empty()) {
      // As the window's settings file writes it: a text starting with "@" gets another.
      const std::string value = (s.stored[0] == '@' ? "@" : "") + s.stored;
      dir.write("config/brisko/brisko.ini", "[prefs]\nfilters=\"" + value + "\"\n");
    }
    std::string words;
    for (const auto& w : s.added) words += w + "\n";
    dir.write("work/words.txt", words);

    // The window.
    FakeWindow window;
    MemoryKeywordStore store;
    if (!s.stored.empty()) store.value = s.stored;
    MainController controller(window, store, AppInfo{1, 5, 34, dir.path().string()}, {});
    controller.Form_Load();
    for (const auto& w : s.added) {
      window.inputs.push_back(w);
      controller.cmdAddToFilter_Click();
    }
    std::string texts;
    controller.openFile(listFile);
    texts += window.statusText + "\n";
    for (const auto step : s.steps) {
      switch (step) {
        case Step::Dedupe:
          controller.cmdRemoveDupes_Click();
          texts += window.statusText + "\n";
          break;
        case Step::Filter:
          controller.cmdFilter_Click();
          texts += window.statusText + "\n";
          break;
        case Step::Validate: {
          // The done text, then the step's notices, which brisko-clean prints after its name.
          const size_t before = window.messages.size();
          controller.cmdValidate_Click();
          for (size_t k = before; k < window.messages.size(); ++k) {
            texts += (k > before ? "brisko-clean: " : "") + window.messages[k].text + "\n";
          }
          break;
        }
        case Step::SortAsc:
        case Step::SortDesc:
          window.descending = step == Step::SortDesc;
          window.optShort = s.bubble;
          controller.cmdSort_Click();
          texts += window.lastMessage() + "\n";
          break;
      }
    }
    const std::string windowList = dir.file("window.txt");
    window.saveAnswers.push_back(windowList);
    controller.cmdSaveList_Click();
    texts += window.lastMessage() + "\n";
    const std::string windowRemoved = dir.file("window.csv");
    const SaveResult removed = saveRemovedFile(windowRemoved, controller.addressList());
    ASSERT_FALSE(removed.error);
    texts += "Wrote " + std::to_string(removed.written) + " removed addresses to file.\n";

    // The command line.
    std::vector<std::string> args = s.cliArgs;
    for (const char* a : {"-o", "out.txt", "-r", "removed.csv", "list.txt"}) args.push_back(a);
    const test::CleanRun run =
        test::runCleanExecutable(dir.file("work"), args, "", dir.file("config"));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, texts);
    const std::string saved = test::readFile(windowList);
    EXPECT_GT(saved.size(), 1000u);
    EXPECT_TRUE(test::readFile(dir.file("work/out.txt")) == saved) << "the saved lists differ";
    EXPECT_GT(removed.written, 50);
    EXPECT_TRUE(test::readFile(dir.file("work/removed.csv")) == test::readFile(windowRemoved))
        << "the removed files differ";
  }
}

}  // namespace
}  // namespace brisko
