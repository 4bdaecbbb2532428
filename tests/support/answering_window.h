// The real Qt window with its dialogs answered by the caller instead of a person: message
// boxes are recorded and answered OK, input prompts and file dialogs answer from fields, and
// web addresses are recorded instead of opened.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ui/qt_main_window.h"

namespace brisko::test {

class AnsweringWindow : public QtMainWindow {
 public:
  Answer messageBox(const std::string& text, const std::string& title, Icon, Buttons) override {
    messages.push_back(title + ": " + text);
    lastText = text;
    return Answer::Ok;
  }
  std::string inputBox(const std::string&, const std::string&, const std::string&) override {
    std::string s = inputs.empty() ? std::string() : inputs.front();
    if (!inputs.empty()) inputs.pop_front();
    return s;
  }
  std::optional<std::string> openFileDialog(const FileDialogSettings&) override { return openPath; }
  std::optional<std::string> saveFileDialog(const FileDialogSettings& s) override {
    saveSettings = s;
    return savePath;
  }

  // "Load Table" answered from tableAnswer, or by the real dialog when it is not set.
  TableAnswer askLoadTable(const TableGuess& guess) override {
    if (!tableAnswer) return QtMainWindow::askLoadTable(guess);
    return *tableAnswer;
  }

  // The long-field question answered from longFieldAnswer (recorded in messages), or by the
  // real box when it is not set.
  TableChoice askLongField(const std::string& text) override {
    if (!longFieldAnswer) return QtMainWindow::askLongField(text);
    messages.push_back("Load Table: " + text);
    return *longFieldAnswer;
  }

  void openUrl(const std::string& url) override { urls.push_back(url); }

  std::optional<std::string> openPath, savePath;
  std::optional<TableAnswer> tableAnswer;
  std::optional<TableChoice> longFieldAnswer;
  FileDialogSettings saveSettings;
  std::vector<std::string> messages;  // "title: text", in order
  std::string lastText;               // the text of the last message box
  std::deque<std::string> inputs;
  std::vector<std::string> urls;  // addresses handed to the desktop, in order
};

}  // namespace brisko::test
