// The cleaning report as an HTML page and its bar chart as inline SVG.
#include "steps/summary_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <map>
#include <string_view>

#include "core/brisko_version.h"
#include "core/file_system.h"
#include "steps/current_rules.h"
#include "steps/reason_text.h"
#include "steps/removal_report.h"

namespace brisko {
namespace {

// The chart's measures, in pixels. Labels take the left part, the bars the rest; the longest
// bar holds its number, so nothing reaches past the right edge.
constexpr int kChartWidth = 720;
// The label column's right edge: both label lines end at x=316 (text-anchor end), leaving a 10 px
// gap before the bars start at 326.
constexpr int kLabelWidth = 316;  // labels end here (anchored at the end, next to the bars)
constexpr int kBarLeft = 326;
// 326 + 384 = 710, so the largest bar stops 10 px short of the 720 px width; every other bar is
// scaled against this one.
constexpr int kBarFull = 384;  // the largest count's bar: up to 710
// Without this floor, a count of 1 beside a largest of 10,000 would round to 0.0384 px, which
// becomes 0.
constexpr int kMinBar = 2;     // a count too small to see still shows
// Each kind takes one 40 px row: the step label, the kind label and a 22 px bar centred in it, 9
// px above and below.
constexpr int kRowHeight = 40;
constexpr int kBarHeight = 22;
constexpr int kMargin = 8;
// Labels longer than this are cut with "…" (the table below the chart has them whole): at
// 13 px a character takes about 7 px. A count with its share is reckoned at 7.5 px a character
// to tell whether it fits on its bar.
constexpr size_t kLabelCharacters = 44;
constexpr double kCountCharWidth = 7.5;

// The most addresses listed under one kind, however many are passed in; the rest are only counted
// in the "The first … of …" line.
constexpr size_t kMostExamples = 20;

// The characters of bytes: UTF-8 where the whole text is valid, else each byte its Latin-1
// character (a name in an old 8-bit encoding most likely is one).
std::u32string charactersOf(std::string_view bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  // The decoding loop below reads the continuation bytes after each lead byte without a bounds
  // check. That holds only because any result but Invalid means the whole text is well-formed
  // UTF-8.
  if (checkUtf8(bytes) == Utf8::Invalid) {
    for (const char c : bytes) out += static_cast<char32_t>(static_cast<unsigned char>(c));
    return out;
  }
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // The lead byte gives the sequence length; e.g. "é" is C3 A9: C3 is below E0, so 2 bytes; its
    // low 5 bits are 0x03, and (0x03 << 6) | 0x29 gives U+00E9.
    const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? b : length == 2 ? b & 0x1Fu : length == 3 ? b & 0x0Fu : b & 0x07u;
    for (size_t k = 1; k < length; ++k) {
      c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
    }
    out += c;
    i += length;
  }
  return out;
}

// Encodes one code point as 1 to 4 UTF-8 bytes by range; e.g. U+2026 ("…") is below 0x10000, so
// three bytes E2 80 A6.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Characters as the page's text, fit for element content and quoted attribute values alike:
// & < > " ' as character references, and control characters (U+0000 to U+001F, DEL and
// U+0080 to U+009F), which a page cannot show, as U+FFFD, the replacement character.
std::string escaped(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t c : text) {
    const char* reference = c == '&'    ? "&amp;"
                            : c == '<'  ? "&lt;"
                            : c == '>'  ? "&gt;"
                            : c == '"'  ? "&quot;"
                            : c == '\'' ? "&#39;"
                                        : nullptr;
    if (reference) {
      out += reference;
    } else {
      // Tab and newline fall below 0x20 too, so a name holding them shows U+FFFD in their place.
      appendUtf8(out, c < 0x20 || (c >= 0x7F && c < 0xA0) ? U'\uFFFD' : c);
    }
  }
  return out;
}

// Bytes from outside (a file name, an option, an address) as the page's text.
std::string text(std::string_view bytes) { return escaped(charactersOf(bytes)); }

// The same, cut to at most most characters, the last of them "…" when cut.
std::string cutText(std::string_view bytes, size_t most) {
  std::u32string characters = charactersOf(bytes);
  if (characters.size() > most) {
    // The cut is made on characters before escaping, so a reference such as "&amp;" counts as one
    // character. With 44, a longer label keeps 43 characters plus the ellipsis.
    characters.resize(most - 1);
    characters += U'\u2026';
  }
  return escaped(characters);
}

