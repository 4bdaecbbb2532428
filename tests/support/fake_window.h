// A window with no screen: it keeps the state the controller sets, answers dialogs from
// scripted queues (or fixed answers once a queue is empty) and logs every call in order.
// The tests and the bench runner both drive the controller through it.
#pragma once

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/choice_store.h"
#include "settings/folder_store.h"
#include "settings/keyword_store.h"
#include "steps/step_catalogue.h"
#include "ui/window.h"

namespace brisko::test {

// The object name of a control: a step's button as its row names it.
inline std::string controlName(Control c) {
  if (c == Control::SaveList) return "cmdSaveList";
  if (c == Control::TabStep) return "tabStep";
  if (c == Control::AddList) return "cmdAddList";
  return stepCatalogue().at(static_cast<size_t>(c)).buttonName;
}

class FakeWindow : public Window {
 public:
  struct Message {
    std::string text, title;
    Icon icon;
    Buttons buttons;
  };

  void setTitle(const std::string& t) override { title = t; }
  void setControlEnabled(Control c, bool on) override {
    enabled[c] = on;
    if (c == Control::SaveList) saveRemovedEnabled = on;  // as the Qt window does
    log.push_back(std::string(on ? "enable " : "disable ") + controlName(c));
  }
  void setPageVisible(int page, bool visible) override {
    pageVisible.at(static_cast<size_t>(page)) = visible;
  }
  void selectTab(int index) override { selectedTab = index; }
  void setBusyPointer(bool on) override {
    busy = on;
    log.push_back(on ? "hourglass" : "default pointer");
  }
  Answer messageBox(const std::string& text, const std::string& t, Icon icon,
                    Buttons buttons) override {
    messages.push_back(Message{text, t, icon, buttons});
    log.push_back("message " + text);
    if (onMessage) onMessage();
    if (answers.empty()) return Answer::Ok;
    const Answer a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string inputBox(const std::string& message, const std::string& t,
                       const std::string&) override {
    prompts.push_back(message + "|" + t);
    if (inputs.empty()) return {};
    std::string s = inputs.front();
    inputs.pop_front();
    return s;
  }
  std::optional<std::string> openFileDialog(const FileDialogSettings& s) override {
    openRequests.push_back(s);
    log.push_back("open dialog");
    if (onOpenDialog) onOpenDialog();
    return next(openAnswers, openFallback);
  }
  std::optional<std::string> saveFileDialog(const FileDialogSettings& s) override {
    saveRequests.push_back(s);
    log.push_back("save dialog");
    return next(saveAnswers, saveFallback);
  }
  TableAnswer askLoadTable(const TableGuess& guess) override {
    tableQuestions.push_back(TableQuestion{guess.names, guess.column, guess});
    log.push_back("table dialog");
    if (tableAnswers.empty()) return TableAnswer{TableChoice::PlainList, 0, {}};
    const TableAnswer a = tableAnswers.front();
    tableAnswers.pop_front();
    return a;
  }
  TableChoice askLongField(const std::string& text) override {
    longFieldQuestions.push_back(text);
    log.push_back("long field question");
    if (longFieldAnswers.empty()) return TableChoice::Cancel;
    const TableChoice a = longFieldAnswers.front();
    longFieldAnswers.pop_front();
    return a;
  }
  void setFileLocation(const std::string& p) override { fileLoc = p; }
  std::string fileLocation() const override { return fileLoc; }
  void setProgressValue(int v) override { progressValue = v; }
  void setStatusText(const std::string& t) override { statusText = t; }
  void processEvents() override {
    ++processEventsCount;
    if (onProcessEvents) onProcessEvents();
  }
  void addKeyword(const std::string& k) override { combo.push_back(k); }
  void removeKeyword(int i) override {
    combo.erase(combo.begin() + i);
    comboSelected = -1;
  }
  int selectedKeyword() const override { return comboSelected; }
  void selectKeyword(int i) override { comboSelected = i; }
  // The sort's options from optShort and descending; any other step's from `options`, or as
  // its row checks them at first.
  bool optionChecked(size_t step, size_t option) const override {
    if (step == kSortStep) return option == 0 ? optShort : option == 1 ? !optShort : descending;
    const auto set = options.find({step, option});
    if (set != options.end()) return set->second;
    return stepCatalogue().at(step).options.at(option).checkedAtFirst;
  }
  // Option buttons of a group clear the others, as the window's do.
  void setOptionChecked(size_t step, size_t option, bool checked) override {
    if (step == kSortStep) {
      if (option == 2) {
        descending = checked;
      } else if (checked) {
        optShort = option == 0;
      }
      return;
    }
    const auto& all = stepCatalogue().at(step).options;
    if (checked && all.at(option).kind == StepOption::OptionButton) {
      for (size_t k = 0; k < all.size(); ++k) {
        if (all[k].kind == StepOption::OptionButton) options[{step, k}] = false;
      }
    }
    options[{step, option}] = checked;
  }
  // The values on the steps' pages, by step and value; what the user has selected in a list.
  std::vector<std::string> stepValue(size_t step, size_t value) const override {
    const auto found = stepValues.find({step, value});
    return found == stepValues.end() ? std::vector<std::string>{} : found->second;
  }
  void setStepValue(size_t step, size_t value, const std::vector<std::string>& names) override {
    stepValues[{step, value}] = names;
    log.push_back("value " + std::to_string(step) + "." + std::to_string(value) + " " +
                  storedValue(names));
  }
  int selectedInStepValue(size_t step, size_t value) const override {
    const auto found = stepValueSelected.find({step, value});
    return found == stepValueSelected.end() ? -1 : found->second;
  }
  // Kept out of `log`, whose lines the window's older calls fill: the review's own record.
  void setOperationRunning(bool on) override {
    running = on;
    reviewLog.push_back(on ? "running" : "idle");
  }
  void showListChanged(const AddressList* list) override {
    shownList = list;
    reviewLog.push_back(list ? "list changed" : "no list");
  }
  void openReview() override { reviewLog.push_back("open review"); }
  void showStepRuns(const std::vector<StepRun>& runs) override { stepRuns = runs; }
  void openUrl(const std::string& url) override { urls.push_back(url); }
  void quit() override { quitCalled = true; }

  bool isEnabled(Control c) const { return enabled.at(c); }
  std::string lastMessage() const {
    return messages.empty() ? std::string() : messages.back().text;
  }
  int visiblePageCount() const {
    int n = 0;
    for (bool v : pageVisible) n += v;
    return n;
  }

  // State as a freshly created window has it.
  std::string title;
  std::map<Control, bool> enabled{{Control::RemoveDupes, true}, {Control::Filter, true},
                                  {Control::Validate, true},    {Control::Sort, false},
                                  {Control::SaveList, true},    {Control::TabStep, true}};
  // Save Removed..., which takes Save File's state (it has no Control of its own).
  bool saveRemovedEnabled = true;
  std::vector<bool> pageVisible = std::vector<bool>(stepCatalogue().size());  // a page per step
  int selectedTab = 1;
  bool busy = false;
  std::string fileLoc;
  int progressValue = 0;
  std::string statusText;
  std::vector<std::string> combo;
  int comboSelected = -1;
  bool optShort = false;
  bool descending = false;
  std::map<std::pair<size_t, size_t>, bool> options;  // (step, option) of other steps
  std::map<std::pair<size_t, size_t>, std::vector<std::string>> stepValues;  // (step, value)
  std::map<std::pair<size_t, size_t>, int> stepValueSelected;
  std::vector<std::string> urls;
  bool quitCalled = false;
  bool running = false;
  const AddressList* shownList = nullptr;
  std::vector<StepRun> stepRuns;  // as last shown
  std::vector<std::string> reviewLog;
  int processEventsCount = 0;

  std::vector<Message> messages;
  std::deque<Answer> answers;
  std::deque<std::string> inputs;
  std::vector<std::string> prompts;
  std::deque<std::optional<std::string>> openAnswers, saveAnswers;
  // What a file dialog answers when its queue is empty: nothing (cancelled) unless set.
  std::optional<std::string> openFallback, saveFallback;
  std::vector<FileDialogSettings> openRequests, saveRequests;
  // "Load Table": the questions asked, and the answers given in turn (then: as a plain list).
  struct TableQuestion {
    std::vector<std::string> columns;
    size_t detected;
    TableGuess guess;  // the whole of what the dialog is given
  };
  std::vector<TableQuestion> tableQuestions;
  std::deque<TableAnswer> tableAnswers;
  // The long-field question: its texts, and the answers given in turn (then: Cancel).
  std::vector<std::string> longFieldQuestions;
  std::deque<TableChoice> longFieldAnswers;
  std::vector<std::string> log;
  std::function<void()> onProcessEvents, onOpenDialog, onMessage;

 private:
  static std::optional<std::string> next(std::deque<std::optional<std::string>>& q,
                                         const std::optional<std::string>& fallback) {
    if (q.empty()) return fallback;
    auto a = q.front();
    q.pop_front();
    return a;
  }
};

// A settings store in memory.
class MemoryKeywordStore : public KeywordStore {
 public:
  std::optional<std::string> read() override { return value; }
  void remove() override { value.reset(); }
  void write(const std::string& v) override {
    value = v;
    ++writes;
  }
  std::optional<std::string> value;
  int writes = 0;
};

// The window's remembered choices in memory.
class MemoryChoiceStore : public ChoiceStore {
 public:
  std::optional<std::string> read(const std::string& key) override {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
  void write(const std::string& key, const std::string& value) override { values[key] = value; }
  std::map<std::string, std::string> values;
};

// The remembered dialog folder in memory.
class MemoryFolderStore : public FolderStore {
 public:
  std::optional<std::string> read() override { return value; }
  void write(const std::string& v) override { value = v; }
  std::optional<std::string> value;
};

// A file system that holds just the folders it is told of.
class ListedFolders : public FolderSystem {
 public:
  bool isFolder(const std::string& p) const override {
    return folders.count(p) > 0 || writable.count(p) > 0;
  }
  bool isWritableFolder(const std::string& p) const override { return writable.count(p) > 0; }
  // The user's own: every folder here, but those in notOwn.
  bool isOwnFolder(const std::string& p) const override {
    return isFolder(p) && notOwn.count(p) == 0;
  }
  bool userIsRoot() const override { return root; }
  std::string homeFolder() const override { return home; }
  std::set<std::string> folders;   // present, read-only
  std::set<std::string> writable;  // present, writable
  std::set<std::string> notOwn;    // present, another user's
  bool root = false;
  std::string home = "/home/user";
};

}  // namespace brisko::test
