// The removal report's rows as tests compare them: "line|address|step|reason", in the
// report's order.
#pragma once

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

}  // namespace brisko::test
