// The main window's controller: the command handlers, the step pages and the rules by which
// commands become available as the user works through the steps. It owns the working state
// (the address list, the loaded flag, the pattern matcher, the keyword list) and speaks to
// the window only through the Window interface.
//
// Command availability: loading enables the four step commands; each step disables its own
// button when clicked, and only the next completed load enables it again (the keyword filter
// also comes back when a keyword is added); a finished removal step enables Save File; the
// sort never does. Save Removed... follows Save File (the window gives it Save File's state).
// While an operation runs, a click on Browse..., Save File, Save Removed... or a step button,
// and a dropped file, is ignored; the keyword buttons and, during a load, the tab strip stay live.
// Stop ends a load (the list as before it), a save (nothing written) or a step (what it did
// so far stays, and its button is available again).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "list/address_list.h"
#include "list/list_saver.h"
#include "settings/choice_store.h"
#include "settings/folder_store.h"
#include "settings/keyword_store.h"
#include "steps/keyword_filter.h"
#include "steps/pattern_matcher.h"
#include "steps/summary_report.h"
#include "ui/progress_display.h"
#include "ui/window.h"

namespace brisko {

struct AppInfo {
  AppInfo() = default;
  AppInfo(int major_, int minor_, int revision_, std::string executableDir_,
          std::string guideUrl_ = {})
      : major(major_),
        minor(minor_),
        revision(revision_),
        executableDir(std::move(executableDir_)),
        guideUrl(std::move(guideUrl_)) {}
  int major = 0;
  int minor = 0;
  int revision = 0;
  std::string executableDir;  // where the file dialogs start when no folder is remembered
  std::string guideUrl;       // the user guide the window's link opens (a file:// address)
};

// The program's own version, from the build, and its user guide beside the executable.
AppInfo builtAppInfo(std::string executableDir);

// Where the user guide is for a program in executableDir: share/brisko/usage.md beside its
// bin folder once installed; running from the build folder, the source tree's
// docs/usage.md.
std::string userGuideFor(const std::string& executableDir);

// The file of removed addresses proposed for a list file: beside it, named after it without
// its last extension, "-removed.csv" added ("/lists/a.txt" gives "/lists/a-removed.csv", a name
// without an extension is kept whole). Nothing for no list.
std::string removedFileFor(const std::string& listPath);
// The name Save File proposes for a list file, beside it in the same way: "-clean.txt", or
// "-clean.csv" for a list loaded as a table.
std::string cleanFileFor(const std::string& listPath, bool table = false);

class MainController final : public WindowEvents, private KeywordSource {
 public:
  MainController(Window& window, KeywordStore& store, AppInfo info,
                 ProgressDisplay::Clock::duration progressInterval = std::chrono::milliseconds(25));

  void Form_Load() override;
  void Form_Unload() override;
  void tabStep_Click(int index) override;
  void lblUrl_Click() override;
  void cmdBrowse_Click() override;
  // Appends another list file, of the loaded list's kind (a plain list, or a table with its
  // header), to the loaded one: every step is available again, and what was removed stays.
  void cmdAddList_Click() override;
  void filesDropped(const std::vector<std::string>& paths) override;
  // The files named on the command line, loaded after start-up as one list (see
  // filesDropped).
  void openFiles(const std::vector<std::string>& paths) { filesDropped(paths); }
  void fileDropped(const std::string& path) override;
  void cmdSaveList_Click() override;
  // Writes the removals the steps recorded as CSV (see steps/removal_report.h) to a file
  // chosen in the save dialog, proposed beside the loaded list.
  void cmdSaveRemoved_Click() override;
  void cmdRemoveDupes_Click() override;
  void cmdValidate_Click() override;
  void cmdAddToFilter_Click() override;
  void cmdRmvFromFilter_Click() override;
  void cmdFilter_Click() override;
  void cmdSort_Click() override;
  void stepButton_Click(size_t step) override;
  // The values on the steps' pages (see StepValue): a text checked and kept as edited, a file
  // chosen in the open dialog, a file added to or removed from a list; each kept in the
  // settings file at once.
  void stepValueEdited(size_t step, size_t value) override;
  void stepValueBrowse_Click(size_t step, size_t value) override;
  void stepValueRemove_Click(size_t step, size_t value) override;
  void cmdStop_Click() override;
  void cmdReview_Click() override;
  // Says "Put back N addresses." and makes Save File available when any came back.
  void putBack(const std::vector<uint32_t>& records) override;
  // Records the entries as removed "by hand"; says "Removed N addresses by hand.".
  void removeByHand(const std::vector<int32_t>& slots) override;
  // Save Report... and Save Verdicts...: a file of their own, chosen in the save dialog and
  // proposed beside the loaded list ("-report.html", "-verdicts.csv"), as Save Removed....
  void cmdSaveReport_Click(bool examples) override;
  void cmdSaveVerdicts_Click() override;

