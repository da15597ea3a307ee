#include "render/tesseral.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessera::render {
namespace {

// A computer that notes, in order, every pixel computed and every start of
// periodicity checking afresh; the colours make rings about a corner, so
// that boxes are split down to small ones.
class RecordingComputer {
 public:
  static constexpr bool kSpeculates = false;
  struct Event {
    bool reset;
    int x, y;
  };
  void set_plotter(Plotter* p) { plot_ = p; }
  void reset() { events.push_back({true, 0, 0}); }
  int compute(int x, int y) {
    events.push_back({false, x, y});
    const int c = 1 + (x * x + y * y) / 40 % 3;
    plot_->plot(x, y, static_cast<std::uint8_t>(c));
    return c;
  }
  std::vector<Event> events;

 private:
  Plotter* plot_ = nullptr;
};

// Each line the successor's tesseral drawing computes, the edges of the
// whole area and every middle line it cuts a box along, starts checking
// afresh, as a row of passes=1 does.
TEST(Tesseral, EveryLineItComputesStartsPeriodicityCheckingAfresh) {
  constexpr int kWidth = 40, kHeight = 30;
  Screen screen(kWidth, kHeight);
  ItemPlan plan;
  plan.area = WorkItem{0, 0, kWidth - 1, kHeight - 1, 0};
  plan.mirror_ex = plan.area.ex;
  plan.mirror_ey = plan.area.ey;
  Plotter plot(screen, plan);
  RecordingComputer comp;
  comp.set_plotter(&plot);
  Tesseral<RecordingComputer>(screen, plot, comp, plan, -1).run();

  int lines = 0, carried_over = 0;
  std::string first;
  for (std::size_t k = 0; k < comp.events.size(); ++k) {
    if (comp.events[k].reset) continue;
    ASSERT_GT(k, 0u);
    const auto& before = comp.events[k - 1];
    if (before.reset) {
      ++lines;
      continue;
    }
    // Without a start afresh the pixel must go on the line of the one before.
    const auto& e = comp.events[k];
    const bool along_row = e.y == before.y && e.x == before.x + 1;
    const bool along_column = e.x == before.x && e.y == before.y + 1;
    if (!along_row && !along_column && carried_over++ == 0) {
      first = "(" + std::to_string(e.x) + "," + std::to_string(e.y) + ") after (" +
              std::to_string(before.x) + "," + std::to_string(before.y) + ")";
    }
  }
  EXPECT_EQ(carried_over, 0) << "first: " << first;
  EXPECT_GT(lines, 20);  // the four edges and many middle lines
}

}  // namespace
}  // namespace tessera::render
