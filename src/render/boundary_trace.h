// Boundary tracing: the rows are scanned for a pixel whose colour repeats
// the one computed just before it; from there the edge of the region of that
// colour is followed (the outside kept on the left), computing the pixels it
// touches, and a region whose edge took four steps or more has its inside
// filled without computing it. Which pixels are computed depends on every
// turn of the walk, so the steps, reads and resets are kept as the successor
// has them.
//
// The screen's 0 means "not computed yet", so a computed colour of 0 is
// plotted as 1.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "render/guess.h"
#include "render/symmetry.h"

namespace tessera::render {

template <class Computer>
class BoundaryTrace {
 public:
  // fill_colour: the colour of a region's inside, or <= 0 for the region's
  // own colour.
  BoundaryTrace(Screen& screen, Plotter& plot, Computer& comp, const ItemPlan& plan,
                std::int64_t fill_colour)
      : s_(screen), plot_(plot), comp_(comp), plan_(plan), area_(plan.area), fill_(fill_colour) {}

  void run() { draw(); }

 private:
  template <class Other>
  friend class BoundaryTrace;

  enum Heading { north, east, south, west };
  static Heading right_of(Heading h) { return static_cast<Heading>((h + 1) & 3); }
  static Heading left_of(Heading h) { return static_cast<Heading>((h + 3) & 3); }
  struct Point {
    int x, y;
    friend bool operator==(const Point&, const Point&) = default;
  };
  static Point step(Point p, Heading h) {
    switch (h) {
      case north: return {p.x, p.y - 1};
      case east: return {p.x + 1, p.y};
      case south: return {p.x, p.y + 1};
      case west: return {p.x - 1, p.y};
    }
    return p;
  }

  // When pixels are computed ahead on other threads: a dry run on a copy of
  // the screen, from the row the tracing has reached to some rows ahead,
  // lists the pixels it will ask for there. A pixel not known yet is taken
  // to have the colour of the one above it, so that regions are walked as
  // if they went on straight down; as the tracing moves on, the rows ahead
  // are looked at again with what has been computed since.
  static constexpr int kLookAhead = 32;  // rows
  static constexpr int kLookEvery = 8;   // rows
  void look_ahead() {
    if constexpr (Computer::kSpeculates) {
      if (row_ < next_look_ || !comp_.speculating()) return;
      next_look_ = row_ + kLookEvery;
      auto started = std::chrono::steady_clock::now();
      Screen scratch = s_;
      Plotter plot(scratch, plan_);
      auto pred = comp_.predictor(scratch, plot);
      BoundaryTrace<decltype(pred)> dry(scratch, plot, pred, plan_, fill_);
      dry.dry_ = true;
      dry.area_.sy = row_;
      dry.area_.ey = std::min(area_.ey, row_ + kLookAhead);
      dry.draw();
      comp_.dry_run_took(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
      if (!pred.wanted.empty()) comp_.prefetch(pred.wanted);
    }
  }

  int P(Point p) const { return s_.get(p.x, p.y); }
  bool usable(Point p) const {
    return p.y >= row_ && p.y <= area_.ey && p.x >= area_.sx && p.x <= area_.ex;
  }
  int compute(Point p) {
    int c = comp_.compute(p.x, p.y);
    if (c <= 0) {
      c = 1;
      if (dry_ && p.y > area_.sy && s_.get(p.x, p.y - 1) != 0) c = s_.get(p.x, p.y - 1);
      plot_.plot(p.x, p.y, static_cast<std::uint8_t>(c));
    }
    return c;
  }

  void draw() {
    for (row_ = area_.sy; row_ <= area_.ey; ++row_) {
      look_ahead();
      comp_.reset();
      g_ = 0;
      for (int x = area_.sx; x <= area_.ex; ++x) {
        const Point start{x, row_};
        if (P(start) != 0) continue;
        const int before = g_;
        const int t = g_ = compute(start);
        if (t != before) continue;
        if (trace(start, t)) fill(start, t);
        g_ = 0;
        comp_.reset();
      }
      plot_.rows_done(1, 1, row_ - area_.sy + 1, area_.ey - area_.sy + 1);
    }
  }

  // A walk ends when it is back where it started; the cap only guards
  // against a walk that would not be.
  std::int64_t walk_limit() const {
    return 4L * (area_.ex - area_.sx + 2) * (area_.ey - area_.sy + 2) + 16;
  }

  // Follows the edge of the region of colour t from start, computing the
  // pixels it touches; true when it took four steps or more.
  bool trace(Point start, int t) {
    Point at = start;
    Heading heading = east, came_from = west;
    int moves = 0;
    for (std::int64_t steps = walk_limit(); steps > 0; --steps) {
      const Point p = step(at, heading);
      if (p == start) break;
      if (usable(p)) {
        g_ = P(p);
        if (g_ == 0) g_ = compute(p);
        if (g_ == t) {
          moves = std::min(moves + 1, 4);
          at = p;
          heading = left_of(heading);
          came_from = left_of(heading);
          continue;
        }
      }
      heading = right_of(heading);
      if (heading == came_from && moves == 0) break;
    }
    return moves > 3;
  }

  // Walks the edge again and fills the inside, a run of a row at a time
  // from the edge going down (or west, not straight back).
  void fill(Point start, int t) {
    const auto colour = static_cast<std::uint8_t>(fill_ > 0 ? fill_ & 255 : t);
    Point at = start;
    Heading heading = east, came_from = west;
    for (std::int64_t steps = walk_limit(); steps > 0; --steps) {
      bool moved = false;
      while (true) {
        const Point p = step(at, heading);
        if (usable(p) && P(p) == t) {
          if (heading == south || (heading == west && came_from != east)) fill_run(p, t, colour);
          at = p;
          heading = left_of(heading);
          came_from = left_of(heading);
          moved = true;
          break;
        }
        heading = right_of(heading);
        if (heading == came_from) break;
      }
      if (!moved) {
        at = step(at, heading);
        heading = left_of(heading);
        came_from = left_of(heading);
      }
      if (at == start) return;
    }
  }

  // West of p, past the edge's own pixels, the pixels not computed yet.
  void fill_run(Point p, int t, std::uint8_t colour) {
    int x = p.x - 1;
    for (; x >= area_.sx; --x) {
      g_ = s_.get(x, p.y);
      if (g_ != t) break;
    }
    if (g_ != 0 || x < area_.sx) return;
    int left = x;
    while (left > 0 && s_.get(left - 1, p.y) == 0) --left;
    for (int i = left; i <= x; ++i) plot_.plot(i, p.y, colour);
  }

  Screen& s_;
  Plotter& plot_;
  Computer& comp_;
  const ItemPlan& plan_;
  WorkItem area_;
  std::int64_t fill_;
  int row_ = 0;
  int g_ = 0;          // the colour last computed or read, as the scan compares it
  bool dry_ = false;   // a dry run, which guesses the pixels not known yet
  int next_look_ = 0;  // the row at which the rows ahead are looked at again
};

}  // namespace tessera::render