// 1234567 as "1,234,567".
std::string grouped(int64_t value) {
  // A negative value is made positive as -(value + 1) + 1 in unsigned arithmetic, so INT64_MIN
  // does not overflow on negation.
  const std::string digits = std::to_string(value < 0 ? -(value + 1) + uint64_t{1} : value);
  std::string out = value < 0 ? "-" : "";
  for (size_t k = 0; k < digits.size(); ++k) {
    // A comma goes before each digit whose count of digits to the right is a multiple of three;
    // for "1234567" (7 digits), before k=1 and k=4: "1,234,567".
    if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
    out += digits[k];
  }
  return out;
}

// A count with its noun, the count in groups of three digits: "1,204 entries".
std::string countedGrouped(int64_t count, std::string_view one, std::string_view many) {
  // Only exactly 1 takes the singular noun; 0 reads "0 entries".
  return grouped(count) + " " + std::string(count == 1 ? one : many);
}

// count's share of the entries loaded, "12.5 %"; "—" when none were loaded.
std::string share(int64_t count, int64_t entries) {
  // Guards the division below; the em dash shows in the table wherever nothing was loaded.
  if (entries <= 0) return "\u2014";
  char out[32];
  std::snprintf(out, sizeof out, "%.1f %%",
                100.0 * static_cast<double>(count) / static_cast<double>(entries));
  return out;
}

// A step's time, always in seconds with two decimals ("0.12 s"); a time too short for them,
// "< 0.01 s".
std::string secondsText(double seconds) {
  // The result is placed in the page unescaped, so "<" is written here as its reference. Zero and
  // negative times are not caught here; the clamp below shows them as "0.00 s".
  if (seconds > 0 && seconds < 0.005) return "&lt; 0.01 s";
  char out[32];
  std::snprintf(out, sizeof out, "%.2f s", std::max(seconds, 0.0));
  return out;
}

// A file's size: its bytes grouped, and from 1,000 bytes on in decimal units too
// ("1,234,567 bytes (1.2 MB)").
std::string sizeText(int64_t size) {
  if (size < 0) return "unknown";
  std::string out = countedGrouped(size, "byte", "bytes");
  // Below 1,000 the byte count stands alone: "999 bytes".
  if (size < 1000) return out;
  static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(size) / 1000;
  size_t unit = 0;
  // Rounded to one decimal, 999.96 kB would read "1000.0 kB": it is 1.0 MB.
  while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
    value /= 1000;
    ++unit;
  }
  char human[32];
  std::snprintf(human, sizeof human, " (%.1f %s)", value, kUnits[unit]);
  return out + human;
}

// Seconds since the epoch as a date and time in UTC, "2026-12-13 22:57 UTC" (the proleptic
// Gregorian calendar, the same on every system).
std::string utcText(int64_t seconds) {
  // Integer division truncates toward zero, so a time before the epoch gives a negative rest. It
  // is moved into the previous day: -1 second is day -1, 86,399 s, "1969-12-31 23:59 UTC".
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Days since 1970-01-01 to a civil date, counted in 400-year eras from 0000-03-01.
  const int64_t z = days + 719468;
  // Floor division for negative z, so days before 0000-03-01 land in the era before. Traced for
  // day 0: z = 719,468, era 4, dayOfEra 135,080.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
  const int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  const int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  // Counting years from March puts January and February in the following calendar year. Day 0
  // gives dayOfYear 306, shiftedMonth 10, so month 1, day 1, year 369 + 1600 + 1 = 1970.
  const int64_t year = yearOfEra + era * 400 + (month <= 2);
  char out[64];
  std::snprintf(out, sizeof out, "%04lld-%02lld-%02lld %02lld:%02lld UTC",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest % 3600 / 60));
  return out;
}

std::string fileName(std::string_view name) {
  // "-" is the name given for standard input; the markup here is not escaped, since it is the
  // page's own.
  return name == "-" ? "<em>standard input</em>" : text(name);
}

std::string kindLabel(const RemovalSummary::Kind& kind) {
  return text(kind.step) + ": " + text(kind.kind);
}

