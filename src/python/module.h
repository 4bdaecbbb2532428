// What the Python module's files share: reading brisko-clean's option words, raising what a
// failed run says as the exceptions Python users expect, and brisko.dask's part of the module.
#pragma once

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/clean_command.h"
#include "app/clean_support.h"
#include "steps/mail_domains.h"

namespace brisko {

// The message of a failed run, without the program's name before it and the usage line after.
inline std::string messageOf(std::string said) {
  const std::string program = std::string(kProgram) + ": ";
  if (said.rfind(program, 0) == 0) said.erase(0, program.size());
  const size_t hint = said.find("\nTry '");
  if (hint != std::string::npos) said.erase(hint);
  return said;
}

// ValueError for words brisko-clean cannot use (status 2) and for more texts than a list
// holds (-1), RuntimeError for a step or a file that failed.
inline void throwFailure(int status, const std::string& said) {
  if (status == -1) {
    throw pybind11::value_error(
        "more values than one call takes: 512 GiB and 2,147,483,647 values at most");
  }
  const std::string message = messageOf(said);
  if (status == 2) throw pybind11::value_error(message);
  throw std::runtime_error(message);
}

// Values from Python: views into the objects, which `held` keeps alive while they are read.
struct Values {
  pybind11::object held;
  std::vector<std::string_view> texts;
  std::vector<uint8_t> isText;  // 1 where the value was a str (its UTF-8), 0 for bytes
};

// Reads a sequence (a list, a tuple, a NumPy array of objects, a pandas Series, any iterable)
// of str or bytes (what: its name in messages). A str or bytes given whole, or any other item,
// is a TypeError.
Values readValues(pybind11::handle values, const char* what);

// Reads the option words as brisko-clean reads them; ValueError for words it refuses. With
// strict, also for words that name files to write or inputs (values are the input, results the
// output); otherwise those are left for the caller (brisko.dask reads them itself).
CleanOptions stepOptions(const std::vector<std::string>& words, bool strict);

// Asks DNS servers ("ADDR[:PORT][,...]", empty: the system's) about domains as Check Domains
// asks, each once, with the interpreter's lock released: ValueError for servers that are no
// addresses or a timeout (seconds) not above 0, RuntimeError when no server answered or one
// cannot be trusted.
MailCheck askMailDomains(const std::vector<std::string>& domains, const std::string& servers,
                         double timeout);

// brisko.dask's parts and pieces (Part, KeyPiece, Losers) and the functions over them.
void addDaskParts(pybind11::module_& m);

}  // namespace brisko
