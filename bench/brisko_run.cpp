// The bench runner: loads a list file, runs a sequence of steps and saves the survivors, all
// through the controller the window uses, and prints each step's count and time.
//
//   brisko_run INPUT [STEP...] [--save OUT] [--verdicts OUT] [--dump-loaded FILE] [--table N]
//              [--qt]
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
#include <optional>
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

int usageError() {
  std::cerr << "usage: brisko_run INPUT [dupes|validate|filter=FILE|sort=asc|desc[,bubble]]... "
               "[--save OUT] [--verdicts OUT] [--dump-loaded FILE] [--table N] [--qt]\n";
  return 2;
}

struct RunArgs {
  std::string input, save, verdicts, dump;
  std::optional<size_t> tableColumn;  // --table N: load INPUT as a table by its column N (0-based)
  std::vector<std::string> steps;
  bool qt = false;
};

// Reads the command line; nothing when it is wrong.
std::optional<RunArgs> readArgs(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  RunArgs args;
  args.input = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--save" && i + 1 < argc) {
      args.save = argv[++i];
    } else if (a == "--table" && i + 1 < argc) {
      args.tableColumn = std::stoul(argv[++i]);
    } else if (a == "--verdicts" && i + 1 < argc) {
      args.verdicts = argv[++i];
    } else if (a == "--dump-loaded" && i + 1 < argc) {
      args.dump = argv[++i];
    } else if (a == "--qt") {
      args.qt = true;
    } else if (a == "dupes" || a == "validate" || a.rfind("filter=", 0) == 0 ||
               a.rfind("sort=", 0) == 0) {
      args.steps.push_back(a);
    } else {
      return std::nullopt;
    }
  }
  return args;
}

// The keywords of the filter step's file, as the store holds them.
std::string storedKeywordsFor(const std::vector<std::string>& steps) {
  std::string stored;
  for (const auto& s : steps) {
    if (s.rfind("filter=", 0) != 0) continue;
    std::ifstream in(s.substr(7));
    std::vector<std::string> keywords;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) keywords.push_back(line);
    }
    stored = formatKeywords(keywords);
  }
  return stored;
}

// The window the controller talks to: the headless fake, or (brisko_run_qt --qt) the real Qt
// window with its dialogs answered; and what the runner reads from it.
class RunWindow {
 public:
  RunWindow(const RunArgs& args, int& argc, char** argv) : qt_(args.qt) {
#if defined(BRISKO_RUN_QT)
    if (qt_) {
      if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");  // as the program
      app_ = std::make_unique<QApplication>(argc, argv);
      qtWindow_ = new test::AnsweringWindow;
      owner_.reset(qtWindow_);
      qtWindow_->openPath = args.input;
      qtWindow_->savePath = args.save;
      return;
    }
#else
    (void)argc;
    (void)argv;
#endif
    headless_ = new test::FakeWindow;
    owner_.reset(headless_);
    headless_->openFallback = args.input;
    headless_->saveFallback = args.save;
    if (args.tableColumn) {
      headless_->tableAnswers.push_back(TableAnswer{TableChoice::Table, *args.tableColumn, {}});
    }
  }

  Window& window() { return *owner_; }

  // Where the next save dialog points.
  void setSavePath(const std::string& path) {
#if defined(BRISKO_RUN_QT)
    if (qt_) {
      qtWindow_->savePath = path;
      return;
    }
#endif
    headless_->saveFallback = path;
  }

  void start(MainController& controller) {
#if defined(BRISKO_RUN_QT)
    if (qt_) {
      qtWindow_->setEvents(&controller);
      controller.Form_Load();
      qtWindow_->show();
      QCoreApplication::processEvents();
      return;
    }
#endif
    controller.Form_Load();
  }

  std::string lastMessage() const {
#if defined(BRISKO_RUN_QT)
    if (qt_) return qtWindow_->lastText;
#endif
    return headless_->lastMessage();
  }

  std::string status() const {
#if defined(BRISKO_RUN_QT)
    if (qt_) return qtWindow_->findChild<QLabel*>("lblProgress")->text().toStdString();
#endif
    return headless_->statusText;
  }