// The page's style: light by default, dark where the reader's system asks for it. The chart
// takes its colours from here too (its own attributes are the light colours, for the chart
// shown alone).
constexpr std::string_view kStyle = R"(
:root {
  color-scheme: light dark;
  --text: #1c1f24; --muted: #5a6270; --page: #ffffff; --rule: #d5d9df; --stripe: #f3f5f7;
  --bar: #2f64a8; --on-bar: #ffffff;
}
@media (prefers-color-scheme: dark) {
  :root {
    --text: #e4e7eb; --muted: #a3abb7; --page: #15171b; --rule: #3a3f48; --stripe: #1d2026;
    --bar: #78a9ec; --on-bar: #10131a;
  }
}
body { margin: 0; background: var(--page); color: var(--text);
       font: 15px/1.5 system-ui, sans-serif; }
main, footer { max-width: 760px; margin: 0 auto; padding: 0 20px; }
h1 { font-size: 1.6em; margin: 1.2em 0 0.3em; }
h2 { font-size: 1.2em; margin: 1.6em 0 0.5em; border-bottom: 1px solid var(--rule); }
h3 { font-size: 1em; margin: 1.2em 0 0.3em; }
.lead { font-size: 1.05em; }
.muted, .none, .more, caption { color: var(--muted); }
table { border-collapse: collapse; width: 100%; margin: 0.5em 0; }
caption { text-align: left; padding: 0.2em 0; }
th, td { text-align: left; padding: 0.3em 0.6em 0.3em 0; border-bottom: 1px solid var(--rule);
         vertical-align: top; }
thead th { font-weight: 600; }
tbody tr:nth-child(even) { background: var(--stripe); }
td.number, th.number { text-align: right; white-space: nowrap; }
table.figures { width: auto; min-width: 50%; }
table.figures th { padding-right: 3em; }
td.name { word-break: break-all; }
figure { margin: 0.5em 0 1em; overflow-x: auto; }
svg.chart { display: block; max-width: 100%; height: auto; color: var(--text); }
svg.chart .bar { fill: var(--bar); }
svg.chart .on-bar { fill: var(--on-bar); }
svg.chart .off-bar, svg.chart .kind { fill: var(--text); }
svg.chart .step { fill: var(--muted); }
ul.examples { margin: 0.3em 0; padding-left: 1.4em; }
code { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.93em;
       word-break: break-all; }
footer { margin-top: 2.5em; padding-bottom: 2em; color: var(--muted); font-size: 0.9em; }
@media print {
  body { background: #fff; color: #000; }
  h2, figure, tr { break-inside: avoid; }
}
)";

// A row of the figures table: its id and data-value for programs reading the page.
std::string figureRow(std::string_view heading, std::string_view id, int64_t value,
                      const std::string& shareText) {
  // heading and id are inserted unescaped, so callers pass only the page's own fixed texts. The
  // shares column is left empty for the entries row, which is the whole.
  return "<tr><th scope=\"row\">" + std::string(heading) + "</th><td class=\"number\" id=\"" +
         std::string(id) + "\" data-value=\"" + std::to_string(value) + "\">" + grouped(value) +
         "</td><td class=\"number\">" + shareText + "</td></tr>\n";
}

std::string inputsSection(const std::vector<ReportFile>& inputs) {
  std::string out = "<section id=\"inputs\">\n<h2>";
  // Only exactly one file takes the singular; an empty list reads "Input files", with the sentence
  // below.
  out += inputs.size() == 1 ? "Input file" : "Input files";
  out += "</h2>\n";
  if (inputs.empty()) return out + "<p class=\"none\">The input is not known.</p>\n</section>\n";
  out +=
      "<table class=\"inputs\">\n<thead><tr><th scope=\"col\">Name</th>"
      "<th scope=\"col\" class=\"number\">Size</th><th scope=\"col\">Modified</th></tr></thead>"
      "\n<tbody>\n";
  for (const ReportFile& file : inputs) {
    out += "<tr class=\"input\"";
    // data-size carries the raw byte count for programs, and is left out when the size is unknown
    // (-1).
    if (file.size >= 0) out += " data-size=\"" + std::to_string(file.size) + "\"";
    out += "><td class=\"name\">" + fileName(file.name) + "</td><td class=\"number\">" +
           sizeText(file.size) + "</td><td>" +
           (file.modified == -1 ? std::string("unknown") : utcText(file.modified)) + "</td></tr>\n";
  }
  return out + "</tbody>\n</table>\n</section>\n";
}

