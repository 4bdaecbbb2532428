// The window's state as the controller sets and reads it (the Window services), and the
// window's own event handlers: the close, drops, the keys its controls take.
#include "ui/qt_main_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcutEvent>
#include <QSignalBlocker>
#include <QTabBar>
#include <QUrl>
#include <algorithm>

#include "core/counted.h"
#include "settings/settings_file.h"
#include "steps/step_catalogue.h"
#include "ui/controller.h"
#include "ui/qt_review_window.h"
#include "ui/qt_text.h"

namespace brisko {
namespace {

const QString kGeometryKey = QStringLiteral("window/geometry");

// The files a drag carries when every URL it carries names a local regular file (or a link
// to one): their local file-name bytes, in the drag's order. A folder, a web address or plain
// text among them gives nothing.
std::vector<std::string> droppedFiles(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  std::vector<std::string> files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) return {};
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    files.push_back(QFile::encodeName(path).toStdString());
  }
  return files;
}

}  // namespace

void QtMainWindow::setTitle(const std::string& title) { setWindowTitle(displayText(title)); }

QPushButton* QtMainWindow::button(Control control) const {
  if (control == Control::SaveList) return cmdSaveList_;
  if (control == Control::AddList) return cmdAddList_;
  const auto step = static_cast<size_t>(control);
  return step < stepButtons_.size() ? stepButtons_[step] : nullptr;
}

void QtMainWindow::setControlEnabled(Control control, bool enabled) {
  if (control == Control::TabStep) {
    tabStep_->setEnabled(enabled);
  } else if (control == Control::SaveList) {
    // Save Removed... is available exactly when Save File is.
    cmdSaveList_->setEnabled(enabled);
    cmdSaveRemoved_->setEnabled(enabled);
  } else if (QPushButton* b = button(control)) {
    b->setEnabled(enabled);
  }
}

void QtMainWindow::setPageVisible(int page, bool visible) {
  if (page >= 0 && static_cast<size_t>(page) < fraTab_.size()) {
    fraTab_[static_cast<size_t>(page)]->setVisible(visible);
  }
}

void QtMainWindow::selectTab(int index) {
  const QSignalBlocker block(tabStep_);
  tabStep_->setCurrentIndex(index - 1);
}

void QtMainWindow::setBusyPointer(bool busy) {
  if (busy) {
    setCursor(Qt::WaitCursor);
  } else {
    unsetCursor();
  }
}

void QtMainWindow::setFileLocation(const std::string& path) {
  txtFileLoc_->setText(QFile::decodeName(QByteArray::fromStdString(path)));
}

std::string QtMainWindow::fileLocation() const {
  return QFile::encodeName(txtFileLoc_->text()).toStdString();
}

void QtMainWindow::setProgressValue(int percent) { progressBar1_->setValue(percent); }

void QtMainWindow::setStatusText(const std::string& text) { lblProgress_->setText(displayText(text)); }

void QtMainWindow::processEvents() {
  // Events posted inside the program (repaints, deferred work) are delivered at every yield.
  // Reading the window system's queue and the timers takes a system call that costs as much
  // as a validation yield's own work, so it is done at most once a millisecond: far more often
  // than anyone can click or type, and the queue is read again at the next yield after that.
  const auto now = std::chrono::steady_clock::now();
  if (now - lastQueueRead_ >= std::chrono::milliseconds(1)) {
    lastQueueRead_ = now;
    QCoreApplication::processEvents();
  } else {
    QCoreApplication::sendPostedEvents();
  }
}

void QtMainWindow::addKeyword(const std::string& keyword) {
  // Adding never changes the selection (a combo box would select its first item).
  const int selected = cboFilter_->currentIndex();
  cboFilter_->addItem(QString::fromLatin1(keyword.data(), static_cast<qsizetype>(keyword.size())));
  cboFilter_->setCurrentIndex(selected);
}

void QtMainWindow::removeKeyword(int index) {
  cboFilter_->removeItem(index);
  cboFilter_->setCurrentIndex(-1);
}

