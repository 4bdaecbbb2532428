// The Review List window's controls and models.
#include "ui/qt_review_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "steps/removal_report.h"
#include "ui/qt_summary_chart.h"
#include "ui/qt_text.h"

namespace brisko {
namespace {

using Table = ListReview::Table;

// Uses the default locale's digit grouping, so 1234567 may read "1,234,567" in one locale and
// "1.234.567" in another.
QString countText(int64_t n) { return QLocale().toString(static_cast<qlonglong>(n)); }

// A share of the entries loaded: "12.5 %".
QString shareText(int64_t n, int64_t of) {
  const double share = of > 0 ? 100.0 * static_cast<double>(n) / static_cast<double>(of) : 0;
  return QLocale().toString(share, 'f', 1) + " %";
}

QString secondsText(double seconds) {
  // Two decimals under ten seconds and one from ten up: 3.456 shows "3.46 s" and 12.34 shows "12.3
  // s".
  return QLocale().toString(seconds, 'f', seconds < 10 ? 2 : 1) + " s";
}

// A table of text cells that a screen reader reads cell by cell.
QTableWidget* textTable(const char* name, const char* accessible, const QStringList& titles,
                        QWidget* parent) {
  // The table starts with no rows; callers set the row count and then fill each row with setRow.
  auto* table = new QTableWidget(0, static_cast<int>(titles.size()), parent);
  table->setObjectName(name);
  table->setAccessibleName(accessible);
  table->setHorizontalHeaderLabels(titles);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab leaves the table for the next control instead of moving from cell to cell.
  table->setTabKeyNavigation(false);
  table->horizontalHeader()->setStretchLastSection(false);
  return table;
}

// Cells from the third column on are right-aligned as numbers; each call gives the table new
// items, which take the place of any items already in those cells.
void setRow(QTableWidget* table, int row, const QStringList& cells) {
  for (int c = 0; c < cells.size(); ++c) {
    auto* item = new QTableWidgetItem(cells[c]);
    if (c >= 2) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(row, c, item);
  }
}

}  // namespace

// Only a reference to the review is kept, so the review must outlive the model; in this window
// both belong to QtReviewWindow.
ReviewModel::ReviewModel(ListReview& review, Table table, QObject* parent)
    : QAbstractTableModel(parent), review_(review), table_(table) {}

int ReviewModel::rowCount(const QModelIndex& parent) const {
  // The table is flat, so a valid parent has no rows; the count is the review's shown (filtered)
  // rows, not its total.
  return parent.isValid() ? 0 : static_cast<int>(review_.shown(table_));
}

int ReviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : review_.columnCount(table_);
}

QVariant ReviewModel::data(const QModelIndex& index, int role) const {
  // Rows past the shown count answer nothing, so a view that asks about a row the review no longer
  // shows gets an empty cell.
  if (!index.isValid() || static_cast<size_t>(index.row()) >= review_.shown(table_)) return {};
  // The tooltip repeats the cell text, so a cell cut short by its column's width can be read in
  // full by pointing at it.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
    return displayText(review_.cell(table_, static_cast<size_t>(index.row()), index.column()));
  }
  if (role == Qt::TextAlignmentRole && index.column() == ListReview::kLine) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  return {};
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Only the horizontal titles are given, because both tables hide the vertical header.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= review_.columnCount(table_)) return {};
  return displayText(review_.columnTitle(table_, section));
}

void ReviewModel::sort(int column, Qt::SortOrder order) {
  // An out-of-range column, such as the -1 the kept table's header starts with, is ignored.
  if (column < 0 || column >= columnCount()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The review reorders its own rows; the model is then reset as a whole, so views read every row
  // again and lose their selection.
  review_.sortBy(table_, column, order == Qt::DescendingOrder);
  beginResetModel();
  endResetModel();
  QApplication::restoreOverrideCursor();
}

// The Qt::Window flag makes this a separate top-level window although it has a parent.
QtReviewWindow::QtReviewWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("frmReview");
  setWindowTitle("Review List");
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("tabReview");
  tabs_->setAccessibleName("Kept and removed addresses");
  // The tab order matters: Kept is index 0 and Removed is index 1 for updateCounts and showKind.
  // The "(0)" counts are replaced by updateCounts.
  tabs_->addTab(makePage(Table::Kept), "Kept (0)");
  tabs_->addTab(makePage(Table::Removed), "Removed (0)");
  tabs_->addTab(makeSummaryPage(), "Summary");

  working_ = new QProgressBar(this);
  working_->setObjectName("ReviewProgress");
  working_->setAccessibleName("Search progress");
  working_->setRange(0, 100);
  // The bar stays hidden until showProgress first shows it, and refresh and applyFilter hide it
  // again.
  working_->hide();
  auto* v = new QVBoxLayout(this);
  v->addWidget(tabs_, 1);
  v->addWidget(working_);
  // Esc closes it, as it closes a dialog; Ctrl+Tab moves between the tabs.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          &QWidget::close);
  resize(640, 480);
}

