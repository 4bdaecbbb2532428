// The removal report's rows as tests compare them: "line|address|step|reason", in the
// report's order.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "steps/removal_report.h"

namespace brisko::test {

inline std::vector<std::string> removedRows(const AddressList& list) {
  std::vector<std::string> out;
  forEachRemoved(list, [&](const RemovedRow& r) {
    out.push_back(std::to_string(r.line) + "|" + std::string(r.address) + "|" +
                  std::string(stepName(r.step)) + "|" + r.reason);
  });
  return out;
}

// What a save to a descriptor (saveVerdictsTo, saveRemovedTo) writes for list, read back whole.
inline std::string savedText(SaveResult (*save)(int, const AddressList&), const AddressList& list) {
  std::FILE* file = std::tmpfile();
  if (file == nullptr || save(fileno(file), list).error) {
    if (file != nullptr) std::fclose(file);
    return "(not written)";
  }
  std::rewind(file);
  std::string text;
  char buffer[1 << 16];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

}  // namespace brisko::test
