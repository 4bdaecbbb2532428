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
inline constexpr StepId kSuppressionStep = 5;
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

// A value a step's run reads by its name: a text (the DNS servers Check Domains asks), a file's
// name, or a list of files' names. The window keeps it in the settings file under settingsKey
// (firstValue while none is kept; a list of files one name a line) and, when objectName is set,
// shows it on the step's page under a caption: a text in a box, a file in a box with a
// Browse... button, a list of files in a list with Add File... and Remove buttons (their object
// names browseName and removeName). brisko-clean takes it from the row's words of kind Value or
// AddFile that name it. check says what is wrong with a text or a file's name (empty when
// nothing is).
struct StepValue {
  enum Kind { Text, File, Files } kind = Text;
  std::string name;  // "servers"
  std::string objectName;
  std::string captionName;
  std::string caption;
  std::string toolTip;
  std::string browseName;
  std::string removeName;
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
  // The row's values by name (see StepValue), each given or its first value: one text or
  // file name, or the names of a list of files.
  std::map<std::string, std::vector<std::string>> values;
  // Filled by the run: what it has to say, and what the status line says should the user stop
  // it now (empty: the row's stoppedText).
  std::vector<StepNotice> notices;
  std::string stoppedText;
  // The row's own index in the table: the StepId its removals are recorded under.
  StepId self = 0;

  // Whether the row's option of that object name is checked ("chkDescending").
  bool checked(std::string_view objectName) const;
  // The row's text or file value of that name; empty when none is set.
  std::string text(const std::string& name) const;
  // The row's list-of-files value of that name.
  const std::vector<std::string>& files(const std::string& name) const;
};

// A run's options and values as a person reads them, for a report: "50 keywords; Ignore
// letter case", "Current standards (...)", "DNS servers: 127.0.0.1"; a file by its name without
// its folder; empty when the run has none.
std::string describeRun(const StepInput& input);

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
// - Value: sets the row's value `value` (a StepValue's name) of every run of the step on the
//   line: a text or a file once (twiceText when given again), a list of files a name each time
//   given; emptyText when the value is empty, needsRunText when no run of the step is given;
// - AddFile: adds the value to the list of files `value` of the run just before, when it is a
//   run of this step, else of a new one (such words in a row make one run).
struct CommandWord {
  enum What {
    Step,
    Choice,
    Keyword,
    KeywordFile,
    StoredKeywords,
    Modifier,
    Checks,
    Value,
    AddFile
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
  std::string value;
  std::string twiceText, emptyText;
};

// What the report can ask while it gives reasons.
class ReasonContext {
 public:
  virtual ~ReasonContext() = default;
  virtual const AddressList& list() const = 0;
  // The 1-based line of the loaded file at a position that a record's detail names (only for
  // rows whose detailIsPosition is set); 0 for a text set by hand.
  virtual uint32_t lineAt(Place place) = 0;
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
  // The kind of a removal, from its record's detail and the address it took ("duplicate",
  // "holds a keyword", "throwaway domain"), which the summary counts removals by: a text that
  // lives as long as the program, and the reason without its particulars (see
  // withoutParticulars()) would give the same. Empty, or no function, where the kind must be
  // made from the reason.
  std::string_view (*kind)(uint32_t detail, std::string_view address) = nullptr;
  // What the address was likely meant to be, when the step can tell (the well-known domain a
  // near-miss is one edit from); empty otherwise, and none for a step that cannot.
  std::string (*suggestion)(const AddressList& list, uint32_t detail) = nullptr;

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

  // The values its run reads (see StepValue).
  std::vector<StepValue> values;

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

// A value as the settings file keeps it (a list of files one name a line), and back.
std::string storedValue(const std::vector<std::string>& value);
std::vector<std::string> valueFromStored(const StepValue& value, const std::string& stored);
// The row's values as they are at first, by name.
std::map<std::string, std::vector<std::string>> firstValues(const StepDescription& row);

// The rows' indexes in the order a load enables their buttons.
std::vector<size_t> stepsInEnableOrder();

}  // namespace brisko