  // Picks the sort options as a user would.
  void setSortOptions(bool descending, bool bubble) {
#if defined(BRISKO_RUN_QT)
    if (qt_) {
      qtWindow_->findChild<QCheckBox*>("chkDescending")->setChecked(descending);
      qtWindow_->findChild<QRadioButton*>(bubble ? "optShort" : "optLong")->setChecked(true);
      return;
    }
#endif
    headless_->descending = descending;
    headless_->optShort = bubble;
  }

  // Between commands a user's window is idle and repaints what the last command changed; that
  // happens before the next command starts, outside its time.
  void settle() {
#if defined(BRISKO_RUN_QT)
    if (qt_) {
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
#endif
  }

 private:
  bool qt_;
#if defined(BRISKO_RUN_QT)
  std::unique_ptr<QApplication> app_;
  test::AnsweringWindow* qtWindow_ = nullptr;
#endif
  test::FakeWindow* headless_ = nullptr;
  std::unique_ptr<Window> owner_;
};

using Clock = std::chrono::steady_clock;

template <typename F>
double timed(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const std::string& name, long count, double seconds) {
  std::printf("%-10s %10ld %9.4f\n", name.c_str(), count, seconds);
}

// Runs one step as a user clicks it and prints its count and time.
void runStep(const std::string& s, MainController& controller, RunWindow& window) {
  if (s == "dupes") {
    const double t = timed([&] { controller.cmdRemoveDupes_Click(); });
    report("dupes", firstNumber(window.status()), t);
  } else if (s == "validate") {
    const double t = timed([&] { controller.cmdValidate_Click(); });
    report("validate", firstNumber(window.lastMessage()), t);
  } else if (s.rfind("filter=", 0) == 0) {
    const double t = timed([&] { controller.cmdFilter_Click(); });
    report("filter", firstNumber(window.status()), t);
  } else {
    const bool descending = s.find("desc") != std::string::npos;
    const bool bubble = s.find("bubble") != std::string::npos;
    window.setSortOptions(descending, bubble);
    const double t = timed([&] { controller.cmdSort_Click(); });
    report(bubble ? "bubblesort" : "quicksort", controller.addressList().size(), t);
  }
}

void dumpLoaded(const AddressList& list, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  for (int32_t i = 0; i <= list.upper(); ++i) out << list.at(i) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<RunArgs> args = readArgs(argc, argv);
  if (!args) return usageError();
#if !defined(BRISKO_RUN_QT)
  if (args->qt) return usageError();
#endif
  RunWindow window(*args, argc, argv);
  test::MemoryKeywordStore store;
  store.value = storedKeywordsFor(args->steps);
  MainController controller(window.window(), store, builtAppInfo("/tmp"));
  window.start(controller);

  window.settle();
  const double loadTime = timed([&] { controller.cmdBrowse_Click(); });
  if (!controller.listLoaded()) {
    std::cerr << "load failed: " << window.lastMessage() << "\n";
    return 1;
  }
  report("load", controller.addressList().size(), loadTime);
  if (!args->dump.empty()) dumpLoaded(controller.addressList(), args->dump);

  for (const auto& s : args->steps) {
    window.settle();
    runStep(s, controller, window);
  }
  if (!args->save.empty()) {
    window.settle();
    const double saveTime = timed([&] { controller.cmdSaveList_Click(); });
    const std::string message = window.lastMessage();
    if (message.rfind("Successfully", 0) != 0) {
      std::cerr << "save failed: " << message << "\n";
      return 1;
    }
    report("save", firstNumber(message), saveTime);
  }
  if (!args->verdicts.empty()) {
    window.settle();
    window.setSavePath(args->verdicts);
    const double verdictsTime = timed([&] { controller.cmdSaveVerdicts_Click(); });
    const std::string message = window.lastMessage();
    if (message.rfind("Wrote", 0) != 0) {
      std::cerr << "verdicts failed: " << message << "\n";
      return 1;
    }
    report("verdicts", firstNumber(message), verdictsTime);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
  return 0;
}
