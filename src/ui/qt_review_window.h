// The Review List window: the kept entries and the removed ones of the loaded list in two
// tables, with a search box, a step and a reason filter, sorting by any column, Put Back and
// Remove; and the Summary of what the steps found, as figures, a bar chart and tables, with
// Save Report... and Save Verdicts.... It shows the list the main window was last given and
// sends changes to WindowEvents; it never changes the list itself.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <array>

#include "steps/removal_summary.h"
#include "ui/review_rows.h"
#include "ui/window.h"

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableView;
class QTableWidget;
class QTimer;

namespace brisko {

class SummaryChart;

// One table of the review over the rows of a ListReview.
class ReviewModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  ReviewModel(ListReview& review, ListReview::Table table, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;
  // Around a change of the rows made elsewhere.
  void beginChange() { beginResetModel(); }
  void endChange() { endResetModel(); }

 private:
  ListReview& review_;
  ListReview::Table table_;
};

class QtReviewWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit QtReviewWindow(QWidget* parent);
  ~QtReviewWindow() override;

  void setEvents(WindowEvents* events) { events_ = events; }
  // The list after a change, or nothing; shown at once when the window is open, else when it
  // opens.
  void showList(const AddressList* list);
  void open();
  // Put Back and Remove are unavailable while an operation runs.
  void setOperationRunning(bool running);
  // The steps run so far, for the Summary.
  void showStepRuns(const std::vector<StepRun>& runs);

 protected:
  void showEvent(QShowEvent* event) override;
  // A table grown or shrunk: its columns share the width in the proportions they had.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Page {
    QLineEdit* search;
    QComboBox* stepFilter = nullptr;
    QLabel* showing;
    QTableView* table;
    QPushButton* action;
    ReviewModel* model;
    QTimer* searchDelay;
  };
  QWidget* makePage(ListReview::Table table);
  QHBoxLayout* makeSearchRow(ListReview::Table table, QWidget* widget);
  void makeTable(ListReview::Table table, QWidget* widget);
  void makeAction(ListReview::Table table, QWidget* widget);
  Page& page(ListReview::Table t) { return pages_[t == ListReview::Table::Kept ? 0 : 1]; }
  void refresh();
  void applyFilter(ListReview::Table t);
  void updateCounts();
  // The search box's text as the bytes it stands for: its UTF-8, and its Latin-1 when it has
  // one (see qt_text.h).
  std::vector<std::string> searchText(ListReview::Table t);
  void updateActions();
  // The indexes of the selected rows, read from the selection's ranges (Select All over ten
  // million rows is one range).
  std::vector<uint32_t> selectedIndexes(ListReview::Table t) const;
  void putBack();
  void removeSelected();
  // Shows a long pass's progress and keeps the window painted; user input waits.
  bool showProgress(int percent);
  QWidget* makeSummaryPage();
  // The Summary's figures, chart and tables from the list and the runs; the reason filter's
  // choices with them.
  void refreshSummary();
  void fillRuns();
  void fillKindFilter();
  // Shows the removals of the summary's kind k on the Removed tab.
  void showKind(size_t k);

  WindowEvents* events_ = nullptr;
  ListReview review_;
  const AddressList* list_ = nullptr;
  bool stale_ = true;  // the list changed while the window was hidden
  bool running_ = false;
  QTabWidget* tabs_;
  std::array<Page, 2> pages_;
  std::array<int, 2> tableWidths_{};  // each table's viewport width at its last resize
  QProgressBar* working_;
  // The Summary's and the reason filter's.
  QComboBox* kindFilter_ = nullptr;
  QLabel* figures_ = nullptr;
  SummaryChart* chart_ = nullptr;
  QTableWidget* kindsTable_ = nullptr;
  QTableWidget* runsTable_ = nullptr;
  QCheckBox* examples_ = nullptr;
  QPushButton* saveReport_ = nullptr;
  QPushButton* saveVerdicts_ = nullptr;
  RemovalSummary summary_;
  std::vector<StepRun> runs_;
};

}  // namespace brisko
