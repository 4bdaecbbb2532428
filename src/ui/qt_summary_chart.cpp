// Drawing the Summary's bars, and their text for assistive technology.
#include "ui/qt_summary_chart.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <map>

namespace brisko {
namespace {

// Besides the gap between label and bar, the chart keeps kGap clear on its left, right, top and
// bottom edges, so sizeHint() adds three gaps across and two down.
constexpr int kGap = 8;  // between label and bar, and round the chart
// The narrowest bar area the chart asks for; minimumSizeHint() keeps it even when the labels get
// no room at all.
constexpr int kMinBarWidth = 240;

// The chart as a list a screen reader walks: one item per bar, named by its text.
class ChartBarAccessible final : public QAccessibleInterface {
 public:
  // Holds a raw pointer to the chart and a bar index, so the interface stays tied to a position
  // rather than to a Bar; the text and rect it reports follow whatever bar sits at that index now.
  ChartBarAccessible(SummaryChart* chart, int index) : chart_(chart), index_(index) {}
  bool isValid() const override {
    // A cached interface whose index is past the end after setBars() shrinks the list reports
    // itself invalid instead of reading a missing bar.
    return chart_ && index_ < static_cast<int>(chart_->bars().size());
  }
  // A bar is not a QObject of its own, so there is no object to give; the parent chart's interface
  // stands for the widget.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return chart_->window()->windowHandle(); }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(chart_);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Name ? chart_->barText(index_) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    const QRect r = chart_->barRect(index_);
    // The item's rectangle spans the chart's whole width at the bar's height, matching the row
    // that mousePressEvent() accepts a click in, and is given in screen coordinates.
    return QRect(chart_->mapToGlobal(QPoint(0, r.top())), QSize(chart_->width(), r.height()));
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.selectable = true;
    // Focused only while the chart itself has keyboard focus; selected marks the current bar even
    // when focus is elsewhere.
    s.focused = chart_->hasFocus() && chart_->current() == index_;
    s.selected = chart_->current() == index_;
    return s;
  }

 private:
  SummaryChart* chart_;
  int index_;
};

class ChartAccessible final : public QAccessibleWidget {
 public:
  explicit ChartAccessible(SummaryChart* chart) : QAccessibleWidget(chart, QAccessible::List) {}
  int childCount() const override { return static_cast<int>(chart()->bars().size()); }
  // Bar interfaces are created lazily, one per index, and reused for later queries so a screen
  // reader sees the same object for a bar each time it asks.
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    // Interfaces live as long as the registry keeps them; made once per bar and index.
    auto*& made = const_cast<ChartAccessible*>(this)->children_[index];
    if (!made) {
      made = new ChartBarAccessible(chart(), index);
      QAccessible::registerAccessibleInterface(made);
    }
    return made;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    // A linear scan over the made children; children never made yet simply give -1.
    for (const auto& [index, made] : children_) {
      if (made == child) return index;
    }
    return -1;
  }
  ~ChartAccessible() override {
    // Every interface this list made was registered, so each is handed back to the registry for
    // deletion when the chart's interface goes.
    for (const auto& [index, made] : children_) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    }
  }

 private:
  SummaryChart* chart() const { return static_cast<SummaryChart*>(widget()); }
  std::map<int, QAccessibleInterface*> children_;
};

// Factory matched by class name: Qt calls it for each class in an object's hierarchy, and only a
// widget whose class name is exactly brisko::SummaryChart gets the list interface.
QAccessibleInterface* chartAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String("brisko::SummaryChart") && object && object->isWidgetType()) {
    return new ChartAccessible(static_cast<SummaryChart*>(object));
  }
  return nullptr;
}

}  // namespace

SummaryChart::SummaryChart(QWidget* parent) : QWidget(parent) {
  // A function-local static runs its initializer once, so the factory is installed once for the
  // process however many charts are built.
  static const bool installed = [] {
    QAccessible::installFactory(chartAccessible);
    return true;
  }();
  (void)installed;
  // StrongFocus lets the chart take focus by both Tab and click, which keyPressEvent() and the
  // focus rectangle depend on.
  setFocusPolicy(Qt::StrongFocus);
  // The height is fixed at sizeHint(), one row per bar, while the width follows the layout.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

SummaryChart::~SummaryChart() {
  // Its interfaces go before its bars: nothing reads a bar of a chart being destroyed.
  bars_.clear();
  if (QAccessible::isActive()) {
    if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(this)) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(a));
    }
  }
}

void SummaryChart::setBars(std::vector<Bar> bars) {
  bars_ = std::move(bars);
  // Keeps the current bar within the new list: with current 5 and 3 new bars it becomes 2; from -1
  // with bars present it becomes 0; with no bars it is -1.
  current_ = bars_.empty() ? -1 : std::clamp(current_, 0, static_cast<int>(bars_.size()) - 1);
  updateGeometry();
  update();
  // The bars are new: a screen reader reads the list again.
  QAccessibleEvent event(this, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&event);
}

QString SummaryChart::barText(int k) const {
  if (k < 0 || k >= static_cast<int>(bars_.size())) return {};
  return bars_[static_cast<size_t>(k)].label + ": " + bars_[static_cast<size_t>(k)].figure;
}

// Eight pixels above the font's height; barRect() takes back two at top and bottom, leaving a
// 4-pixel gap between bars.
int SummaryChart::rowHeight() const { return fontMetrics().height() + 8; }

