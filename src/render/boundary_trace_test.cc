#include "render/boundary_trace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessera::render {
namespace {

// A computer whose pixels have the colours of a picture written out as
// digits; it notes which pixels were computed.
class GridComputer {
 public:
  static constexpr bool kSpeculates = false;
  explicit GridComputer(std::vector<std::string> rows)
      : rows_(std::move(rows)), computed_(rows_.size(), std::string(rows_[0].size(), '.')) {}
  void set_plotter(Plotter* p) { plot_ = p; }
  void reset() {}
  int compute(int x, int y) {
    int c = rows_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] - '0';
    computed_[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '#';
    plot_->plot(x, y, static_cast<std::uint8_t>(c));
    return c;
  }
  int width() const { return static_cast<int>(rows_[0].size()); }
  int height() const { return static_cast<int>(rows_.size()); }
  const std::vector<std::string>& computed() const { return computed_; }

 private:
  std::vector<std::string> rows_;
  std::vector<std::string> computed_;
  Plotter* plot_ = nullptr;
};

struct Traced {
  std::vector<std::string> picture;   // the colours drawn, as digits
  std::vector<std::string> computed;  // '#' where a pixel was computed
};

Traced trace(const std::vector<std::string>& colours, std::int64_t fill_colour) {
  GridComputer comp(colours);
  Screen screen(comp.width(), comp.height());
  ItemPlan plan;
  plan.area = WorkItem{0, 0, comp.width() - 1, comp.height() - 1, 0};
  plan.mirror_ex = plan.area.ex;
  plan.mirror_ey = plan.area.ey;
  Plotter plot(screen, plan);
  comp.set_plotter(&plot);
  BoundaryTrace<GridComputer>(screen, plot, comp, plan, fill_colour).run();
  Traced t;
  for (int y = 0; y < comp.height(); ++y) {
    std::string row;
    for (int x = 0; x < comp.width(); ++x) row += static_cast<char>('0' + screen.get(x, y));
    t.picture.push_back(row);
  }
  t.computed = comp.computed();
  return t;
}

// The edge of a region is walked and computed; what it encloses is filled
// without being computed, with the edge's colour or with fillcolor=, even
// where the pixels inside would have had another colour.
TEST(BoundaryTrace, FillsWhatTheEdgeEnclosesWithoutComputingIt) {
  const std::vector<std::string> ring = {
      "333333", "355553", "355553", "355553", "333333",
  };
  const std::vector<std::string> edge = {
      "######", "#....#", "#....#", "#....#", "######",
  };
  struct Case {
    std::int64_t fill_colour;
    std::vector<std::string> picture;
  };
  const Case cases[] = {
      {-1, {"333333", "333333", "333333", "333333", "333333"}},
      {0, {"333333", "333333", "333333", "333333", "333333"}},
      {7, {"333333", "377773", "377773", "377773", "333333"}},
      {263, {"333333", "377773", "377773", "377773", "333333"}},  // mod 256
  };
  for (const Case& c : cases) {
    Traced t = trace(ring, c.fill_colour);
    EXPECT_EQ(t.picture, c.picture) << c.fill_colour;
    EXPECT_EQ(t.computed, edge) << c.fill_colour;
  }
}

// A trace starts only where a pixel repeats the colour computed just before
// it in the row's scan, and walks the rows below before the scan gets
// there; a computed 0 is drawn as 1, since 0 on the screen means "not
// computed".
TEST(BoundaryTrace, StartsOnARepeatedColourAndDrawsZeroAsOne) {
  struct Case {
    const char* what;
    std::vector<std::string> colours;
    std::vector<std::string> picture;
    std::vector<std::string> computed;
  };
  const Case cases[] = {
      {"no colour repeats", {"121212", "212121"}, {"121212", "212121"}, {"######", "######"}},
      {"zero", {"002200"}, {"112211"}, {"######"}},
      {"the region below the scan row is walked first",
       {"2111111", "2122221", "2111111"},
       {"2111111", "2111111", "2111111"},
       {"#######", "##....#", "#######"}},
  };
  for (const Case& c : cases) {
    Traced t = trace(c.colours, -1);
    EXPECT_EQ(t.picture, c.picture) << c.what;
    EXPECT_EQ(t.computed, c.computed) << c.what;
  }
}

}  // namespace
}  // namespace tessera::render