QtReviewWindow::~QtReviewWindow() = default;

QWidget* QtReviewWindow::makePage(Table t) {
  // The page is built in this order because makeAction attaches its shortcuts to p.table, which
  // makeTable must create first.
  const bool kept = t == Table::Kept;
  auto* widget = new QWidget;
  Page& p = page(t);
  QHBoxLayout* row = makeSearchRow(t, widget);
  p.showing = new QLabel("Showing 0 of 0", widget);
  p.showing->setObjectName(kept ? "lblShowingKept" : "lblShowingRemoved");
  makeTable(t, widget);
  makeAction(t, widget);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(p.showing, 1);
  bottom->addWidget(p.action);
  auto* v = new QVBoxLayout(widget);
  v->addLayout(row);
  v->addWidget(p.table, 1);
  v->addLayout(bottom);
  return widget;
}

// The search box (its typing applied after a pause, or at once on Enter) and, over the removed
// addresses, the step filter.
QHBoxLayout* QtReviewWindow::makeSearchRow(Table t, QWidget* widget) {
  const bool kept = t == Table::Kept;
  Page& p = page(t);
  p.search = new QLineEdit(widget);
  p.search->setObjectName(kept ? "txtSearchKept" : "txtSearchRemoved");
  p.search->setAccessibleName(kept ? "Search kept addresses" : "Search removed addresses");
  p.search->setPlaceholderText(kept ? "Part of an address" : "Part of an address or reason");
  p.search->setClearButtonEnabled(true);
  auto* searchLabel = new QLabel("&Search:", widget);
  searchLabel->setBuddy(p.search);
  auto* row = new QHBoxLayout;
  row->addWidget(searchLabel);
  row->addWidget(p.search, 1);
  // Only the removed page gets the step and reason filters; on the kept page stepFilter stays
  // null, which applyFilter checks.
  if (!kept) {
    p.stepFilter = new QComboBox(widget);
    p.stepFilter->setObjectName("cboStepFilter");
    p.stepFilter->setAccessibleName("Removed by step");
    p.stepFilter->addItem("All steps");
    auto* stepLabel = new QLabel("S&tep:", widget);
    stepLabel->setBuddy(p.stepFilter);
    row->addWidget(stepLabel);
    row->addWidget(p.stepFilter);
    // activated fires only on a choice by the user, not when refresh or showKind set the index in
    // code, so those paths do their own filtering.
    connect(p.stepFilter, &QComboBox::activated, this, [this] {
      // Another step: its reasons are offered, any of them at first.
      review_.chooseKind(std::nullopt);
      fillKindFilter();
      applyFilter(Table::Removed);
    });
    kindFilter_ = new QComboBox(widget);
    kindFilter_->setObjectName("cboKindFilter");
    kindFilter_->setAccessibleName("Removed for the reason");
    kindFilter_->addItem("All reasons");
    kindFilter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* kindLabel = new QLabel("Reaso&n:", widget);
    kindLabel->setBuddy(kindFilter_);
    row->addWidget(kindLabel);
    row->addWidget(kindFilter_);
    // Each reason item holds the reason's raw text as its data; "All reasons" has none, so an
    // invalid QVariant clears the reason filter.
    connect(kindFilter_, &QComboBox::activated, this, [this] {
      const QVariant kind = kindFilter_->currentData();
      review_.chooseKind(kind.isValid() ? std::optional<std::string>(kind.toString().toStdString())
                                        : std::nullopt);
      applyFilter(Table::Removed);
    });
  }
  // The single-shot timer restarts on every keystroke, so filtering runs once typing pauses for
  // 200 ms; typing "abc" quickly gives one filter pass instead of three.
  p.searchDelay = new QTimer(this);
  p.searchDelay->setSingleShot(true);
  p.searchDelay->setInterval(200);
  connect(p.searchDelay, &QTimer::timeout, this, [this, t] { applyFilter(t); });
  // qOverload<> picks the start() that takes no argument, so each restart keeps the 200 ms
  // interval.
  connect(p.search, &QLineEdit::textChanged, p.searchDelay, qOverload<>(&QTimer::start));
  connect(p.search, &QLineEdit::returnPressed, this, [this, t] {
    // Enter stops the pending timer so the same text is not filtered a second time when it fires.
    page(t).searchDelay->stop();
    applyFilter(t);
  });
  return row;
}