std::string figuresSection(const RemovalSummary& summary) {
  const int64_t entries = summary.entries;
  std::string out =
      "<section id=\"figures\">\n<h2>Figures</h2>\n<table class=\"figures\">\n<tbody>\n";
  // Every share below is of summary.entries, the count loaded; share() gives "—" when that is 0.
  out += figureRow("Entries loaded", "entries", entries, "");
  out += figureRow("Kept", "kept", summary.kept, share(summary.kept, entries));
  out += figureRow("Removed", "removed", summary.removed, share(summary.removed, entries));
  // The row appears only when something was put back, so a page for a run without it has no
  // put-back id.
  if (summary.putBack != 0) {
    out +=
        figureRow("Put back by hand", "put-back", summary.putBack, share(summary.putBack, entries));
  }
  return out + "</tbody>\n</table>\n</section>\n";
}

std::string stepsSection(const std::vector<StepRun>& runs) {
  std::string out = "<section id=\"steps\">\n<h2>Steps</h2>\n";
  if (runs.empty()) return out + "<p class=\"none\">No steps were run.</p>\n</section>\n";
  out +=
      "<table class=\"runs\">\n<caption>In the order they ran.</caption>\n"
      "<thead><tr><th scope=\"col\">Step</th><th scope=\"col\">Options</th>"
      "<th scope=\"col\" class=\"number\">Removed</th><th scope=\"col\" class=\"number\">Time"
      "</th></tr></thead>\n<tbody>\n";
  for (const StepRun& run : runs) {
    // Step names and options are escaped in the attribute as well as in the cell, since they come
    // from outside.
    out += "<tr class=\"run\" data-step=\"" + text(run.step) + "\" data-count=\"" +
           std::to_string(run.count) + "\"><td>" + text(run.step) + "</td><td>" +
           (run.options.empty() ? std::string("<span class=\"muted\">none</span>")
                                : text(run.options)) +
           "</td><td class=\"number\">" + grouped(run.count) + "</td><td class=\"number\">" +
           secondsText(run.seconds) + "</td></tr>\n";
  }
  return out + "</tbody>\n</table>\n</section>\n";
}

std::string kindsSection(const RemovalSummary& summary) {
  std::string out = "<section id=\"kinds\">\n<h2>Removals by step and kind</h2>\n";
  // Nothing to chart: a sentence says so, to every reader alike.
  if (summary.kinds.empty()) {
    return out + "<p class=\"none\">Nothing was removed.</p>\n</section>\n";
  }
  // The chart is made here only after the empty case has returned, so this section never shows the
  // chart's own "Nothing was removed." form.
  out += "<figure>\n" + summaryChartSvg(summary) + "</figure>\n";
  out +=
      "<table class=\"kinds\">\n<caption>The chart's figures. Shares are of the entries "
      "loaded.</caption>\n<thead><tr><th scope=\"col\">Step</th><th scope=\"col\">Kind</th>"
      "<th scope=\"col\" class=\"number\">Count</th><th scope=\"col\" class=\"number\">Share"
      "</th></tr></thead>\n<tbody>\n";
  // The footer total is summed from the rows shown, so it matches the table above it whatever
  // summary.removed holds.
  int64_t total = 0;
  for (const auto& kind : summary.kinds) {
    total += kind.count;
    out += "<tr class=\"kind\" data-step=\"" + text(kind.step) + "\" data-kind=\"" +
           text(kind.kind) + "\" data-count=\"" + std::to_string(kind.count) + "\"><td>" +
           text(kind.step) + "</td><td>" + text(kind.kind) + "</td><td class=\"number\">" +
           grouped(kind.count) + "</td><td class=\"number\">" + share(kind.count, summary.entries) +
           "</td></tr>\n";
  }
  out +=
      "</tbody>\n<tfoot><tr><th scope=\"row\" colspan=\"2\">All removals</th>"
      "<td class=\"number\">" +
      grouped(total) + "</td><td class=\"number\">" + share(total, summary.entries) +
      "</td></tr></tfoot>\n</table>\n</section>\n";
  return out;
}

