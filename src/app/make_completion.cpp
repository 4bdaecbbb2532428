// A build tool: writes brisko-clean's bash completion, made from its options' tables, to the
// file named on its command line.
#include <cstdio>
#include <fstream>

#include "app/clean_completion.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_completion FILE\n", stderr);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out << brisko::bashCompletion();
  return out.good() ? 0 : 1;
}
