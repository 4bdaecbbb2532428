// Random user events sent into the real Qt window while each long operation yields: clicks on
// every button in view (Browse..., Add List..., Save Removed..., Save File, the step buttons,
// the keyword buttons with valid and invalid keywords typed, Review List... and the review
// window's Put Back and Remove, Stop), tab clicks and access keys, keyword selection, option
// and check box clicks, typing, focus keys, files and text dropped onto the window and, now
// and then, closing the window.
//
// Each seed runs a plan of user steps (load, now and then another list added, the six steps
// in a random order, Check Domains against the tests' own DNS server, Remove Suppressed with a
// suppression file, the review window opened, saves, a second list, close)
// through the real window with the storm, and the same plan on the window that shows nothing
// with no storm. The keyword edits, the stops and the close that the storm really made
// (whatever the event that reached the handler) are replayed on the quiet run at the same
// yield of the same operation, so the two runs must agree on everything after every step: the
// list, the keywords, the messages, the status line, the bar, the command states and the saved
// files. (Check Domains yields as the DNS answers come, so its yields differ from run to run:
// the edits made during it are replayed after it, and it is neither stopped nor closed.) The
// clicks on Browse..., Save Removed..., Save File, the step buttons, Review List... and the
// review window's buttons, and the drops, have no counterpart in the quiet run: they must
// change nothing. Apart from that run,
// the command states and the keyword list are held to the window's rules and the filter's
// result to its documented walk, so a fault both runs share shows as well; a close must end the
// program with the keywords stored as the keyword box holds them and any file being replaced
// left as it was.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QtTest>
#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/answering_window.h"
#include "support/dns_server.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko {
namespace {

using test::AnsweringWindow;
using test::FakeWindow;
using test::MemoryKeywordStore;

// ---- What the storm sends and during what ----------------------------------------------------

enum Op {
  kOpLoad,
  kOpSave,
  kOpDupes,
  kOpFilter,
  kOpValidate,
  kOpQuickSort,
  kOpBubbleSort,
  kOpDomains,
  kOpSuppress,
  kOpAddList,
  kOps
};
const char* const kOpNames[kOps] = {"load",       "save",        "duplicates",    "filter",
                                    "validate",   "quick sort",  "bubble sort",   "check domains",
                                    "suppress",   "add list"};

enum Kind {
  kBrowse,       // click on Browse...
  kSave,         // click on Save File
  kSaveRemoved,  // click on Save Removed...
  kDupes,        // click on Remove Duplicates
  kFilter,       // click on Filter Bad Addresses
  kValidate,     // click on Validate
  kSort,         // click on Sort List
  kAddGood,      // a valid keyword typed, then Add
  kAddBad,       // an invalid keyword (or nothing) typed, then Add
  kRemove,       // click on Remove (keyword)
  kSelect,       // arrow, Home or End keys in the keyword list
  kTab,          // click on a tab
  kAccessKey,    // Alt + an access key (a tab's, Save Removed...'s)
  kOption,       // click on one of the sort options or the check box
  kTyping,       // typing into the path box
  kFocusKeys,    // Tab, Backtab, Space, Return, arrows to the focused control
  kDrop,         // one file, two files or text dragged onto the window and dropped
  kDomains,      // click on Check Domains
  kReview,       // click on Review List...
  kReviewButton, // click on Put Back or Remove in the review window
  kStop,         // click on Stop
  kSuppress,     // click on Remove Suppressed
  kAddList,      // click on Add List...
  kClose,        // the window closed
  kKinds
};
const char* const kKindNames[kKinds] = {
    "Browse", "Save",   "SaveRemoved", "RemoveDupes", "Filter",  "Validate", "Sort",
    "Add(valid)", "Add(invalid)", "Remove", "select", "tab",     "Alt+key",  "option",
    "typing", "keys",   "drop",        "CheckDomains", "Review", "review button", "Stop",
    "Suppress", "AddList", "close"};

const char* const kGoodKeywords[] = {"junk", "spam", ".info", "@junk.example", "zz",
                                     "ann1", "mail", "x",     "e.c",           "bob_"};
const char* const kBadKeywords[] = {"bad word", "a+b", "star*", "comma,key", "semi;colon", ""};

// ---- The real window, instrumented -----------------------------------------------------------

// What the user did to the keyword list or the window, as the controller saw it: recorded
// when the handler asks the window for the typed keyword or the selection, or the window
// closes, with the plan step and the yield within it (0: not during an operation's yield).
struct UserAction {
  enum Type { Add, Remove, Close, Stop } type;
  int step;
  int yield;
  std::string text;
  int index;
};

class StormWindow : public AnsweringWindow {
 public:
  void processEvents() override {
    ++yields;
    if (onYield) onYield();
    AnsweringWindow::processEvents();
  }
  std::string inputBox(const std::string& message, const std::string& title,
                       const std::string& defaultText) override {
    std::string answer = AnsweringWindow::inputBox(message, title, defaultText);
    actions.push_back({UserAction::Add, step, yields, answer, -1});
    return answer;
  }
  int selectedKeyword() const override {
    const int selected = AnsweringWindow::selectedKeyword();
    actions.push_back({UserAction::Remove, step, yields, {}, selected});
    return selected;
  }
  void quit() override {
    ++quitCalls;
    AnsweringWindow::quit();
  }

  std::function<void()> onYield;
  int step = 0;
  int yields = 0;  // within the current plan step
  int quitCalls = 0;
  mutable std::vector<UserAction> actions;

