// brisko-clean's manual page kept true to its options' tables: the line that names each option
// in the page's option lists is made from the tables, and an option the page does not describe
// gets an entry of its help lines at the end of its section (a step's words: STEPS).
#pragma once

#include <string>

namespace brisko {

// The page with its option entries' name lines made from the tables and the missing entries
// added; throws std::invalid_argument when an entry names an option brisko-clean does not have.
std::string manualPage(const std::string& page);

}  // namespace brisko
