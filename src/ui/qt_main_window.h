// The main window in Qt 6 Widgets. It builds every control with its name as objectName,
// implements Window for the controller and forwards each control event to WindowEvents.
// The dialog methods are virtual so tests can answer them while the rest stays real.
#pragma once

#include <QWidget>
#include <array>
#include <chrono>
#include <vector>

#include "ui/qt_step_values.h"
#include "ui/window.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFileDialog;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTabBar;

namespace brisko {

class QtReviewWindow;
struct StepDescription;

class QtMainWindow : public QWidget, public Window {
  Q_OBJECT

 public:
  explicit QtMainWindow(QWidget* parent = nullptr);
  ~QtMainWindow() override;

  // Where control events go (the review window's too); set before the window is shown.
  void setEvents(WindowEvents* events);
  // Keeps the window's size and position in the given INI file ([window] geometry): restores
  // them now (call before show) and stores them when the window closes.
  void keepGeometryIn(const QString& settingsFile);

  void setTitle(const std::string& title) override;
  void setControlEnabled(Control control, bool enabled) override;
  void setPageVisible(int page, bool visible) override;
  void selectTab(int index) override;
  void setBusyPointer(bool busy) override;
  Answer messageBox(const std::string& text, const std::string& title, Icon icon,
                    Buttons buttons) override;
  std::string inputBox(const std::string& message, const std::string& title,
                       const std::string& defaultText) override;
  std::optional<std::string> openFileDialog(const FileDialogSettings& settings) override;
  std::optional<std::string> saveFileDialog(const FileDialogSettings& settings) override;
  TableAnswer askLoadTable(const TableGuess& guess) override;
  TableChoice askLongField(const std::string& text) override;
  void setFileLocation(const std::string& path) override;
  std::string fileLocation() const override;
  void setProgressValue(int percent) override;
  void setStatusText(const std::string& text) override;
  void processEvents() override;
  void addKeyword(const std::string& keyword) override;
  void removeKeyword(int index) override;
  int selectedKeyword() const override;
  void selectKeyword(int index) override;
  bool optionChecked(size_t step, size_t option) const override;
  void setOptionChecked(size_t step, size_t option, bool checked) override;
  std::vector<std::string> stepValue(size_t step, size_t value) const override;
  void setStepValue(size_t step, size_t value, const std::vector<std::string>& names) override;
  int selectedInStepValue(size_t step, size_t value) const override;
  void setOperationRunning(bool running) override;
  void showListChanged(const AddressList* list) override;
  void openReview() override;
  void showStepRuns(const std::vector<StepRun>& runs) override;
  void openUrl(const std::string& url) override;
  void quit() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  // One local regular file may be dropped anywhere on the window; anything else is refused.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  std::optional<std::string> runFileDialog(const FileDialogSettings& settings, bool save);
  QPushButton* button(Control control) const;
  // The parts of the window, made in this order by the constructor.
  void makeFileRow();
  QFrame* makeSteps();
  QFrame* makeStepPage(const StepDescription& step, QWidget* parent);
  void makeSaveAndProgress();
  void arrange(QFrame* pageArea);
  // The smallest size at which every tab caption and every page's text shows whole, at the
  // window's font; again whenever the font changes.
  void fitPages();
  void forwardEvents();
  void forwardStepValueEvents();
  // The keyword list with its Add and Remove buttons, for the page of a step that has it.
  QHBoxLayout* keywordRow(QWidget* page);

  WindowEvents* events_ = nullptr;
  QString geometryFile_;
  QLabel* label1_;
  QLineEdit* txtFileLoc_;
  QPushButton* cmdBrowse_;
  QPushButton* cmdAddList_;
  QTabBar* tabStep_;
  // Per row of the steps' table: its page (fraTab0, ...), its button, its options.
  std::vector<QFrame*> fraTab_;
  std::vector<QPushButton*> stepButtons_;
  std::vector<std::vector<QAbstractButton*>> stepOptions_;
  std::vector<std::vector<QtStepValueControls>> stepValues_;
  QComboBox* cboFilter_ = nullptr;
  QPushButton* cmdAddToFilter_ = nullptr;
  QPushButton* cmdRmvFromFilter_ = nullptr;
  QPushButton* cmdReview_;
  QPushButton* cmdStop_;
  QtReviewWindow* review_;
  QFrame* pageArea_ = nullptr;
  const AddressList* listShown_ = nullptr;
  bool running_ = false;
  QPushButton* cmdSaveRemoved_;
  QPushButton* cmdSaveList_;
  std::chrono::steady_clock::time_point lastQueueRead_;  // see processEvents()
  QGroupBox* frmProgress_;
  QProgressBar* progressBar1_;
  QLabel* lblProgress_;
  QLabel* label4_;
  QLabel* lblUrl_;
  QFileDialog* dlg1_;
};

}  // namespace brisko