 protected:
  void closeEvent(QCloseEvent* event) override {
    actions.push_back({UserAction::Close, step, yields, {}, -1});
    AnsweringWindow::closeEvent(event);
  }
};

struct Controls {
  explicit Controls(QWidget& w) {
    auto get = [&w]<typename T>(T*& out, const char* name) {
      out = w.findChild<T*>(name);
      if (!out) qFatal("no control %s", name);
    };
    get(browse, "cmdBrowse");
    get(save, "cmdSaveList");
    get(saveRemoved, "cmdSaveRemoved");
    get(dupes, "cmdRemoveDupes");
    get(filter, "cmdFilter");
    get(add, "cmdAddToFilter");
    get(remove, "cmdRmvFromFilter");
    get(validate, "cmdValidate");
    get(sort, "cmdSort");
    get(domains, "cmdCheckDomains");
    get(suppress, "cmdSuppress");
    get(addList, "cmdAddList");
    get(review, "cmdReview");
    get(stop, "cmdStop");
    get(putBack, "cmdPutBack");
    get(removeByHand, "cmdRemove");
    get(reviewWindow, "frmReview");
    get(tabs, "tabStep");
    get(combo, "cboFilter");
    get(optShort, "optShort");
    get(optLong, "optLong");
    get(descending, "chkDescending");
    get(path, "txtFileLoc");
    get(status, "lblProgress");
    get(bar, "ProgressBar1");
    for (int i = 0; i < 6; ++i)
      get(pages[static_cast<size_t>(i)], qPrintable(QString("fraTab%1").arg(i)));
    for (const char* name : {"chkNoMail", "chkThrowaway", "chkRoles", "chkTypos"}) {
      QCheckBox* check = nullptr;
      get(check, name);
      domainChecks.push_back(check);
    }
  }
  QPushButton *browse, *save, *saveRemoved, *dupes, *filter, *add, *remove, *validate, *sort;
  QPushButton *domains, *review, *stop, *putBack, *removeByHand, *suppress, *addList;
  QWidget* reviewWindow;
  std::vector<QCheckBox*> domainChecks;  // in the row's order
  QTabBar* tabs;
  QComboBox* combo;
  QRadioButton *optShort, *optLong;
  QCheckBox* descending;
  QLineEdit* path;
  QLabel* status;
  QProgressBar* bar;
  std::array<QFrame*, 6> pages;
};

// ---- Lists -----------------------------------------------------------------------------------

// A list file of about n fields: addresses on a few domains (some holding the keywords),
// badly formed ones, empty fields, later copies in another letter case, a few lines with two
// fields or quotes. Partly ordered unless shuffled, so the bubble sort makes a modest number
// of passes.
std::string makeListFile(std::mt19937& rng, int n, bool shuffled) {
  const char* names[] = {"ann", "bob", "carl", "dora", "eve", "fred", "gus", "hal", "ida", "jon"};
  const char* domains[] = {"example.com",      "mail.example.org", "junk.example",
                           "spam.example.net", "host.info",        "example.co.uk"};
  auto pick = [&rng](int count) { return static_cast<int>(rng() % static_cast<unsigned>(count)); };
  std::vector<std::string> fields;
  fields.reserve(static_cast<size_t>(n));
  while (static_cast<int>(fields.size()) < n) {
    const int i = static_cast<int>(fields.size());
    const int r = pick(100);
    std::string f;
    if (r < 4) {
      const char* bad[] = {"no-at-sign.example", "two@@example.com",  "@example.com", "a@b",
                           "dot.@example.com",   "sp ace@example.com"};
      f = std::string(bad[pick(6)]) + std::to_string(i);
    } else if (r < 5) {
      f = "";
    } else if (r < 13 && i > 0) {
      f = fields[static_cast<size_t>(pick(i))];  // a copy, letters in another case
      for (char& c : f) {
        if (c >= 'a' && c <= 'z' && pick(3) == 0) c = static_cast<char>(c - 'a' + 'A');
      }
    } else {
      f = std::string(names[pick(10)]) + std::to_string(pick(5000)) + "@" + domains[pick(6)];
    }
    fields.push_back(std::move(f));
  }
  if (shuffled) {
    std::shuffle(fields.begin(), fields.end(), rng);
  } else {
    std::sort(fields.begin(), fields.end());
    for (int k = 0; k < n / 40; ++k) {  // local disorder
      const size_t a = static_cast<size_t>(pick(n - 1));
      std::swap(fields[a], fields[a + 1]);
    }
    for (int k = 0; k < 3; ++k) {  // a few entries far from their place
      const size_t a = static_cast<size_t>(pick(n / 4));
      const size_t b = static_cast<size_t>(n - 1 - pick(n / 4));
      std::swap(fields[a], fields[b]);
    }
  }
  std::string file;
  for (size_t i = 0; i < fields.size(); ++i) {
    const int r = pick(100);
    if (r < 3 && !fields[i].empty()) {
      file += '"' + fields[i] + '"';
    } else {
      file += fields[i];
    }
    if (i + 1 < fields.size() && pick(100) < 4) {
      file += ", ";  // two fields on one line
    } else {
      file += pick(2) ? "\r\n" : "\n";
    }
  }
  return file;
}

std::string storedForm(const std::vector<std::string>& keywords) {
  std::string s;
  for (const auto& k : keywords) s += k + ",";
  return s;
}

std::vector<std::string> comboItems(const QComboBox& combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo.count(); ++i)
    items.push_back(combo.itemText(i).toLatin1().toStdString());
  return items;
}

std::set<std::string> filesIn(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename());
  return names;
}

// ---- The plan --------------------------------------------------------------------------------

struct Step {
  enum Type {
    Load,
    Dupes,
    Filter,
    Validate,
    Sort,
    Domains,
    Suppress,
    AddList,
    Review,
    Save,
    AddKeyword,
    Close
  } type;
  explicit Step(Type t, int listFile = 0) : type(t), list(listFile) {}
  Step(Type t, std::string typed) : type(t), keyword(std::move(typed)) {}
  int list = 0;         // Load: which list file
  bool bubble = false;  // Sort
  bool descending = false;
  std::string keyword;  // AddKeyword
};

const char* stepName(const Step& s) {
  switch (s.type) {
    case Step::Load:
      return "load";
    case Step::Dupes:
      return "duplicates";
    case Step::Filter:
      return "filter";
    case Step::Validate:
      return "validate";
    case Step::Sort:
      return s.bubble ? "bubble sort" : "quick sort";
    case Step::Domains:
      return "check domains";
    case Step::Suppress:
      return "suppress";
    case Step::AddList:
      return "add list";
    case Step::Review:
      return "review";
    case Step::Save:
      return "save";
    case Step::AddKeyword:
      return "add keyword";
    case Step::Close:
      return "close";
  }
  return "?";
}

Op opOf(const Step& s) {
  switch (s.type) {
    case Step::Load:
      return kOpLoad;
    case Step::Dupes:
      return kOpDupes;
    case Step::Filter:
      return kOpFilter;
    case Step::Validate:
      return kOpValidate;
    case Step::Sort:
      return s.bubble ? kOpBubbleSort : kOpQuickSort;
    case Step::Domains:
      return kOpDomains;
    case Step::Suppress:
      return kOpSuppress;
    case Step::AddList:
      return kOpAddList;
    case Step::Save:
      return kOpSave;
    default:
      return kOps;
  }
}

// ---- The window's rules, kept apart from the controller -----------------------------------------

