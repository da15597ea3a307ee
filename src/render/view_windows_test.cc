#include "render/view_windows.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace tessera::render {
namespace {

// The sizes the successor drew these windows at on its 800x600 screen.
TEST(ViewWindows, TheWindowsSizeOnTheScreen) {
  struct Case {
    const char* value;
    std::int64_t width, height;
    bool fits;
  };
  const Case cases[] = {
      {"", 190, 143, true},  // 800/4.2 = 190.5, 190*0.75 = 142.5 rounds up
      {"2/1", 300, 300, true},
      {"1/1/yes/300/200", 300, 200, true},
      {"3/0.5", 267, 134, true},
      {"1/0.75/yes/0/0", 800, 600, true},
      {"1/1/yes/0/0", 600, 600, true},
      {"4.2/0.75/yes/580/0", 580, 435, true},
      {"0.0005/0.001", 190, 143, true},  // 0.001 and less keep the defaults
      {"/1.5", 95, 143, true},           // 600/4.2 = 142.9 high, 143/1.5 = 95.3 wide
      {"4.2/0.563/yes/1600/900", 1600, 900, false},
      {"0.5", 1600, 1200, false},
      {"1/1/no/1/1", 1, 1, false},
  };
  for (const Case& c : cases) {
    const auto v = parse_view_windows(c.value);
    ASSERT_TRUE(v) << c.value;
    const WindowSize w = window_size(*v, 800, 600);
    EXPECT_EQ(w.width, c.width) << c.value;
    EXPECT_EQ(w.height, c.height) << c.value;
    EXPECT_EQ(w.fits, c.fits) << c.value;
  }
  // Another screen: the window keeps its share of it.
  EXPECT_EQ(window_size(*parse_view_windows("2/1"), 160, 120).width, 60);
  // 400/2 wide, and the screen's own aspect 1/4 of the assumed 3/4: 200*0.5/3.
  EXPECT_EQ(window_size(*parse_view_windows("2/0.5"), 400, 100).height, 33);
}

TEST(ViewWindows, ValuesThatAreNotWindows) {
  for (const char* value :
       {"x", "1/y", "1/1/maybe", "1/1/yes/2.5", "1/1/yes/0/z", "1/1/yes/0/0/0", "inf", "1/nan"}) {
    EXPECT_FALSE(parse_view_windows(value)) << value;
  }
}

}  // namespace
}  // namespace tessera::render
