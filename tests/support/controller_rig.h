// What the controller tests share: a temporary folder, the fake window, in-memory stores and
// the controller on them (not yet started: a test's fixture calls Form_Load when it is ready),
// and loading a list through Browse....
#pragma once

#include <string>

#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "ui/controller.h"

namespace brisko::test {

struct ControllerRig {
  ControllerRig() : controller(window, store, AppInfo{1, 5, 34, "/opt/brisko"}, {}) {}
  // Writes text to the file name in the folder and loads it through Browse...; its path.
  std::string load(const std::string& text, const std::string& name = "list.txt") {
    const std::string path = dir.write(name, text);
    window.openAnswers.push_back(path);
    controller.cmdBrowse_Click();
    return path;
  }

  TempDir dir;
  FakeWindow window;
  MemoryKeywordStore store;
  MemoryChoiceStore choices;
  MainController controller;
};

}  // namespace brisko::test