// The command states and the keyword list as the rules make them: loading enables the five
// step commands (after the reset before a second list); each step disables its own command;
// a finished removal step enables Save File; a stopped step enables its own command again,
// and Save File when it is a removal step; an accepted keyword enables the filter once a list
// is loaded, and removing the last one disables it; the tab strip is enabled between
// operations. Clicks on commands during an operation change nothing.
struct Rules {
  static bool acceptable(const std::string& k) {
    if (k.empty()) return false;
    return std::all_of(k.begin(), k.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
             c == '-' || c == '_' || c == '.' || c == '@';
    });
  }
  void edit(const UserAction& a) {
    if (a.type == UserAction::Add && acceptable(a.text)) {
      keywords.push_back(a.text);
      if (loaded) filter = true;
    } else if (a.type == UserAction::Remove && a.index >= 0 &&
               a.index < static_cast<int>(keywords.size())) {
      keywords.erase(keywords.begin() + a.index);
      if (keywords.empty()) filter = false;
    }
  }
  void begin(Step::Type t) {
    filterRuns = false;
    switch (t) {
      case Step::Load:
        if (loaded) validate = dupes = filter = domains = suppress = save = false;
        break;
      case Step::Dupes:
        dupes = false;
        break;
      case Step::Filter:
        filterRuns = !keywords.empty();
        if (filterRuns) filter = false;
        break;
      case Step::Validate:
        validate = false;
        break;
      case Step::Sort:
        sort = false;
        break;
      case Step::Domains:
        domains = false;
        break;
      case Step::Suppress:
        suppress = false;
        break;
      default:
        break;
    }
  }
  void end(Step::Type t) {
    switch (t) {
      case Step::Load:
        validate = dupes = filter = sort = domains = suppress = true;
        loaded = true;
        break;
      case Step::AddList:  // every step available again
        validate = dupes = filter = sort = domains = suppress = true;
        break;
      case Step::Dupes:
      case Step::Validate:
      case Step::Domains:
      case Step::Suppress:
        save = true;
        break;
      case Step::Filter:
        if (filterRuns) save = true;
        break;
      default:
        break;
    }
  }
  // A step stopped by the user (loads and Check Domains are not).
  void stopped(Step::Type t) {
    switch (t) {
      case Step::Dupes:
        dupes = save = true;
        break;
      case Step::Filter:
        filter = save = true;
        break;
      case Step::Validate:
        validate = save = true;
        break;
      case Step::Sort:
        sort = true;
        break;
      case Step::Suppress:
        suppress = save = true;
        break;
      default:
        break;
    }
  }
  bool enabled(Control c) const {
    if (c == stepButton(kDomainsStep)) return domains;
    if (c == stepButton(kSuppressionStep)) return suppress;
    switch (c) {
      case Control::RemoveDupes:
        return dupes;
      case Control::Filter:
        return filter;
      case Control::Validate:
        return validate;
      case Control::Sort:
        return sort;
      case Control::SaveList:
        return save;
      case Control::TabStep:
        return true;
      case Control::AddList:
        return loaded;
    }
    return false;
  }

  bool dupes = false, filter = false, validate = false, sort = false, domains = false;
  bool suppress = false;
  bool save = false;
  bool loaded = false, filterRuns = false;
  std::vector<std::string> keywords;
};

// The filter's documented walk, apart from its implementation: entry j is tested against
// the keywords as they stand after the yields before it (the walk yields after entries 0,
// 500, 1000, ...); an empty keyword occurs in every entry that is not empty.
std::pair<std::vector<std::string>, int> filterAsDocumented(
    std::vector<std::string> list, const std::vector<std::vector<std::string>>& afterYield) {
  int count = 0;
  for (size_t j = 0; j < list.size(); ++j) {
    const size_t y = j == 0 ? 0 : (j - 1) / 500 + 1;
    const auto& keywords = afterYield[std::min(y, afterYield.size() - 1)];
    const bool found = std::any_of(keywords.begin(), keywords.end(), [&](const std::string& k) {
      return k.empty() ? !list[j].empty() : list[j].find(k) != std::string::npos;
    });
    if (found) {
      list[j] = std::string(kRemovedMarker);
      ++count;
    }
  }
  return {list, count};
}

// ---- Figures for the summary -----------------------------------------------------------------

struct Figures {
  std::array<std::array<long, kKinds>, kOps> events{};
  std::array<long, kOps> runs{}, yields{};
  long ignoredClicks = 0;  // clicks on an enabled Browse..., save or step button, ignored
  long ignoredDrops = 0;   // single files dropped, which reach the controller and are ignored
  long activeAccessKeys = 0;
  int seeds = 0;
  int savesOverAFileCutShort = 0;  // closes during a save that replaces an earlier one
};

// ---- One seed --------------------------------------------------------------------------------

class SeedRun {
 public:
  // dns: the DNS server Check Domains asks, "ADDR:PORT".
  SeedRun(unsigned seed, Figures& figures, std::string dns)
      : seed_(seed), rng_(seed), fig_(figures), dns_(std::move(dns)) {}

  // Returns the failures, empty when the seed held every invariant.
  std::vector<std::string> run();

