// The cleaning report's page and chart: texts from outside escaped and always UTF-8, nothing
// that runs or is fetched, the figures where programs find them, examples only when asked,
// bars in proportion to their counts.
#include "steps/summary_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>

#include "steps/reason_text.h"

namespace brisko {
namespace {

using Examples = std::vector<std::vector<std::string>>;

// The figures add up: 880 kept + 117 removed + 3 put back = 1000 entries, and the kinds give 80 +
// 30 + 7 = 117.
RemovalSummary sampleSummary() {
  RemovalSummary summary;
  summary.entries = 1000;
  summary.kept = 880;
  summary.removed = 117;
  summary.putBack = 3;
  summary.kinds = {{"duplicates", "duplicate", 80},
                   {"validation", "no @", 30},
                   {"validation", "more than one @", 7}};
  return summary;
}

// madeAt equals the input file's time, so the footer and the input row print the same moment. The
// empty options of the first run appear as a muted "none".
ReportFacts sampleFacts() {
  ReportFacts facts;
  facts.inputs = {{"list.txt", 1234567, 1797202650}};
  facts.runs = {{"duplicates", 80, 0.123, ""}, {"validation", 37, 0.001, "classic rules"}};
  facts.version = "1.2.0";
  facts.suffixList = "the system's public suffix list of 2023-02-09";
  facts.madeAt = 1797202650;
  return facts;
}

bool has(const std::string& page, std::string_view text) {
  return page.find(text) != std::string::npos;
}

// What no report may hold, whatever it shows: anything that runs, loads or links elsewhere.
void expectSelfContained(const std::string& page) {
  // A lower-cased copy catches "<SCRIPT" or "HREF=" as well. The UTF-8 and header checks below use
  // the page as given.
  std::string lower = page;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const char* banned :
       {"<script", "http://", "https://", "src=", "href=", "url(", "@import"}) {
    EXPECT_FALSE(has(lower, banned)) << banned;
  }
  EXPECT_NE(checkUtf8(page), Utf8::Invalid);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_TRUE(has(page, "<meta charset=\"utf-8\">"));
  // The page's own content security policy blocks every fetch. It allows only inline styles and
  // data: images.
  EXPECT_TRUE(
      has(page, "content=\"default-src 'none'; style-src 'unsafe-inline'; img-src data:\""));
}

TEST(SummaryReport, EscapesTextFromOutsideAndShowsItAsUtf8) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  // Each text goes everywhere a text from outside can: a file name, a step, its options, a
  // kind, an address.
  const Case cases[] = {
      {"<script>alert(\"x&y\")</script>",
       "&lt;script&gt;alert(&quot;x&amp;y&quot;)&lt;/script&gt;"},
      {"it's <b>", "it&#39;s &lt;b&gt;"},
      {"r\xE9sum\xE9.txt", "r\xC3\xA9sum\xC3\xA9.txt"},  // not UTF-8: Latin-1
      {"j\xC3\xB6rg@example.com", "j\xC3\xB6rg@example.com"},
      {"bo\001b\177@x", "bo\uFFFDb\uFFFD@x"},  // controls: U+FFFD
      {"\xC2\x85next", "\xEF\xBF\xBDnext"},    // C1 control
  };
  for (const Case& c : cases) {
    RemovalSummary summary;
    // The chained assignment sets both entries and removed to 1, so the kind's share is defined.
    summary.entries = summary.removed = 1;
    summary.kinds = {{c.bytes, c.bytes, 1}};
    ReportFacts facts;
    facts.inputs = {{c.bytes, 10, 0}};
    facts.runs = {{c.bytes, 1, 0.5, c.bytes}};
    facts.version = c.bytes;
    facts.suffixList = c.bytes;
    const Examples examples = {{c.bytes}};
    const std::string page = reportHtml(summary, facts, &examples);
    SCOPED_TRACE(c.bytes);
    expectSelfContained(page);
    // When escaping or conversion changes a text, its raw bytes must appear nowhere on the page.
    // The already valid UTF-8 address is shown unchanged, so for it this check is skipped.
    if (c.shown != c.bytes) {
      EXPECT_FALSE(has(page, c.bytes));
    }
    EXPECT_TRUE(has(page, "<title>Brisko cleaning report: " + c.shown + "</title>"));
    EXPECT_TRUE(has(page, "<td class=\"name\">" + c.shown + "</td>"));
    EXPECT_TRUE(has(page, "<tr class=\"run\" data-step=\"" + c.shown + "\" data-count=\"1\"><td>" +
                              c.shown + "</td><td>" + c.shown + "</td>"));
    EXPECT_TRUE(has(page, "<tr class=\"kind\" data-step=\"" + c.shown + "\" data-kind=\"" +
                              c.shown + "\" data-count=\"1\">"));
    EXPECT_TRUE(has(page, "<li><code>" + c.shown + "</code></li>"));
    // madeAt is left at zero, so the footer shows the epoch. The version and the suffix list are
    // both the case's text.
    EXPECT_TRUE(has(
        page, "Made by Brisko " + c.shown + " on 1970-01-01 00:00 UTC, with " + c.shown + ".</p>"));
  }
}

