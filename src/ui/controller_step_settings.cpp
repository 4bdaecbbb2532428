// The controller's handling of the steps' settings: the options' choices restored from the
// settings file at start-up and kept at the close; the values on the steps' pages (see
// StepValue in the steps' table) restored, checked and kept as the user edits them, files
// chosen in the open dialog, and handed to each run.
#include <algorithm>

#include "steps/step_catalogue.h"
#include "ui/controller.h"

namespace brisko {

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

void MainController::restoreStepValues() {
  const auto& steps = stepCatalogue();
  stepValues_.assign(steps.size(), {});
  for (size_t i = 0; i < steps.size(); ++i) {
    for (size_t k = 0; k < steps[i].values.size(); ++k) {
      const StepValue& value = steps[i].values[k];
      std::optional<std::string> stored;
      if (choices_) stored = choices_->read(value.settingsKey);
      stepValues_[i].push_back(valueFromStored(value, stored.value_or(value.firstValue)));
      if (!value.objectName.empty()) window_.setStepValue(i, k, stepValues_[i][k]);
    }
  }
}

void MainController::keepStepValue(size_t step, size_t value, std::vector<std::string> names) {
  const StepValue& v = stepCatalogue().at(step).values.at(value);
  if (choices_) choices_->write(v.settingsKey, storedValue(names));
  stepValues_.at(step).at(value) = std::move(names);
}

void MainController::stepValueEdited(size_t step, size_t value) {
  const StepValue& v = stepCatalogue().at(step).values.at(value);
  if (v.kind == StepValue::Files) return;  // a list changes through its buttons alone
  std::vector<std::string> shown = window_.stepValue(step, value);
  if (shown.empty()) shown.emplace_back();
  if (shown == stepValues_.at(step).at(value)) return;
  if (v.check && !shown.front().empty()) {
    if (const std::string error = v.check(shown.front()); !error.empty()) {
      window_.messageBox(error, "Error", Icon::Critical, Buttons::Ok);
      window_.setStepValue(step, value, stepValues_[step][value]);  // the value kept stays
      return;
    }
  }
  keepStepValue(step, value, std::move(shown));
}

void MainController::stepValueBrowse_Click(size_t step, size_t value) {
  const StepValue& v = stepCatalogue().at(step).values.at(value);
  FileDialogSettings open;
  open.initialDir = dialogStartFolder();
  open.filter = "Lists and tables (*.txt *.csv *.tsv)|*.txt;*.csv;*.tsv|All Files (*.*)|*.*";
  if (v.kind == StepValue::File) open.fileName = stepValues_.at(step).at(value).front();
  const auto chosen = window_.openFileDialog(open);
  if (!chosen || chosen->empty()) return;
  if (v.kind == StepValue::Files && chosen->find('\n') != std::string::npos) {
    // The settings file keeps a list one name a line.
    window_.messageBox("A file whose name holds a line break cannot be added to the list.",
                       "Error", Icon::Critical, Buttons::Ok);
    return;
  }
  if (v.check) {
    if (const std::string error = v.check(*chosen); !error.empty()) {
      window_.messageBox(error, "Error", Icon::Critical, Buttons::Ok);
      return;
    }
  }
  std::vector<std::string> names = stepValues_.at(step).at(value);
  if (v.kind == StepValue::Files) {
    // A file listed once is listed: adding it again changes nothing.
    if (std::find(names.begin(), names.end(), *chosen) != names.end()) return;
    names.push_back(*chosen);
  } else {
    names = {*chosen};
  }
  window_.setStepValue(step, value, names);
  keepStepValue(step, value, std::move(names));
}

void MainController::stepValueRemove_Click(size_t step, size_t value) {
  std::vector<std::string> names = stepValues_.at(step).at(value);
  const int selected = window_.selectedInStepValue(step, value);
  if (selected < 0 || selected >= static_cast<int>(names.size())) {
    window_.messageBox("Invalid Item/No Item Selected", "Error", Icon::Information, Buttons::Ok);
    return;
  }
  names.erase(names.begin() + selected);
  window_.setStepValue(step, value, names);
  keepStepValue(step, value, std::move(names));
}

}  // namespace brisko