// The table over the review's rows: whole rows selected, rows of one height, sorted by a
// click on a column's header.
void QtReviewWindow::makeTable(Table t, QWidget* widget) {
  const bool kept = t == Table::Kept;
  Page& p = page(t);
  p.model = new ReviewModel(review_, t, this);
  p.table = new QTableView(widget);
  p.table->setObjectName(kept ? "tblKept" : "tblRemoved");
  p.table->setAccessibleName(kept ? "Kept addresses" : "Removed addresses");
  p.table->setModel(p.model);
  p.table->setSelectionBehavior(QAbstractItemView::SelectRows);
  p.table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  p.table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  p.table->setWordWrap(false);
  p.table->setTabKeyNavigation(false);  // Tab leaves the table for the next control
  // Rows of one height: scrolling to any of millions of rows costs nothing.
  p.table->verticalHeader()->hide();
  p.table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Fixed rows one text line high plus 6 pixels let the view place any row by arithmetic instead
  // of measuring each one.
  p.table->verticalHeader()->setDefaultSectionSize(p.table->fontMetrics().height() + 6);
  QHeaderView* header = p.table->horizontalHeader();
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  // The removed table starts shown as ascending by line; the kept table starts with no sort
  // indicator (-1).
  header->setSortIndicator(kept ? -1 : ListReview::kLine, Qt::AscendingOrder);
  header->setStretchLastSection(true);
  // The line column fits eight digits plus 12 pixels of margin.
  header->resizeSection(ListReview::kLine,
                        p.table->fontMetrics().horizontalAdvance("00000000") + 12);
  header->resizeSection(ListReview::kAddress, kept ? 400 : 220);
  if (!kept) header->resizeSection(ListReview::kStep, 80);
  // Watching the viewport lets eventFilter see each resize and scale the columns.
  p.table->viewport()->installEventFilter(this);
  connect(header, &QHeaderView::sortIndicatorChanged, this, [this, t](int column, Qt::SortOrder o) {
    page(t).model->sort(column, o);
    // Sorting resets the model and clears the selection, so the action button has to be re-enabled
    // or disabled.
    updateActions();
  });
  // The selection model is taken after setModel, because setModel gives the view a new one.
  connect(p.table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { updateActions(); });
}

// Remove (kept addresses) or Put Back (removed ones), and its key on the table.
void QtReviewWindow::makeAction(Table t, QWidget* widget) {
  const bool kept = t == Table::Kept;
  Page& p = page(t);
  p.action = new QPushButton(kept ? "&Remove" : "&Put Back", widget);
  p.action->setObjectName(kept ? "cmdRemove" : "cmdPutBack");
  p.action->setToolTip(kept ? "Remove the selected addresses by hand (Delete)"
                            : "Return the selected addresses to the list (Enter)");
  // The button stays disabled until updateActions finds rows selected.
  p.action->setEnabled(false);
  connect(p.action, &QPushButton::clicked, this,
          [this, kept] { kept ? removeSelected() : putBack(); });
  // The keys act on the table that has the focus, never on a search being typed.
  for (const QKeySequence& key : kept ? QList<QKeySequence>{QKeySequence::Delete}
                                      : QList<QKeySequence>{Qt::Key_Return, Qt::Key_Enter}) {
    // With Qt::WidgetShortcut the key fires only while the table itself has the focus.
    auto* shortcut = new QShortcut(key, p.table, nullptr, nullptr, Qt::WidgetShortcut);
    connect(shortcut, &QShortcut::activated, p.action, [action = p.action] {
      // A shortcut fires even while the button is disabled, so it checks isEnabled and goes
      // through click() to reach the same handler.
      if (action->isEnabled()) action->click();
    });
  }
}

void QtReviewWindow::showList(const AddressList* list) {
  list_ = list;
  // While the window is hidden the list is only marked stale; showEvent rebuilds the review once
  // when the window next opens, not once for each change.
  stale_ = true;
  if (isVisible()) refresh();
}

void QtReviewWindow::open() {
  show();
  // raise and activateWindow bring a window that is already open to the front.
  raise();
  activateWindow();
}

