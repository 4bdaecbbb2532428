// The review window at the size of real lists: a ten-million-entry list loaded into the real
// window and its controller, duplicates and badly formed addresses removed, then the times a
// person waits for: opening the review window, showing rows anywhere in either table, a search
// in each, the Summary, sorting, and putting back a million records (the put back itself, and with
// the tables shown again). Runs on Qt's offscreen platform unless another is set.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "list_generator.h"
#include "steps/removal_summary.h"
#include "support/answering_window.h"
#include "ui/controller.h"
#include "ui/review_rows.h"

namespace brisko::bench {
namespace {

std::string tenMillionList() {
  const std::filesystem::path dir = BRISKO_BENCH_DATA_DIR;
  std::filesystem::create_directories(dir);
  const auto file = dir / "list-10000000.txt";
  if (!std::filesystem::exists(file)) {
    std::ofstream(file, std::ios::binary) << generateList(10'000'000, 20261214);
  }
  return file.string();
}

double msSince(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

void report(const char* what, double ms) { std::printf("  %-58s %9.1f ms\n", what, ms); }

class NoKeywords : public KeywordStore {
 public:
  std::optional<std::string> read() override { return std::nullopt; }
  void remove() override {}
  void write(const std::string&) override {}
};

}  // namespace
}  // namespace brisko::bench

int main(int argc, char** argv) {
  using namespace brisko;
  using namespace brisko::bench;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const std::string path = tenMillionList();

  NoKeywords store;
  test::AnsweringWindow window;
  MainController controller(window, store, builtAppInfo("/tmp"));
  window.setEvents(&controller);
  controller.Form_Load();
  window.show();
  QElapsedTimer t;
  t.start();
  controller.openFile(path);
  std::printf("Review List at %d entries (%s)\n", controller.addressList().size(), path.c_str());
  report("load (for reference)", msSince(t));
  controller.cmdRemoveDupes_Click();
  controller.cmdValidate_Click();
  std::printf("  %zu removal records\n", controller.addressList().removals().size());

  t.restart();
  controller.cmdReview_Click();
  auto* frm = window.findChild<QWidget*>("frmReview");
  frm->repaint();
  QApplication::processEvents();
  report("open the review window (tables built and painted)", msSince(t));

  auto* tabs = frm->findChild<QTabWidget*>("tabReview");
  // The Summary: its figures alone, then the tab shown after a step has changed the list (the
  // review window counts them again with its tables).
  t.restart();
  const RemovalSummary summary = summarizeRemovals(controller.addressList());
  report(qPrintable(QString("the Summary's figures (%1 kinds)").arg(summary.kinds.size())),
         msSince(t));
  t.restart();
  tabs->setCurrentIndex(2);
  frm->repaint();
  QApplication::processEvents();
  report("switch to the Summary tab and paint", msSince(t));
  for (const char* name : {"tblKept", "tblRemoved"}) {
    auto* table = frm->findChild<QTableView*>(name);
    tabs->setCurrentWidget(table->parentWidget());
    std::mt19937 rng(3);
    double worst = 0;
    for (int i = 0; i < 20; ++i) {
      const int row = static_cast<int>(rng() % static_cast<unsigned>(table->model()->rowCount()));
      t.restart();
      table->scrollTo(table->model()->index(row, 1), QAbstractItemView::PositionAtTop);
      table->viewport()->repaint();
      worst = std::max(worst, msSince(t));
    }
    report(qPrintable(QString("scroll to a random row and paint, worst of 20 (%1)").arg(name)),
           worst);
  }

  const auto search = [&](const char* box, const char* text, const char* label) {
    auto* edit = frm->findChild<QLineEdit*>(box);
    tabs->setCurrentWidget(edit->parentWidget());
    edit->blockSignals(true);
    edit->setText(text);
    edit->blockSignals(false);
    t.restart();
    emit edit->returnPressed();
    const double ms = msSince(t);
    report(
        qPrintable(QString("search \"%1\": %2").arg(text, frm->findChild<QLabel*>(label)->text())),
        ms);
  };
  search("txtSearchKept", "ZZ9", "lblShowingKept");
  search("txtSearchKept", "example", "lblShowingKept");
  search("txtSearchKept", "", "lblShowingKept");
  search("txtSearchRemoved", "@", "lblShowingRemoved");
  search("txtSearchRemoved", "line 1", "lblShowingRemoved");
  search("txtSearchRemoved", "", "lblShowingRemoved");

  auto* kept = frm->findChild<QTableView*>("tblKept");
  tabs->setCurrentWidget(kept->parentWidget());
  t.restart();
  kept->horizontalHeader()->setSortIndicator(ListReview::kAddress, Qt::AscendingOrder);
  report("sort Kept by address", msSince(t));
  auto* removed = frm->findChild<QTableView*>("tblRemoved");
  tabs->setCurrentWidget(removed->parentWidget());
  t.restart();
  removed->horizontalHeader()->setSortIndicator(ListReview::kAddress, Qt::AscendingOrder);
  report("sort Removed by address", msSince(t));
  removed->horizontalHeader()->setSortIndicator(ListReview::kLine, Qt::AscendingOrder);

  // A million records put back: the list's part (the window hidden, so nothing is shown
  // again yet), then the review window shown again over the changed list.
  const size_t count = std::min<size_t>(1'000'000, controller.addressList().removals().size());
  std::vector<uint32_t> records(count);
  for (size_t r = 0; r < count; ++r) records[r] = static_cast<uint32_t>(r);
  frm->hide();
  t.restart();
  controller.putBack(records);
  report(qPrintable(QString("put back %1 records: %2")
                        .arg(count)
                        .arg(window.findChild<QLabel*>("lblProgress")->text())),
         msSince(t));
  t.restart();
  controller.cmdReview_Click();
  frm->repaint();
  QApplication::processEvents();
  report("the review window shown again over the changed list", msSince(t));
  return 0;
}
