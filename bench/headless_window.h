// A window that shows nothing and answers every dialog: the controller's file dialogs get
// the paths set here, questions get OK, and yields return at once.
#pragma once

#include <string>
#include <vector>

#include "settings/keyword_store.h"
#include "ui/window.h"

namespace brisko::bench {

// Each query returns a public field the benchmark sets beforehand, and two counters record how
// often the code under test yielded or wrote the progress value.
class HeadlessWindow : public Window {
 public:
  void setTitle(const std::string&) override {}
  void setControlEnabled(Control, bool) override {}
  void setPageVisible(int, bool) override {}
  void selectTab(int) override {}
  void setBusyPointer(bool) override {}
  // Only the message text is kept, overwritten by each call; the answer is Ok whatever buttons
  // were asked for.
  Answer messageBox(const std::string& text, const std::string&, Icon, Buttons) override {
    lastMessage = text;
    return Answer::Ok;
  }
  std::string inputBox(const std::string&, const std::string&, const std::string&) override {
    return nextInput;
  }
  // Both dialogs return their stored path on every call, so one setting serves any number of opens
  // or saves.
  std::optional<std::string> openFileDialog(const FileDialogSettings&) override { return openPath; }
  std::optional<std::string> saveFileDialog(const FileDialogSettings&) override { return savePath; }
  void setFileLocation(const std::string& p) override { fileLoc = p; }
  std::string fileLocation() const override { return fileLoc; }
  void setProgressValue(int) override { ++progressWrites; }
  void setStatusText(const std::string& t) override { status = t; }
  void processEvents() override { ++yields; }
  void addKeyword(const std::string&) override {}
  void removeKeyword(int) override {}
  // Always -1, since addKeyword and removeKeyword keep no keyword list to select from.
  int selectedKeyword() const override { return -1; }
  void selectKeyword(int) override {}
  // shortListSelected reports the bubbleSort field, so setting that field makes the caller see the
  // short-list choice.
  bool shortListSelected() const override { return bubbleSort; }
  bool descendingChecked() const override { return descending; }
  void openUrl(const std::string&) override {}
  void quit() override {}

  std::string openPath, savePath, fileLoc, nextInput, lastMessage, status;
  bool bubbleSort = false;
  bool descending = false;
  long yields = 0;
  long progressWrites = 0;
};

// A settings store in memory.
class MemoryStore : public KeywordStore {
 public:
  // read returns nothing until write is called, and again after remove.
  std::optional<std::string> read() override { return value; }
  void remove() override { value.reset(); }
  void write(const std::string& v) override { value = v; }
  std::optional<std::string> value;
};

}  // namespace brisko::bench