  // Keeps the folder of the list last loaded or saved in store and starts the file dialogs
  // there (see settings/folder_store.h). Without this, the dialogs start in the executable's
  // folder and nothing is remembered.
  void rememberFoldersIn(FolderStore& store, const FolderSystem& system) {
    folders_ = &store;
    folderSystem_ = &system;
  }
  // Keeps the steps' remembered choices (the validation's rule set) in store: restored by
  // Form_Load, kept by Form_Unload. Without this, every run starts with the rows' defaults.
  void rememberChoicesIn(ChoiceStore& store) { choices_ = &store; }
  // The file named on the command line, loaded after start-up as if chosen in the open dialog.
  void openFile(const std::string& path);

  const AddressList& addressList() const { return addressList_; }
  bool listLoaded() const { return listLoaded_; }
  int currentStep() const { return currentStep_; }
  bool busy() const { return busy_; }
  const std::vector<std::string>& keywordList() const { return keywords_; }
  const FileDialogSettings& fileDialog() const { return dlg1_; }
  PatternMatcher& patternMatcher() { return *patternMatcher_; }
  ProgressDisplay& progress() { return progress_; }

 private:
  // KeywordSource
  const std::vector<std::string>& keywords() const override { return keywords_; }
  uint64_t keywordsVersion() const override { return keywordsVersion_; }

  // Runs the step of the steps' table with this index, with the window calls its row lists
  // around the run: the one path of every step button.
  void runStep(size_t index);
  // The steps' remembered choices, from and into choices_.
  void restoreChoices();
  void keepChoices();
  // The steps' values, from choices_ (or the rows' first values) into stepValues_ and the
  // window; one value kept in choices_.
  void restoreStepValues();
  void keepStepValue(size_t step, size_t value, std::vector<std::string> names);
  // The start-up sequence, also run by the reset before a second list is loaded.
  void startUp();
  // Browse..., a drop and the command line: asks before a loaded list is replaced, resets,
  // then loads the given file, or the one chosen in the open dialog when none is given.
  void loadFile(const std::optional<std::string>& given);
  // How an operation ended: done; stopped by the user (the caller says what it left); or
  // failed: the window was closed meanwhile (the program is ending), or memory ran out (the
  // window has said so and is usable again).
  enum class Ran { Done, Stopped, Failed };
  // Runs op as the one operation in progress, with Stop offered while it runs.
  Ran runOperation(const std::function<void()>& op);
  // The window's setControlEnabled, remembered, so that a stopped load can give back the
  // state the window had before it.
  void enable(Control control, bool enabled);
  // For a file whose first line looks like a table's header, asks how to load it: as a table
  // by the columns chosen, or as a plain list (no shape); nothing when the user cancels. A
  // file that does not look like a table is a plain list without asking.
  std::optional<std::optional<TableShape>> askTableShape(const std::string& path);
  // Asks whether column chosen is meant, when the header names it more than once (the columns
  // in same); true for yes.
  bool confirmTwiceNamedColumn(const std::vector<std::string>& names,
                               const std::vector<size_t>& same, size_t chosen);
  // Appends the list file at path to the loaded list (Add List...); false when nothing was
  // added (the window has said why).
  bool addListFile(const std::string& path);
  // What the window says after the user stopped a save.
  void stoppedSave();
  // Save Removed..., Save Report... and Save Verdicts...: asks for a file in a dialog of its
  // own (settings), writes it with save and says what done makes of its count.
  void saveAside(const FileDialogSettings& settings,
                 const std::function<SaveResult(const std::string& path)>& save,
                 const std::function<std::string(int32_t written)>& done);
  // Where the open and save dialogs start.
  std::string dialogStartFolder();
  void rememberFolderOfList(const std::string& path);

  Window& window_;
  KeywordStore& store_;
  FolderStore* folders_ = nullptr;
  ChoiceStore* choices_ = nullptr;
  const FolderSystem* folderSystem_ = nullptr;
  AppInfo info_;
  ProgressDisplay progress_;

  int16_t currentStep_ = 0;
  AddressList addressList_;
  bool listLoaded_ = false;
  std::string listPath_;  // the list file last loaded
  std::unique_ptr<PatternMatcher> patternMatcher_;
  FileDialogSettings dlg1_;
  std::vector<std::string> keywords_;
  uint64_t keywordsVersion_ = 0;
  bool busy_ = false;
  bool closing_ = false;
  std::map<Control, bool> enabled_;  // as last set by this controller
  // The steps' values as kept, by step and then as the row lists them.
  std::vector<std::vector<std::vector<std::string>>> stepValues_;
  std::vector<StepRun> runs_;       // the steps run on the list loaded, in order
  std::vector<ReportFile> inputs_;  // the list's files, as the report names them
};

}  // namespace brisko
