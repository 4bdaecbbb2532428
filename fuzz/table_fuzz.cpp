// Fuzz target: tables against a plain reading of the field rules. The first byte picks the
// delimiter, the address column, whether the next column's addresses are read too and whether
// there is a header; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "list/table.h"

namespace brisko::fuzz {
namespace {

struct Record {
  size_t begin, end;  // the record's bytes, without its line end
  std::vector<std::string> fields;
};

// The rules of list/table.h, one byte at a time: a UTF-8 byte-order mark at the very start is
// dropped; a field starting with a quote runs to the next lone quote ("" is one quote, the end
// of the file ends it too) and keeps what follows up to the field's end; other fields end at
// the delimiter, CR or LF; a record ends at CR LF, LF, CR or the end of the file.
std::vector<Record> referenceRecords(std::string_view s, char delimiter) {
  const auto ends = [&](char c) { return c == delimiter || c == '\r' || c == '\n'; };
  std::vector<Record> records;
  size_t pos = s.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  while (pos < s.size()) {
    Record r{pos, 0, {}};
    for (;;) {
      std::string value;
      if (pos < s.size() && s[pos] == '"') {
        ++pos;
        while (pos < s.size()) {
          if (s[pos] == '"') {
            if (pos + 1 < s.size() && s[pos + 1] == '"') {
              value += '"';
              pos += 2;
              continue;
            }
            ++pos;
            break;
          }
          value += s[pos++];
        }
      }
      while (pos < s.size() && !ends(s[pos])) value += s[pos++];
      r.fields.push_back(value);
      if (pos >= s.size()) {
        r.end = s.size();
        break;
      }
      if (s[pos] == delimiter) {
        ++pos;
        continue;
      }
      r.end = pos;
      pos += s[pos] == '\r' && pos + 1 < s.size() && s[pos + 1] == '\n' ? 2 : 1;
      break;
    }
    records.push_back(std::move(r));
  }
  return records;
}

std::string trimmed(std::string v) {
  while (!v.empty() && v.front() == ' ') v.erase(v.begin());
  while (!v.empty() && v.back() == ' ') v.pop_back();
  return v;
}

// The addresses a row gives: the trimmed values of the columns (with several, those not
// empty, or one empty value when all are), each split where " ::: " joins two.
std::vector<std::string> addressesOf(const Record& row, const std::vector<size_t>& columns) {
  std::vector<std::string> values;
  for (const size_t c : columns) {
    std::string v = c < row.fields.size() ? trimmed(row.fields[c]) : "";
    if (!v.empty() || columns.size() == 1) values.push_back(std::move(v));
  }
  if (values.empty()) values.emplace_back();
  std::vector<std::string> out;
  for (const std::string& v : values) {
    if (v.find(" ::: ") == std::string::npos) {
      out.push_back(v);
      continue;
    }
    for (size_t from = 0;;) {
      const size_t at = v.find(" ::: ", from);
      std::string part =
          trimmed(v.substr(from, at == std::string::npos ? std::string::npos : at - from));
      if (!part.empty()) out.push_back(std::move(part));
      if (at == std::string::npos) break;
      from = at + 5;
    }
  }
  return out;
}

}  // namespace
}  // namespace brisko::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace brisko;
  using namespace brisko::fuzz;
  if (size == 0) return 0;
  const uint8_t choice = data[0];
  const char delimiter = ",;\t"[choice % 3];
  const size_t column = (choice / 3) % 4;
  const bool header = (choice / 12) % 2 == 0;
  // Sometimes the next column's addresses too.
  std::vector<size_t> columns{column};
  if ((choice / 24) % 2 == 1) columns.push_back(column + 1);
  std::vector<ColumnRef> more;
  for (size_t k = 1; k < columns.size(); ++k) more.push_back(ColumnRef{columns[k], std::nullopt});
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  NoProgress progress;
  // The record rules with long fields allowed; without, the same rows or a long field refused.
  const TableParse parsed = parseTableText(
      text, TableShape{delimiter, header, column, std::nullopt, true, more}, progress);
  const TableParse strict = parseTableText(
      text, TableShape{delimiter, header, column, std::nullopt, false, more}, progress);
  check(!parsed.longField, "a long field refused where they are allowed");
  if (strict.longField) {
    check(strict.error.has_value(), "a long field refused without an error");
  } else {
    check(strict.error.has_value() == parsed.error.has_value() &&
              strict.list.texts() == parsed.list.texts(),
          "rows differ when long fields are looked for");
  }
  std::vector<Record> records = referenceRecords(text, delimiter);
  if (header && !records.empty()) {
    const bool has = columns.back() < records.front().fields.size();
    check(parsed.error.has_value() == !has, "a missing column not reported, or one made up");
    if (!has) return 0;
    records.erase(records.begin());
  }
  check(!parsed.error, "an error for a table that has its column");
  const AddressList& list = parsed.list;
  if (records.empty()) {
    check(list.size() == 0, "rows made from nothing");
    return 0;
  }
  const LoadedTable* table = list.table();
  check(table != nullptr, "no table kept with the list");
  int32_t i = 0;
  for (size_t r = 0; r < records.size(); ++r) {
    const Record& want = records[r];
    for (const std::string& address : addressesOf(want, columns)) {
      if (i > list.upper()) fail("too few addresses in " + shown(text));
      if (list.at(i) != address) {
        fail("row " + std::to_string(r) + " of " + shown(text) + ": address " +
             shown(std::string(list.at(i))) + ", expected " + shown(address));
      }
      check(table->rowOf(list.entries()[i].place()) == r, "an entry outside its row");
      ++i;
    }
    const std::string_view row = table->rowText(static_cast<uint32_t>(r), list.loadedBytes());
    if (row != text.substr(want.begin, want.end - want.begin)) {
      fail("row " + std::to_string(r) + " of " + shown(text) + " is " + shown(std::string(row)));
    }
    check(splitRecord(row, delimiter) == want.fields, "a row's fields differ when split again");
  }
  check(i == list.size(), "addresses: " + std::to_string(list.size()) + ", expected " +
                              std::to_string(i) + " in " + shown(text));
  check(table->severalPerRow == (list.size() != static_cast<int32_t>(records.size())),
        "rows of several addresses not marked");
  return 0;
}