std::string examplesSection(const RemovalSummary& summary,
                            const std::vector<std::vector<std::string>>& examples) {
  std::string out = "<section id=\"examples\">\n<h2>Examples</h2>\n";
  if (summary.kinds.empty()) {
    return out +
           "<p class=\"none\">Nothing was removed, so there are no examples.</p>\n"
           "</section>\n";
  }
  out += "<p>The first addresses each kind removed, in the order of the list.</p>\n";
  for (size_t k = 0; k < summary.kinds.size(); ++k) {
    const auto& kind = summary.kinds[k];
    // examples may be shorter than kinds; a kind past its end, like one with an empty vector, gets
    // the "No examples" sentence.
    const size_t given = k < examples.size() ? examples[k].size() : 0;
    const size_t shown = std::min(given, kMostExamples);
    out += "<h3>" + kindLabel(kind) + "</h3>\n";
    if (shown == 0) {
      out += "<p class=\"none\">No examples to show for this kind.</p>\n";
      continue;
    }
    // The "first N of M" note appears only when some of the kind's removals are not listed,
    // whether by the 20 cap or because fewer were given.
    if (static_cast<int64_t>(shown) < kind.count) {
      out += "<p class=\"more\">The first " + grouped(static_cast<int64_t>(shown)) + " of " +
             grouped(kind.count) + ".</p>\n";
    }
    out += "<ul class=\"examples\" data-step=\"" + text(kind.step) + "\" data-kind=\"" +
           text(kind.kind) + "\">\n";
    for (size_t e = 0; e < shown; ++e) {
      out += "<li><code>" + text(examples[k][e]) + "</code></li>\n";
    }
    out += "</ul>\n";
  }
  return out + "</section>\n";
}

}  // namespace

