// The command handlers: start-up and close, the tabs, the steps' runs, Stop, the review's
// changes and the keyword list (the file commands are in controller_files.cpp, the steps'
// settings in controller_step_settings.cpp).
#include "ui/controller.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <new>

#include "core/brisko_version.h"
#include "core/counted.h"
#include "list/list_loader.h"
#include "steps/step_catalogue.h"

namespace brisko {

AppInfo builtAppInfo(std::string executableDir) {
  std::string guide = "file://" + userGuideFor(executableDir);
  return AppInfo{BRISKO_VERSION_MAJOR, BRISKO_VERSION_MINOR, BRISKO_VERSION_REVISION,
                 std::move(executableDir), std::move(guide)};
}

// Takes the installed guide first, then the source tree's; for executableDir "/opt/brisko/bin" the
// installed one is "/opt/brisko/share/brisko/usage.md".
std::string userGuideFor(const std::string& executableDir) {
  const std::filesystem::path installed =
      std::filesystem::path(executableDir).parent_path() / "share" / "brisko" / "usage.md";
  // With the error_code overloads, a path that cannot be checked counts as no file instead of
  // throwing.
  std::error_code ec;
  if (std::filesystem::is_regular_file(installed, ec)) return installed.lexically_normal().string();
  if (std::filesystem::is_regular_file(BRISKO_SOURCE_GUIDE, ec)) return BRISKO_SOURCE_GUIDE;
  // When neither exists, the installed path is still returned, so the link names where the guide
  // belongs.
  return installed.lexically_normal().string();
}

MainController::MainController(Window& window, KeywordStore& store, AppInfo info,
                               ProgressDisplay::Clock::duration progressInterval)
    : window_(window),
      store_(store),
      info_(std::move(info)),
      progress_(window, progressInterval),
      patternMatcher_(std::make_unique<PatternMatcher>()) {}

// The ended lambda runs on every way out, so busy_ and the window's running state are never left
// set; only an unknown exception leaves here other than as a Ran.
MainController::Ran MainController::runOperation(const std::function<void()>& op) {
  busy_ = true;
  // Drops a Stop left over from an earlier operation, so it cannot end this one at its first
  // yield.
  progress_.clearStop();
  window_.setOperationRunning(true);
  const auto ended = [&] {
    busy_ = false;
    window_.setOperationRunning(false);
  };
  try {
    op();
  } catch (const OperationAborted&) {
    // Form_Unload asked for the abort while op ran; the program quits only now that op has
    // unwound.
    ended();
    window_.quit();
    return Ran::Failed;
  } catch (const OperationStopped&) {
    ended();
    return Ran::Stopped;
  } catch (const std::bad_alloc&) {
    // Too little memory to finish: the program and the list stay, the window says so.
    ended();
    // A step's after-calls never run when memory runs out, so the progress, the tab strip and the
    // pointer are put back here by hand.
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

// enabled_ keeps each control's last state as this controller set it, whatever the window does
// meanwhile.
void MainController::enable(Control control, bool enabled) {
  enabled_[control] = enabled;
  window_.setControlEnabled(control, enabled);
}

// Puts the window and the working state back to their first state: page 0 shown, the steps flagged
// in the catalogue disabled in its enable order, Save off, a fresh matcher, and no runs or input
// files.
void MainController::startUp() {
  window_.setTitle("Brisko v" + std::to_string(info_.major) + "." + std::to_string(info_.minor) +
                   "." + std::to_string(info_.revision));
  window_.setPageVisible(currentStep_, false);
  window_.setPageVisible(0, true);
  currentStep_ = 0;
  // Tab indexes are one above page indexes (see tabStep_Click), so tab 1 is page 0.
  window_.selectTab(1);
  const auto& steps = stepCatalogue();
  for (const size_t i : stepsInEnableOrder()) {
    if (steps[i].disabledAtStart) enable(stepButton(i), false);
  }
  enable(Control::SaveList, false);
  patternMatcher_ = std::make_unique<PatternMatcher>();
  runs_.clear();
  inputs_.clear();
  window_.showStepRuns(runs_);
  window_.showListChanged(nullptr);
}

// Each stored keyword goes both to the window's list and to keywords_, in the same order, which
// cmdRmvFromFilter_Click relies on when it removes by index.
void MainController::Form_Load() {
  startUp();
  std::vector<std::string> stored;
  loadKeywords(store_, stored);
  for (auto& k : stored) {
    window_.addKeyword(k);
    keywords_.push_back(std::move(k));
  }
  // The version changes so that KeywordSource readers see the loaded list as new.
  ++keywordsVersion_;
  restoreChoices();
  restoreStepValues();
}

// Keywords and choices are saved on every unload; closing_ keeps a second close from asking for
// another abort.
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

// Example: tab 3 shows page 2.
void MainController::tabStep_Click(int index) {
  window_.setPageVisible(currentStep_, false);
  currentStep_ = static_cast<int16_t>(index - 1);
  window_.setPageVisible(currentStep_, true);
}

void MainController::lblUrl_Click() { window_.openUrl(info_.guideUrl); }

void MainController::cmdBrowse_Click() { loadFile(std::nullopt); }

void MainController::fileDropped(const std::string& path) { loadFile(path); }

void MainController::openFile(const std::string& path) { loadFile(path); }

void MainController::cmdRemoveDupes_Click() { runStep(kDuplicatesStep); }
void MainController::cmdFilter_Click() { runStep(kKeywordsStep); }
void MainController::cmdValidate_Click() { runStep(kValidationStep); }
void MainController::cmdSort_Click() { runStep(kSortStep); }
void MainController::stepButton_Click(size_t step) { runStep(step); }

// Every step button comes here: nothing happens while busy, and a step that needs keywords stops
// at a message when the list is empty.
void MainController::runStep(size_t index) {
  if (busy_) return;
  const StepDescription& step = stepCatalogue().at(index);
  if (step.needsKeywords && keywords_.empty()) {
    window_.messageBox(step.missingText, step.missingTitle, Icon::Information, Buttons::Ok);
    return;
  }
  StepInput input{.list = addressList_,
                  .progress = progress_,
                  .matcher = *patternMatcher_,
                  .keywords = this,
                  .self = static_cast<StepId>(index)};
  for (size_t k = 0; k < step.options.size(); ++k) {
    input.options.push_back(window_.optionChecked(index, k));
  }
  input.values = firstValues(step);
  // stepValues_ can be shorter than the catalogue; steps past its end keep their first values.
  if (index < stepValues_.size()) {
    for (size_t k = 0; k < step.values.size(); ++k) {
      input.values[step.values[k].name] = stepValues_[index][k];
    }
  }
  // The call lambda holds done by reference, so a done-text call in step.after sees the text set
  // below; one in step.before sees it empty.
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
  // A stopped run's step.run never returns its count, so what it removed is measured by the
  // removal records added during it.
  const size_t recordsBefore = addressList_.removals().size();
  const auto started = std::chrono::steady_clock::now();
  const Ran ran = runOperation([&] { count = step.run(input); });
  // Failed means the window is closing or has already said memory ran out; no run is recorded.
  if (ran == Ran::Failed) return;
  // The Summary's list of runs; a stopped run counts what it removed.
  const auto removedNow = static_cast<int32_t>(addressList_.removals().size() - recordsBefore);
  runs_.push_back(
      StepRun{step.name, ran == Ran::Stopped ? removedNow : count,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
              describeRun(input)});
  // A run that was stopped, or failed (no DNS server answered), says so beside its options.
  const bool failed = std::any_of(input.notices.begin(), input.notices.end(),
                                  [](const StepNotice& n) { return n.critical; });
  if (ran == Ran::Stopped || failed) {
    std::string& options = runs_.back().options;
    // Example: options "strict" become "strict; stopped", empty options become "stopped"; a
    // critical notice gives "failed" even when the run was also stopped.
    options += std::string(options.empty() ? "" : "; ") + (failed ? "failed" : "stopped");
  }
  window_.showStepRuns(runs_);
  if (ran == Ran::Stopped) {
    // What the run did stays; the window is as after a run, but says so in the status line
    // only, and the step can run again.
    for (const StepCall c : step.after) {
      if (c == StepCall::EnableTabs || c == StepCall::NormalPointer || c == StepCall::EnableSave) {
        call(c);
      }
    }
    // The text comes from the run's own stoppedText first, then from the step's stoppedText given
    // removedNow, then from "Stopped.".
    progress_.ResetProgress(!input.stoppedText.empty() ? input.stoppedText
                            : step.stoppedText         ? step.stoppedText(removedNow)
                                                       : "Stopped.");
    // The step's button comes back on, so a stopped step can run again.
    enable(stepButton(index), true);
    window_.showListChanged(&addressList_);
    return;
  }
  if (step.doneText) done = step.doneText(count);
  for (const StepCall c : step.after) call(c);
  window_.showListChanged(&addressList_);
  // Notices are shown only after a completed run, one message box each, with any detail lines
  // after a blank line.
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

// The request takes effect at the operation's next yield, where runOperation sees it as
// Ran::Stopped.
void MainController::cmdStop_Click() {
  if (busy_) progress_.requestStop();
}

void MainController::cmdReview_Click() {
  if (busy_ || !listLoaded_) return;
  window_.openReview();
}

// n is the count that addressList_.putBack gives, so Save File comes on only when something
// actually came back.
void MainController::putBack(const std::vector<uint32_t>& records) {
  if (busy_ || !listLoaded_ || records.empty()) return;
  const int32_t n = addressList_.putBack(records);
  progress_.ResetProgress("Put back " + counted(n, "address", "addresses") + ".");
  if (n > 0) enable(Control::SaveList, true);
  window_.showListChanged(&addressList_);
}

// Slots outside 0..upper or already removed are skipped, so n counts only new removals, each
// recorded under kByHand with detail 0.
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
  // An empty answer, which is what a cancelled box gives, adds nothing.
  if (answer.empty()) return;
  if (MatchesPattern(*patternMatcher_, kKeywordEntryPattern, answer)) {
    keywords_.push_back(answer);
    ++keywordsVersion_;
    // The version changes so the keyword filter sees the new list.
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
  // No selection (-1) and indexes past the list's end both get the message.
  if (selected < 0 || selected >= static_cast<int>(keywords_.size())) {
    window_.messageBox("Invalid Item/No Item Selected", "Error", Icon::Information, Buttons::Ok);
    return;
  }
  keywords_.erase(keywords_.begin() + selected);
  ++keywordsVersion_;
  saveKeywords(store_, keywords_);
  // The window's list and keywords_ keep the same order, so one index removes the same keyword
  // from both; the filter turns off once the last keyword is gone.
  window_.removeKeyword(selected);
  if (keywords_.empty()) enable(Control::Filter, false);
}

}  // namespace brisko
