// The record of removals as the user reads it: for every entry a step removed, the line of
// the loaded file it began on, its text, the step and the reason, in file order; and the
// file of removed addresses (CSV) the window and the command line write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "list/address_list.h"
#include "list/list_saver.h"

namespace brisko {

// Why validation rejects text: the first rule of the accepted address shape (see
// addressPattern()) that the text breaks, read from left to right, in plain words. Empty
// exactly when the text has the accepted shape. The rules, in the order checked:
//   "empty"; "no @"; "more than one @";
//   character "+" not allowed before the @;   (bytes outside printable ASCII as 0xE9)
//   "part before the @ shorter than 3 characters";
//   part before the @ starts with "." / ends with ".";
//   character "!" not allowed after the @;
//   no "." after the @;
//   "empty domain label"; domain label "x" shorter than 2 characters;
//   domain label "-x" starts with "-";
//   domain ends with ".";
//   top-level domain ".xyz" is not in the accepted list.
std::string invalidAddressReason(std::string_view text);

// The name of a step in the report, from the steps' table: "duplicates", "keywords",
// "validation", ...
std::string_view stepName(StepId step);

struct RemovedRow {
  uint32_t line;             // 1-based line of the loaded file; 0 for a text set by hand
  std::string_view address;  // the entry's text as loaded
  StepId step;
  std::string reason;
};

// Calls visit for every removal the list recorded, in the order of the entries in the loaded
// file, with the reason its step's row gives: duplicates "same as line N" (the entry kept);
// keywords holds the keyword "free"; validation as invalidAddressReason.
void forEachRemoved(const AddressList& list, const std::function<void(const RemovedRow&)>& visit);

// Appends field to out as one CSV field (RFC 4180): as it is, or in double quotes with every
// quote doubled when it holds a comma, a quote, a CR or an LF.
void appendCsvField(std::string& out, std::string_view field);

// The CSV's first row, with its line end.
inline constexpr std::string_view kRemovedCsvHeader = "line,address,step,reason\r\n";

// Writes the removed file at path, safely as a list is saved: the header, then one row per
// removal in file order, every row ending in CR LF. SaveResult::written counts the rows.
SaveResult saveRemovedFile(const std::string& path, const AddressList& list);
// The same to an open descriptor, which stays open.
SaveResult saveRemovedTo(int fd, const AddressList& list);
// The first half of saveRemovedFile, to be committed (see PendingSave).
SaveResult prepareRemovedFile(const std::string& path, const AddressList& list,
                              PendingSave& pending);

}  // namespace brisko
