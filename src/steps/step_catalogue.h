// The steps' table: one row per step with all that the window, the controller, brisko-clean
// and the removal report know of it, and the function that runs it. The window builds a tab
// and a page per row, the controller runs every row through one path, brisko-clean reads its
// options and prints its help from the rows, and the report names steps and reasons by them.
// A new step is one row and its function. Knows no Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/progress.h"
#include "list/address_list.h"

namespace brisko {

class KeywordSource;
class PatternMatcher;

// The rows of the steps, in tab order; their indexes are the StepIds of their removals.
inline constexpr StepId kDuplicatesStep = 0;
inline constexpr StepId kKeywordsStep = 1;
inline constexpr StepId kValidationStep = 2;
inline constexpr StepId kSortStep = 3;
inline constexpr StepId kDomainsStep = 4;
// Room for this many rows: a StepId names any of them.
inline constexpr size_t kMostSteps = 64;

// A check box or an option button on a step's page. The option buttons of a page form one
// group, of which one is checked.
struct StepOption {
  enum Kind { CheckBox, OptionButton } kind = CheckBox;
  std::string objectName;  // "chkDescending"
  std::string caption;
  bool checkedAtFirst = false;
  std::string toolTip;
  // The option's value in the settings file, for a row whose choice is remembered (see
  // StepDescription::rememberedAs); empty for none.
  std::string rememberedValue;
  // For a check box remembered on its own: its key in the settings file ("domains/roles"),
  // whose value is "yes" or "no"; empty for none.
  std::string rememberedAs;
};

// What a run gets: the list, the progress display, and what the caller holds.
// Something a run has to say besides its done text: a message box in the window, lines on
// standard error in brisko-clean.
struct StepNotice {
  std::string title;
  std::string text;
  bool critical = false;             // the critical icon; brisko-clean then ends with status 1
  std::vector<std::string> details;  // the names it concerns, a line each under the text
};
// The lines of a notice's details as shown under its text, in the window and by brisko-clean:
// the first 20, then "and N more" for the rest.
std::vector<std::string> shownDetails(const StepNotice& notice);

// A text a step's run reads by its name (the DNS servers Check Domains asks): the window keeps
// it in the settings file under settingsKey (firstValue while none is kept), brisko-clean takes
// it from the row's word of kind Text that names it, and check says what is wrong with a value
// (empty when nothing is).
struct StepText {
  std::string name;         // "servers"
  std::string settingsKey;  // "domains/servers"
  std::string firstValue;
  std::string (*check)(std::string_view value) = nullptr;
};

struct StepInput {
  AddressList& list;
  Progress& progress;
  PatternMatcher& matcher;
  const KeywordSource* keywords = nullptr;  // the keyword filter's words
  std::vector<bool> options;                // the page's options as checked, in row order
  // The row's texts by name (see StepText), each given or its first value.
  std::map<std::string, std::string> texts;
  // Filled by the run: what it has to say, and what the status line says should the user stop
  // it now (empty: the row's stoppedText).
  std::vector<StepNotice> notices;
  std::string stoppedText;
  // The row's own index in the table: the StepId its removals are recorded under.
  StepId self = 0;
};

// The window calls around a run, in the order a row lists them. Before the run:
// DisableButton (the step's own), BusyPointer, DisableTabs. After it: ClearProgress (bar and
// status line empty), ClearProgressToDone (the done text in the status line), FlushProgress
// (the last report shown), EnableTabs, NormalPointer, EnableSave, DoneInStatus (the done text
// shown at once), DoneInMessage (the done text in a message box titled doneTitle).
enum class StepCall : uint8_t {
  DisableButton,
  BusyPointer,
  DisableTabs,
  ClearProgress,
  ClearProgressToDone,
  FlushProgress,
  EnableTabs,
  NormalPointer,
  EnableSave,
  DoneInStatus,
  DoneInMessage,
};

// A word of brisko-clean's command line for a step, and what it does:
// - Step: adds a run of the step;
// - Choice: adds a run with the option `option` checked when the value is the second of
//   `choices` ("-s desc"), and not when it is the first;
// - Keyword, KeywordFile, StoredKeywords: adds a keyword, a file's keywords or the window's
//   stored keywords to the run just before, when it is a run of this step, else to a new one
//   (keyword options in a row make one filter);
// - Modifier: checks the option `option` of every run of the step on the line; needsRunText
//   is the usage error when there is none;
// - Checks: adds a run with the options named in the value (a comma list of `choices`, which
//   name the row's options in order) checked and the others not; without a value, all;
// - Text: sets the row's text `text` (a StepText's name) of every run of the step on the line,
//   once (twiceText when given again, emptyText when empty; needsRunText with no run).
struct CommandWord {
  enum What {
    Step,
    Choice,
    Keyword,
    KeywordFile,
    StoredKeywords,
    Modifier,
    Checks,
    Text
  } what = Step;
  char shortName = 0;     // 'd' for -d; 0 for a long name only
  std::string longName;   // "dedupe" for --dedupe
  std::string valueName;  // "WORD", "FILE", "asc|desc"; empty for a word that takes none
  // The value may be left out, and is given only as "--name=value" (a Choice then takes the
  // first of its choices).
  bool optionalValue = false;
  std::vector<std::string> help;  // its lines in --help, as printed after the name column
  size_t option = 0;
  std::vector<std::string> choices;
  std::string needsRunText;
  std::string text;
  std::string twiceText, emptyText;
};

// What the report can ask while it gives reasons.
class ReasonContext {
 public:
  virtual ~ReasonContext() = default;
  virtual const AddressList& list() const = 0;
  // The 1-based line of the loaded file at a position that a record's detail names (only for
  // rows whose detailIsPosition is set); 0 for a text set by hand.
  virtual uint32_t lineAt(uint32_t offset) = 0;
  // The first keyword, in the list's order, of the kept keyword list index found in text.
  virtual const std::string& keywordFoundIn(uint32_t listIndex, std::string_view text) = 0;
};

struct StepDescription {
  // The report's name for the step ("duplicates"), its removals' reason, and whether their
  // detail is a position in the loaded file.
  std::string name;
  std::string (*reason)(ReasonContext& context, const Removal& removal,
                        std::string_view address) = nullptr;
  bool detailIsPosition = false;