bool QtReviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    for (size_t k = 0; k < pages_.size(); ++k) {
      QTableView* table = pages_[k].table;
      if (!table || watched != table->viewport()) continue;
      const int width = static_cast<const QResizeEvent*>(event)->size().width();
      // Holds the new width and gets the previous one; the first resize (previous width 0) only
      // records the width.
      const int before = std::exchange(tableWidths_[k], width);
      if (before <= 0 || width <= 0 || width == before) break;
      // Every column but the line's (a number) scaled alike; the last one takes what is left.
      QHeaderView* header = table->horizontalHeader();
      for (int c = ListReview::kLine + 1; c + 1 < header->count(); ++c) {
        // The product comes before the division so integer math keeps precision: a 220-pixel
        // address column in a viewport widened from 600 to 900 becomes 330. The last column is
        // skipped because it stretches.
        const int scaled = header->sectionSize(c) * width / before;
        header->resizeSection(c, std::max(scaled, header->minimumSectionSize()));
      }
      break;
    }
  }
  // The event is always passed on, never consumed.
  return QWidget::eventFilter(watched, event);
}

void QtReviewWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) refresh();
}

void QtReviewWindow::setOperationRunning(bool running) {
  running_ = running;
  updateActions();
}

bool QtReviewWindow::showProgress(int percent) {
  working_->setValue(percent);
  if (!working_->isVisible()) working_->show();
  // Repaints the window and the bar but holds back clicks and keys until the pass ends; it always
  // returns true, so it never asks a pass to stop.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return true;
}

void QtReviewWindow::refresh() {
  // Cleared first, so a show during the progress repaint does not start a second refresh.
  stale_ = false;
  for (Page& p : pages_) p.model->beginChange();
  review_.setList(list_, [this](int percent) { return showProgress(percent); });
  // The step filter offers the steps that removed something; a step no longer among them
  // gives way to all steps.
  QComboBox* steps = page(Table::Removed).stepFilter;
  // Remember the chosen step's id before the combo box is cleared; "All steps" has no data, so it
  // is invalid.
  const QVariant chosen = steps->currentData();
  steps->clear();
  steps->addItem("All steps");
  for (const StepId s : review_.stepsPresent()) {
    steps->addItem(QString::fromStdString(std::string(stepName(s))), int{s});
  }
  // findData gives -1 when the step no longer removed anything; the combo box then falls back to
  // "All steps", and the removed filter is applied again without a step.
  const int at = chosen.isValid() ? steps->findData(chosen) : 0;
  steps->setCurrentIndex(std::max(at, 0));
  if (at < 0) review_.setFilterAnyOf(Table::Removed, searchText(Table::Removed), std::nullopt);
  // Must come before the reason check below, because refreshSummary refills the reason filter from
  // the new summary.
  refreshSummary();
  // A reason no longer among the step's gives way to all reasons.
  if (review_.kindFilter() &&
      kindFilter_->findData(QString::fromStdString(*review_.kindFilter())) < 0) {
    review_.chooseKind(std::nullopt);
    review_.setFilterAnyOf(Table::Removed, searchText(Table::Removed), review_.stepFilter());
    fillKindFilter();
  }
  for (Page& p : pages_) p.model->endChange();
  working_->hide();
  updateCounts();
  updateActions();
}