 private:
  bool coin(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  int pick(int count) { return static_cast<int>(rng_() % static_cast<unsigned>(count)); }
  void fail(const std::string& what) {
    failures_.push_back(
        "seed " + std::to_string(seed_) + ", step " + std::to_string(stepIndex_) + " (" +
        (plan_.empty() ? "?" : stepName(plan_[static_cast<size_t>(stepIndex_)])) + "): " + what);
  }
  void expect(bool ok, const std::string& what) {
    if (!ok) fail(what);
  }

  void buildPlan();
  void storm();
  void stormEvent();
  void runRealStep(const Step& s);
  void runQuietStep(const Step& s);
  void replay(int yield);
  // The actions of the current step not replayed yet, all of them (after Check Domains).
  void replayRest();
  void apply(const UserAction& a);
  // Whether the storm stopped the current step's operation.
  bool stopped() const;
  void compare(const Step& s);
  void checkSavedFile();
  void checkClosed();
  void followRules(const Step& s);

  unsigned seed_;
  std::mt19937 rng_;
  Figures& fig_;
  std::string dns_;
  std::vector<std::string> failures_;

  test::TempDir dir_;
  std::string lists_[2], other_, extra_, realOut_, quietOut_, stormOut_;
  std::vector<Step> plan_;
  int stepIndex_ = 0;
  Op op_ = kOps;
  int maxPerYield_ = 0;
  int closeStep_ = -1;
  bool closed_ = false;
  bool inStorm_ = false;
  bool started_ = false;             // the real step's command ran
  std::vector<std::string> loaded_;  // the list as loaded last
  bool bigList_[2] = {false, false};
  bool sortShort_ = false, sortDescending_ = false;  // the options when Sort List was clicked
  std::vector<bool> domainChecks_;  // the checks when Check Domains was clicked
  std::optional<std::string> outBefore_;             // the saved file before a save
  Rules rules_;
  std::vector<std::string> before_;  // the list before the step

  std::unique_ptr<MemoryKeywordStore> realStore_, quietStore_;
  test::MemoryChoiceStore realChoices_, quietChoices_;  // the DNS server, and what Form_Unload keeps
  std::unique_ptr<StormWindow> real_;
  std::unique_ptr<MainController> realController_;
  std::unique_ptr<Controls> ui_;
  std::unique_ptr<FakeWindow> quiet_;
  std::unique_ptr<MainController> quietController_;
  size_t replayed_ = 0;
  int quietYields_ = 0;
};

void SeedRun::buildPlan() {
  const int rounds = coin(0.5) ? 2 : 1;
  for (int r = 0; r < rounds; ++r) {
    plan_.emplace_back(Step::Load, r);
    // Another list after it, now and then.
    if (coin(0.3)) plan_.emplace_back(Step::AddList);
    std::vector<Step> steps;
    for (Step::Type t : {Step::Dupes, Step::Filter, Step::Validate, Step::Sort, Step::Domains,
                         Step::Suppress}) {
      if (coin(0.85)) steps.emplace_back(t);
    }
    std::shuffle(steps.begin(), steps.end(), rng_);
    bool removed = false;
    for (auto& s : steps) {
      if (s.type == Step::Filter && coin(0.3)) {
        plan_.emplace_back(Step::AddKeyword, std::string(kGoodKeywords[pick(10)]));
      }
      if (s.type == Step::Sort) {
        s.bubble = bigList_[r] ? false : coin(0.6);
        s.descending = coin(0.3);
      }
      plan_.push_back(s);
      if (s.type != Step::Sort && removed && coin(0.3)) plan_.emplace_back(Step::Save);
      removed = removed || s.type != Step::Sort;
      // The review window open during the operations after.
      if (coin(0.15)) plan_.emplace_back(Step::Review);
    }
    plan_.emplace_back(Step::Save);
  }
  plan_.emplace_back(Step::Close);
  // In every other seed the storm closes the window during one operation that yields, each
  // kind of operation in turn (any one when the plan lacks that kind).
  if (seed_ % 2 == 0) {
    const Op yielding[] = {kOpLoad, kOpSave, kOpDupes, kOpFilter, kOpValidate, kOpBubbleSort};
    const Op wanted = yielding[(seed_ / 2) % 6];
    std::vector<int> candidates, any;
    for (size_t i = 0; i < plan_.size(); ++i) {
      const Op op = opOf(plan_[i]);
      if (op != kOps && op != kOpQuickSort && op != kOpDomains && op != kOpAddList) {
        any.push_back(static_cast<int>(i));
      }
      if (op == wanted) candidates.push_back(static_cast<int>(i));
    }
    if (candidates.empty()) candidates = any;
    closeStep_ = candidates[static_cast<size_t>(pick(static_cast<int>(candidates.size())))];
  }
}

void SeedRun::storm() {
  if (inStorm_ || closed_) return;
  inStorm_ = true;
  // Should a click on Browse..., Save File or Save Removed... get through, it loads another
  // list or writes another file, and the comparison shows it.
  real_->openPath = other_;
  real_->savePath = stormOut_;
  // While a step runs the tab strip is disabled and its page stays in view; a step or a save
  // shows the hourglass; a load changes neither.
  const Controls& ui = *ui_;
  // Add List... is a load too.
  const bool load = op_ == kOpLoad || op_ == kOpAddList;
  const bool step = !load && op_ != kOpSave;
  expect(ui.tabs->isEnabled() == !step, "the tab strip is live during a step, or dead otherwise");
  expect(ui.browse->isEnabled(), "Browse... was disabled during an operation");
  expect((real_->cursor().shape() == Qt::WaitCursor) == !load,
         "the pointer during the operation is wrong");
  expect(ui.stop->isEnabled(), "Stop was not available during an operation");
  expect(!ui.review->isEnabled() && !ui.putBack->isEnabled() && !ui.removeByHand->isEnabled(),
         "Review List..., Put Back or Remove was available during an operation");
  if (step) {
    const int page = op_ == kOpDupes      ? 0
                     : op_ == kOpFilter   ? 1
                     : op_ == kOpValidate ? 2
                     : op_ == kOpDomains  ? 4
                     : op_ == kOpSuppress ? 5
                                          : 3;
    expect(
        realController_->currentStep() == page && ui.pages[static_cast<size_t>(page)]->isVisible(),
        "the page in view changed during a step");
  }
  const int events = pick(maxPerYield_ + 1);
  for (int i = 0; i < events && !closed_; ++i) stormEvent();
  inStorm_ = false;
}

void SeedRun::stormEvent() {
  Controls& ui = *ui_;
  std::vector<Kind> kinds = {kBrowse, kSave,     kSaveRemoved, kTab,   kAccessKey,
                             kTyping, kFocusKeys, kDrop,        kReview, kAddList};
  if (ui.pages[0]->isVisible()) kinds.push_back(kDupes);
  if (ui.pages[1]->isVisible())
    kinds.insert(kinds.end(), {kFilter, kAddGood, kAddBad, kRemove, kSelect});
  if (ui.pages[2]->isVisible()) kinds.push_back(kValidate);
  if (ui.pages[3]->isVisible()) kinds.insert(kinds.end(), {kSort, kOption});
  if (ui.pages[4]->isVisible()) kinds.insert(kinds.end(), {kDomains, kOption});
  if (ui.pages[5]->isVisible()) kinds.push_back(kSuppress);
  if (ui.reviewWindow->isVisible()) kinds.push_back(kReviewButton);
  // Now and then Stop, in the operations whose yields both runs share.
  if (op_ != kOpLoad && op_ != kOpAddList && op_ != kOpDomains && coin(0.05)) kinds = {kStop};
  Kind kind = kinds[static_cast<size_t>(pick(static_cast<int>(kinds.size())))];
  if (stepIndex_ == closeStep_ && coin(0.3)) kind = kClose;
  ++fig_.events[static_cast<size_t>(op_)][kind];

  auto click = [this](QPushButton* b) {
    if (b->isEnabled()) ++fig_.ignoredClicks;  // reaches its handler, which must ignore it
    QTest::mouseClick(b, Qt::LeftButton);
  };
  auto addKeyword = [&](const std::string& typed) {
    real_->inputs = {typed};
    QTest::mouseClick(ui.add, Qt::LeftButton);
    expect(real_->inputs.empty(), "a click on Add during an operation was not handled");
    real_->inputs.clear();
  };
  switch (kind) {
    case kBrowse:
      click(ui.browse);
      break;
    case kSave:
      click(ui.save);
      break;
    case kSaveRemoved:
      click(ui.saveRemoved);
      break;
    case kDupes:
      click(ui.dupes);
      break;
    case kFilter:
      click(ui.filter);
      break;
    case kValidate:
      click(ui.validate);
      break;
    case kSort:
      click(ui.sort);
      break;
    case kDomains:
      click(ui.domains);
      break;
    case kSuppress:
      click(ui.suppress);
      break;
    case kAddList:
      click(ui.addList);
      break;
    case kReview:
      click(ui.review);
      break;
    case kReviewButton:
      click(coin(0.5) ? ui.putBack : ui.removeByHand);
      break;
    case kStop:
      // It reaches its handler: the quiet run gets it at the same yield.
      real_->actions.push_back({UserAction::Stop, real_->step, real_->yields, {}, -1});
      QTest::mouseClick(ui.stop, Qt::LeftButton);
      break;
    case kAddGood:
      addKeyword(kGoodKeywords[pick(10)]);
      break;
    case kAddBad:
      addKeyword(kBadKeywords[pick(6)]);
      break;
    case kRemove:
      QTest::mouseClick(ui.remove, Qt::LeftButton);
      break;
    case kSelect: {
      const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End};
      QTest::keyClick(ui.combo, keys[pick(4)]);
      break;
    }
    case kTab: {
      const int tab = pick(6);
      QTest::mouseClick(ui.tabs, Qt::LeftButton, {}, ui.tabs->tabRect(tab).center());
      break;
    }
    case kAccessKey: {
      // The tabs', Review List...'s and Save Removed...'s.
      const Qt::Key keys[] = {Qt::Key_R, Qt::Key_F, Qt::Key_V, Qt::Key_S, Qt::Key_D,
                              Qt::Key_P, Qt::Key_M, Qt::Key_L, Qt::Key_A};
      if (QApplication::activeWindow() == real_.get()) ++fig_.activeAccessKeys;
      QTest::keyClick(real_.get(), keys[pick(9)], Qt::AltModifier);
      break;
    }
    case kOption: {
      // The sort's options or the domain checks, whichever page is in view.
      std::vector<QAbstractButton*> options = {ui.optShort, ui.optLong, ui.descending};
      if (ui.pages[4]->isVisible()) options.assign(ui.domainChecks.begin(), ui.domainChecks.end());
      QAbstractButton* b = options[static_cast<size_t>(pick(static_cast<int>(options.size())))];
      QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));  // on the indicator
      break;
    }
    case kTyping: {
      std::string typed;
      for (int i = 0, n = 1 + pick(4); i < n; ++i) typed += "abc/._-1"[pick(8)];
      QTest::keyClicks(ui.path, QString::fromStdString(typed));
      break;
    }
    case kFocusKeys: {
      const Qt::Key keys[] = {Qt::Key_Tab,  Qt::Key_Backtab, Qt::Key_Space, Qt::Key_Return,
                              Qt::Key_Left, Qt::Key_Right,   Qt::Key_Up,    Qt::Key_Down};
      QWidget* focus = real_->focusWidget();
      Qt::Key key = keys[pick(8)];
      // Stop is the one control meant to act during an operation (its own tests show how):
      // the storm passes it by.
      if (focus && focus->objectName() == "cmdStop") key = Qt::Key_Tab;
      QTest::keyClick(focus ? focus : real_.get(), key);
      break;
    }
    case kDrop: {
      // Should a dropped file get through, it asks to replace the list or loads another one,
      // and the comparison shows it.
      QMimeData data;
      const QUrl file = QUrl::fromLocalFile(QString::fromStdString(other_));
      const int what = pick(3);
      if (what == 0) {
        data.setUrls({file});
        ++fig_.ignoredDrops;
      } else if (what == 1) {
        data.setUrls({file, QUrl::fromLocalFile(QString::fromStdString(lists_[0]))});
      } else {
        data.setText(QString::fromStdString(other_));
      }
      const QPointF at(pick(real_->width()), pick(real_->height()));
      QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(real_->windowHandle(), &enter);
      QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(real_->windowHandle(), &drop);
      break;
    }
    case kClose:
      closed_ = true;
      real_->close();
      break;
    case kKinds:
      break;
  }
}

