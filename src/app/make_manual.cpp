// A build tool: brings brisko-clean's manual page in line with its options' tables (see
// clean_manual.h), reading the page from the first file and writing it to the second (which
// may be the same).
#include <cstdio>
#include <exception>
#include <fstream>
#include <sstream>

#include "app/clean_manual.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_manual PAGE OUT\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream page;
  page << in.rdbuf();
  if (!in) {
    std::fprintf(stderr, "make_manual: cannot read %s\n", argv[1]);
    return 1;
  }
  try {
    const std::string made = brisko::manualPage(page.str());
    std::ofstream out(argv[2], std::ios::binary);
    out << made;
    return out.good() ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_manual: %s\n", e.what());
    return 1;
  }
}