QWidget* QtReviewWindow::makeSummaryPage() {
  // The page sits in a resizable scroll area, so a short window scrolls it instead of squeezing
  // the tables.
  auto* inner = new QWidget;
  figures_ = new QLabel(inner);
  figures_->setObjectName("lblSummary");
  figures_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  chart_ = new SummaryChart(inner);
  chart_->setObjectName("chartSummary");
  chart_->setAccessibleName("Removals by reason");
  chart_->setToolTip("Click a bar to review the addresses removed for that reason");
  connect(chart_, &SummaryChart::barActivated, this,
          [this](int k) { showKind(static_cast<size_t>(k)); });
  kindsTable_ = textTable("tblSummary", "Removals by step and reason",
                          {"Step", "Reason", "Removed", "Share"}, inner);
  connect(kindsTable_, &QTableWidget::cellActivated, this,
          [this](int row, int) { showKind(static_cast<size_t>(row)); });
  runsTable_ = textTable("tblStepRuns", "Steps run", {"Step", "Options", "Count", "Time"}, inner);
  examples_ = new QCheckBox("Include e&xamples (the first 20 addresses of each reason)", inner);
  examples_->setObjectName("chkReportExamples");
  examples_->setToolTip("Without it, the report holds figures only, and no address");
  saveReport_ = new QPushButton("Save &Report...", inner);
  saveReport_->setObjectName("cmdSaveReport");
  saveReport_->setToolTip("Save these figures as a web page to share");
  connect(saveReport_, &QPushButton::clicked, this, [this] {
    // The click checks events_, running_ and list_ again, so nothing is sent without a list, while
    // an operation runs, or with no receiver.
    if (events_ && !running_ && list_) events_->cmdSaveReport_Click(examples_->isChecked());
  });
  saveVerdicts_ = new QPushButton("Save &Verdicts...", inner);
  saveVerdicts_->setObjectName("cmdSaveVerdicts");
  saveVerdicts_->setToolTip(
      "Save every address with what the steps decided about it, as a spreadsheet (CSV)");
  connect(saveVerdicts_, &QPushButton::clicked, this, [this] {
    if (events_ && !running_ && list_) events_->cmdSaveVerdicts_Click();
  });
  auto* stepsLabel = new QLabel("Steps run:", inner);
  auto* v = new QVBoxLayout(inner);
  v->addWidget(figures_);
  v->addWidget(chart_);
  v->addWidget(kindsTable_, 1);
  v->addWidget(stepsLabel);
  v->addWidget(runsTable_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(examples_, 1);
  buttons->addWidget(saveReport_);
  buttons->addWidget(saveVerdicts_);
  v->addLayout(buttons);
  auto* scroll = new QScrollArea;
  scroll->setObjectName("scrSummary");
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(inner);
  return scroll;
}

void QtReviewWindow::showStepRuns(const std::vector<StepRun>& runs) {
  // A copy is kept so fillRuns can redraw the table from it.
  runs_ = runs;
  fillRuns();
}

void QtReviewWindow::fillRuns() {
  // Sizing the table first lets setRow fill each row in place; rows beyond the new count are
  // dropped.
  runsTable_->setRowCount(static_cast<int>(runs_.size()));
  for (size_t k = 0; k < runs_.size(); ++k) {
    setRow(runsTable_, static_cast<int>(k),
           {displayText(runs_[k].step), displayText(runs_[k].options), countText(runs_[k].count),
            secondsText(runs_[k].seconds)});
  }
  runsTable_->resizeColumnsToContents();
}

void QtReviewWindow::refreshSummary() {
  // With no list an empty summary is shown, with all figures zero.
  summary_ = list_ ? summarizeRemovals(*list_) : RemovalSummary{};
  const RemovalSummary& s = summary_;
  // With 200 entries of which 150 are kept, this reads "Kept: 150 (75.0 %)"; every share is of the
  // entries loaded, not of the removed ones.
  QString text = "Entries loaded: " + countText(s.entries) + "\nKept: " + countText(s.kept) + " (" +
                 shareText(s.kept, s.entries) + ")\nRemoved: " + countText(s.removed) + " (" +
                 shareText(s.removed, s.entries) + ")";
  if (s.putBack > 0) text += "\nPut back by hand: " + countText(s.putBack);
  figures_->setText(text);
  // The figures are also the label's accessible name, so a screen reader reads them all.
  figures_->setAccessibleName(text);
  std::vector<SummaryChart::Bar> bars;
  kindsTable_->setRowCount(static_cast<int>(s.kinds.size()));
  for (size_t k = 0; k < s.kinds.size(); ++k) {
    const auto& kind = s.kinds[k];
    const QString step = displayText(kind.step), reason = displayText(kind.kind);
    bars.push_back(
        SummaryChart::Bar{step + ": " + reason, kind.count,
                          countText(kind.count) + " (" + shareText(kind.count, s.entries) + ")"});
    setRow(kindsTable_, static_cast<int>(k),
           {step, reason, countText(kind.count), shareText(kind.count, s.entries)});
  }
  chart_->setBars(std::move(bars));
  kindsTable_->resizeColumnsToContents();
  fillKindFilter();
  updateActions();
}

void QtReviewWindow::fillKindFilter() {
  // The reasons offered are limited to the chosen step, matched by its name; with "All steps"
  // stepShown is empty and every reason is offered.
  const QVariant step = page(Table::Removed).stepFilter->currentData();
  const std::string stepShown =
      step.isValid() ? std::string(stepName(static_cast<StepId>(step.toInt()))) : std::string();
  kindFilter_->clear();
  kindFilter_->addItem("All reasons");
  for (const auto& kind : summary_.kinds) {
    if (!stepShown.empty() && kind.step != stepShown) continue;
    const QString value = QString::fromStdString(kind.kind);
    // A reason under several steps is offered once, found by its raw text as the item data.
    if (kindFilter_->findData(value) < 0) kindFilter_->addItem(displayText(kind.kind), value);
  }
  // Reselects the review's current reason; if it is no longer offered, findData's -1 falls back to
  // index 0, "All reasons".
  const int at = review_.kindFilter()
                     ? kindFilter_->findData(QString::fromStdString(*review_.kindFilter()))
                     : 0;
  kindFilter_->setCurrentIndex(std::max(at, 0));
}

void QtReviewWindow::showKind(size_t k) {
  // An index past the summary's kinds does nothing.
  if (k >= summary_.kinds.size()) return;
  const auto& kind = summary_.kinds[k];
  QComboBox* steps = page(Table::Removed).stepFilter;
  // Starts at 1 to skip "All steps"; it chooses the item whose step name matches the kind's step,
  // and if none matches the step filter stays as it was.
  for (int i = 1; i < steps->count(); ++i) {
    if (stepName(static_cast<StepId>(steps->itemData(i).toInt())) == kind.step) {
      steps->setCurrentIndex(i);
    }
  }
  // The reason is chosen before fillKindFilter, so the refilled combo box selects it.
  review_.chooseKind(kind.kind);
  fillKindFilter();
  tabs_->setCurrentIndex(1);
  applyFilter(Table::Removed);
}

void QtReviewWindow::applyFilter(Table t) {
  Page& p = page(t);
  std::optional<StepId> step;
  if (p.stepFilter && p.stepFilter->currentData().isValid()) {
    step = static_cast<StepId>(p.stepFilter->currentData().toInt());
  }
  QElapsedTimer started;
  started.start();
  // The progress bar shows only after 100 ms, so quick filters do not flash it; until then the
  // callback returns true without showing anything.
  review_.setFilterAnyOf(t, searchText(t), step, [&](int percent) {
    return started.elapsed() < 100 || showProgress(percent);
  });
  // The empty reset makes the view read the newly filtered rows.
  p.model->beginChange();
  p.model->endChange();
  working_->hide();
  updateCounts();
  updateActions();
}

std::vector<std::string> QtReviewWindow::searchText(Table t) {
  return bytesOfTyped(page(t).search->text());
}

void QtReviewWindow::updateCounts() {
  tabs_->setTabText(0, QString("Kept (%1)").arg(review_.total(Table::Kept)));
  tabs_->setTabText(1, QString("Removed (%1)").arg(review_.total(Table::Removed)));
  for (const Table t : {Table::Kept, Table::Removed}) {
    page(t).showing->setText(
        QString("Showing %1 of %2").arg(review_.shown(t)).arg(review_.total(t)));
  }
}

void QtReviewWindow::updateActions() {
  for (const Table t : {Table::Kept, Table::Removed}) {
    Page& p = page(t);
    // Put Back and Remove need no running operation, a list, and at least one selected row.
    p.action->setEnabled(!running_ && list_ && p.table->selectionModel()->hasSelection());
  }
  for (QPushButton* save : {saveReport_, saveVerdicts_}) save->setEnabled(!running_ && list_);
}

std::vector<uint32_t> QtReviewWindow::selectedIndexes(Table t) const {
  // Reads pages_ directly because page() is not const.
  const Page& p = pages_[t == Table::Kept ? 0 : 1];
  std::vector<uint32_t> indexes;
  for (const QItemSelectionRange& range : p.table->selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) {
      // Each range is expanded row by row; rows past the shown count are skipped, and indexAt maps
      // a shown row to the review's index for it.
      if (static_cast<size_t>(row) < review_.shown(t)) {
        indexes.push_back(review_.indexAt(t, static_cast<size_t>(row)));
      }
    }
  }
  // Sorting and removing duplicates give ascending, distinct indexes, even when selection ranges
  // overlap.
  std::sort(indexes.begin(), indexes.end());
  indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
  return indexes;
}

void QtReviewWindow::putBack() {
  const auto records = selectedIndexes(Table::Removed);
  // An empty selection, a running operation or no receiver sends nothing.
  if (records.empty() || running_ || !events_) return;
  events_->putBack(records);
}

void QtReviewWindow::removeSelected() {
  const auto indexes = selectedIndexes(Table::Kept);
  if (indexes.empty() || running_ || !events_) return;
  // removeByHand takes int32_t, so the indexes are copied into a vector of that type.
  events_->removeByHand(std::vector<int32_t>(indexes.begin(), indexes.end()));
}

}  // namespace brisko
