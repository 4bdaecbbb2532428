// The progress display: held reports, their order, the reset, and the abort at a yield.
#include "ui/progress_display.h"

#include <gtest/gtest.h>

#include "support/fake_window.h"

namespace brisko {
namespace {

// Records the display's writes in order.
class WriteLog : public test::FakeWindow {
 public:
  // Each override calls FakeWindow first so its own record stays current, then logs the write; the
  // tests compare the whole vector, so entries appear exactly in the order the display wrote them.
  void setProgressValue(int v) override {
    FakeWindow::setProgressValue(v);
    writes.push_back("value " + std::to_string(v));
  }
  void setStatusText(const std::string& t) override {
    FakeWindow::setStatusText(t);
    writes.push_back("text " + t);
  }
  std::vector<std::string> writes;
};

// Before the first yield, two value/status pairs collapse to the last of each ("value 20", then
// "Checked 200"). After it, the text is reported before the value, and the writes follow that
// order.
TEST(ProgressDisplay, ShowsOnlyTheLatestReportAtAYieldInTheOrderReported) {
  WriteLog window;
  ProgressDisplay display(window, {});
  display.setValue(10);
  display.setStatus(StatusText{"Checked ", 100, " addresses."});
  display.setValue(20);
  display.setStatus(StatusText{"Checked ", 200, " addresses."});
  EXPECT_TRUE(window.writes.empty());  // nothing shown before a yield
  display.yield();
  display.setStatus(StatusText{"Wrote ", 3, " adresses to file."});  // saving: text first
  display.setValue(50);
  display.yield();
  EXPECT_EQ(window.writes,
            (std::vector<std::string>{"value 20", "text Checked 200 addresses.",
                                      "text Wrote 3 adresses to file.", "value 50"}));
  // Each yield processes events once, so two yields give a count of 2.
  EXPECT_EQ(window.processEventsCount, 2);
}

TEST(ProgressDisplay, ResetDropsWhatIsHeld) {
  WriteLog window;
  ProgressDisplay display(window, {});
  display.setValue(70);
  // The reset replaces the held value 70 with 0 and the given text, so the flush writes "value 0"
  // then the text and never 70.
  display.ResetProgress("Loaded 3 addresses.");
  display.flush();
  EXPECT_EQ(window.writes, (std::vector<std::string>{"value 0", "text Loaded 3 addresses."}));
}

TEST(ProgressDisplay, ShowsAtMostOncePerIntervalButAlwaysProcessesEvents) {
  WriteLog window;
  // With a one-hour interval, only the first yield shows its value. The other four yields fall
  // inside the interval, so they only hold their value, yet each still processes events, giving 5
  // passes.
  ProgressDisplay display(window, std::chrono::hours(1));
  for (int i = 0; i < 5; ++i) {
    display.setValue(i);
    display.yield();
  }
  EXPECT_EQ(window.writes, (std::vector<std::string>{"value 0"}));
  EXPECT_EQ(window.processEventsCount, 5);
  display.flush();  // the end of an operation shows the last report
  EXPECT_EQ(window.writes.back(), "value 4");
}

TEST(ProgressDisplay, AbortThrowsAtTheNextYieldAfterProcessingEvents) {
  WriteLog window;
  ProgressDisplay display(window, {});
  display.requestAbort();
  // requestAbort itself does not throw; the next yield processes events once and then throws.
  EXPECT_THROW(display.yield(), OperationAborted);
  EXPECT_EQ(window.processEventsCount, 1);
}

}  // namespace
}  // namespace brisko
