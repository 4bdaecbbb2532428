// What the cleaning found, as one HTML page to keep or pass on: the input files, the figures,
// the steps run with their options, a bar chart of the removals by step and kind with the same
// figures as a table, and on request the first addresses each kind removed. The page stands
// alone: inline style, no script, nothing fetched. Knows no Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "list/list_saver.h"
#include "steps/removal_summary.h"

namespace brisko {

// One input file.
struct ReportFile {
  std::string name;       // as the user gave it, bytes ("-": standard input)
  int64_t size = -1;      // bytes; -1 unknown (standard input)
  int64_t modified = -1;  // seconds since the epoch; -1 unknown
};

// What the report says besides the figures.
struct ReportFacts {
  std::vector<ReportFile> inputs;
  std::vector<StepRun> runs;  // the steps in the order run, with their options
  std::string version;        // Brisko's, "1.2.0"
  // Which public suffix list and its date, as part of a sentence ("the system's public suffix
  // list of 2023-02-09"); empty when unknown.
  std::string suffixList;
  int64_t madeAt = 0;  // when the report was made, seconds since the epoch
};

// The page, the same for the same arguments. examples, when given, holds for each of
// summary.kinds (same index) the first addresses that kind removed, in file order, as bytes
// (at most 20 are shown); without it no address appears on the page. Texts from outside
// (file names, options, steps, kinds, addresses) are shown as UTF-8 where valid, else each byte
// as its Latin-1 character.
std::string reportHtml(const RemovalSummary& summary, const ReportFacts& facts,
                       const std::vector<std::vector<std::string>>* examples);

// The chart alone: an <svg> element to place in an HTML page (no XML declaration, no xmlns),
// one horizontal bar per kind labelled with its step and kind, its count and share of the
// entries on the bar or just right of it; the longest bar is the largest count. No removals
// give a small chart saying "Nothing was removed."
std::string summaryChartSvg(const RemovalSummary& summary);

// An input file as the report names it, taken when it is loaded (a file may be replaced by
// its cleaned list later): its name without its folders (the report is shared; where the
// file lies is nobody else's business), its size and time of change as the file system tells
// them (unknown for "-" or a file that cannot be read).
ReportFile reportFileOf(const std::string& path);

// The first `most` addresses of each of summary's kinds, in file order (summary of list).
std::vector<std::vector<std::string>> removalExamples(const AddressList& list,
                                                      const RemovalSummary& summary,
                                                      size_t most = 20);

// The report of a list loaded from inputs after these runs, made now: with this build's
// version and public suffix list, and examples when asked.
std::string listReportHtml(const AddressList& list, const std::vector<ReportFile>& inputs,
                           const std::vector<StepRun>& runs, bool examples);
// Written as a list is saved (a new file put in place once complete); `written` is 1.
SaveResult saveReportFile(const std::string& path, const AddressList& list,
                          const std::vector<ReportFile>& inputs, const std::vector<StepRun>& runs,
                          bool examples);
SaveResult saveReportTo(int fd, const AddressList& list, const std::vector<ReportFile>& inputs,
                        const std::vector<StepRun>& runs, bool examples);

}  // namespace brisko
