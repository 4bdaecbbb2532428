// Contact exports in the layouts people bring: a web mail's (38 columns, CR LF, no quotes,
// every "E-mail N - Label" column before its "E-mail N - Value") and a desktop mail client's
// (92 quoted columns, a UTF-8 byte-order mark, CR LF, display names such as
// "Ann Lee (ann@example.com)"). Generated, with what cleaning them should find.
#pragma once

#include <string>
#include <vector>

namespace brisko::test {

struct ContactExport {
  std::string text;               // the file's bytes
  std::string header;             // its first line, with its line end (no byte-order mark)
  std::vector<std::string> rows;  // each contact's row, with its line end
  // The rows a duplicate and a classic validation, run on every address column, leave:
  // indexes into rows.
  std::vector<size_t> kept;
  // The file those rows make when saved (the byte-order mark and the header first).
  std::string keptText(bool bom) const {
    std::string out = bom ? "\xEF\xBB\xBF" + header : header;
    for (const size_t r : kept) out += rows[r];
    return out;
  }
};

inline std::string joinedRow(const std::vector<std::string>& cells, bool quoted) {
  std::string row;
  for (size_t k = 0; k < cells.size(); ++k) {
    if (k > 0) row += ',';
    row += quoted ? "\"" + cells[k] + "\"" : cells[k];
  }
  return row + "\r\n";
}

// 1,200 contacts. Column 18 ("E-mail 1 - Value") holds 1,177 addresses: four repeat the
// contact before them (rows 1, 301, 601, 901), 18 cells join a second address with " ::: "
// (rows 33, 93, ... 1053), and 23 contacts have only an "E-mail 2 - Value" (column 20; rows 20,
// 70, ... 1120). Duplicates remove the four repeats; every address is valid by the classic rules.
inline ContactExport webMailExport() {
  ContactExport e;
  e.header =
      "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,Phonetic Last "
      "Name,Name Prefix,Name Suffix,Nickname,File As,Organization Name,Organization Title,"
      "Organization Department,Birthday,Notes,Photo,Labels,E-mail 1 - Label,E-mail 1 - Value,"
      "E-mail 2 - Label,E-mail 2 - Value,E-mail 3 - Label,E-mail 3 - Value,Phone 1 - Label,"
      "Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Address 1 - Label,Address 1 - Formatted,"
      "Address 1 - Street,Address 1 - City,Address 1 - PO Box,Address 1 - Region,Address 1 - "
      "Postal Code,Address 1 - Country,Address 1 - Extended Address,Website 1 - Label,Website 1 "
      "- Value\r\n";
  for (int i = 0; i < 1200; ++i) {
    std::vector<std::string> cells(38);
    cells[0] = "Contact" + std::to_string(i);
    cells[16] = "* myContacts";
    const std::string own = "contact" + std::to_string(i % 300 == 1 ? i - 1 : i) + "@example.com";
    if (i % 50 == 20 && i < 1150) {
      cells[19] = "* Home";
      cells[20] = "home" + std::to_string(i) + "@example.org";
    } else {
      cells[17] = "* Work";
      cells[18] = own;
      if (i % 60 == 33 && i < 1080) cells[18] += " ::: alt" + std::to_string(i) + "@example.net";
    }
    cells[23] = "Mobile";
    cells[24] = "+1 555 0100";
    e.rows.push_back(joinedRow(cells, false));
    if (i % 300 != 1) e.kept.push_back(static_cast<size_t>(i));
  }
  e.text = e.header;
  for (const std::string& row : e.rows) e.text += row;
  return e;
}

// 600 contacts. "E-mail Address" (column 57) holds an address in every row but rows 10, 110,
// ... 510, whose only address is in "E-mail 2 Address" (column 60), as are second addresses of
// rows 3, 28, 53... (every 25th from 3); "E-mail 3 Address" is empty. Rows 50, 150... repeat the
// address before them; rows 77, 177... and 78, 178... have an address without a dot after the
// @, which the classic rules remove: rows 77... go, rows 78... keep their second address.
inline ContactExport desktopClientExport() {
  std::vector<std::string> names = {"Title",
                                    "First Name",
                                    "Middle Name",
                                    "Last Name",
                                    "Suffix",
                                    "Company",
                                    "Department",
                                    "Job Title",
                                    "Business Street",
                                    "Business Street 2",
                                    "Business Street 3",
                                    "Business City",
                                    "Business State",
                                    "Business Postal Code",
                                    "Business Country/Region",
                                    "Home Street",
                                    "Home Street 2",
                                    "Home Street 3",
                                    "Home City",
                                    "Home State",
                                    "Home Postal Code",
                                    "Home Country/Region",
                                    "Other Street",
                                    "Other Street 2",
                                    "Other Street 3",
                                    "Other City",
                                    "Other State",
                                    "Other Postal Code",
                                    "Other Country/Region",
                                    "Assistant's Phone",
                                    "Business Fax",
                                    "Business Phone",
                                    "Business Phone 2",
                                    "Callback",
                                    "Car Phone",
                                    "Company Main Phone",
                                    "Home Fax",
                                    "Home Phone",
                                    "Home Phone 2",
                                    "ISDN",
                                    "Mobile Phone",
                                    "Other Fax",
                                    "Other Phone",
                                    "Pager",
                                    "Primary Phone",
                                    "Radio Phone",
                                    "TTY/TDD Phone",
                                    "Telex",
                                    "Account",
                                    "Anniversary",
                                    "Assistant's Name",
                                    "Billing Information",
                                    "Birthday",
                                    "Business Address PO Box",
                                    "Categories",
                                    "Children",
                                    "Directory Server",
                                    "E-mail Address",
                                    "E-mail Type",
                                    "E-mail Display Name",
                                    "E-mail 2 Address",
                                    "E-mail 2 Type",
                                    "E-mail 2 Display Name",
                                    "E-mail 3 Address",
                                    "E-mail 3 Type",
                                    "E-mail 3 Display Name",
                                    "Gender",
                                    "Government ID Number",
                                    "Hobby",
                                    "Home Address PO Box",
                                    "Initials",
                                    "Internet Free Busy",
                                    "Keywords",
                                    "Language",
                                    "Location",
                                    "Manager's Name",
                                    "Mileage",
                                    "Notes",
                                    "Office Location",
                                    "Organizational ID Number",
                                    "Other Address PO Box",
                                    "Priority",
                                    "Private",
                                    "Profession",
                                    "Referred By",
                                    "Sensitivity",
                                    "Spouse",
                                    "User 1",
                                    "User 2",
                                    "User 3",
                                    "User 4",
                                    "Web Page"};
  ContactExport e;
  e.header = joinedRow(names, true);
  for (int i = 0; i < 600; ++i) {
    std::vector<std::string> cells(names.size());
    cells[1] = "Ann" + std::to_string(i);
    cells[3] = "Lee";
    cells[5] = "Acme, Inc.";
    cells[77] = i % 7 == 0 ? "Met at the fair.\r\nCall in May." : "";
    cells[82] = "False";
    cells[85] = "Normal";
    const int m = i % 100;
    std::string own = "contact" + std::to_string(m == 50 ? i - 1 : i) + "@example.com";
    if (m == 77 || m == 78) own = "contact" + std::to_string(i) + "@example";
    if (m != 10) {
      cells[57] = own;
      cells[58] = "SMTP";
      cells[59] = "Ann" + std::to_string(i) + " Lee (" + own + ")";
    }
    if (m == 10 || i % 25 == 3) {
      cells[60] = (m == 10 ? "only" : "home") + std::to_string(i) + "@example.org";
      cells[61] = "SMTP";
      cells[62] = cells[60];  // a display name that is the address itself
    }
    e.rows.push_back(joinedRow(cells, true));
    if (m != 50 && m != 77) e.kept.push_back(static_cast<size_t>(i));
  }
  e.text = "\xEF\xBB\xBF" + e.header;
  for (const std::string& row : e.rows) e.text += row;
  return e;
}

}  // namespace brisko::test
