// The Summary's bar chart: one horizontal bar per kind of removal, its label on the left and
// its count and share written on the bar, drawn with the palette's colours and the font's size.
// A click, or Enter on the bar chosen with the arrow keys, asks for the removals of that kind;
// a screen reader reads each bar as a row of text.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

namespace brisko {

class SummaryChart final : public QWidget {
  Q_OBJECT

 public:
  struct Bar {
    QString label;  // "validation: no @"
    int64_t count = 0;
    QString figure;  // written on the bar: "1,204 (12.0 %)"
  };
  explicit SummaryChart(QWidget* parent);
  ~SummaryChart() override;
  void setBars(std::vector<Bar> bars);
  const std::vector<Bar>& bars() const { return bars_; }
  int current() const { return current_; }
  // The text a screen reader gives for bar k: its label and figure.
  QString barText(int k) const;
  // Where bar k is drawn, for a click (and a test) to find it.
  QRect barRect(int k) const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void barActivated(int index);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  int rowHeight() const;
  int labelWidth() const;
  void setCurrent(int k);

  std::vector<Bar> bars_;
  int current_ = -1;
};

}  // namespace brisko
