// Tables: the header guess (which file starts look like tables, their delimiter, the columns
// proposed and what their first values say) and splitting one record.
#include <algorithm>
#include <utility>

#include "list/table.h"
#include "list/table_records.h"

namespace brisko {

using namespace table_records;

bool namesAddressColumn(std::string_view name) {
  // An address is no column name: a plain list's first line may hold two ("ann@gmail.com,
  // bob@example.com") and must not be taken for a header.
  if (name.find('@') != std::string_view::npos) return false;
  const std::string f = folded(name);
  return f.find("mail") != std::string::npos;  // "email" and "e-mail" hold it too
}

std::vector<std::string> splitRecord(std::string_view record, char delimiter) {
  std::vector<std::string> fields;
  size_t recordEnd = 0;
  readRecord(record.data(), 0, record.size(), delimiter, recordEnd,
             [&](size_t, const Field& f) { fields.push_back(valueOf(record.data(), f)); });
  return fields;
}

bool looksLikeAddress(std::string_view f) {
  while (!f.empty() && (f.front() == ' ' || f.front() == '"')) f.remove_prefix(1);
  while (!f.empty() && (f.back() == ' ' || f.back() == '"')) f.remove_suffix(1);
  const size_t at = f.find('@');
  if (at == 0 || at == std::string_view::npos || f.find(' ') != std::string_view::npos) {
    return false;
  }
  const std::string_view domain = f.substr(at + 1);
  const size_t dot = domain.find('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size();
}

bool looksLikeAddresses(std::string_view cell) {
  return forEachJoinedPart(cell, [&](size_t begin, size_t stop) {
    return looksLikeAddress(cell.substr(begin, stop - begin));
  });
}

std::optional<TableGuess> guessTable(std::string_view start) {
  if (start.substr(0, kUtf8Bom.size()) == kUtf8Bom) start.remove_prefix(kUtf8Bom.size());
  // The first record (a header's names rarely hold line breaks, but may be quoted).
  for (const char delimiter : {',', ';', '\t'}) {
    size_t recordEnd = 0;
    std::vector<std::string> names;
    size_t pos =
        readRecord(start.data(), 0, start.size(), delimiter, recordEnd,
                   [&](size_t, const Field& f) { names.push_back(valueOf(start.data(), f)); });
    if (names.size() < 2) continue;
    const auto named = std::find_if(names.begin(), names.end(), namesAddressColumn);
    if (named == names.end()) continue;
    TableGuess guess{delimiter, std::move(names), {}, 0, 0, {}};
    guess.column = static_cast<size_t>(named - guess.names.begin());
    guess.looks.resize(guess.names.size());
    // The values of every row looked at that look like addresses, folded, by column: to tell
    // which columns hold addresses of their own.
    std::vector<std::vector<std::pair<size_t, std::string>>> addressValues;
    // The rows the start holds whole: a row cut by the start's end is left out.
    while (pos < start.size() && guess.rowsLooked < kLookRows) {
      std::vector<std::string> values;
      pos = readRecord(start.data(), pos, start.size(), delimiter, recordEnd,
                       [&](size_t, const Field& f) { values.push_back(valueOf(start.data(), f)); });
      if (recordEnd >= start.size()) break;
      ++guess.rowsLooked;
      auto& kept = addressValues.emplace_back();
      for (size_t k = 0; k < values.size() && k < guess.looks.size(); ++k) {
        std::string_view v = values[k];
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
        ColumnLook& look = guess.looks[k];
        if (!v.empty() && look.samples.size() < 2) look.samples.emplace_back(v);
        const bool like = looksLikeAddresses(v);
        look.addressLike += like;
        if (like) kept.emplace_back(k, folded(v));
      }
    }
    // The column most of whose values look like addresses; among equals, the first named so.
    for (size_t k = 0; k < guess.looks.size(); ++k) {
      const size_t most = guess.looks[guess.column].addressLike;
      if (guess.looks[k].addressLike > most) guess.column = k;
    }
    // With it, the columns named like address columns that hold, in some row, an address
    // that neither the proposed column nor a column before them holds there (a display name
    // that repeats the address is no address of its own).
    std::vector<bool> more(guess.names.size());
    std::vector<std::string_view> seen;
    for (const auto& row : addressValues) {
      seen.clear();
      for (const auto& [k, v] : row) {
        if (k == guess.column) seen.push_back(v);
      }
      for (const auto& [k, v] : row) {
        if (k == guess.column) continue;
        more[k] = more[k] || std::find(seen.begin(), seen.end(), v) == seen.end();
        seen.push_back(v);
      }
    }
    for (size_t k = 0; k < more.size(); ++k) {
      if (more[k] && namesAddressColumn(guess.names[k])) guess.more.push_back(k);
    }
    return guess;
  }
  return std::nullopt;
}

namespace {
// n with a comma between each three digits: "1,172".
std::string grouped(size_t n) {
  std::string digits = std::to_string(n);
  for (size_t k = digits.size(); k > 3; k -= 3) digits.insert(k - 3, ",");
  return digits;
}
}  // namespace

std::string columnLookText(const TableGuess& guess, size_t column) {
  std::string text;
  if (column < guess.looks.size() && !guess.looks[column].samples.empty()) {
    const auto& samples = guess.looks[column].samples;
    text = "Values such as " + samples[0] + (samples.size() > 1 ? " and " + samples[1] : "") + ". ";
  } else if (guess.rowsLooked > 0) {
    text = "No values in the first rows. ";
  }
  return text + addressLikeText(guess, column);
}

std::string addressLikeText(const TableGuess& guess, size_t column) {
  const size_t rows = guess.rowsLooked;
  const size_t like = column < guess.looks.size() ? guess.looks[column].addressLike : 0;
  if (rows == 0) return "No rows to look at yet.";
  if (rows == 1) {
    return like == 1 ? "The first value looks like an address."
                     : "The first value does not look like an address.";
  }
  return grouped(like) + " of the first " + grouped(rows) +
         (like == 1 ? " looks like an address." : " look like addresses.");
}

char detectDelimiter(std::string_view start) {
  if (const auto guess = guessTable(start)) return guess->delimiter;
  const std::string_view line = start.substr(0, start.find_first_of("\r\n"));
  char best = ',';
  size_t most = 0;
  for (const char d : {',', ';', '\t'}) {
    const auto n = static_cast<size_t>(std::count(line.begin(), line.end(), d));
    if (n > most) {
      most = n;
      best = d;
    }
  }
  return best;
}

}  // namespace brisko