void SeedRun::runRealStep(const Step& s) {
  Controls& ui = *ui_;
  real_->step = stepIndex_;
  real_->yields = 0;
  op_ = opOf(s);
  static constexpr int kMaxPerYield[kOps] = {6, 6, 4, 4, 1, 0, 2, 2, 3, 6};
  maxPerYield_ = op_ == kOps ? 0 : kMaxPerYield[op_];
  started_ = false;
  if (s.type == Step::Filter) before_ = realController_->addressList().texts();
  auto showPage = [&](int tab) {
    QTest::mouseClick(ui.tabs, Qt::LeftButton, {}, ui.tabs->tabRect(tab).center());
    expect(ui.pages[static_cast<size_t>(tab)]->isVisible(), "a tab click left its page hidden");
  };
  auto run = [&](QPushButton* b) {
    started_ = b->isEnabled();
    QTest::mouseClick(b, Qt::LeftButton);
  };
  switch (s.type) {
    case Step::Load:
      real_->openPath = lists_[s.list];
      run(ui.browse);
      break;
    case Step::Dupes:
      showPage(0);
      run(ui.dupes);
      break;
    case Step::Filter:
      showPage(1);
      run(ui.filter);
      break;
    case Step::Validate:
      showPage(2);
      run(ui.validate);
      break;
    case Step::Sort: {
      showPage(3);
      QAbstractButton* option = s.bubble ? static_cast<QAbstractButton*>(ui.optShort) : ui.optLong;
      QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(8, option->height() / 2));
      if (ui.descending->isChecked() != s.descending) {
        QTest::mouseClick(ui.descending, Qt::LeftButton, {},
                          QPoint(8, ui.descending->height() / 2));
      }
      expect(ui.optShort->isChecked() == s.bubble && ui.descending->isChecked() == s.descending,
             "the sort options did not take the clicks");
      sortShort_ = ui.optShort->isChecked();
      sortDescending_ = ui.descending->isChecked();
      run(ui.sort);
      break;
    }
    case Step::Domains:
      showPage(4);
      domainChecks_.clear();
      for (const QCheckBox* check : ui.domainChecks) domainChecks_.push_back(check->isChecked());
      run(ui.domains);
      break;
    case Step::Suppress:
      showPage(5);
      run(ui.suppress);
      break;
    case Step::AddList:
      real_->openPath = extra_;
      run(ui.addList);
      break;
    case Step::Review:
      QTest::mouseClick(ui.review, Qt::LeftButton);
      expect(ui.reviewWindow->isVisible(), "Review List... did not open the review window");
      real_->activateWindow();  // back to the main window, for its access keys
      break;
    case Step::Save: {
      real_->savePath = realOut_;
      outBefore_.reset();
      if (std::filesystem::exists(realOut_)) outBefore_ = test::readFile(realOut_);
      run(ui.save);
      break;
    }
    case Step::AddKeyword:
      showPage(1);
      real_->inputs = {s.keyword};
      QTest::mouseClick(ui.add, Qt::LeftButton);
      real_->inputs.clear();
      break;
    case Step::Close:
      closed_ = true;
      real_->close();
      break;
  }
  if (op_ == kOpQuickSort) expect(real_->yields == 0, "the quick sort yielded");
  if (op_ != kOps && started_) {
    ++fig_.runs[op_];
    fig_.yields[op_] += real_->yields;
  }
}