TEST(SummaryReport, GivesTheFiguresWithIdsAndPlainWords) {
  // A null examples pointer means no addresses were asked for. Shares are of entries: 880 / 1000
  // gives 88.0 % and 3 / 1000 gives 0.3 %. The entries row keeps an empty share cell.
  const std::string page = reportHtml(sampleSummary(), sampleFacts(), nullptr);
  expectSelfContained(page);
  const char* expected[] = {
      // The figures, for people and for programs.
      "<p class=\"lead\">Of 1,000 entries loaded, Brisko kept 880 (88.0 %) and removed 117 "
      "(11.7 %). 3 entries were put back by hand.</p>",
      "id=\"entries\" data-value=\"1000\">1,000</td><td class=\"number\"></td>",
      "id=\"kept\" data-value=\"880\">880</td><td class=\"number\">88.0 %</td>",
      "id=\"removed\" data-value=\"117\">117</td><td class=\"number\">11.7 %</td>",
      "id=\"put-back\" data-value=\"3\">3</td><td class=\"number\">0.3 %</td>",
      "<tr class=\"kind\" data-step=\"duplicates\" data-kind=\"duplicate\" data-count=\"80\">"
      "<td>duplicates</td><td>duplicate</td><td class=\"number\">80</td>"
      "<td class=\"number\">8.0 %</td></tr>",
      "<tr class=\"kind\" data-step=\"validation\" data-kind=\"no @\" data-count=\"30\">",
      "<tr class=\"kind\" data-step=\"validation\" data-kind=\"more than one @\" "
      "data-count=\"7\">",
      ">All removals</th><td class=\"number\">117</td><td class=\"number\">11.7 %</td>",
      // The input, the steps in their order, the footer.
      "<tr class=\"input\" data-size=\"1234567\"><td class=\"name\">list.txt</td>"
      "<td class=\"number\">1,234,567 bytes (1.2 MB)</td><td>2026-12-13 22:57 UTC</td></tr>",
      "<td>duplicates</td><td><span class=\"muted\">none</span></td><td class=\"number\">80</td>"
      "<td class=\"number\">0.12 s</td></tr>\n<tr class=\"run\" data-step=\"validation\" "
      "data-count=\"37\"><td>validation</td><td>classic rules</td><td class=\"number\">37</td>"
      "<td class=\"number\">&lt; 0.01 s</td>",
      "<p>Made by Brisko 1.2.0 on 2026-12-13 22:57 UTC, with the system&#39;s public suffix list "
      "of 2023-02-09.</p>",
  };
  for (const char* text : expected) EXPECT_TRUE(has(page, text)) << text;
  // The chart is inlined as SVG markup, not linked, which is what lets the page stay
  // self-contained.
  EXPECT_TRUE(has(page, summaryChartSvg(sampleSummary())));
  // The sections in their order.
  size_t last = 0;
  // Each section must start after the previous one. last begins at 0, and the page opens with the
  // doctype, so "<h1>" cannot be at position 0.
  for (const char* id :
       {"<h1>", "id=\"inputs\"", "id=\"figures\"", "id=\"steps\"", "id=\"kinds\"", "<footer>"}) {
    const size_t at = page.find(id);
    EXPECT_TRUE(at != std::string::npos && at > last) << id;
    last = at;
  }
  // The page depends only on its arguments: a second call gives the same bytes.
  EXPECT_EQ(page, reportHtml(sampleSummary(), sampleFacts(), nullptr));

  // Sizes, dates, counts of one, and what is not known.
  const std::pair<ReportFile, const char*> files[] = {
      {{"-", -1, -1},
       "<td class=\"name\"><em>standard input</em></td><td class=\"number\">"
       "unknown</td><td>unknown</td>"},
      {{"a", 1, 951868740}, ">1 byte</td><td>2000-02-29 23:59 UTC</td>"},
      {{"a", 999, 0}, ">999 bytes</td><td>1970-01-01 00:00 UTC</td>"},
      {{"a", 999960, -1}, ">999,960 bytes (1.0 MB)</td>"},
      {{"a", 5'000'000'000'000, -86400},
       ">5,000,000,000,000 bytes (5.0 TB)</td>"
       "<td>1969-12-31 00:00 UTC</td>"},
  };
  // 999960 bytes shows as 1.0 MB, so megabytes are decimal and rounded to one place (0.99996
  // rounds up). A size or time of -1 reads "unknown", while -86400, a real time one day before the
  // epoch, still prints.
  for (const auto& [file, text] : files) {
    RemovalSummary one;
    one.entries = one.kept = 1;
    ReportFacts facts;
    facts.inputs = {file};
    facts.version = "1.2.0";
    const std::string small = reportHtml(one, facts, nullptr);
    EXPECT_TRUE(has(small, text)) << text;
    // With a single entry the wording turns singular. A put-back count of zero drops its row, and
    // an input without runs or kinds shows the two "none" notes.
    EXPECT_TRUE(
        has(small, "Of 1 entry loaded, Brisko kept 1 (100.0 %) and removed 0 (0.0 %).</p>"));
    EXPECT_FALSE(has(small, "id=\"put-back\""));
    EXPECT_TRUE(has(small, "<p class=\"none\">No steps were run.</p>"));
    EXPECT_TRUE(has(small, "<p class=\"none\">Nothing was removed.</p>"));
    EXPECT_TRUE(has(small, "<p>Made by Brisko 1.2.0 on 1970-01-01 00:00 UTC.</p>"));
  }
}