std::string summaryChartSvg(const RemovalSummary& summary) {
  const std::string opening =
      "<svg class=\"chart\" width=\"" + std::to_string(kChartWidth) + "\" height=\"";
  const std::string font = " font-family=\"system-ui, sans-serif\" font-size=\"13\"";
  // A fixed 40 px chart with a single sentence, so a page or a program asking for the chart always
  // gets valid SVG.
  if (summary.kinds.empty()) {
    return opening + "40\" viewBox=\"0 0 " + std::to_string(kChartWidth) +
           " 40\" role=\"img\" aria-label=\"Nothing was removed.\"" + font +
           ">\n<title>Removals by step and kind</title>\n"
           "<text class=\"kind\" x=\"0\" y=\"25\" fill=\"currentColor\">Nothing was removed."
           "</text>\n</svg>\n";
  }
  // The first kind with the highest count; every bar is scaled against it. If all counts are 0,
  // every bar stays 0 wide.
  const auto largest =
      std::max_element(summary.kinds.begin(), summary.kinds.end(),
                       [](const auto& a, const auto& b) { return a.count < b.count; });
  int64_t total = 0;
  for (const auto& kind : summary.kinds) total += kind.count;
  // 8 px margin above and below plus 40 px a row; three kinds give 16 + 120 = 136.
  const int height = 2 * kMargin + kRowHeight * static_cast<int>(summary.kinds.size());
  const std::string sizes = std::to_string(kChartWidth) + " " + std::to_string(height);

  // The aria-label gives screen readers the chart in one sentence: the number of kinds, the total
  // and the largest kind with its share. The share is left out when no entries were loaded.
  std::string out =
      opening + std::to_string(height) + "\" viewBox=\"0 0 " + sizes +
      "\" role=\"img\" aria-label=\"Bar chart of the removals by step and kind: " +
      countedGrouped(static_cast<int64_t>(summary.kinds.size()), "kind", "kinds") + ", " +
      countedGrouped(total, "entry", "entries") +
      " removed in all. The largest: " + kindLabel(*largest) + ", " +
      countedGrouped(largest->count, "entry", "entries") +
      (summary.entries > 0 ? " (" + share(largest->count, summary.entries) + ")" : std::string()) +
      ".\"" + font + ">\n<title>Removals by step and kind</title>\n";
  for (size_t k = 0; k < summary.kinds.size(); ++k) {
    const auto& kind = summary.kinds[k];
    const int top = kMargin + kRowHeight * static_cast<int>(k);
    int width = 0;
    if (kind.count > 0 && largest->count > 0) {
      // Width is proportional to count: 50 of a largest 200 gives 0.25 × 384 = 96 px; any positive
      // count gets at least kMinBar.
      width = static_cast<int>(std::lround(static_cast<double>(kind.count) /
                                           static_cast<double>(largest->count) * kBarFull));
      width = std::max(width, kMinBar);
    }
    const std::string figure =
        grouped(kind.count) +
        (summary.entries > 0 ? " (" + share(kind.count, summary.entries) + ")" : std::string());
    // The number on the bar where it fits with some room, else just right of it.
    const double figureWidth = kCountCharWidth * static_cast<double>(charactersOf(figure).size());
    // The figure is estimated at 7.5 px a character plus 12 px of room. "1,204 (12.5 %)" is 14
    // characters, 105 px, so it needs a bar of 117 px or more.
    const bool onBar = width >= figureWidth + 12;
    // Centres the bar in its row: (40 - 22) / 2 = 9 px down.
    const int barTop = top + (kRowHeight - kBarHeight) / 2;
    out += "<g class=\"row\">\n<title>" + kindLabel(kind) + ": " + figure + "</title>\n";
    // Both label lines end at kLabelWidth: the step in small muted type at top+15, the kind below
    // at top+31.
    out += "<text class=\"step\" x=\"" + std::to_string(kLabelWidth) + "\" y=\"" +
           std::to_string(top + 15) + "\" text-anchor=\"end\" font-size=\"11\" fill=\"#5a6270\">" +
           cutText(kind.step, kLabelCharacters) + "</text>\n";
    out += "<text class=\"kind\" x=\"" + std::to_string(kLabelWidth) + "\" y=\"" +
           std::to_string(top + 31) + "\" text-anchor=\"end\" fill=\"currentColor\">" +
           cutText(kind.kind, kLabelCharacters) + "</text>\n";
    // The fill attributes are the light colours for the chart shown alone. Inside the page, the
    // style sheet's class rules take precedence and follow the reader's light or dark scheme.
    out += "<rect class=\"bar\" data-count=\"" + std::to_string(kind.count) + "\" x=\"" +
           std::to_string(kBarLeft) + "\" y=\"" + std::to_string(barTop) + "\" width=\"" +
           std::to_string(width) + "\" height=\"" + std::to_string(kBarHeight) +
           "\" rx=\"2\" fill=\"#2f64a8\"/>\n";
    // Sets the text baseline at the middle of the bar plus 5 px, about half a 13 px line, so the
    // digits sit centred on it.
    const int figureY = barTop + kBarHeight / 2 + 5;
    if (onBar) {
      // Right-aligned 6 px inside the bar's end.
      out += "<text class=\"count on-bar\" x=\"" + std::to_string(kBarLeft + width - 6) +
             "\" y=\"" + std::to_string(figureY) + "\" text-anchor=\"end\" fill=\"#ffffff\">" +
             figure + "</text>\n";
    } else {
      // Left-aligned 6 px past the bar's end. A largest bar ends at 710, so off-bar text there
      // would run past 720; the longest bar is wide enough to hold its own figure.
      out += "<text class=\"count off-bar\" x=\"" + std::to_string(kBarLeft + width + 6) +
             "\" y=\"" + std::to_string(figureY) + "\" fill=\"currentColor\">" + figure +
             "</text>\n";
    }
    out += "</g>\n";
  }
  return out + "</svg>\n";
}

std::string reportHtml(const RemovalSummary& summary, const ReportFacts& facts,
                       const std::vector<std::vector<std::string>>* examples) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; img-src data:\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"Brisko " +
      text(facts.version) + "\">\n<title>Brisko cleaning report";
  // Only a single named input goes in the title; several files, or standard input, leave the plain
  // title.
  if (facts.inputs.size() == 1 && facts.inputs[0].name != "-") {
    out += ": " + text(facts.inputs[0].name);
  }
  out += "</title>\n<style>" + std::string(kStyle) + "</style>\n</head>\n<body>\n<main>\n";
  out += "<h1>Brisko cleaning report</h1>\n<p class=\"lead\">";
  if (summary.entries == 0) {
    out += "No entries were loaded.";
  } else {
    out += "Of " + countedGrouped(summary.entries, "entry", "entries") + " loaded, Brisko kept " +
           grouped(summary.kept) + " (" + share(summary.kept, summary.entries) + ") and removed " +
           grouped(summary.removed) + " (" + share(summary.removed, summary.entries) + ").";
  }
  if (summary.putBack != 0) {
    out +=
        " " + countedGrouped(summary.putBack, "entry was", "entries were") + " put back by hand.";
  }
  out += "</p>\n";
  out += inputsSection(facts.inputs);
  out += figuresSection(summary);
  out += stepsSection(facts.runs);
  out += kindsSection(summary);
  // With no examples pointer, no address appears anywhere on the page, not even an empty Examples
  // section.
  if (examples) out += examplesSection(summary, *examples);
  // madeAt comes from the facts, so the same arguments always give the same page.
  out += "</main>\n<footer>\n<p>Made by Brisko " + text(facts.version) + " on " +
         utcText(facts.madeAt);
  if (!facts.suffixList.empty()) out += ", with " + text(facts.suffixList);
  out += ".</p>\n</footer>\n</body>\n</html>\n";
  return out;
}

