// A Progress that records every report, for checking cadence, percentages and texts.
#pragma once

#include <string>
#include <vector>

#include "core/progress.h"

namespace brisko::test {

class RecordingProgress final : public Progress {
 public:
  struct Yield {
    int value;           // last value reported before the yield (-1 if none)
    std::string status;  // last status reported before the yield
  };

  void setValue(int percent) override {
    value = percent;
    ++valueCount;
  }
  void setStatus(const StatusText& s) override {
    status = s.toString();
    ++statusCount;
  }
  void yield() override { yields.push_back(Yield{value, status}); }

  int value = -1;
  std::string status;
  int valueCount = 0;
  int statusCount = 0;
  std::vector<Yield> yields;
};

// A Progress whose yield throws, as the display's does when the window is closing.
class ThrowingProgress final : public Progress {
 public:
  void setValue(int) override {}
  void setStatus(const StatusText&) override {}
  void yield() override { throw Abandoned{}; }
  struct Abandoned {};
};

}  // namespace brisko::test
