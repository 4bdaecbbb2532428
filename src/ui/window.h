// What the controller needs of the main window, and the events the window raises.
// The Qt window implements Window; tests implement it with a fake that answers dialogs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "list/address_list.h"
#include "list/table.h"
#include "steps/removal_summary.h"

namespace brisko {

// The controls whose enabled state the command handlers change: the steps' buttons, numbered
// as the steps' table numbers the steps (the first four named), the save buttons and the tab
// strip. SaveList stands for both save buttons: Save Removed... is available exactly when Save
// File is.
enum class Control : int {
  RemoveDupes = 0,
  Filter = 1,
  Validate = 2,
  Sort = 3,
  SaveList = 1000,
  TabStep = 1001,
  AddList = 1002
};
// The button of the step with index step in the steps' table.
inline Control stepButton(size_t step) { return static_cast<Control>(step); }

enum class Icon { None, Information, Question, Critical };
enum class Buttons { Ok, OkCancel };
enum class Answer { Ok, Cancel };

// The answer to "Load Table": clean the addresses of a column of the table, load the file as a
// plain list, or load nothing.
enum class TableChoice { Table, PlainList, Cancel };
struct TableAnswer {
  TableChoice choice = TableChoice::Cancel;
  size_t column = 0;         // with Table: the column chosen, an index into the columns offered
  std::vector<size_t> more;  // with Table: other columns whose addresses are read too
};

// The settings of a file dialog: the one that loading and saving the list share, or the one
// of the removed addresses.
struct FileDialogSettings {
  std::string fileName;    // preselected file, a full path or empty
  std::string initialDir;  // where the dialog starts when fileName names no folder
  // "Caption|pattern", e.g. "Text Files (*.txt)|*.txt"; several such pairs one after another,
  // the first selected; a pattern of several is separated by ";" ("*.txt;*.csv").
  std::string filter;
  bool confirmOverwrite = false;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual void setTitle(const std::string& title) = 0;
  virtual void setControlEnabled(Control control, bool enabled) = 0;
  // Step pages, one per row of the steps' table.
  virtual void setPageVisible(int page, bool visible) = 0;
  // Selects the tab at 1-based position index without raising a tab click.
  virtual void selectTab(int index) = 0;
  // The hourglass while an operation runs, the default pointer otherwise.
  virtual void setBusyPointer(bool busy) = 0;

  virtual Answer messageBox(const std::string& text, const std::string& title, Icon icon,
                            Buttons buttons) = 0;
  // Returns the text entered, or the empty text when cancelled.
  virtual std::string inputBox(const std::string& message, const std::string& title,
                               const std::string& defaultText) = 0;
  // Return the chosen path (local file-name bytes), or nothing when cancelled.
  virtual std::optional<std::string> openFileDialog(const FileDialogSettings& settings) = 0;
  virtual std::optional<std::string> saveFileDialog(const FileDialogSettings& settings) = 0;
  // "Load Table", for a file whose first line looks like a table's header: the header's
  // columns (byte strings), the one proposed selected at first, and for the column selected
  // two of its values and how many of the first rows' values look like addresses; Cancel
  // when closed.
  virtual TableAnswer askLoadTable(const TableGuess& guess) = 0;
  // For a table with a long field (see list/table.h), which text describes: Load Anyway (the
  // answer Table), Load as Plain List or Cancel (also when closed).
  virtual TableChoice askLongField(const std::string& text) = 0;

  // The path box.
  virtual void setFileLocation(const std::string& path) = 0;
  virtual std::string fileLocation() const = 0;

  // The progress bar, the status label, and one pass over pending window events.
  virtual void setProgressValue(int percent) = 0;
  virtual void setStatusText(const std::string& text) = 0;
  virtual void processEvents() = 0;

  // The keyword list. Keywords are byte strings, each byte one character.
  virtual void addKeyword(const std::string& keyword) = 0;
  virtual void removeKeyword(int index) = 0;
  virtual int selectedKeyword() const = 0;  // -1 when none is selected
  virtual void selectKeyword(int index) = 0;