void SeedRun::apply(const UserAction& a) {
  switch (a.type) {
    case UserAction::Add:
      quiet_->inputs.push_back(a.text);
      quietController_->cmdAddToFilter_Click();
      break;
    case UserAction::Remove:
      quiet_->comboSelected = a.index;
      quietController_->cmdRmvFromFilter_Click();
      break;
    case UserAction::Close:
      quietController_->Form_Unload();
      break;
    case UserAction::Stop:
      quietController_->cmdStop_Click();
      break;
  }
}

void SeedRun::replay(int yield) {
  const auto& actions = real_->actions;
  while (replayed_ < actions.size() && actions[replayed_].step == stepIndex_ &&
         actions[replayed_].yield == yield) {
    apply(actions[replayed_++]);
  }
}

void SeedRun::replayRest() {
  const auto& actions = real_->actions;
  while (replayed_ < actions.size() && actions[replayed_].step == stepIndex_) {
    apply(actions[replayed_++]);
  }
}

bool SeedRun::stopped() const {
  return std::any_of(real_->actions.begin(), real_->actions.end(), [this](const UserAction& a) {
    return a.step == stepIndex_ && a.type == UserAction::Stop;
  });
}

void SeedRun::runQuietStep(const Step& s) {
  quietYields_ = 0;
  replay(0);
  if (started_) {
    MainController& c = *quietController_;
    switch (s.type) {
      case Step::Load:
        quiet_->openFallback = lists_[s.list];
        c.cmdBrowse_Click();
        break;
      case Step::Dupes:
        c.cmdRemoveDupes_Click();
        break;
      case Step::Filter:
        c.cmdFilter_Click();
        break;
      case Step::Validate:
        c.cmdValidate_Click();
        break;
      case Step::Sort:
        quiet_->optShort = sortShort_;
        quiet_->descending = sortDescending_;
        c.cmdSort_Click();
        break;
      case Step::Domains:
        for (size_t k = 0; k < domainChecks_.size(); ++k) {
          quiet_->options[{kDomainsStep, k}] = domainChecks_[k];
        }
        c.stepButton_Click(kDomainsStep);
        break;
      case Step::Suppress:
        c.stepButton_Click(kSuppressionStep);
        break;
      case Step::AddList:
        quiet_->openFallback = extra_;
        c.cmdAddList_Click();
        break;
      case Step::Save:
        quiet_->saveFallback = quietOut_;
        c.cmdSaveList_Click();
        break;
      default:
        break;
    }
  }
  if (s.type == Step::Review) quietController_->cmdReview_Click();
  if (s.type == Step::Domains) {
    // Its yields follow the DNS answers: what the user did during it comes after it.
    replayRest();
    return;
  }
  expect(quietYields_ == real_->yields, "the operation yielded " + std::to_string(real_->yields) +
                                            " times in the window and " +
                                            std::to_string(quietYields_) + " times without clicks");
  expect(replayed_ == real_->actions.size(), "keyword edits or a close left unreplayed");
}

std::string firstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::ostringstream out;
  out << "sizes " << a.size() << " and " << b.size();
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) {
      out << ", first difference at " << i << ": \"" << a[i] << "\" / \"" << b[i] << "\"";
      break;
    }
  }
  return out.str();
}

// Applies the step and the keyword edits made during it to the rules, checks the filter
// against its documented walk, and the window's states against the rules.
void SeedRun::followRules(const Step& s) {
  const MainController& rc = *realController_;
  const bool op = opOf(s) != kOps && started_;
  if (op) rules_.begin(s.type);
  // afterYield[y]: the keywords once the events of yield y were handled.
  std::vector<std::vector<std::string>> afterYield{rules_.keywords};
  for (const auto& a : real_->actions) {
    if (a.step != stepIndex_) continue;
    while (static_cast<int>(afterYield.size()) <= a.yield) afterYield.push_back(afterYield.back());
    rules_.edit(a);
    afterYield[static_cast<size_t>(a.yield)] = rules_.keywords;
  }
  if (closed_) return;
  const bool stop = op && stopped();
  if (op) stop ? rules_.stopped(s.type) : rules_.end(s.type);
  expect(rc.keywordList() == rules_.keywords, "the keyword list \"" + storedForm(rc.keywordList()) +
                                                  "\" is not the one the user made, \"" +
                                                  storedForm(rules_.keywords) + "\"");
  const Controls& ui = *ui_;
  const std::pair<Control, QWidget*> controls[] = {
      {Control::RemoveDupes, ui.dupes}, {Control::Filter, ui.filter},
      {Control::Validate, ui.validate}, {Control::Sort, ui.sort},
      {Control::SaveList, ui.save},     {Control::SaveList, ui.saveRemoved},
      {Control::TabStep, ui.tabs},      {stepButton(kDomainsStep), ui.domains},
      {stepButton(kSuppressionStep), ui.suppress}, {Control::AddList, ui.addList}};
  for (const auto& [control, widget] : controls) {
    expect(widget->isEnabled() == rules_.enabled(control),
           std::string(test::controlName(control)) + " is " +
               (widget->isEnabled() ? "enabled" : "disabled") + " against the rules");
  }
  if (s.type == Step::Filter && rules_.filterRuns && !stop) {
    const auto [expected, count] = filterAsDocumented(before_, afterYield);
    expect(rc.addressList().texts() == expected,
           "the filter's result is not the documented one: " +
               firstDifference(rc.addressList().texts(), expected));
    expect(ui.status->text().toStdString() == "Filtered " + std::to_string(count) + " addresses.",
           "filter status \"" + ui.status->text().toStdString() + "\"");
  }
}

