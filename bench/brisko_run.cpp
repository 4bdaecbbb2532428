// The bench runner: loads a list file, runs a sequence of steps and saves the survivors, all
// through the controller the window uses, and prints each step's count and time.
//
//   brisko_run INPUT [STEP...] [--save OUT] [--dump-loaded FILE] [--qt]
//   STEP: dupes | validate | filter=KEYWORDS_FILE | sort=asc|desc[,bubble]
//
// brisko_run_qt takes --qt: it runs the real Qt window (shown, on whatever platform Qt picks;
// offscreen works) with its dialogs answered. Otherwise the window shows nothing, and
// brisko_run links no Qt at all, so its start-up is the program's own. --dump-loaded writes the
// list as loaded, one entry per line with LF, for other tools to read.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "settings/keyword_store.h"
#include "support/fake_window.h"
#include "ui/controller.h"

#if defined(BRISKO_RUN_QT)
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

#include "support/answering_window.h"
#endif

namespace {

using namespace brisko;

// The first number in a text.
long firstNumber(const std::string& text) {
  const auto at = text.find_first_of("0123456789");
  return at == std::string::npos ? -1 : std::stol(text.substr(at));
}

int usage() {
  std::cerr << "usage: brisko_run INPUT [dupes|validate|filter=FILE|sort=asc|desc[,bubble]]... "
               "[--save OUT] [--dump-loaded FILE] [--qt]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string input = argv[1], save, dump;
  std::vector<std::string> steps;
  bool qt = false;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--save" && i + 1 < argc) {
      save = argv[++i];
    } else if (a == "--dump-loaded" && i + 1 < argc) {
      dump = argv[++i];
    } else if (a == "--qt") {
      qt = true;
    } else if (a == "dupes" || a == "validate" || a.rfind("filter=", 0) == 0 ||
               a.rfind("sort=", 0) == 0) {
      steps.push_back(a);
    } else {
      return usage();
    }
  }

#if defined(BRISKO_RUN_QT)
  std::unique_ptr<QApplication> app;
#endif
  std::unique_ptr<Window> windowOwner;
  test::FakeWindow* headless = nullptr;
#if defined(BRISKO_RUN_QT)
  test::AnsweringWindow* qtWindow = nullptr;
#endif
  if (qt) {
#if defined(BRISKO_RUN_QT)
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");  // as the program
    app = std::make_unique<QApplication>(argc, argv);
    qtWindow = new test::AnsweringWindow;
    windowOwner.reset(qtWindow);
    qtWindow->openPath = input;
    qtWindow->savePath = save;
#else
    return usage();
#endif
  } else {
    headless = new test::FakeWindow;
    windowOwner.reset(headless);
    headless->openFallback = input;
    headless->saveFallback = save;
  }
  auto lastMessage = [&]() -> std::string {
#if defined(BRISKO_RUN_QT)
    if (qt) return qtWindow->lastText;
#endif
    return headless->lastMessage();
  };
  auto status = [&]() -> std::string {
#if defined(BRISKO_RUN_QT)
    if (qt) return qtWindow->findChild<QLabel*>("lblProgress")->text().toStdString();
#endif
    return headless->statusText;
  };
  // Picks the sort options as a user would.
  auto setSortOptions = [&](bool descending, bool bubble) {
#if defined(BRISKO_RUN_QT)
    if (qt) {
      qtWindow->findChild<QCheckBox*>("chkDescending")->setChecked(descending);
      qtWindow->findChild<QRadioButton*>(bubble ? "optShort" : "optLong")->setChecked(true);
      return;
    }
#endif
    headless->descending = descending;
    headless->optShort = bubble;
  };

  test::MemoryKeywordStore store;
  for (const auto& s : steps) {
    if (s.rfind("filter=", 0) == 0) {
      std::ifstream in(s.substr(7));
      std::vector<std::string> keywords;
      for (std::string line; std::getline(in, line);) {
        if (!line.empty()) keywords.push_back(line);
      }
      store.value = formatKeywords(keywords);
    }
  }
  MainController controller(*windowOwner, store, builtAppInfo("/tmp"));
#if defined(BRISKO_RUN_QT)
  if (qt) {
    qtWindow->setEvents(&controller);
    controller.Form_Load();
    qtWindow->show();
    QCoreApplication::processEvents();
  } else {
    controller.Form_Load();
  }
#else
  controller.Form_Load();
#endif

  using Clock = std::chrono::steady_clock;
  auto timed = [](auto&& f) {
    const auto start = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  auto report = [](const std::string& name, long count, double seconds) {
    std::printf("%-10s %10ld %9.4f\n", name.c_str(), count, seconds);
  };

  // Between commands a user's window is idle and repaints what the last command changed; that
  // happens before the next command starts, outside its time.
  auto settle = [&] {
#if defined(BRISKO_RUN_QT)
    if (qt) {
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
#endif
  };

  settle();
  double t = timed([&] { controller.cmdBrowse_Click(); });
  if (!controller.listLoaded()) {
    std::cerr << "load failed: " << lastMessage() << "\n";
    return 1;
  }
  report("load", controller.addressList().size(), t);
  if (!dump.empty()) {
    std::ofstream out(dump, std::ios::binary);
    const auto& list = controller.addressList();
    for (int32_t i = 0; i <= list.upper(); ++i) out << list.at(i) << '\n';
  }

  for (const auto& s : steps) {
    settle();
    if (s == "dupes") {
      t = timed([&] { controller.cmdRemoveDupes_Click(); });
      report("dupes", firstNumber(status()), t);
    } else if (s == "validate") {
      t = timed([&] { controller.cmdValidate_Click(); });
      report("validate", firstNumber(lastMessage()), t);
    } else if (s.rfind("filter=", 0) == 0) {
      t = timed([&] { controller.cmdFilter_Click(); });
      report("filter", firstNumber(status()), t);
    } else {
      const bool descending = s.find("desc") != std::string::npos;
      const bool bubble = s.find("bubble") != std::string::npos;
      setSortOptions(descending, bubble);
      t = timed([&] { controller.cmdSort_Click(); });
      report(bubble ? "bubblesort" : "quicksort", controller.addressList().size(), t);
    }
  }
  if (!save.empty()) {
    settle();
    t = timed([&] { controller.cmdSaveList_Click(); });
    const std::string message = lastMessage();
    if (message.rfind("Successfully", 0) != 0) {
      std::cerr << "save failed: " << message << "\n";
      return 1;
    }
    report("save", firstNumber(message), t);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
  return 0;
}