int SummaryChart::labelWidth() const {
  int widest = 0;
  for (const Bar& bar : bars_)
    widest = std::max(widest, fontMetrics().horizontalAdvance(bar.label));
  // A few pixels to spare: eliding measures a little wider than the text's advance.
  return std::min(widest + 4, width() * 3 / 5);
}

QRect SummaryChart::barRect(int k) const {
  // The bar starts after the left gap, the label column and the gap between them.
  const int x = kGap + labelWidth() + kGap;
  // Rows stack from the top gap, each inset by 2 pixels; the width is kept at least 1 so a very
  // narrow chart still yields a valid rectangle.
  return QRect(x, kGap + k * rowHeight() + 2, std::max(width() - x - kGap, 1), rowHeight() - 4);
}

QSize SummaryChart::sizeHint() const {
  // At least one row, so an empty chart still has room for its one line of text.
  const int rows = std::max(static_cast<int>(bars_.size()), 1);
  return QSize(kGap * 3 + labelWidth() + kMinBarWidth, kGap * 2 + rows * rowHeight());
}

// Narrower than it likes, the labels are cut short in their middle.
QSize SummaryChart::minimumSizeHint() const {
  // Leaves out the label column entirely, so below sizeHint() only the labels shrink; the height
  // stays that of the full list.
  return QSize(kGap * 3 + kMinBarWidth, sizeHint().height());
}

void SummaryChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const QFontMetrics fm = fontMetrics();
  if (bars_.empty()) {
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(rect().adjusted(kGap, kGap, -kGap, -kGap), Qt::AlignLeft | Qt::AlignTop,
               "Nothing was removed.");
    return;
  }
  // Starting from 1 keeps the division below from dividing by zero when every count is 0.
  int64_t most = 1;
  for (const Bar& bar : bars_) most = std::max(most, bar.count);
  for (int k = 0; k < static_cast<int>(bars_.size()); ++k) {
    const Bar& bar = bars_[static_cast<size_t>(k)];
    const QRect area = barRect(k);
    // The label, cut short with "..." when it does not fit.
    const QRect label(kGap, area.top(), labelWidth(), area.height());
    p.setPen(pal.color(QPalette::WindowText));
    p.drawText(label, Qt::AlignRight | Qt::AlignVCenter,
               fm.elidedText(bar.label, Qt::ElideMiddle, label.width()));
    // The bar, at least two pixels wide for any count.
    const int width = bar.count == 0
                          ? 0
                          : std::max(2, static_cast<int>(static_cast<double>(area.width()) *
                                                         static_cast<double>(bar.count) /
                                                         static_cast<double>(most)));
    const QRect drawn(area.left(), area.top(), width, area.height());
    p.fillRect(drawn, pal.color(QPalette::Highlight));
    // The figure on the bar when it fits there, else just after it.
    const int textWidth = fm.horizontalAdvance(bar.figure) + 2 * kGap;
    // The figure needs its own advance plus a gap on each side; a bar narrower than that gets the
    // figure in window text colour to its right instead.
    if (textWidth <= width) {
      p.setPen(pal.color(QPalette::HighlightedText));
      p.drawText(drawn.adjusted(kGap, 0, -kGap, 0), Qt::AlignLeft | Qt::AlignVCenter, bar.figure);
    } else {
      p.setPen(pal.color(QPalette::WindowText));
      p.drawText(QRect(drawn.right() + kGap, area.top(), area.width(), area.height()),
                 Qt::AlignLeft | Qt::AlignVCenter, bar.figure);
    }
    // The dotted rectangle marks the current row only while the chart has focus, and spans almost
    // the full width, label included.
    if (k == current_ && hasFocus()) {
      p.setPen(QPen(pal.color(QPalette::WindowText), 1, Qt::DotLine));
      p.drawRect(QRect(kGap / 2, area.top() - 1, this->width() - kGap, area.height() + 1));
    }
  }
}

void SummaryChart::setCurrent(int k) {
  // With no bars there is nothing to move to, and current_ stays -1.
  if (bars_.empty()) return;
  // Clamping makes Up at the first bar and Down at the last leave the choice where it is.
  current_ = std::clamp(k, 0, static_cast<int>(bars_.size()) - 1);
  update();
  QAccessibleEvent event(this, QAccessible::Focus);
  // The focus event names the child, so a screen reader reads the newly current bar's text.
  event.setChild(current_);
  QAccessible::updateAccessibility(&event);
}

void SummaryChart::mousePressEvent(QMouseEvent* event) {
  for (int k = 0; k < static_cast<int>(bars_.size()); ++k) {
    // The hit row covers the chart's whole width, so a click on a label chooses its bar as well as
    // a click on the bar.
    const QRect row(0, barRect(k).top(), width(), barRect(k).height());
    if (row.contains(event->position().toPoint())) {
      setCurrent(k);
      emit barActivated(k);
      return;
    }
  }
  QWidget::mousePressEvent(event);
}

void SummaryChart::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
      setCurrent(current_ - 1);
      return;
    case Qt::Key_Down:
      setCurrent(current_ + 1);
      return;
    case Qt::Key_Home:
      setCurrent(0);
      return;
    case Qt::Key_End:
      setCurrent(static_cast<int>(bars_.size()) - 1);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      // Activation needs a current bar; with no bars current_ is -1 and nothing is emitted.
      if (current_ >= 0) emit barActivated(current_);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void SummaryChart::changeEvent(QEvent* event) {
  // A new font (a larger text size) or palette: sizes and colours follow.
  if (event->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(event);
}

}  // namespace brisko