void SeedRun::compare(const Step& s) {
  const Controls& ui = *ui_;
  const MainController& rc = *realController_;
  const MainController& qc = *quietController_;
  expect(!rc.busy(), "the controller is still busy");
  const auto realList = rc.addressList().texts();
  const auto quietList = qc.addressList().texts();
  expect(realList == quietList,
         "the list differs from the one without clicks: " + firstDifference(realList, quietList));
  expect(rc.listLoaded() == qc.listLoaded(), "loaded flags differ");
  expect(rc.keywordList() == qc.keywordList(), "keyword lists differ");
  expect(comboItems(*ui.combo) == rc.keywordList(), "the keyword box and the keywords differ");

  const std::pair<Control, QWidget*> controls[] = {
      {Control::RemoveDupes, ui.dupes}, {Control::Filter, ui.filter},
      {Control::Validate, ui.validate}, {Control::Sort, ui.sort},
      {Control::SaveList, ui.save},     {Control::SaveList, ui.saveRemoved},
      {Control::TabStep, ui.tabs},      {stepButton(kDomainsStep), ui.domains},
      {stepButton(kSuppressionStep), ui.suppress}, {Control::AddList, ui.addList}};
  for (const auto& [control, widget] : controls) {
    expect(widget->isEnabled() == quiet_->isEnabled(control),
           std::string(test::controlName(control)) + " is " +
               (widget->isEnabled() ? "enabled" : "disabled") + " against the rules");
  }
  expect(ui.browse->isEnabled() && ui.add->isEnabled() && ui.remove->isEnabled() &&
             ui.combo->isEnabled() && ui.optShort->isEnabled() && ui.descending->isEnabled(),
         "a control that stays enabled was disabled");
  expect(!quiet_->busy && real_->cursor().shape() == Qt::ArrowCursor, "the hourglass stayed");
  expect(ui.status->text().toStdString() == quiet_->statusText,
         "status \"" + ui.status->text().toStdString() + "\", without clicks \"" +
             quiet_->statusText + "\"");
  expect(ui.bar->value() == quiet_->progressValue, "progress bar differs");
  std::vector<std::string> quietMessages;
  for (const auto& m : quiet_->messages) quietMessages.push_back(m.title + ": " + m.text);
  expect(real_->messages == quietMessages,
         "messages differ: " + firstDifference(real_->messages, quietMessages));
  expect(real_->quitCalls == 0 && !quiet_->quitCalled, "quit without a close");

  int visible = 0;
  for (auto* page : ui.pages) visible += page->isVisible();
  expect(visible == 1 && ui.pages[static_cast<size_t>(rc.currentStep())]->isVisible() &&
             ui.tabs->currentIndex() == rc.currentStep(),
         "the page in view, the selected tab and the current step disagree");
  expect(!std::filesystem::exists(stormOut_),
         "a click on Save File or Save Removed... during an operation wrote a file");

  if ((s.type == Step::Load || s.type == Step::AddList) && started_) loaded_ = realList;
  if (s.type == Step::Save && started_) {
    if (!stopped()) {
      checkSavedFile();
    } else if (outBefore_) {
      expect(test::readFile(realOut_) == *outBefore_, "a stopped save changed the old file");
    } else {
      expect(!std::filesystem::exists(realOut_), "a stopped save wrote a file");
    }
  }
  expect(ui.review->isEnabled() == rc.listLoaded(),
         "Review List... is not available exactly when a list is loaded");
}

void SeedRun::checkSavedFile() {
  const std::string saved = test::readFile(realOut_);
  expect(saved == test::readFile(quietOut_), "the saved file differs from the one without clicks");
  std::map<std::string, int> available;
  for (const auto& t : loaded_) ++available[t];
  size_t at = 0;
  while (at < saved.size()) {
    const size_t end = saved.find("\r\n", at);
    if (end == std::string::npos) {
      fail("the saved file does not end with CR LF");
      break;
    }
    const std::string line = saved.substr(at, end - at);
    expect(line.find('\n') == std::string::npos && line.find('\r') == std::string::npos,
           "a saved line holds a lone line end");
    expect(line != kRemovedMarker, "a removed entry was saved");
    expect(--available[line] >= 0, "saved \"" + line + "\" more often than the list holds it");
    at = end + 2;
  }
  expect(filesIn(std::filesystem::path(realOut_).parent_path()) == std::set<std::string>{"out.txt"},
         "the save left other files beside its own");
}

void SeedRun::checkClosed() {
  const MainController& rc = *realController_;
  const Controls& ui = *ui_;
  expect(real_->quitCalls == 1, "quit called " + std::to_string(real_->quitCalls) + " times");
  expect(quiet_->quitCalled, "the quiet run did not quit");
  expect(!rc.busy(), "the controller is still busy after the close");
  expect(!real_->isVisible(), "the window is still shown");
  const std::string kept = storedForm(comboItems(*ui.combo));
  expect(realStore_->value == kept, "stored \"" + realStore_->value.value_or("<none>") +
                                        "\", the keyword box holds \"" + kept + "\"");
  expect(storedForm(rc.keywordList()) == kept, "the keywords and the keyword box differ");
  expect(rules_.keywords == rc.keywordList(), "the keyword list is not the one the user made");
  expect(realStore_->value == quietStore_->value, "stored keywords differ from the quiet run");
  const auto realList = rc.addressList().texts();
  const auto quietList = quietController_->addressList().texts();
  expect(realList == quietList,
         "the list at the close differs: " + firstDifference(realList, quietList));
  const Step& s = plan_[static_cast<size_t>(stepIndex_)];
  if (s.type == Step::Save && started_) {
    const auto files = filesIn(std::filesystem::path(realOut_).parent_path());
    if (outBefore_) {
      ++fig_.savesOverAFileCutShort;
      expect(test::readFile(realOut_) == *outBefore_, "a save cut short changed the old file");
      expect(files == std::set<std::string>{"out.txt"}, "a save cut short left files behind");
    } else {
      expect(files.empty(), "a save cut short left files behind");
    }
  }
}

