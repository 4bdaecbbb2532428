// The controls of the values on a step's page (see StepValue in the steps' table): a text box,
// a file box with Browse..., or a list of files with Add File... and Remove, each under its
// caption.
#pragma once

#include <string>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace brisko {

struct StepDescription;

// One value's controls; all null for a value the page does not show.
struct QtStepValueControls {
  QLineEdit* box = nullptr;      // a text or a file
  QListWidget* list = nullptr;   // a list of files
  QPushButton* browse = nullptr; // Browse... or Add File...
  QPushButton* remove = nullptr;
  bool fileNames = false;        // the values are file names (local file-name bytes)

  std::vector<std::string> values() const;
  void setValues(const std::vector<std::string>& values);
  int selected() const;
};

// Adds the controls of the row's values, one after another, to a step's page; one entry per
// value of the row, in its order.
std::vector<QtStepValueControls> addStepValueControls(const StepDescription& step, QWidget* page,
                                                      QVBoxLayout* layout);

}  // namespace brisko
