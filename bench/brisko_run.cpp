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

#include "headless_window.h"
#include "settings/keyword_store.h"
#include "ui/controller.h"

#if defined(BRISKO_RUN_QT)
#include <QApplication>

#include "ui/qt_main_window.h"
#endif

namespace {

using namespace brisko;

#if defined(BRISKO_RUN_QT)
// The real window with every dialog answered.
class AnsweringQtWindow : public QtMainWindow {
 public:
  Answer messageBox(const std::string& text, const std::string&, Icon, Buttons) override {
    lastMessage = text;
    return Answer::Ok;
  }
  std::optional<std::string> openFileDialog(const FileDialogSettings&) override { return openPath; }
  std::optional<std::string> saveFileDialog(const FileDialogSettings&) override { return savePath; }
  bool shortListSelected() const override { return bubble; }
  bool descendingChecked() const override { return descending; }
  std::string openPath, savePath, lastMessage;
  bool bubble = false, descending = false;
};
#else
// Stands in for the Qt window where there is none.
struct AnsweringQtWindow : bench::HeadlessWindow {
  bool bubble = false;
};
#endif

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
  bench::HeadlessWindow* headless = nullptr;
  AnsweringQtWindow* qtWindow = nullptr;
  if (qt) {
#if defined(BRISKO_RUN_QT)
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");  // as the program
    app = std::make_unique<QApplication>(argc, argv);
    qtWindow = new AnsweringQtWindow;
    windowOwner.reset(qtWindow);
    qtWindow->openPath = input;
    qtWindow->savePath = save;
#else
    return usage();
#endif
  } else {
    headless = new bench::HeadlessWindow;
    windowOwner.reset(headless);
    headless->openPath = input;
    headless->savePath = save;
  }
  auto lastMessage = [&]() -> std::string {
    return qt ? qtWindow->lastMessage : headless->lastMessage;
  };
  auto status = [&]() -> std::string {
#if defined(BRISKO_RUN_QT)
    if (qt)
      return qtWindow->findChild<QWidget*>("lblProgress")
          ->property("text")
          .toString()
          .toStdString();
#endif
    return headless->status;
  };

  bench::MemoryStore store;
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
      if (qt) {
        qtWindow->descending = descending;
        qtWindow->bubble = bubble;
      } else {
        headless->descending = descending;
        headless->bubbleSort = bubble;
      }
      t = timed([&] { controller.cmdSort_Click(); });
      report(bubble ? "bubblesort" : "quicksort", controller.addressList().size(), t);
    }
  }
  if (!save.empty()) {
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