std::vector<std::string> SeedRun::run() {
  namespace fs = std::filesystem;
  for (int r = 0; r < 2; ++r) {
    // Every eighth seed loads one big shuffled list first: validation then works with its
    // helper thread, and only the quick sort runs on it.
    bigList_[r] = r == 0 && seed_ % 8 == 0;
    const int n = bigList_[r] ? 18000 : 2000 + pick(2500);
    lists_[r] = dir_.write("list" + std::to_string(r) + ".txt", makeListFile(rng_, n, bigList_[r]));
  }
  other_ = dir_.write("other.txt", "other@example.com\r\n");
  extra_ = dir_.write("extra.txt", makeListFile(rng_, 1500, false));
  // What Remove Suppressed reads: a domain of the lists and a few of their names.
  const std::string suppression = dir_.write(
      "suppress.txt", "@junk.example\nann1@example.com\nbob2@host.info\nnot an address\n");
  realChoices_.values["suppress/files"] = quietChoices_.values["suppress/files"] = suppression;
  for (const char* sub : {"real", "quiet", "storm"}) fs::create_directory(dir_.path() / sub);
  realOut_ = (dir_.path() / "real" / "out.txt").string();
  quietOut_ = (dir_.path() / "quiet" / "out.txt").string();
  stormOut_ = (dir_.path() / "storm" / "out.txt").string();
  buildPlan();

  std::optional<std::string> stored;
  if (coin(0.8)) {
    std::vector<std::string> keywords;
    for (int i = 0, n = pick(5); i < n; ++i) keywords.push_back(kGoodKeywords[pick(10)]);
    stored = storedForm(keywords);
  }
  realStore_ = std::make_unique<MemoryKeywordStore>();
  realStore_->value = stored;
  quietStore_ = std::make_unique<MemoryKeywordStore>();
  quietStore_->value = stored;

  real_ = std::make_unique<StormWindow>();
  realController_ =
      std::make_unique<MainController>(*real_, *realStore_, builtAppInfo(dir_.path().string()));
  realChoices_.values["domains/servers"] = quietChoices_.values["domains/servers"] = dns_;
  realController_->rememberChoicesIn(realChoices_);
  real_->setEvents(realController_.get());
  realController_->Form_Load();
  ui_ = std::make_unique<Controls>(*real_);
  real_->onYield = [this] { storm(); };
  quiet_ = std::make_unique<FakeWindow>();
  quietController_ =
      std::make_unique<MainController>(*quiet_, *quietStore_, builtAppInfo(dir_.path().string()));
  quietController_->rememberChoicesIn(quietChoices_);
  quiet_->onProcessEvents = [this] {
    ++quietYields_;
    replay(quietYields_);
  };
  quietController_->Form_Load();
  rules_.keywords = realController_->keywordList();  // as start-up loaded them

  real_->show();
  if (!QTest::qWaitForWindowExposed(real_.get())) fail("the window was not shown");
  real_->activateWindow();
  (void)QTest::qWaitForWindowActive(real_.get(), 1000);  // access keys need an active window

  for (stepIndex_ = 0; stepIndex_ < static_cast<int>(plan_.size()) && failures_.empty();
       ++stepIndex_) {
    const Step& s = plan_[static_cast<size_t>(stepIndex_)];
    runRealStep(s);
    runQuietStep(s);
    followRules(s);
    if (closed_) {
      checkClosed();
      break;
    }
    compare(s);
  }
  ++fig_.seeds;
  real_->onYield = nullptr;
  quiet_->onProcessEvents = nullptr;
  return failures_;
}

// Drops Qt Test's warnings about clicks on disabled controls (the storm sends plenty).
QtMessageHandler previousHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.contains("not accepted by receiving widget")) return;
  if (previousHandler) previousHandler(type, context, text);
}

}  // namespace

class ClickStormTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { previousHandler = qInstallMessageHandler(quietHandler); }
  void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

  // BRISKO_STORM_SEEDS="first count" picks other seeds, e.g. "17 1" to rerun seed 17 alone.
  void randomEventsDuringEveryOperation() {
    unsigned first = 1, count = 80;
    const QByteArray chosen = qgetenv("BRISKO_STORM_SEEDS");
    if (!chosen.isEmpty()) std::istringstream(chosen.toStdString()) >> first >> count;
    // The lists' domains: four receive mail, junk.example and spam.example.net do not exist.
    test::DnsServer dns(test::DnsServer::Options{
        .zone = "  local-data: \"example.com. MX 10 mx.example.com.\"\n"
                "  local-data: \"mail.example.org. MX 10 mx.example.com.\"\n"
                "  local-data: \"host.info. A 192.0.2.1\"\n"
                "  local-data: \"example.co.uk. MX 10 mx.example.com.\"\n"});
    QVERIFY(dns.ready());
    Figures fig;
    QElapsedTimer timer;
    timer.start();
    for (unsigned seed = first; seed < first + count; ++seed) {
      const auto failures = SeedRun(seed, fig, dns.address()).run();
      if (!failures.empty()) {
        std::string all;
        for (const auto& f : failures) all += "\n  " + f;
        QFAIL(all.c_str());
      }
    }
    long total = 0;
    std::array<long, kKinds> byKind{};
    std::ostringstream perOp;
    for (size_t op = 0; op < kOps; ++op) {
      long sum = 0;
      for (size_t k = 0; k < kKinds; ++k) {
        sum += fig.events[op][k];
        byKind[k] += fig.events[op][k];
      }
      total += sum;
      perOp << (op ? ", " : "") << kOpNames[op] << " " << fig.runs[op] << "/" << fig.yields[op]
            << "/" << sum << "/" << fig.events[op][kClose];
    }
    std::ostringstream kinds;
    for (size_t k = 0; k < kKinds; ++k)
      kinds << (k ? " " : "") << kKindNames[k] << "=" << byKind[k];
    qInfo(
        "click storm: seeds %u-%u, %ld events in %.1f s; runs/yields/events/closes: %s; kinds: "
        "%s; %ld clicks on enabled Browse/Save/step buttons and %ld dropped files ignored, %ld "
        "access keys to the active window, %d saves over an earlier file cut short",
        first, first + count - 1, total, timer.elapsed() / 1000.0, perOp.str().c_str(),
        kinds.str().c_str(), fig.ignoredClicks, fig.ignoredDrops, fig.activeAccessKeys,
        fig.savesOverAFileCutShort);
  }
};

}  // namespace brisko

QTEST_MAIN(brisko::ClickStormTest)
#include "click_storm_test.moc"
