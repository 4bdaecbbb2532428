// brisko-clean's bash completion, made from its options' tables (the steps' words and its own
// options): option names, the values an option takes from a fixed set, file names where a
// file is named.
#pragma once

#include <string>

namespace brisko {

// The completion script, to be installed as share/bash-completion/completions/brisko-clean.
std::string bashCompletion();

}  // namespace brisko
