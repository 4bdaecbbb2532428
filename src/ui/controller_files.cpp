// The controller's file commands: loading a list or a table (Browse..., a drop, the command
// line), saving the list and the removed addresses, and where their dialogs start.
#include <cerrno>
#include <filesystem>

#include "core/counted.h"
#include "core/file_system.h"
#include "list/list_loader.h"
#include "list/list_saver.h"
#include "steps/removal_report.h"
#include "steps/summary_report.h"
#include "ui/controller.h"

namespace brisko {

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

std::string MainController::dialogStartFolder() {
  if (!folders_) return info_.executableDir;
  return startFolder(*folders_, *folderSystem_, info_.executableDir);
}

void MainController::rememberFolderOfList(const std::string& path) {
  if (folders_) rememberFolderOf(*folders_, path);
}

void MainController::loadFile(const std::optional<std::string>& given) {
  if (busy_) return;
  // What a stopped load gives back: the list loaded before, and the window as it was.
  struct Before {
    AddressList list;
    std::string path, location, dialogName;
    std::map<Control, bool> enabled;
    int16_t step;
    std::vector<StepRun> runs;
    std::vector<ReportFile> inputs;
  };
  std::optional<Before> before;
  if (listLoaded_) {
    const Answer answer = window_.messageBox(
        "Are you sure you wish to load a new file?  Changes to current file will be lost.",
        "Question", Icon::Question, Buttons::OkCancel);
    if (answer != Answer::Ok) return;
    before.emplace(Before{std::move(addressList_), listPath_, window_.fileLocation(),
                          dlg1_.fileName, enabled_, currentStep_, runs_, inputs_});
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
      runs_ = std::move(before->runs);
      inputs_ = std::move(before->inputs);
      window_.showStepRuns(runs_);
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
  inputs_ = {reportFileOf(*chosen)};
  rememberFolderOfList(*chosen);
  for (const size_t i : stepsInEnableOrder()) enable(stepButton(i), true);
  enable(Control::AddList, true);
  progress_.ResetProgress(loadedStatusText(addressList_));
  listLoaded_ = true;
  window_.showListChanged(&addressList_);
}

void MainController::cmdAddList_Click() {
  if (busy_ || !listLoaded_) return;
  FileDialogSettings open = dlg1_;
  open.initialDir = dialogStartFolder();
  open.fileName.clear();
  const auto chosen = window_.openFileDialog(open);
  if (!chosen || chosen->empty()) return;
  addListFile(*chosen);
}

void MainController::filesDropped(const std::vector<std::string>& paths) {
  if (busy_ || paths.empty()) return;
  const uint64_t before = addressList_.loadId();
  loadFile(paths.front());
  // The first loaded (not cancelled, failed or stopped, which leave the list before it or
  // none): the others after it.
  if (!listLoaded_ || addressList_.loadId() == before) return;
  for (size_t i = 1; i < paths.size(); ++i) {
    if (!addListFile(paths[i])) return;
  }
}

bool MainController::addListFile(const std::string& path) {
  const auto refuse = [&](const std::string& text) {
    window_.messageBox(text, "Add List", Icon::Critical, Buttons::Ok);
    return false;
  };
  // A table takes a table read by the same columns; a plain list, a plain list.
  const LoadedTable* table = addressList_.table();
  std::optional<TableShape> shape;
  if (table) {
    shape = TableShape{table->delimiter, table->header, table->column, std::nullopt, false, {}};
    for (const size_t k : table->more) shape->more.push_back(ColumnRef{k, std::nullopt});
  } else if (const auto start = readFileStart(path, kTableLookBytes); start && guessTable(*start)) {
    return refuse(
        "The file looks like a table, and the list loaded is a plain list: nothing "
        "was added.");
  }
  LoadResult loaded;
  const Ran ran =
      runOperation([&] { loaded = loadListFile(path, progress_, FileKinds::RegularOnly, shape); });
  if (ran == Ran::Stopped) {
    progress_.ResetProgress("Stopped: nothing was added.");
    return false;
  }
  if (ran != Ran::Done) return false;
  if (loaded.error) {
    window_.messageBox(loaded.error->message(), "File Access Error", Icon::Critical, Buttons::Ok);
    return false;
  }
  if (table && loaded.list.table()->names != table->names) {
    const auto& names = loaded.list.table()->names;
    size_t k = 0;
    while (k < names.size() && k < table->names.size() && names[k] == table->names[k]) ++k;
    const auto shown = [](const std::vector<std::string>& n, size_t k) {
      return k < n.size() ? "\"" + n[k] + "\"" : std::string("no column");
    };
    return refuse("The file's columns differ from the table's: column " + std::to_string(k + 1) +
                  " is " + shown(names, k) + " there, " + shown(table->names, k) +
                  " in the table. Nothing was added.");
  }
  if (addressList_.loadedBytes().size() + 1 + loaded.list.loadedBytes().size() >=
      kMaxListFileSize) {
    return refuse(fileTooLargeError().message());
  }
  addressList_.appendLoaded(std::move(loaded.list), listPath_, path);
  inputs_.push_back(reportFileOf(path));
  for (const size_t i : stepsInEnableOrder()) enable(stepButton(i), true);
  progress_.ResetProgress(loadedStatusText(addressList_));
  window_.showListChanged(&addressList_);
  return true;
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
  FileDialogSettings settings;
  settings.fileName = removedFileFor(listPath_);
  settings.filter = "CSV Files (*.csv)|*.csv";
  saveAside(
      settings, [&](const std::string& path) { return saveRemovedFile(path, addressList_); },
      [](int32_t written) {
        return "Wrote " + counted(written, "removed address", "removed addresses") + " to file.";
      });
}

void MainController::cmdSaveVerdicts_Click() {
  if (!listLoaded_) return;
  FileDialogSettings settings;
  settings.fileName = fileBesideList(listPath_, "-verdicts.csv");
  settings.filter = "CSV Files (*.csv)|*.csv";
  const bool table = addressList_.table() != nullptr;
  saveAside(
      settings, [&](const std::string& path) { return saveVerdictsFile(path, addressList_); },
      [table](int32_t written) {
        return "Wrote " +
               (table ? counted(written, "row", "rows") : counted(written, "entry", "entries")) +
               " with their verdicts to file.";
      });
}

void MainController::cmdSaveReport_Click(bool examples) {
  if (!listLoaded_) return;
  FileDialogSettings settings;
  settings.fileName = fileBesideList(listPath_, "-report.html");
  settings.filter = "HTML Files (*.html)|*.html";
  saveAside(
      settings,
      [&](const std::string& path) {
        return saveReportFile(path, addressList_, inputs_, runs_, examples);
      },
      [](int32_t) { return std::string("Wrote the report to file."); });
}

void MainController::saveAside(const FileDialogSettings& given,
                               const std::function<SaveResult(const std::string& path)>& save,
                               const std::function<std::string(int32_t written)>& done) {
  if (busy_) return;
  // A dialog of its own: the list's dialog keeps proposing the list.
  FileDialogSettings settings = given;
  settings.initialDir = dialogStartFolder();
  settings.confirmOverwrite = true;
  const auto chosen = window_.saveFileDialog(settings);
  if (!chosen || chosen->empty()) return;
  // The list's own files stay as they are: Save File is the one command that replaces them.
  bool listFile = listLoaded_ && sameFile(*chosen, listPath_);
  for (const auto& source : addressList_.sources())
    listFile = listFile || sameFile(*chosen, source.name);
  if (listFile) {
    window_.messageBox(
        "That file is the list that is loaded. Choose another name to keep the list file as it is.",
        "File Error", Icon::Critical, Buttons::Ok);
    return;
  }

  window_.setBusyPointer(true);
  SaveResult saved;
  const Ran ran = runOperation([&] { saved = save(*chosen); });
  if (ran == Ran::Stopped) return stoppedSave();
  if (ran != Ran::Done) return;
  window_.setBusyPointer(false);
  // The folder is not remembered: the dialogs start where lists are, and these files are no
  // lists.
  if (saved.error) {
    window_.messageBox(saved.error->message(), "File Error", Icon::Critical, Buttons::Ok);
    return;
  }
  window_.messageBox(done(saved.written), "Done", Icon::None, Buttons::Ok);
}

void MainController::stoppedSave() {
  window_.setBusyPointer(false);
  progress_.ResetProgress("Stopped: nothing was saved.");
}

}  // namespace brisko