int QtMainWindow::selectedKeyword() const { return cboFilter_->currentIndex(); }

void QtMainWindow::selectKeyword(int index) { cboFilter_->setCurrentIndex(index); }

bool QtMainWindow::optionChecked(size_t step, size_t option) const {
  return stepOptions_.at(step).at(option)->isChecked();
}

void QtMainWindow::setOptionChecked(size_t step, size_t option, bool checked) {
  stepOptions_.at(step).at(option)->setChecked(checked);
}

void QtMainWindow::setOperationRunning(bool running) {
  running_ = running;
  // The bar's "0%" after a finished step read as if nothing was done: its figure shows only
  // while an operation runs.
  progressBar1_->setTextVisible(running);
  cmdStop_->setEnabled(running);
  cmdReview_->setEnabled(listShown_ && !running);
  review_->setOperationRunning(running);
}

void QtMainWindow::showListChanged(const AddressList* list) {
  listShown_ = list;
  cmdReview_->setEnabled(listShown_ && !running_);
  review_->showList(list);
}

void QtMainWindow::openReview() { review_->open(); }

void QtMainWindow::showStepRuns(const std::vector<StepRun>& runs) { review_->showStepRuns(runs); }

void QtMainWindow::openUrl(const std::string& url) {
  QDesktopServices::openUrl(QUrl(displayText(url)));
}

void QtMainWindow::quit() { QCoreApplication::quit(); }

void QtMainWindow::keepGeometryIn(const QString& settingsFile) {
  geometryFile_ = settingsFile;
  const QSettings settings(geometryFile_, QSettings::IniFormat);
  const QByteArray saved = settings.value(kGeometryKey).toByteArray();
  if (!saved.isEmpty()) restoreGeometry(saved);
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
  // A settings file that cannot be read is left as it is: writing it would lose the rest.
  if (!geometryFile_.isEmpty() &&
      settingsFileMayBeWritten(QFile::encodeName(geometryFile_).toStdString())) {
    QSettings settings(geometryFile_, QSettings::IniFormat);
    settings.setValue(kGeometryKey, saveGeometry());
    settings.sync();
  }
  review_->close();
  if (events_) events_->Form_Unload();
  event->accept();
}

namespace {
// Brisko only reads a dropped file, so it takes the drop as a copy whatever the source
// proposes (a Move would tell a file manager the file went away). Returns false when the
// source does not offer a copy.
bool acceptAsCopy(QDropEvent* event) {
  if (!(event->possibleActions() & Qt::CopyAction)) return false;
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}
}  // namespace

void QtMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!droppedFiles(event->mimeData()).empty()) acceptAsCopy(event);
}

void QtMainWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (!droppedFiles(event->mimeData()).empty()) acceptAsCopy(event);
}

void QtMainWindow::dropEvent(QDropEvent* event) {
  // Checked again: a drop can arrive without the drag having entered, and the files can have
  // gone meanwhile.
  const std::vector<std::string> paths = droppedFiles(event->mimeData());
  if (paths.empty() || !acceptAsCopy(event)) {
    event->ignore();
    return;
  }
  if (!events_) return;
  if (paths.size() == 1) {
    events_->fileDropped(paths.front());
  } else {
    events_->filesDropped(paths);
  }
}

bool QtMainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Save Removed...'s and Add List...'s access keys click them at once, not after the tenth
  // of a second a button shows itself pressed: a key pressed while an operation runs then
  // reaches the handler while the operation runs, and is ignored like a click, instead of
  // acting once it is over.
  if ((watched == cmdSaveRemoved_ || watched == cmdAddList_) &&
      event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
    static_cast<QPushButton*>(watched)->click();
    return true;
  }
  if (watched == lblUrl_ && event->type() == QEvent::MouseButtonRelease) {
    if (events_) events_->lblUrl_Click();
    return true;
  }
  if (watched == lblUrl_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      if (events_) events_->lblUrl_Click();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace brisko
