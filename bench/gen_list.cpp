// Writes a generated benchmark list: gen_list COUNT SEED OUT [KEYWORDS_OUT]
#include <fstream>
#include <iostream>
#include <string>

#include "list_generator.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: gen_list COUNT SEED OUT [KEYWORDS_OUT]\n";
    return 2;
  }
  // COUNT and SEED are parsed with std::stoull, which throws on text that is not a number; one
  // seed always gives the same list.
  const std::string text = brisko::bench::generateList(std::stoull(argv[1]), std::stoull(argv[2]));
  // Binary mode writes the LF line ends unchanged.
  std::ofstream(argv[3], std::ios::binary) << text;
  if (argc > 4) {
    std::ofstream out(argv[4], std::ios::binary);
    for (const auto& k : brisko::bench::benchKeywords()) out << k << '\n';
  }
  return 0;
}
