// The command handlers.
#include "ui/controller.h"

#include <cerrno>
#include <filesystem>
#include <new>

#include "core/brisko_version.h"
#include "core/counted.h"
#include "list/list_loader.h"
#include "list/list_saver.h"
#include "steps/removal_report.h"
#include "steps/step_catalogue.h"

namespace brisko {

AppInfo builtAppInfo(std::string executableDir) {
  std::string guide = "file://" + userGuideFor(executableDir);
  return AppInfo{BRISKO_VERSION_MAJOR, BRISKO_VERSION_MINOR, BRISKO_VERSION_REVISION,
                 std::move(executableDir), std::move(guide)};
}

std::string userGuideFor(const std::string& executableDir) {
  const std::filesystem::path installed =
      std::filesystem::path(executableDir).parent_path() / "share" / "brisko" / "usage.md";
  std::error_code ec;
  if (std::filesystem::is_regular_file(installed, ec)) return installed.lexically_normal().string();
  if (std::filesystem::is_regular_file(BRISKO_SOURCE_GUIDE, ec)) return BRISKO_SOURCE_GUIDE;
  return installed.lexically_normal().string();
}

namespace {
// A file beside the list, named after it without its last extension, with ending added.
std::string fileBesideList(const std::string& listPath, const char* ending) {
  if (listPath.empty()) return {};
  const size_t slash = listPath.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = listPath.rfind('.');
  // A leading dot starts a hidden file's name, not an extension.
  const size_t end = dot != std::string::npos && dot > nameStart ? dot : listPath.size();
  return listPath.substr(0, end) + ending;
}
}  // namespace

std::string removedFileFor(const std::string& listPath) {
  return fileBesideList(listPath, "-removed.csv");
}

std::string cleanFileFor(const std::string& listPath, bool table) {
  return fileBesideList(listPath, table ? "-clean.csv" : "-clean.txt");
}

MainController::MainController(Window& window, KeywordStore& store, AppInfo info,
                               ProgressDisplay::Clock::duration progressInterval)
    : window_(window),
      store_(store),
      info_(std::move(info)),
      progress_(window, progressInterval),
      patternMatcher_(std::make_unique<PatternMatcher>()) {}

template <typename Op>
MainController::Ran MainController::runOperation(Op&& op) {
  busy_ = true;
  progress_.clearStop();
  window_.setOperationRunning(true);
  const auto ended = [&] {
    busy_ = false;
    window_.setOperationRunning(false);
  };
  try {
    op();
  } catch (const OperationAborted&) {
    ended();
    window_.quit();
    return Ran::Failed;
  } catch (const OperationStopped&) {
    ended();
    return Ran::Stopped;
  } catch (const std::bad_alloc&) {
    // Too little memory to finish: the program and the list stay, the window says so.
    ended();
    progress_.ResetProgress("");
    enable(Control::TabStep, true);
    window_.setBusyPointer(false);
    window_.messageBox(FileError::fromErrno(ENOMEM).message(), "Error", Icon::Critical,
                       Buttons::Ok);
    return Ran::Failed;
  } catch (...) {
    ended();
    throw;
  }
  ended();
  return Ran::Done;
}

void MainController::enable(Control control, bool enabled) {
  enabled_[control] = enabled;
  window_.setControlEnabled(control, enabled);
}

std::string MainController::dialogStartFolder() {
  if (!folders_) return info_.executableDir;
  return startFolder(*folders_, *folderSystem_, info_.executableDir);
}

void MainController::rememberFolderOfList(const std::string& path) {
  if (folders_) rememberFolderOf(*folders_, path);
}

void MainController::startUp() {
  window_.setTitle("Brisko v" + std::to_string(info_.major) + "." + std::to_string(info_.minor) +
                   "." + std::to_string(info_.revision));
  window_.setPageVisible(currentStep_, false);
  window_.setPageVisible(0, true);
  currentStep_ = 0;
  window_.selectTab(1);
  const auto& steps = stepCatalogue();
  for (const size_t i : stepsInEnableOrder()) {
    if (steps[i].disabledAtStart) enable(stepButton(i), false);
  }
  enable(Control::SaveList, false);
  patternMatcher_ = std::make_unique<PatternMatcher>();
  window_.showListChanged(nullptr);
}

void MainController::Form_Load() {
  startUp();
  std::vector<std::string> stored;
  loadKeywords(store_, stored);
  for (auto& k : stored) {
    window_.addKeyword(k);
    keywords_.push_back(std::move(k));
  }
  ++keywordsVersion_;
  restoreChoices();
  restoreStepValues();
}

void MainController::restoreChoices() {
  if (!choices_) return;
  const auto& steps = stepCatalogue();
  for (size_t i = 0; i < steps.size(); ++i) {
    for (size_t k = 0; k < steps[i].options.size(); ++k) {
      const std::string& key = steps[i].options[k].rememberedAs;
      if (key.empty()) continue;
      const std::optional<std::string> value = choices_->read(key);
      if (value == "yes" || value == "no") window_.setOptionChecked(i, k, *value == "yes");
    }
    if (steps[i].rememberedAs.empty()) continue;
    const std::optional<std::string> value = choices_->read(steps[i].rememberedAs);
    if (!value || value->empty()) continue;
    for (size_t k = 0; k < steps[i].options.size(); ++k) {
      if (steps[i].options[k].rememberedValue == *value) window_.setOptionChecked(i, k, true);
    }
  }
}

void MainController::keepChoices() {
  if (!choices_) return;
  const auto& steps = stepCatalogue();
  for (size_t i = 0; i < steps.size(); ++i) {
    for (size_t k = 0; k < steps[i].options.size(); ++k) {
      const std::string& key = steps[i].options[k].rememberedAs;
      if (!key.empty()) choices_->write(key, window_.optionChecked(i, k) ? "yes" : "no");
    }
    if (steps[i].rememberedAs.empty()) continue;
    // The checked option's value; none checked (a check box left clear) is kept as empty.
    std::string checked;
    for (size_t k = 0; k < steps[i].options.size() && checked.empty(); ++k) {
      const std::string& value = steps[i].options[k].rememberedValue;
      if (!value.empty() && window_.optionChecked(i, k)) checked = value;
    }
    choices_->write(steps[i].rememberedAs, checked);
  }
}

void MainController::Form_Unload() {
  saveKeywords(store_, keywords_);
  keepChoices();
  if (closing_) return;
  closing_ = true;
  if (busy_) {
    progress_.requestAbort();  // the running operation unwinds at its next yield, then quits
  } else {
    window_.quit();
  }
}

void MainController::tabStep_Click(int index) {
  window_.setPageVisible(currentStep_, false);
  currentStep_ = static_cast<int16_t>(index - 1);
  window_.setPageVisible(currentStep_, true);
}

void MainController::lblUrl_Click() { window_.openUrl(info_.guideUrl); }

void MainController::cmdBrowse_Click() { loadFile(std::nullopt); }

void MainController::fileDropped(const std::string& path) { loadFile(path); }

void MainController::openFile(const std::string& path) { loadFile(path); }

void MainController::loadFile(const std::optional<std::string>& given) {
  if (busy_) return;
  // What a stopped load gives back: the list loaded before, and the window as it was.
  struct Before {
    AddressList list;
    std::string path, location, dialogName;
    std::map<Control, bool> enabled;
    int16_t step;
  };
  std::optional<Before> before;
  if (listLoaded_) {
    const Answer answer = window_.messageBox(
        "Are you sure you wish to load a new file?  Changes to current file will be lost.",
        "Question", Icon::Question, Buttons::OkCancel);
    if (answer != Answer::Ok) return;
    before.emplace(Before{std::move(addressList_), listPath_, window_.fileLocation(),
                          dlg1_.fileName, enabled_, currentStep_});
    // The loaded flag stays: a list was loaded, and the next load asks again.
    addressList_ = AddressList();
    addressList_.resetToOneEmptySlot();
    startUp();
  }
  // Until a new list has loaded, the list loaded before is given back only on Stop.
  const auto dropBefore = [&] { before.reset(); };

  dlg1_.initialDir = dialogStartFolder();
  dlg1_.filter = "Lists and tables (*.txt *.csv *.tsv)|*.txt;*.csv;*.tsv|All Files (*.*)|*.*";
  // Browse... proposes the list loaded, not a file saved since.
  FileDialogSettings open = dlg1_;
  if (!listPath_.empty()) open.fileName = listPath_;
  const auto chosen = given ? given : window_.openFileDialog(open);
  if (!chosen || chosen->empty()) return dropBefore();
  dlg1_.fileName = *chosen;
  window_.setFileLocation(*chosen);
  // Back to the list loaded before, and the window as it was.
  const auto restoreBefore = [&] {
    if (before) {
      addressList_ = std::move(before->list);
      listPath_ = before->path;
      dlg1_.fileName = before->dialogName;
      window_.setFileLocation(before->location);
      for (const auto& [control, on] : before->enabled) enable(control, on);
      tabStep_Click(before->step + 1);
      window_.selectTab(before->step + 1);
      window_.showListChanged(&addressList_);
    } else {
      window_.setFileLocation("");
    }
  };

  const auto asked = askTableShape(*chosen);
  if (!asked) return restoreBefore();
  std::optional<TableShape> table = *asked;

  LoadResult loaded;
  Ran ran;
  for (;;) {
    // The chosen path's own bytes: the path box shows them as text, which cannot hold every
    // file name.
    ran = runOperation(
        [&] { loaded = loadListFile(*chosen, progress_, FileKinds::RegularOnly, table); });
    if (ran != Ran::Done || !loaded.longField) break;
    // A quoted field that would swallow rows: loaded only as the user says.
    const TableChoice choice = window_.askLongField(longFieldText(*loaded.longField));
    if (choice == TableChoice::Cancel) {
      progress_.ResetProgress("");
      return restoreBefore();
    }
    if (choice == TableChoice::Table) {
      table->multilineFields = true;
    } else {
      table.reset();
    }
  }
  if (ran == Ran::Stopped) {
    restoreBefore();
    progress_.ResetProgress("Stopped: nothing was loaded.");
    return;
  }
  dropBefore();
  if (ran != Ran::Done) return;
  if (loaded.error) {
    window_.messageBox(loaded.error->message(), "File Access Error", Icon::Critical, Buttons::Ok);
    window_.setFileLocation("");
    return;
  }
  addressList_ = std::move(loaded.list);
  listPath_ = *chosen;
  rememberFolderOfList(*chosen);
  for (const size_t i : stepsInEnableOrder()) enable(stepButton(i), true);
  progress_.ResetProgress(loadedStatusText(addressList_));
  listLoaded_ = true;
  window_.showListChanged(&addressList_);
}

std::optional<std::optional<TableShape>> MainController::askTableShape(const std::string& path) {
  const auto start = readFileStart(path, kTableLookBytes);
  const auto guess = start ? guessTable(*start) : std::nullopt;
  if (!guess) return std::optional<TableShape>();
  const TableAnswer answer = window_.askLoadTable(*guess);
  if (answer.choice == TableChoice::Cancel) return std::nullopt;
  if (answer.choice == TableChoice::PlainList) return std::optional<TableShape>();
  // Two columns of the same name: which one is meant is asked.
  const auto same = columnsNamedAlike(guess->names, answer.column);
  if (same.size() > 1 && !confirmTwiceNamedColumn(guess->names, same, answer.column)) {
    return std::nullopt;
  }
  TableShape table{guess->delimiter, true, answer.column, std::nullopt, false, {}};
  for (const size_t k : answer.more) table.more.push_back(ColumnRef{k, std::nullopt});
  return std::optional<TableShape>(std::move(table));
}

bool MainController::confirmTwiceNamedColumn(const std::vector<std::string>& names,
                                             const std::vector<size_t>& same, size_t chosen) {
  const std::string text = "The header names the column \"" + names[chosen] + "\" " +
                           timesText(same.size()) + " (columns " + columnNumbersText(same, "and") +
                           "). Clean the addresses of column " + std::to_string(chosen + 1) + "?";
  return window_.messageBox(text, "Load Table", Icon::Question, Buttons::OkCancel) == Answer::Ok;
}

void MainController::cmdSaveList_Click() {
  if (busy_) return;
  // A new name beside the list, so that one "Yes" cannot replace the list the user loaded
  // (a contacts export, say) with bare addresses; after a save, the name saved to.
  // A table is saved as a table.
  const bool table = addressList_.table() != nullptr;
  if (dlg1_.fileName == listPath_) dlg1_.fileName = cleanFileFor(listPath_, table);
  dlg1_.initialDir = dialogStartFolder();
  dlg1_.confirmOverwrite = true;
  dlg1_.filter = table ? "CSV Files (*.csv)|*.csv" : "Text Files (*.txt)|*.txt";
  const auto chosen = window_.saveFileDialog(dlg1_);
  if (!chosen || chosen->empty()) return;
  dlg1_.fileName = *chosen;

  window_.setBusyPointer(true);
  SaveResult saved;
  const Ran ran = runOperation([&] { saved = saveListFile(*chosen, addressList_, progress_); });
  if (ran == Ran::Stopped) return stoppedSave();
  if (ran != Ran::Done) return;
  if (saved.error) {
    window_.messageBox(saved.error->message(), "File Error", Icon::Critical, Buttons::Ok);
    window_.setBusyPointer(false);
    return;
  }
  window_.setBusyPointer(false);
  rememberFolderOfList(*chosen);
  progress_.ResetProgress("");
  window_.messageBox(
      "Successfully wrote " + std::to_string(saved.written) + " lines of data to file.", "Done",
      Icon::None, Buttons::Ok);
}

void MainController::cmdSaveRemoved_Click() {
  if (busy_) return;
  // A dialog of its own: the list's dialog keeps proposing the list.
  FileDialogSettings settings;
  settings.fileName = removedFileFor(listPath_);
  settings.initialDir = dialogStartFolder();
  settings.filter = "CSV Files (*.csv)|*.csv";
  settings.confirmOverwrite = true;
  const auto chosen = window_.saveFileDialog(settings);
  if (!chosen || chosen->empty()) return;

  window_.setBusyPointer(true);
  SaveResult saved;
  const Ran ran = runOperation([&] { saved = saveRemovedFile(*chosen, addressList_); });
  if (ran == Ran::Stopped) return stoppedSave();
  if (ran != Ran::Done) return;
  window_.setBusyPointer(false);
  // The folder is not remembered: the dialogs start where lists are, and this file is no list.
  if (saved.error) {
    window_.messageBox(saved.error->message(), "File Error", Icon::Critical, Buttons::Ok);
    return;
  }
  window_.messageBox(
      "Wrote " + counted(saved.written, "removed address", "removed addresses") + " to file.",
      "Done", Icon::None, Buttons::Ok);
}

void MainController::cmdRemoveDupes_Click() { runStep(kDuplicatesStep); }
void MainController::cmdFilter_Click() { runStep(kKeywordsStep); }
void MainController::cmdValidate_Click() { runStep(kValidationStep); }
void MainController::cmdSort_Click() { runStep(kSortStep); }
void MainController::stepButton_Click(size_t step) { runStep(step); }

void MainController::runStep(size_t index) {
  if (busy_) return;
  const StepDescription& step = stepCatalogue().at(index);
  if (step.needsKeywords && keywords_.empty()) {
    window_.messageBox(step.missingText, step.missingTitle, Icon::Information, Buttons::Ok);
    return;
  }
  StepInput input{addressList_, progress_, *patternMatcher_,          this, {}, {},
                  {},           {},        static_cast<StepId>(index)};
  for (size_t k = 0; k < step.options.size(); ++k) {
    input.options.push_back(window_.optionChecked(index, k));
  }
  input.values = firstValues(step);
  if (index < stepValues_.size()) {
    for (size_t k = 0; k < step.values.size(); ++k) {
      input.values[step.values[k].name] = stepValues_[index][k];
    }
  }
  std::string done;
  const auto call = [&](StepCall c) {
    switch (c) {
      case StepCall::DisableButton:
        enable(stepButton(index), false);
        break;
      case StepCall::BusyPointer:
        window_.setBusyPointer(true);
        break;
      case StepCall::DisableTabs:
        enable(Control::TabStep, false);
        break;
      case StepCall::ClearProgress:
        progress_.ResetProgress("");
        break;
      case StepCall::ClearProgressToDone:
        progress_.ResetProgress(done);
        break;
      case StepCall::FlushProgress:
        progress_.flush();
        break;
      case StepCall::EnableTabs:
        enable(Control::TabStep, true);
        break;
      case StepCall::NormalPointer:
        window_.setBusyPointer(false);
        break;
      case StepCall::EnableSave:
        enable(Control::SaveList, true);
        break;
      case StepCall::DoneInStatus:
        progress_.setStatusNow(done);
        break;
      case StepCall::DoneInMessage:
        window_.messageBox(done, step.doneTitle, Icon::Information, Buttons::Ok);
        break;
    }
  };
  for (const StepCall c : step.before) call(c);
  int32_t count = 0;
  const size_t recordsBefore = addressList_.removals().size();
  const Ran ran = runOperation([&] { count = step.run(input); });
  if (ran == Ran::Failed) return;
  if (ran == Ran::Stopped) {
    // What the run did stays; the window is as after a run, but says so in the status line
    // only, and the step can run again.
    for (const StepCall c : step.after) {
      if (c == StepCall::EnableTabs || c == StepCall::NormalPointer || c == StepCall::EnableSave) {
        call(c);
      }
    }
    const auto removed = static_cast<int32_t>(addressList_.removals().size() - recordsBefore);
    progress_.ResetProgress(!input.stoppedText.empty() ? input.stoppedText
                            : step.stoppedText         ? step.stoppedText(removed)
                                                       : "Stopped.");
    enable(stepButton(index), true);
    window_.showListChanged(&addressList_);
    return;
  }
  if (step.doneText) done = step.doneText(count);
  for (const StepCall c : step.after) call(c);
  window_.showListChanged(&addressList_);
  for (const StepNotice& notice : input.notices) {
    // The names it concerns under its text, as brisko-clean lists them.
    std::string text = notice.text;
    const std::vector<std::string> lines = shownDetails(notice);
    if (!lines.empty()) text += "\n";
    for (const std::string& line : lines) text += "\n" + line;
    window_.messageBox(text, notice.title, notice.critical ? Icon::Critical : Icon::Information,
                       Buttons::Ok);
  }
}

void MainController::stoppedSave() {
  window_.setBusyPointer(false);
  progress_.ResetProgress("Stopped: nothing was saved.");
}

void MainController::cmdStop_Click() {
  if (busy_) progress_.requestStop();
}

void MainController::cmdReview_Click() {
  if (busy_ || !listLoaded_) return;
  window_.openReview();
}

void MainController::putBack(const std::vector<uint32_t>& records) {
  if (busy_ || !listLoaded_ || records.empty()) return;
  const int32_t n = addressList_.putBack(records);
  progress_.ResetProgress("Put back " + counted(n, "address", "addresses") + ".");
  if (n > 0) enable(Control::SaveList, true);
  window_.showListChanged(&addressList_);
}

void MainController::removeByHand(const std::vector<int32_t>& slots) {
  if (busy_ || !listLoaded_ || slots.empty()) return;
  int32_t n = 0;
  for (const int32_t slot : slots) {
    if (slot < 0 || slot > addressList_.upper() || addressList_.isRemoved(slot)) continue;
    addressList_.markRemoved(slot, kByHand, 0);
    ++n;
  }
  progress_.ResetProgress("Removed " + counted(n, "address", "addresses") + " by hand.");
  if (n > 0) enable(Control::SaveList, true);
  window_.showListChanged(&addressList_);
}

void MainController::cmdAddToFilter_Click() {
  const std::string answer =
      window_.inputBox("Enter a keyword to add.  (a-z0-9@-_.) are valid:", "Enter keyword", "");
  if (answer.empty()) return;
  if (MatchesPattern(*patternMatcher_, kKeywordEntryPattern, answer)) {
    keywords_.push_back(answer);
    ++keywordsVersion_;
    saveKeywords(store_, keywords_);  // kept at once: a crash or a logout loses nothing
    window_.addKeyword(answer);
    window_.selectKeyword(0);
    // The filter waits for a list to run over.
    if (listLoaded_) enable(Control::Filter, true);
  } else {
    window_.messageBox("Invalid Entry", "Error", Icon::Information, Buttons::Ok);
  }
}

void MainController::cmdRmvFromFilter_Click() {
  const int selected = window_.selectedKeyword();
  if (selected < 0 || selected >= static_cast<int>(keywords_.size())) {
    window_.messageBox("Invalid Item/No Item Selected", "Error", Icon::Information, Buttons::Ok);
    return;
  }
  keywords_.erase(keywords_.begin() + selected);
  ++keywordsVersion_;
  saveKeywords(store_, keywords_);
  window_.removeKeyword(selected);
  if (keywords_.empty()) enable(Control::Filter, false);
}

}  // namespace brisko
