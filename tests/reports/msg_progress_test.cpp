/*
 * Tests MSGPROGRESS, which shows a TMsgProgress window while running the given block. It returns
 * true when the block runs to its end and false once the window's Cancel button has been clicked.
 * An exception thrown inside the block ends the block and propagates to the caller.
 */
#include "reports/msg_progress.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <stdexcept>

#include "reports_fixture.h"

namespace korvex::reports {
namespace {

using namespace testing;

TEST_F(ReportsTest, ProgressRunsTheBlockOnScreenAndStopsWhenCancelled) {
  int done = 0;
  bool visible = false;
  EXPECT_TRUE(MSGPROGRESS([&](TMsgProgress& w) {
    visible = w.isVisible();
    w.SetMaximum(10);
    for (int i = 0; i < 10 && !w.Cancelled(); ++i, ++done) w.Step();
    EXPECT_EQ(w.oBar->value(), 10);
  }));
  EXPECT_TRUE(visible);
  EXPECT_EQ(done, 10);

  done = 0;
  EXPECT_FALSE(MSGPROGRESS([&](TMsgProgress& w) {
    for (int i = 0; i < 1000 && !w.Cancelled(); ++i, ++done) {
      if (i == 3) w.oCancelar->click();
      w.Step();
    }
  }));
  // The click at i == 3 is still followed by that pass's Step and increment, so passes 0 to 3 are
  // counted (four) before Cancelled stops the loop.
  EXPECT_EQ(done, 4);
}

TEST_F(ReportsTest, AnErrorInsideTheProgressBlockEndsItAndReachesTheCaller) {
  int after = 0;
  EXPECT_THROW(MSGPROGRESS([&](TMsgProgress&) {
                 throw std::runtime_error("fallo");
                 ++after;
               }),
               std::runtime_error);
  EXPECT_EQ(after, 0);
}

}  // namespace
}  // namespace korvex::reports