TEST(SummaryReport, ShowsAddressesOnlyWhenAskedFor) {
  const RemovalSummary summary = sampleSummary();
  std::vector<std::string> many;
  for (int k = 0; k < 25; ++k) many.push_back("repeat" + std::to_string(k) + "@example.com");
  // The last kind has no examples: fewer lists than kinds.
  const Examples examples = {many, {"no-at-sign.example.com", "x&y"}};

  const std::string without = reportHtml(summary, sampleFacts(), nullptr);
  EXPECT_FALSE(has(without, "id=\"examples\""));
  EXPECT_FALSE(has(without, "@example.com"));
  EXPECT_FALSE(has(without, "no-at-sign"));

  const std::string page = reportHtml(summary, sampleFacts(), &examples);
  expectSelfContained(page);
  EXPECT_GT(page.find("id=\"examples\""), page.find("id=\"kinds\""));
  EXPECT_LT(page.find("id=\"examples\""), page.find("<footer>"));
  // The heading joins step and kind. The note gives how many of the kind's removals are shown, 20
  // of 80 here, and the list carries the same data attributes as the table row.
  EXPECT_TRUE(has(page,
                  "<h3>duplicates: duplicate</h3>\n<p class=\"more\">The first 20 of 80."
                  "</p>\n<ul class=\"examples\" data-step=\"duplicates\" "
                  "data-kind=\"duplicate\">\n<li><code>repeat0@example.com</code></li>\n"));
  EXPECT_TRUE(has(page, "<li><code>repeat19@example.com</code></li>\n</ul>"));
  // Examples past the twentieth are left out entirely.
  EXPECT_FALSE(has(page, "repeat20@"));
  EXPECT_TRUE(has(page,
                  "<h3>validation: no @</h3>\n<p class=\"more\">The first 2 of 30.</p>\n"
                  "<ul class=\"examples\" data-step=\"validation\" data-kind=\"no "
                  "@\">\n<li><code>no-at-sign.example.com</code></li>\n"
                  "<li><code>x&amp;y</code></li>\n</ul>"));
  EXPECT_TRUE(has(page,
                  "<h3>validation: more than one @</h3>\n"
                  "<p class=\"none\">No examples to show for this kind.</p>"));

  const Examples none;
  // An empty examples list with nothing removed gives one sentence in place of per-kind sections.
  EXPECT_TRUE(has(reportHtml(RemovalSummary{}, ReportFacts{}, &none),
                  "<p class=\"none\">Nothing was removed, so there are no examples.</p>"));
}