  // The window: the tab (caption with its access key, tip), the page (its frame's and its
  // text's object names, the text), the options, the button; keywordList puts the keyword
  // list and its Add and Remove buttons on the page.
  std::string tabCaption;
  std::string toolTip;
  std::string pageName;
  std::string textName;
  std::string pageText;
  bool keywordList = false;
  std::vector<StepOption> options;
  // A line under the options on what they keep and remove (object name noteName); none when
  // empty.
  std::string noteName;
  std::string noteText;
  // The settings file's key ("validate/rules") under which the window remembers which of the
  // options is checked, by their rememberedValue; empty when nothing is remembered.
  std::string rememberedAs;
  std::string buttonName;
  std::string buttonCaption;

  // The controller: the calls around a run, and what it says when done.
  std::vector<StepCall> before;
  std::vector<StepCall> after;
  std::string doneTitle;  // for DoneInMessage
  std::string (*doneText)(int32_t count) = nullptr;
  // What the status line says when the user stops a run: given the entries it removed before
  // it stopped.
  std::string (*stoppedText)(int32_t removedSoFar) = nullptr;
  bool needsKeywords = false;  // refused with missingText while none are set
  std::string missingTitle;
  std::string missingText;
  // Whether the step's button is disabled when the program starts and before a new list
  // loads (the sort's is disabled by the window itself), and where it comes in the order in
  // which a load enables the buttons.
  bool disabledAtStart = true;
  int enableOrder = 100;

  // The texts its run reads (see StepText).
  std::vector<StepText> texts;

  // brisko-clean.
  std::vector<CommandWord> words;

  // Runs the step; returns the count its done text shows.
  int32_t (*run)(StepInput& input) = nullptr;
};

// The table, in tab order.
const std::vector<StepDescription>& stepCatalogue();
// Adds a row after the others (a step defined elsewhere, a test's); returns its StepId. Rows are
// added before anything reads the table (at start-up): adding one later throws, as callers
// keep references into it.
StepId addStep(StepDescription row);

// Checks option k of a run's options; an option button clears the row's other option buttons.
void checkOption(const StepDescription& row, std::vector<bool>& options, size_t k);

// The rows' indexes in the order a load enables their buttons.
std::vector<size_t> stepsInEnableOrder();

}  // namespace brisko
