// brisko-clean's manual page, its option entries' name lines made from the options' tables.
#include "app/clean_manual.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/clean_options.h"
#include "steps/step_catalogue.h"

namespace brisko {
namespace {

// Hyphens as the manual writes them.
std::string troff(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

// A value name in the name line: a placeholder ("FILE", "NAME|N") in italics, fixed words
// ("asc|desc") in bold, each part of a choice on its own.
std::string valueText(const std::string& valueName) {
  std::string out;
  size_t start = 0;
  while (start <= valueName.size()) {
    const size_t bar = std::min(valueName.find('|', start), valueName.size());
    const std::string part = valueName.substr(start, bar - start);
    bool placeholder = false;
    for (const char c : part) placeholder = placeholder || (c >= 'A' && c <= 'Z');
    out += (start == 0 ? "" : "|") + std::string(placeholder ? "\\fI" : "\\fB") + troff(part) +
           "\\fR";
    start = bar + 1;
  }
  return out;
}

// One option as the tables give it.
struct ManualOption {
  char shortName;
  std::string longName;
  std::string valueName;
  bool optionalValue;
  std::vector<std::string> help;
  std::string section;  // where an entry made for it goes
};

std::vector<ManualOption> manualOptions() {
  std::vector<ManualOption> out;
  for (const StepDescription& step : stepCatalogue()) {
    for (const CommandWord& w : step.words) {
      out.push_back({w.shortName, w.longName, w.valueName, w.optionalValue, w.help, "STEPS"});
    }
  }
  for (const CleanOption& o : cleanOptions()) {
    const char* section = o.group == CleanOption::Tables   ? "TABLES"
                          : o.group == CleanOption::Output ? "OUTPUT"
                                                           : "STEPS";
    out.push_back({o.shortName, o.longName, o.valueName, false, o.help, section});
  }
  return out;
}

std::string nameLine(const ManualOption& o) {
  std::string line;
  if (o.shortName != 0) line = "\\fB\\-" + std::string(1, o.shortName) + "\\fR, ";
  line += "\\fB" + troff("--" + o.longName) + "\\fR";
  if (!o.valueName.empty()) {
    line += o.optionalValue ? "[=" + valueText(o.valueName) + "]" : " " + valueText(o.valueName);
  }
  return line;
}

// The long option an entry's name line names ("\-\-dedupe" in it), or "" for an entry that
// names none (an exit status, a file).
std::string longNameIn(const std::string& line) {
  const size_t at = line.find("\\-\\-");
  if (at == std::string::npos) return "";
  std::string name;
  for (size_t i = at + 4; i < line.size();) {
    if (line.compare(i, 2, "\\-") == 0) {
      name += '-';
      i += 2;
    } else if ((line[i] >= 'a' && line[i] <= 'z') || (line[i] >= '0' && line[i] <= '9')) {
      name += line[i++];
    } else {
      break;
    }
  }
  return name;
}

// An entry made from the help lines, for an option the page does not describe.
std::string madeEntry(const ManualOption& o) {
  std::string text;
  for (const std::string& line : o.help) text += (text.empty() ? "" : " ") + line;
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  if (!text.empty() && text.back() != '.' && text.back() != ')') text += '.';
  return ".TP\n" + nameLine(o) + "\n" + troff(text) + "\n";
}

}  // namespace

std::string manualPage(const std::string& page) {
  const std::vector<ManualOption> options = manualOptions();
  std::map<std::string, const ManualOption*> byName;
  for (const ManualOption& o : options) byName[o.longName] = &o;

  std::vector<std::string> lines;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) lines.push_back(line);

  std::set<std::string> described;
  std::string out;
  std::string section;
  // Entries made for the options of the section just ended that the page does not describe.
  const auto endSection = [&] {
    for (const ManualOption& o : options) {
      if (o.section == section && described.count(o.longName) == 0) out += madeEntry(o);
    }
  };
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind(".SH ", 0) == 0) {
      endSection();
      section = line.substr(4);
    }
    out += line + "\n";
    if (line != ".TP" || i + 1 == lines.size()) continue;
    const std::string name = longNameIn(lines[i + 1]);
    if (name.empty()) continue;
    const auto found = byName.find(name);
    if (found == byName.end()) {
      throw std::invalid_argument("the manual page describes --" + name +
                                  ", which brisko-clean does not have");
    }
    described.insert(name);
    out += nameLine(*found->second) + "\n";
    ++i;
  }
  endSection();
  return out;
}

}  // namespace brisko
