// The window's dialogs: message boxes, the input prompt, the file dialog, and the questions a
// table's load asks (Load Table, a long field).
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/counted.h"
#include "ui/qt_main_window.h"
#include "ui/qt_text.h"

namespace brisko {

// The Icon and Buttons values map onto Qt's own. Any outcome of exec() other than the Ok button,
// such as Cancel or Escape in the OkCancel form, is answered as Cancel.
Answer QtMainWindow::messageBox(const std::string& text, const std::string& title, Icon icon,
                                Buttons buttons) {
  QMessageBox box(this);
  box.setWindowTitle(displayText(title));
  box.setText(displayText(text));
  // The switch has no default, so an Icon outside these four leaves the box with Qt's initial
  // icon.
  switch (icon) {
    case Icon::None:
      box.setIcon(QMessageBox::NoIcon);
      break;
    case Icon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case Icon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case Icon::Critical:
      box.setIcon(QMessageBox::Critical);
      break;
  }
  if (buttons == Buttons::OkCancel) {
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  // Ok is the default button in both forms, so Enter always answers Ok.
  box.setDefaultButton(QMessageBox::Ok);
  return box.exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

// Cancelling returns an empty string, the same as accepting an empty entry; otherwise the text
// comes back as Latin-1 bytes.
std::string QtMainWindow::inputBox(const std::string& message, const std::string& title,
                                   const std::string& defaultText) {
  bool ok = false;
  const QString text = QInputDialog::getText(this, displayText(title), displayText(message),
                                             QLineEdit::Normal, displayText(defaultText), &ok);
  if (!ok) return {};
  return text.toLatin1().toStdString();
}

// Open and Save share the one dialog dlg1_. Every call resets its filters, modes, title and
// overwrite option, but a folder from an earlier call stays unless this call sets a file or start
// folder.
std::optional<std::string> QtMainWindow::runFileDialog(const FileDialogSettings& settings,
                                                       bool save) {
  // "Caption|pattern" pairs: each caption is shown as it is; "*.*" means every file, dotted or
  // not; a pattern's parts are separated by ";".
  const QStringList parts = displayText(settings.filter).split('|');
  QStringList filters;
  // Captions sit at even indexes and patterns at the next odd one. For example,
  // "Text|*.txt;*.csv|All|*.*" gives "Text (*.txt *.csv)" and "All (*)". A trailing caption with
  // no pattern after it is dropped.
  for (qsizetype k = 0; k + 1 < parts.size(); k += 2) {
    QString pattern = parts[k + 1];
    if (pattern == "*.*" || pattern.isEmpty()) pattern = "*";
    filters << parts[k] + " (" + pattern.replace(';', ' ') + ")";
  }
  // With the details hidden, the list shows only the captions and not the patterns in parentheses.
  dlg1_->setOption(QFileDialog::HideNameFilterDetails, true);
  dlg1_->setNameFilters(filters);
  dlg1_->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg1_->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // Qt asks before overwriting only when the settings request a confirmation.
  dlg1_->setOption(QFileDialog::DontConfirmOverwrite, !settings.confirmOverwrite);
  dlg1_->setWindowTitle(save ? "Save As" : "Open");
  // decodeName reads the path as local 8-bit file-name bytes. The encodeName at the end turns the
  // chosen path back into the same byte form.
  const QString fileName = QFile::decodeName(QByteArray::fromStdString(settings.fileName));
  const QFileInfo file(fileName);
  // When the file's folder still exists, selecting the full path also opens the dialog in that
  // folder.
  if (!fileName.isEmpty() && file.absoluteDir().exists()) {
    dlg1_->selectFile(fileName);
  } else {
    // No file yet, or its folder is gone: the start folder, still proposing the file's name.
    if (!settings.initialDir.empty()) {
      dlg1_->setDirectory(QFile::decodeName(QByteArray::fromStdString(settings.initialDir)));
    }
    // Only the bare name is proposed, inside initialDir, or inside the dialog's current folder
    // when initialDir is empty.
    if (!fileName.isEmpty()) dlg1_->selectFile(file.fileName());
  }
  if (dlg1_->exec() != QDialog::Accepted) return std::nullopt;
  const QStringList files = dlg1_->selectedFiles();
  // Both file modes allow a single file, so only the first selected path is returned.
  if (files.isEmpty()) return std::nullopt;
  return QFile::encodeName(files.first()).toStdString();
}

std::optional<std::string> QtMainWindow::openFileDialog(const FileDialogSettings& settings) {
  return runFileDialog(settings, false);
}

std::optional<std::string> QtMainWindow::saveFileDialog(const FileDialogSettings& settings) {
  return runFileDialog(settings, true);
}

// The combo box picks the main column of addresses. The checkable list adds further columns. The
// code passed to done() decides which TableAnswer is built once exec() returns.
TableAnswer QtMainWindow::askLoadTable(const TableGuess& guess) {
  // Done codes: 0 Cancel (and closing the dialog), 1 Clean as Table, 2 Load as Plain List.
  QDialog dialog(this);
  dialog.setObjectName("frmLoadTable");
  dialog.setWindowTitle("Load Table");
  auto* layout = new QVBoxLayout(&dialog);
  auto* label = new QLabel("This file looks like a table. Clean the addresses in column:");
  label->setObjectName("lblLoadTable");
  auto* column = new QComboBox;
  column->setObjectName("cboColumn");
  column->setAccessibleName("Column of addresses");
  label->setBuddy(column);
  // The combo's items and the list's rows are built from guess.names in the same order, so a combo
  // index and a row index name the same column.
  for (const std::string& name : guess.names) column->addItem(displayText(name));
  column->setCurrentIndex(static_cast<int>(guess.column));
  // Two of the selected column's values and how many look like addresses, as it changes.
  auto* look = new QLabel(displayText(columnLookText(guess, guess.column)));
  look->setObjectName("lblColumnLook");
  look->setWordWrap(true);
  // The lambda captures guess by reference. That is sound because the connection dies with the
  // dialog, before this function returns.
  connect(column, &QComboBox::currentIndexChanged, look, [look, &guess](int k) {
    look->setText(displayText(columnLookText(guess, static_cast<size_t>(k))));
  });
  // More columns whose addresses are read too (an export's second and third e-mail columns),
  // those the guess proposes checked; the column chosen above is not offered again.
  auto* moreLabel = new QLabel("Also clean the addresses in these columns:");
  moreLabel->setObjectName("lblMoreColumns");
  auto* more = new QListWidget;
  more->setObjectName("lstMoreColumns");
  more->setAccessibleName("More columns of addresses");
  moreLabel->setBuddy(more);
  for (size_t k = 0; k < guess.names.size(); ++k) {
    // guess.looks must have an entry for every name; at() throws if it falls short.
    const size_t like = guess.looks.at(k).addressLike;
    QString text = displayText(guess.names[k]);
    // The count is appended only when at least one value looks like an address.
    if (like > 0)
      text += displayText(
          " (" +
          counted(static_cast<int64_t>(like), "looks like an address", "look like addresses") +
          ")");
    auto* item = new QListWidgetItem(text, more);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    const bool proposed = std::find(guess.more.begin(), guess.more.end(), k) != guess.more.end();
    item->setCheckState(proposed ? Qt::Checked : Qt::Unchecked);
    item->setToolTip(displayText(columnLookText(guess, k)));
  }
  // This hides the row of the column chosen in the combo box. The collection step at the end skips
  // hidden rows, so a checked row cannot repeat the main column. For example, with column 2 chosen
  // and rows 2 and 4 checked, answer.more is {4}.
  const auto hideChosen = [more](int chosen) {
    for (int k = 0; k < more->count(); ++k) more->item(k)->setHidden(k == chosen);
  };
  hideChosen(static_cast<int>(guess.column));
  connect(column, &QComboBox::currentIndexChanged, more, hideChosen);
  auto* asTable = new QPushButton("Clean as Table");
  asTable->setObjectName("cmdCleanAsTable");
  asTable->setDefault(true);
  auto* asList = new QPushButton("Load as Plain List");
  asList->setObjectName("cmdLoadAsPlainList");
  auto* cancel = new QPushButton("Cancel");
  cancel->setObjectName("cmdCancelLoadTable");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(asTable);
  buttons->addWidget(asList);
  buttons->addWidget(cancel);
  layout->addWidget(label);
  layout->addWidget(column);
  layout->addWidget(look);
  layout->addWidget(moreLabel);
  layout->addWidget(more);
  layout->addLayout(buttons);
  // Closing the dialog or pressing Escape makes exec() return 0, which is the same code as Cancel.
  connect(asTable, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(1); });
  connect(asList, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(2); });
  connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(0); });
  column->setFocus();
  const int code = dialog.exec();
  if (code == 1) {
    // The main column comes from the combo box's current index, and the extra columns are the
    // visible checked rows in row order.
    TableAnswer answer{TableChoice::Table, static_cast<size_t>(column->currentIndex()), {}};
    for (int k = 0; k < more->count(); ++k) {
      const QListWidgetItem* item = more->item(k);
      if (!item->isHidden() && item->checkState() == Qt::Checked) {
        answer.more.push_back(static_cast<size_t>(k));
      }
    }
    return answer;
  }
  // For a plain list, the column and the extra columns carry no meaning, so they are left at 0 and
  // empty.
  if (code == 2) return TableAnswer{TableChoice::PlainList, 0, {}};
  return TableAnswer{TableChoice::Cancel, 0, {}};
}

// The three buttons are compared by identity after exec(). Closing the box, Escape and Cancel all
// end up as TableChoice::Cancel.
TableChoice QtMainWindow::askLongField(const std::string& text) {
  QMessageBox box(this);
  box.setObjectName("frmLongField");
  box.setWindowTitle("Load Table");
  box.setIcon(QMessageBox::Warning);
  box.setText(displayText(text));
  QPushButton* anyway = box.addButton("Load Anyway", QMessageBox::AcceptRole);
  anyway->setObjectName("cmdLoadAnyway");
  QPushButton* asList = box.addButton("Load as Plain List", QMessageBox::AcceptRole);
  asList->setObjectName("cmdLoadAsPlainList");
  QPushButton* cancel = box.addButton("Cancel", QMessageBox::RejectRole);
  cancel->setObjectName("cmdCancelLoad");
  // Nothing is loaded unless the user says how.
  box.setDefaultButton(cancel);
  box.setEscapeButton(cancel);
  box.exec();
  if (box.clickedButton() == anyway) return TableChoice::Table;
  if (box.clickedButton() == asList) return TableChoice::PlainList;
  return TableChoice::Cancel;
}

}  // namespace brisko