TEST(SummaryReport, ChartBarsAreInProportionToTheCounts) {
  const std::vector<int64_t> cases[] = {
      {80, 30, 7}, {1, 100000}, {5}, {3, 3, 2}, {123456789, 98765432, 1000}, {4, 0}};
  // Captures each bar's count and its width in pixels, in document order.
  const std::regex bar(
      "<rect class=\"bar\" data-count=\"(\\d+)\" x=\"\\d+\" y=\"\\d+\" width=\"(\\d+)\"");
  // Taken from the first chart's largest bar. Every later chart's largest bar must match it, so
  // each chart scales to its own maximum.
  int fullWidth = 0;  // the largest count's bar: the same in every chart
  for (const auto& counts : cases) {
    RemovalSummary summary;
    // 200 million entries keep every share well defined, whatever the counts.
    summary.entries = 200'000'000;
    for (size_t k = 0; k < counts.size(); ++k) {
      summary.kinds.push_back({"step", "kind " + std::to_string(k), counts[k]});
    }
    const std::string svg = summaryChartSvg(summary);
    SCOPED_TRACE(svg);
    EXPECT_EQ(svg.rfind("<svg class=\"chart\" width=\"720\" height=\"", 0), 0u);
    EXPECT_TRUE(
        has(svg, " role=\"img\" aria-label=\"Bar chart of the removals by step and kind: "));
    EXPECT_TRUE(has(svg, "<title>Removals by step and kind</title>"));
    std::vector<std::pair<int64_t, int>> bars;
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), bar); it != std::sregex_iterator();
         ++it) {
      bars.emplace_back(std::stoll((*it)[1]), std::stoi((*it)[2]));
    }
    // One bar per kind, in the order the kinds were given.
    ASSERT_EQ(bars.size(), counts.size());
    const int64_t largest = *std::max_element(counts.begin(), counts.end());
    for (size_t k = 0; k < counts.size(); ++k) {
      EXPECT_EQ(bars[k].first, counts[k]);
      if (counts[k] == largest) {
        if (fullWidth == 0) fullWidth = bars[k].second;
        EXPECT_EQ(bars[k].second, fullWidth);
      }
    }
    EXPECT_GE(fullWidth, 300);
    for (size_t k = 0; k < counts.size(); ++k) {
      const double exact =
          static_cast<double>(counts[k]) / static_cast<double>(largest) * fullWidth;
      const int width = bars[k].second;
      if (counts[k] == 0) {
        EXPECT_EQ(width, 0);
      } else {
        EXPECT_GE(width, 1);  // seen, however small
        // A bar may be one pixel wider than exact, and at least 2 wide is always allowed for the
        // minimum of 1. For {1, 100000}, exact for the small count is below 0.01 pixel, yet its
        // bar is 1 or 2 wide.
        EXPECT_LE(width, std::max(2.0, exact + 1));
        EXPECT_GE(width, exact - 1);
      }
    }
  }
  // The page's labels and figures: step, kind, count and share.
  const std::string svg = summaryChartSvg(sampleSummary());
  // The label names the largest kind and its share of entries: 80 / 1000 is 8.0 %.
  EXPECT_TRUE(has(svg,
                  "aria-label=\"Bar chart of the removals by step and kind: 3 kinds, 117 "
                  "entries removed in all. The largest: duplicates: duplicate, 80 entries "
                  "(8.0 %).\""));
  EXPECT_TRUE(has(svg, ">duplicates</text>"));
  EXPECT_TRUE(has(svg, ">more than one @</text>"));
  EXPECT_TRUE(has(svg, ">80 (8.0 %)</text>"));
  EXPECT_TRUE(has(svg, ">7 (0.7 %)</text>"));

  const std::string empty = summaryChartSvg(RemovalSummary{});
  // With no kinds the chart shrinks to 40 pixels and draws no bar, only the message.
  EXPECT_TRUE(has(empty, "height=\"40\""));
  EXPECT_TRUE(has(empty, "role=\"img\" aria-label=\"Nothing was removed.\""));
  EXPECT_TRUE(has(empty, ">Nothing was removed.</text>"));
  EXPECT_FALSE(has(empty, "<rect"));
}

TEST(SummaryReport, NoEntriesGiveNoShares) {
  RemovalSummary summary;
  // Removals with no entries loaded: every share would divide by zero.
  summary.kinds = {{"by hand", "removed in the review window", 2}};  // as odd as it gets
  summary.removed = 2;
  const std::string page = reportHtml(summary, sampleFacts(), nullptr);
  expectSelfContained(page);
  EXPECT_TRUE(has(page, "<p class=\"lead\">No entries were loaded.</p>"));
  // A share with no entries to divide by shows as an em dash.
  EXPECT_TRUE(has(page, "id=\"kept\" data-value=\"0\">0</td><td class=\"number\">\u2014</td>"));
  EXPECT_TRUE(has(page,
                  "data-count=\"2\"><td>by hand</td><td>removed in the review window</td>"
                  "<td class=\"number\">2</td><td class=\"number\">\u2014</td>"));
  EXPECT_TRUE(has(page, ">2</text>"));  // the bar's figure without a share
  // No share may leak out as "nan" or "inf" in any letter case.
  EXPECT_FALSE(std::regex_search(page, std::regex("\\b(nan|inf)\\b", std::regex::icase)));
}

}  // namespace
}  // namespace brisko