  // Whether option `option` (its index in the row's options) of step `step`'s page is checked.
  virtual bool optionChecked(size_t step, size_t option) const = 0;
  virtual void setOptionChecked(size_t step, size_t option, bool checked) = 0;

  // A value shown on step `step`'s page (`value`: its index in the row's values, see
  // StepValue): the text in its box, the file name in its box (local file-name bytes), or the
  // file names in its list.
  virtual std::vector<std::string> stepValue(size_t step, size_t value) const = 0;
  virtual void setStepValue(size_t step, size_t value, const std::vector<std::string>& names) = 0;
  // The selected name in a value's list of files; -1 when none is selected.
  virtual int selectedInStepValue(size_t step, size_t value) const = 0;

  // An operation (a load, a step or a save) starts or ends: Stop is offered only while one
  // runs, Review List... and the review window's Put Back and Remove only while none does.
  virtual void setOperationRunning(bool running) = 0;
  // The list the review window shows, after every change to it; nothing while no list is
  // loaded (Review List... is then unavailable and the review window empty). The list stays
  // where it is until the next call.
  virtual void showListChanged(const AddressList* list) = 0;
  // Opens the review window over the list last shown, or brings it to the front.
  virtual void openReview() = 0;
  // The steps run on the list shown, in their order, with their options, counts and times;
  // given after every run and emptied by a load. The review window's Summary lists them.
  virtual void showStepRuns(const std::vector<StepRun>& runs) = 0;

  // Hands a web address to the desktop; failures are silent.
  virtual void openUrl(const std::string& url) = 0;
  // Ends the program once the current event handler returns.
  virtual void quit() = 0;
};

// The window's events, one handler per control event.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  virtual void Form_Load() = 0;
  virtual void Form_Unload() = 0;
  virtual void tabStep_Click(int index) = 0;  // 1-based tab position
  virtual void lblUrl_Click() = 0;
  virtual void cmdBrowse_Click() = 0;
  // Add List...: another list file appended to the one loaded (see AddressList::appendLoaded).
  virtual void cmdAddList_Click() = 0;
  // One local file dropped onto the window (its local file-name bytes): loaded as if chosen
  // in the open dialog. The window drops nothing but local files.
  virtual void fileDropped(const std::string& path) = 0;
  // Several local files dropped at once: loaded as one list, in the drop's order, the first
  // as if chosen in the open dialog and each other as by Add List....
  virtual void filesDropped(const std::vector<std::string>& paths) = 0;
  virtual void cmdSaveList_Click() = 0;
  virtual void cmdSaveRemoved_Click() = 0;
  virtual void cmdRemoveDupes_Click() = 0;
  virtual void cmdValidate_Click() = 0;
  virtual void cmdAddToFilter_Click() = 0;
  virtual void cmdRmvFromFilter_Click() = 0;
  virtual void cmdFilter_Click() = 0;
  virtual void cmdSort_Click() = 0;
  // The button of any step, by its index in the steps' table (the four above included).
  virtual void stepButton_Click(size_t step) = 0;
  // A value on a step's page: its box edited (the user left it or pressed Enter), its
  // Browse... or Add File... button, its Remove button.
  virtual void stepValueEdited(size_t step, size_t value) = 0;
  virtual void stepValueBrowse_Click(size_t step, size_t value) = 0;
  virtual void stepValueRemove_Click(size_t step, size_t value) = 0;
  // Stop, or Esc: ends the running load, step or save at its next yield.
  virtual void cmdStop_Click() = 0;
  virtual void cmdReview_Click() = 0;
  // Put Back in the review window: the entries of these removal records (indexes into the
  // list's removals) return to the list.
  virtual void putBack(const std::vector<uint32_t>& records) = 0;
  // Remove in the review window: the entries in these slots of the list are removed by hand.
  virtual void removeByHand(const std::vector<int32_t>& slots) = 0;
  // Save Report... on the Summary: what the cleaning found as one HTML page, with the first
  // removals of each kind when examples is set.
  virtual void cmdSaveReport_Click(bool examples) = 0;
  // Save Verdicts... on the Summary: every entry (a table's every row) with what the steps
  // decided, as CSV.
  virtual void cmdSaveVerdicts_Click() = 0;
};

}  // namespace brisko
