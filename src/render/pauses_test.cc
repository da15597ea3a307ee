#include "render/pauses.h"

#include <gtest/gtest.h>

namespace tessera::render {
namespace {

PixelResult ended(int count, bool inside = false, bool keep_old = false) {
  return PixelResult{1, inside, keep_old, true, count};
}

TEST(Pauses, TheCounterRunsDownByEachPixelsIterations) {
  PauseCounter c;
  EXPECT_FALSE(c.after(ended(30)));
  EXPECT_FALSE(c.after(ended(49)));  // 1 left
  EXPECT_TRUE(c.after(ended(1)));    // 0: a pause, and full again
  EXPECT_EQ(c.left, 80);
  EXPECT_TRUE(c.after(ended(150, true)));  // an inside pixel at maxiter 150
  // An epsiloncross ending counts the iterations of the pixel before.
  EXPECT_FALSE(c.after(ended(20)));
  EXPECT_FALSE(c.after(ended(3, true, true)));  // 20 again: 40 left
  EXPECT_EQ(c.left, 40);
  EXPECT_FALSE(c.after(ended(5, true, true)));  // 20 left
  EXPECT_TRUE(c.after(ended(2, true, true)));
}

// A pixel computed ahead from one start of checking serves another when
// the starts are equal, or when its orbit ended before any check from
// either start (checks come after iteration `old`, up to count - 1).
TEST(Pauses, APixelComputedAheadServesAnotherStartWhereNoCheckWasMade) {
  struct Case {
    int ahead_old, count;
    int really;
    bool same;
  } cases[] = {
      {255, 5, 255, true},  {255, 5, 14, true},    {255, 15, 14, true},
      {255, 16, 14, false}, {14, 5, 255, true},    {14, 16, 255, false},
      {30, 30, 9, false},   {255, 150, 149, true}, {255, 150, 148, false},
  };
  for (const auto& c : cases) {
    detail::PausedPixel p{ended(c.count), c.ahead_old};
    EXPECT_EQ(detail::same_for(p, c.really), c.same)
        << c.ahead_old << " " << c.count << " " << c.really;
  }
}

}  // namespace
}  // namespace tessera::render
