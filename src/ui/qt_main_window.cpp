// Building the window's controls and the Qt side of the Window services.
#include "ui/qt_main_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QSvgRenderer>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>

#include "core/counted.h"
#include "settings/settings_file.h"
#include "steps/step_catalogue.h"
#include "ui/controller.h"
#include "ui/qt_review_window.h"
#include "ui/qt_text.h"

namespace brisko {
namespace {

// The program's icon (an envelope with a tick), drawn from the SVG installed with it.
QIcon makeIcon() {
  QSvgRenderer svg(QStringLiteral(":/icons/org.example.brisko.Brisko.svg"));
  QIcon icon;
  for (int size : {16, 32, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    svg.render(&p);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

QLabel* wrappedLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// A step page's layout, opened by its wrapped description label.
QVBoxLayout* startPage(QFrame* page, const QString& labelName, const QString& text) {
  auto* v = new QVBoxLayout(page);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  v->addWidget(wrappedLabel(labelName, text, page));
  return v;
}

// The product link: drawn in the palette's link colour, underlined, with the pointing hand;
// it takes the keyboard focus (showing the style's focus frame) and opens on Enter or Space
// as on a click.
class LinkLabel final : public QLabel {
 public:
  LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setForegroundRole(QPalette::Link);
    QFont f = font();
    f.setUnderline(true);
    setFont(f);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setContentsMargins(2, 1, 2, 1);  // room for the focus frame
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QLabel::paintEvent(event);
    if (!hasFocus()) return;
    QStylePainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, option);
  }
};

QPushButton* namedButton(const QString& name, const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

QtMainWindow::QtMainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("Form1");
  setWindowIcon(makeIcon());
  setAcceptDrops(true);
  makeFileRow();
  QFrame* pageArea = makeSteps();
  makeSaveAndProgress();
  arrange(pageArea);
  forwardEvents();
}

// The path box and Browse....
void QtMainWindow::makeFileRow() {
  label1_ = new QLabel("Mailing List File:", this);
  label1_->setObjectName("Label1");
  txtFileLoc_ = new QLineEdit(this);
  txtFileLoc_->setObjectName("txtFileLoc");
  txtFileLoc_->setAccessibleName("Mailing list file");
  txtFileLoc_->setAccessibleDescription("The path of the list file to clean");
  label1_->setBuddy(txtFileLoc_);
  txtFileLoc_->setAcceptDrops(false);  // a drop on the path box is the window's, not text
  // It shows the list loaded; typing in it loaded nothing, so it says only what is loaded.
  txtFileLoc_->setReadOnly(true);
  cmdBrowse_ = namedButton("cmdBrowse", "Browse...", this);
  // Another list file after the loaded one: available once a list is loaded.
  cmdAddList_ = namedButton("cmdAddList", "&Add List...", this);
  cmdAddList_->setToolTip("Add another list file to the list loaded, as one list");
  cmdAddList_->setEnabled(false);
  cmdAddList_->installEventFilter(this);  // its access key (see eventFilter)
}

// The tab strip and the pages under it, from the steps' table.
QFrame* QtMainWindow::makeSteps() {
  tabStep_ = new QTabBar(this);
  tabStep_->setObjectName("tabStep");
  tabStep_->setAccessibleName("Steps");
  tabStep_->setExpanding(false);
  tabStep_->setUsesScrollButtons(false);
  tabStep_->setElideMode(Qt::ElideNone);
  // A tab and a page per row of the steps' table: the page's text, the keyword list where
  // the row has one, its options, then its button.
  const auto& steps = stepCatalogue();
  for (size_t i = 0; i < steps.size(); ++i) {
    tabStep_->addTab(QString::fromStdString(steps[i].tabCaption));
    tabStep_->setTabToolTip(static_cast<int>(i), QString::fromStdString(steps[i].toolTip));
  }

  auto* pageArea = new QFrame(this);
  pageArea->setObjectName("tabStepArea");
  pageArea->setFrameShape(QFrame::StyledPanel);
  auto* pageGrid = new QGridLayout(pageArea);
  pageGrid->setContentsMargins(8, 6, 8, 6);
  for (const StepDescription& step : steps) {
    QFrame* page = makeStepPage(step, pageArea);
    pageGrid->addWidget(page, 0, 0);
    page->hide();
    fraTab_.push_back(page);
  }
  return pageArea;
}

// A step's page: its text, the keyword list where the row has one, its options, a note on
// them, its values, then its button (available once a list is loaded).
QFrame* QtMainWindow::makeStepPage(const StepDescription& step, QWidget* parent) {
  auto* page = new QFrame(parent);
  page->setObjectName(QString::fromStdString(step.pageName));
  auto* v =
      startPage(page, QString::fromStdString(step.textName), QString::fromStdString(step.pageText));
  if (step.keywordList) v->addLayout(keywordRow(page));
  std::vector<QAbstractButton*> options;
  for (const StepOption& option : step.options) {
    QAbstractButton* b = option.kind == StepOption::OptionButton
                             ? static_cast<QAbstractButton*>(new QRadioButton(page))
                             : static_cast<QAbstractButton*>(new QCheckBox(page));
    b->setText(QString::fromStdString(option.caption));
    b->setObjectName(QString::fromStdString(option.objectName));
    b->setChecked(option.checkedAtFirst);
    if (!option.toolTip.empty()) b->setToolTip(QString::fromStdString(option.toolTip));
    v->addWidget(b);
    options.push_back(b);
  }
  stepOptions_.push_back(std::move(options));
  if (!step.noteText.empty()) {
    auto* note = new QLabel(QString::fromStdString(step.noteText), page);
    note->setObjectName(QString::fromStdString(step.noteName));
    note->setWordWrap(true);
    v->addWidget(note);
  }
  stepValues_.push_back(addStepValueControls(step, page, v));
  // Available once a list is loaded.
  QPushButton* run = namedButton(QString::fromStdString(step.buttonName),
                                 QString::fromStdString(step.buttonCaption), page);
  run->setEnabled(false);
  stepButtons_.push_back(run);
  v->addWidget(run, 0, Qt::AlignLeft);
  v->addStretch();
  return page;
}

// The save buttons, the progress frame, the footer and the file dialog.
void QtMainWindow::makeSaveAndProgress() {
  // Alt+L and Alt+M: the tabs hold R, F, V and S.
  cmdReview_ = namedButton("cmdReview", "Review &List...", this);
  cmdReview_->setToolTip("See the kept and the removed addresses, put back or remove by hand");
  cmdReview_->setEnabled(false);
  review_ = new QtReviewWindow(this);
  cmdSaveRemoved_ = namedButton("cmdSaveRemoved", "Save Re&moved...", this);
  cmdSaveRemoved_->setToolTip("Save the removed addresses, with the line and the reason, as CSV");
  cmdSaveRemoved_->installEventFilter(this);
  cmdSaveList_ = namedButton("cmdSaveList", "Save File", this);

  frmProgress_ = new QGroupBox("Task Progress", this);
  frmProgress_->setObjectName("frmProgress");
  progressBar1_ = new QProgressBar(frmProgress_);
  progressBar1_->setObjectName("ProgressBar1");
  progressBar1_->setRange(0, 100);
  progressBar1_->setValue(0);
  progressBar1_->setTextVisible(false);  // shown while an operation runs
  progressBar1_->setAccessibleName("Task progress");
  progressBar1_->setAccessibleDescription("How much of the running task is done, in percent");
  // Stop, and Esc, end the running load, step or save.
  cmdStop_ = namedButton("cmdStop", "Stop", frmProgress_);
  cmdStop_->setToolTip("Stop the running task (Esc)");
  cmdStop_->setEnabled(false);
  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(esc, &QShortcut::activated, cmdStop_, [this] {
    if (cmdStop_->isEnabled() && events_) events_->cmdStop_Click();
  });
  // The status line has no fixed accessible name: a screen reader reads a label's text as its
  // name, and the label announces each new text as a change of name (a fixed name would hide
  // both). The frame's title names the bar and the line together.
  lblProgress_ = new QLabel(frmProgress_);
  lblProgress_->setObjectName("lblProgress");
  lblProgress_->setAccessibleDescription("What the last task did, or what is being done now");
  auto* progressLayout = new QVBoxLayout(frmProgress_);
  progressLayout->setContentsMargins(8, 4, 8, 4);
  progressLayout->setSpacing(2);
  auto* barRow = new QHBoxLayout;
  barRow->addWidget(progressBar1_, 1);
  barRow->addWidget(cmdStop_);
  progressLayout->addLayout(barRow);
  progressLayout->addWidget(lblProgress_);

  label4_ = new QLabel("Brisko e-mail list cleaner", this);
  label4_->setObjectName("Label4");
  lblUrl_ = new LinkLabel("User Guide", this);
  lblUrl_->setObjectName("lblUrl");
  lblUrl_->setAccessibleName("Brisko user guide");
  lblUrl_->setAccessibleDescription("Opens the user guide installed with Brisko");
  lblUrl_->installEventFilter(this);

  dlg1_ = new QFileDialog(this);
  dlg1_->setObjectName("dlg1");
  dlg1_->setOption(QFileDialog::DontUseNativeDialog, true);
}

// Arrangement, top to bottom, and the window's first size.
void QtMainWindow::arrange(QFrame* pageArea) {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 6, 8, 6);
  root->setSpacing(4);
  root->addWidget(label1_);
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(txtFileLoc_, 1);
  fileRow->addWidget(cmdBrowse_);
  fileRow->addWidget(cmdAddList_);
  root->addLayout(fileRow);
  auto* stepBox = new QVBoxLayout;
  stepBox->setSpacing(0);
  stepBox->addWidget(tabStep_);
  stepBox->addWidget(pageArea, 1);
  root->addLayout(stepBox, 1);
  auto* saveRow = new QHBoxLayout;
  saveRow->addStretch();
  saveRow->addWidget(cmdReview_);
  saveRow->addWidget(cmdSaveRemoved_);
  saveRow->addWidget(cmdSaveList_);
  root->addLayout(saveRow);
  root->addWidget(frmProgress_);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(label4_);
  bottom->addStretch();
  bottom->addWidget(lblUrl_);
  root->addLayout(bottom);

  pageArea_ = pageArea;
  fitPages();
  resize(minimumWidth(), std::max(370, minimumSizeHint().height()));
  cmdBrowse_->setFocus();
}

void QtMainWindow::fitPages() {
  // Every tab caption whole: the strip never gets narrower than its tabs, and the window is
  // as wide as that needs (at least its first width, 394), and no narrower.
  tabStep_->setMinimumWidth(0);
  tabStep_->setMinimumWidth(tabStep_->sizeHint().width());
  setMinimumWidth(0);
  const int width = std::max(394, minimumSizeHint().width());
  setMinimumWidth(width);
  // Room for the tallest page's wrapped text and controls at that width, whichever page is
  // in view.
  const QMargins frame = pageArea_->layout()->contentsMargins();
  const int pageWidth = width - layout()->contentsMargins().left() -
                        layout()->contentsMargins().right() - frame.left() - frame.right() -
                        2 * pageArea_->frameWidth();
  int tallest = 0;
  for (auto* page : fraTab_) {
    page->layout()->invalidate();
    tallest = std::max(tallest, page->layout()->totalHeightForWidth(pageWidth));
  }
  pageArea_->setMinimumHeight(tallest + frame.top() + frame.bottom() + 2 * pageArea_->frameWidth());
  if (this->width() < width) resize(width, height());
  if (height() < minimumSizeHint().height()) resize(this->width(), minimumSizeHint().height());
}

void QtMainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if ((event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) && pageArea_) {
    fitPages();
  }
}

void QtMainWindow::setEvents(WindowEvents* events) {
  events_ = events;
  review_->setEvents(events);
}

// The controls' signals to the window's events.
void QtMainWindow::forwardEvents() {
  auto forward = [this](QPushButton* b, void (WindowEvents::*handler)()) {
    connect(b, &QPushButton::clicked, this, [this, handler] {
      if (events_) (events_->*handler)();
    });
  };
  forward(cmdBrowse_, &WindowEvents::cmdBrowse_Click);
  forward(cmdAddList_, &WindowEvents::cmdAddList_Click);
  forward(cmdSaveList_, &WindowEvents::cmdSaveList_Click);
  forward(cmdSaveRemoved_, &WindowEvents::cmdSaveRemoved_Click);
  forward(cmdReview_, &WindowEvents::cmdReview_Click);
  forward(cmdStop_, &WindowEvents::cmdStop_Click);
  forward(cmdAddToFilter_, &WindowEvents::cmdAddToFilter_Click);
  forward(cmdRmvFromFilter_, &WindowEvents::cmdRmvFromFilter_Click);
  for (size_t i = 0; i < stepButtons_.size(); ++i) {
    connect(stepButtons_[i], &QPushButton::clicked, this, [this, i] {
      if (events_) events_->stepButton_Click(i);
    });
  }
  forwardStepValueEvents();
  connect(tabStep_, &QTabBar::currentChanged, this, [this](int index) {
    if (events_ && index >= 0) events_->tabStep_Click(index + 1);
  });
}

QtMainWindow::~QtMainWindow() = default;

QHBoxLayout* QtMainWindow::keywordRow(QWidget* page) {
  auto* row = new QHBoxLayout;
  cboFilter_ = new QComboBox(page);
  cboFilter_->setObjectName("cboFilter");
  cboFilter_->setAccessibleName("Filter keywords");
  cboFilter_->setAccessibleDescription(
      "Addresses holding any of these keywords are removed by Filter Bad Addresses");
  cboFilter_->setEditable(false);
  cboFilter_->setMinimumContentsLength(12);
  cmdAddToFilter_ = namedButton("cmdAddToFilter", "Add", page);
  cmdRmvFromFilter_ = namedButton("cmdRmvFromFilter", "Remove", page);
  row->addWidget(cboFilter_, 1);
  row->addWidget(cmdAddToFilter_);
  row->addWidget(cmdRmvFromFilter_);
  return row;
}

}  // namespace brisko
