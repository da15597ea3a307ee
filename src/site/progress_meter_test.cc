/*
 * Checks the two text builders directly, and update() and finish() through a virtual platform
 * whose clock the tests set by hand, which makes the rates and times exact.
 */
#include "site/progress_meter.h"

#include <gtest/gtest.h>

#include "platform/virtual_platform.h"

namespace tessera::site {
namespace {

TEST(ProgressMeterTest, TheBarShowsEntriesRateAndTimeLeft) {
  // 750 entries left at 50 a second take 15 seconds.
  EXPECT_EQ(ProgressMeter::bar_text(250, 1000, 50.0),
            "\r[#######.......................] 250/1000 entries, 50.0/s, 0:15 left   ");
  EXPECT_EQ(ProgressMeter::bar_text(0, 20000, 0),
            "\r[..............................] 0/20000 entries   ");
  // 11000 entries left at 2.5 a second take 4400 seconds, which is 1:13:20.
  EXPECT_EQ(ProgressMeter::plain_text("site", 9000, 20000, 2.5),
            "site: 9000 of 20000 entries, 2.5 a second, about 1:13:20 left\n");
}

TEST(ProgressMeterTest, RedirectedItWritesAPlainLineEveryFiveSecondsAtMost) {
  VirtualPlatform p;
  Console console(p);
  ProgressMeter meter(console, "site");
  meter.update(10, 100);
  // One millisecond short of the interval, which counts from the meter's construction.
  p.monotonic = 4999;
  meter.update(20, 100);
  EXPECT_EQ(p.err, "");
  // 50 entries in 5 seconds give the 10.0 a second expected below. The update at 6000 comes only
  // 1000 ms after this line and prints nothing.
  p.monotonic = 5000;
  meter.update(50, 100);
  p.monotonic = 6000;
  meter.update(60, 100);
  p.monotonic = 20000;
  meter.update(100, 100);  // done: the caller's summary follows
  meter.finish();
  console.flush_all();
  EXPECT_EQ(p.err, "site: 50 of 100 entries, 10.0 a second, about 0:05 left\n");
}

TEST(ProgressMeterTest, OnATerminalTheBarRedrawsInPlaceAndEndsItsLine) {
  VirtualPlatform p;
  p.terminal = true;
  Console console(p);
  ProgressMeter meter(console, "site");
  p.monotonic = 1000;
  meter.update(5, 10);
  p.monotonic = 2000;
  meter.update(10, 10);
  meter.finish();
  console.flush_all();
  // Each update starts with "\r" to draw over the one before; the single line end comes from
  // finish().
  EXPECT_EQ(p.err,
            "\r[###############...............] 5/10 entries, 5.0/s, 0:01 left   "
            "\r[##############################] 10/10 entries, 5.0/s, 0:00 left   \n");
}

}  // namespace
}  // namespace tessera::site
