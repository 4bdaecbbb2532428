// brisko-clean's own options (see clean_options.h).
#include "app/clean_options.h"

namespace brisko {

// Built once, on the first call, as a function-local static and returned by reference, so a
// pointer into it from cleanOptionNamed stays valid until the program ends. Each entry holds its
// id, its help group, a short name (0 for none), a long name, a value name (empty for a flag) and
// its help lines, in the order the help lists them.
const std::vector<CleanOption>& cleanOptions() {
  using G = CleanOption::Group;
  // An entry's value name is shown right after its long name in the help, and an empty one marks
  // an option that takes no value when the command line is read.
  static const std::vector<CleanOption> options = {
      {CleanOption::Id::Keep,
       G::AfterSteps,
       0,
       "keep",
       "FILE",
       {"never remove the addresses listed in FILE (one a line,",
        "letter case ignored), whatever the steps"}},
      {CleanOption::Id::Column,
       G::Tables,
       0,
       "column",
       "NAME|N",
       {"clean INPUT as a table by its column NAME (as its first",
        "line names it) or its N-th column; each row is kept or",
        "removed with its address and written as it was read;",
        "given again, more columns: a row is kept while one of", "its addresses is"}},
      {CleanOption::Id::Delimiter,
       G::Tables,
       0,
       "delimiter",
       ",|;|tab",
       {"the table's field delimiter (default: its first line's)"}},
      {CleanOption::Id::NoHeader,
       G::Tables,
       0,
       "no-header",
       "",
       {"the table has no header line (then --column N)"}},
      {CleanOption::Id::MultilineFields,
       G::Tables,
       0,
       "multiline-fields",
       "",
       {"load a quoted field that never closes, or runs on over",
        "lines that look like rows, as it is (refused by default)"}},
      {CleanOption::Id::Plain,
       G::Tables,
       0,
       "plain",
       "",
       {"read INPUT as a plain list even when its first line looks",
        "like a table's header (refused without --column or this)"}},
      {CleanOption::Id::Output,
       G::Output,
       'o',
       "output",
       "FILE",
       {"write the list to FILE (default, or -: standard",
        "output); FILE may be INPUT, replaced once complete"}},
      {CleanOption::Id::Removed,
       G::Output,
       'r',
       "removed",
       "FILE",
       {"write the removed addresses to FILE as CSV",
        "(line,address,step,reason); - for standard output when", "-o names a file"}},
      {CleanOption::Id::Summary,
       G::Output,
       0,
       "summary",
       "FILE",
       {"write what the steps found to FILE as JSON (counts by",
        "step and kind of reason, share of the list, time); - for",
        "standard output when -o names a file"}},
      {CleanOption::Id::Report,
       G::Output,
       0,
       "report",
       "FILE",
       {"write what the steps found to FILE as one web page to",
        "share (figures, chart, steps and options; no address);",
        "- for standard output when -o names a file"}},
      {CleanOption::Id::ReportExamples,
       G::Output,
       0,
       "report-examples",
       "",
       {"the report also lists the first 20 addresses each", "kind of reason removed"}},
      {CleanOption::Id::Mark,
       G::Output,
       0,
       "mark",
       "",
       {"write every entry with its verdict instead of the",
        "addresses left, as CSV (line,address,status,step,",
        "reason,suggestion); a table: every row, those columns", "after its own"}},
      {CleanOption::Id::Lf,
       G::Output,
       0,
       "lf",
       "",
       {"end lines with LF (default: CR LF, as the window does)"}},
      {CleanOption::Id::Quiet, G::Output, 'q', "quiet", "", {"no status lines on standard error"}},
      {CleanOption::Id::Help, G::Output, 'h', "help", "", {"show this help and exit"}},
      {CleanOption::Id::Version, G::Output, 0, "version", "", {"show the version and exit"}},
  };
  return options;
}

const CleanOption* cleanOptionNamed(const std::string& name) {
  // A linear search over the table; the first entry whose name matches wins.
  for (const CleanOption& o : cleanOptions()) {
    // Only exact forms match: "--output" or "-o". A name with its value attached, such as
    // "--output=x", matches no entry here. The shortName check keeps an option that has a long
    // name only from matching any short form.
    if (name == "--" + o.longName || (o.shortName != 0 && name == std::string("-") + o.shortName)) {
      return &o;
    }
  }
  // An unknown name gives nullptr, which the caller has to handle.
  return nullptr;
}

// The value is appended to the long name exactly as it is given, with no space added between them.
std::string helpEntry(char shortName, const std::string& longName, const std::string& value,
                      const std::vector<std::string>& help) {
  // Either way the prefix is six characters wide, "  -o, " or six spaces, so every long name
  // starts in the same column.
  std::string name = shortName != 0 ? std::string("  -") + shortName + ", " : "      ";
  name += "--" + longName + value;
  std::string out;
  // A name too long for the column (two spaces at least before the help) has its help on
  // the lines under it.
  if (name.size() > 23) {
    out += name + "\n";
    name.clear();
  }
  // Pads the name to column 25, or makes 25 spaces after the clear above. For example, "  -o,
  // --output FILE" has 19 characters and gets 6 spaces, so the help starts at column 25. "
  // --multiline-fields" has 24 characters (more than 23), so it goes on a line of its own and
  // every help line is indented 25.
  name.resize(25, ' ');
  // An empty help gives only the long name's own line when it was too long, and otherwise an empty
  // string, because the padded name is written only with a help line.
  for (size_t k = 0; k < help.size(); ++k) {
    out += (k == 0 ? name : std::string(25, ' ')) + help[k] + "\n";
  }
  return out;
}

}  // namespace brisko
