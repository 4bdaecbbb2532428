// The controls of the values on the steps' pages, built from the rows of the steps' table.
#include "ui/qt_step_values.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "steps/step_catalogue.h"
#include "ui/qt_main_window.h"
#include "ui/qt_text.h"

namespace brisko {
namespace {

// File names are decoded from the local file-name encoding; other values go through displayText.
QString shown(const std::string& value, bool fileName) {
  return fileName ? QFile::decodeName(QByteArray::fromStdString(value)) : displayText(value);
}

std::string bytesOf(const QString& text, bool fileName) {
  // The reverse of shown: file names are encoded back to local file-name bytes, and other text
  // becomes UTF-8.
  return fileName ? QFile::encodeName(text).toStdString() : text.toUtf8().toStdString();
}

QPushButton* valueButton(const std::string& name, const QString& caption, QWidget* page) {
  auto* b = new QPushButton(caption, page);
  // Each button takes its object name from the step's row.
  b->setObjectName(QString::fromStdString(name));
  return b;
}

}  // namespace

std::vector<std::string> QtStepValueControls::values() const {
  std::vector<std::string> out;
  // The box contributes one value, then each list item adds its own.
  if (box) out.push_back(bytesOf(box->text(), fileNames));
  if (list) {
    for (int i = 0; i < list->count(); ++i) {
      // Each item gives its stored bytes, not its shown text, so a file name that did not decode
      // cleanly comes back unchanged.
      out.push_back(list->item(i)->data(Qt::UserRole).toByteArray().toStdString());
    }
  }
  return out;
}

void QtStepValueControls::setValues(const std::vector<std::string>& values) {
  // The box shows only the first value; an empty vector clears it.
  if (box) box->setText(values.empty() ? QString() : shown(values.front(), fileNames));
  if (list) {
    list->clear();
    for (const std::string& v : values) {
      auto* item = new QListWidgetItem(shown(v, true), list);
      // Keeping the raw bytes lets values() return the name exactly as it was given.
      item->setData(Qt::UserRole, QByteArray::fromStdString(v));  // the name's own bytes
    }
  }
}

// -1 when there is no list or no current row.
int QtStepValueControls::selected() const { return list ? list->currentRow() : -1; }

std::vector<QtStepValueControls> addStepValueControls(const StepDescription& step, QWidget* page,
                                                      QVBoxLayout* layout) {
  std::vector<QtStepValueControls> out;
  for (const StepValue& value : step.values) {
    QtStepValueControls c;
    // A value the page does not show still gets an all-null entry, so entry k always matches the
    // row's value k, which stepValue(step, value) relies on.
    if (value.objectName.empty()) {
      out.push_back(c);
      continue;
    }
    const QString name = QString::fromStdString(value.objectName);
    auto* caption = new QLabel(QString::fromStdString(value.caption), page);
    caption->setObjectName(QString::fromStdString(value.captionName));
    layout->addWidget(caption);
    auto* row = new QHBoxLayout;
    QWidget* field = nullptr;
    if (value.kind == StepValue::Files) {
      c.list = new QListWidget(page);
      // The list is at most five text lines high.
      c.list->setMaximumHeight(c.list->fontMetrics().height() * 5);
      field = c.list;
      c.browse = valueButton(value.browseName, "Add File...", page);
      c.remove = valueButton(value.removeName, "Remove", page);
      c.fileNames = true;
    } else {
      c.box = new QLineEdit(page);
      field = c.box;
      if (value.kind == StepValue::File) {
        c.browse = valueButton(value.browseName, "Browse...", page);
        c.fileNames = true;
      }
    }
    field->setObjectName(name);
    caption->setBuddy(field);
    // The accessible name is the caption without '&' and ':', so "&Folder:" gives "Folder".
    field->setAccessibleName(caption->text().remove('&').remove(QChar(':')));
    if (!value.toolTip.empty()) field->setToolTip(QString::fromStdString(value.toolTip));
    row->addWidget(field, 1);
    QVBoxLayout* buttons = nullptr;
    if (c.browse || c.remove) {
      buttons = new QVBoxLayout;
      if (c.browse) buttons->addWidget(c.browse);
      if (c.remove) buttons->addWidget(c.remove);
      // The stretch keeps the buttons at the top, beside the field.
      buttons->addStretch();
      row->addLayout(buttons);
    }
    layout->addLayout(row);
    out.push_back(c);
  }
  return out;
}

std::vector<std::string> QtMainWindow::stepValue(size_t step, size_t value) const {
  // at() throws std::out_of_range for a step or value index that does not exist.
  return stepValues_.at(step).at(value).values();
}

void QtMainWindow::setStepValue(size_t step, size_t value, const std::vector<std::string>& names) {
  stepValues_.at(step).at(value).setValues(names);
}

int QtMainWindow::selectedInStepValue(size_t step, size_t value) const {
  return stepValues_.at(step).at(value).selected();
}

void QtMainWindow::forwardStepValueEvents() {
  // Connects only the controls already in stepValues_; controls added after this call get no
  // connections.
  for (size_t i = 0; i < stepValues_.size(); ++i) {
    for (size_t k = 0; k < stepValues_[i].size(); ++k) {
      const QtStepValueControls& c = stepValues_[i][k];
      if (c.box) {
        // editingFinished fires on Enter or when the box loses the focus; i and k are captured by
        // value, so each handler reports its own step and value.
        connect(c.box, &QLineEdit::editingFinished, this, [this, i, k] {
          if (events_) events_->stepValueEdited(i, k);
        });
      }
      if (c.browse) {
        connect(c.browse, &QPushButton::clicked, this, [this, i, k] {
          if (events_) events_->stepValueBrowse_Click(i, k);
        });
      }
      if (c.remove) {
        connect(c.remove, &QPushButton::clicked, this, [this, i, k] {
          if (events_) events_->stepValueRemove_Click(i, k);
        });
      }
    }
  }
}

}  // namespace brisko