ReportFile reportFileOf(const std::string& path) {
  // With no '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  ReportFile file{path.substr(path.find_last_of('/') + 1), -1, -1};
  // A path ending in '/' leaves nothing after it; the full path is used instead.
  if (file.name.empty()) file.name = path;
  struct stat info {};
  // Only a regular file gets its size and time; standard input, a directory or a failed stat keeps
  // -1 for both.
  if (path != "-" && fileSystem().stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    file.size = static_cast<int64_t>(info.st_size);
    file.modified = static_cast<int64_t>(info.st_mtime);
  }
  return file;
}

std::vector<std::vector<std::string>> removalExamples(const AddressList& list,
                                                      const RemovalSummary& summary, size_t most) {
  std::vector<std::vector<std::string>> examples(summary.kinds.size());
  std::map<std::pair<std::string, std::string>, size_t> index;
  for (size_t k = 0; k < summary.kinds.size(); ++k) {
    // Maps each (step, kind) pair to its index in summary.kinds; if a pair appeared twice, the
    // later index would win.
    index[{summary.kinds[k].step, summary.kinds[k].kind}] = k;
  }
  forEachRemoved(list, [&](const RemovedRow& row) {
    const auto found = index.find({std::string(stepName(row.step)), removalKind(row)});
    // A removed row whose pair is not among the summary's kinds is skipped; each kind stops
    // collecting at most.
    if (found != index.end() && examples[found->second].size() < most) {
      examples[found->second].emplace_back(row.address);
    }
  });
  return examples;
}

std::string listReportHtml(const AddressList& list, const std::vector<ReportFile>& inputs,
                           const std::vector<StepRun>& runs, bool examples) {
  // The summary and the examples are both taken from the same list, so their indexes agree as
  // reportHtml needs.
  const RemovalSummary summary = summarizeRemovals(list);
  ReportFacts facts;
  facts.inputs = inputs;
  facts.runs = runs;
  facts.version = std::to_string(BRISKO_VERSION_MAJOR) + "." +
                  std::to_string(BRISKO_VERSION_MINOR) + "." +
                  std::to_string(BRISKO_VERSION_REVISION);
  facts.suffixList = currentRules().listDescription();
  // The current time makes this function's output change from call to call, unlike reportHtml's.
  facts.madeAt = static_cast<int64_t>(std::time(nullptr));
  if (!examples) return reportHtml(summary, facts, nullptr);
  // A local that outlives the reportHtml call, which reads it through the pointer.
  const auto found = removalExamples(list, summary);
  return reportHtml(summary, facts, &found);
}

SaveResult saveReportFile(const std::string& path, const AddressList& list,
                          const std::vector<ReportFile>& inputs, const std::vector<StepRun>& runs,
                          bool examples) {
  // The whole page is built before saveFileWith is called.
  const std::string html = listReportHtml(list, inputs, runs, examples);
  return saveFileWith(path, [&](int fd) {
    writeAllOrThrow(fd, html.data(), html.size());
    // The writer's result is reported as `written`: one page.
    return int32_t{1};
  });
}

SaveResult saveReportTo(int fd, const AddressList& list, const std::vector<ReportFile>& inputs,
                        const std::vector<StepRun>& runs, bool examples) {
  // The same page written to a descriptor the caller has open, through saveToWith rather than to a
  // path.
  const std::string html = listReportHtml(list, inputs, runs, examples);
  return saveToWith(fd, [&](int out) {
    writeAllOrThrow(out, html.data(), html.size());
    return int32_t{1};
  });
}

}  // namespace brisko
