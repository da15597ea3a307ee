// Tesseral drawing: computes the edges of a box; a box whose edges share
// one colour and whose middle line has it too is filled, any other box is
// cut in two along its middle line, recursively.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "render/guess.h"
#include "render/symmetry.h"

namespace tessera::render {

template <class Computer>
class Tesseral {
 public:
  // fill_colour: the colour of a uniform box's inside (mod 256), < 0 for
  // its edges' colour, 0 for none (the inside stays as it is).
  Tesseral(Screen& screen, Plotter& plot, Computer& comp, const ItemPlan& plan,
           std::int64_t fill_colour)
      : s_(screen), plot_(plot), comp_(comp), plan_(plan), area_(plan.area), fill_(fill_colour) {}

  void run() {
    predict();
    draw();
  }

 private:
  template <class Other>
  friend class Tesseral;

  // When pixels are computed ahead on other threads: dry runs on a copy of
  // the screen list the pixels the drawing will ask for, in its order.
  void predict() {
    if constexpr (Computer::kSpeculates) {
      PixelList edges;
      for (int x = area_.sx; x <= area_.ex; ++x) edges.emplace_back(x, area_.sy);
      for (int x = area_.sx; x <= area_.ex; ++x) edges.emplace_back(x, area_.ey);
      for (int y = area_.sy + 1; y < area_.ey; ++y) edges.emplace_back(area_.sx, y);
      for (int y = area_.sy + 1; y < area_.ey; ++y) edges.emplace_back(area_.ex, y);
      // The edges are no sample of the cost (they mostly escape at once):
      // the dry runs are judged by what they send ahead.
      comp_.prefetch(to_requests(edges));
      for (int round = 0; round < 3; ++round) {
        auto started = std::chrono::steady_clock::now();
        Screen scratch = s_;
        Plotter plot(scratch, plan_);
        auto pred = comp_.predictor(scratch, plot);
        Tesseral<decltype(pred)> dry(scratch, plot, pred, plan_, fill_);
        dry.draw();
        comp_.dry_run_took(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        if (pred.wanted.empty()) break;
        comp_.prefetch(pred.wanted);
        // The last round is computed while the pass itself runs.
        if (round + 1 < 3) {
          comp_.judge_by_dry_runs();
          if (!comp_.speculating()) break;
        }
      }
    }
  }

  void draw() {
    Box box{area_.sx, area_.ex, area_.sy, area_.ey, 0, 0, 0, 0};
    comp_.reset();
    box.top = compute_row(box.y1, box.x1, box.x2);
    comp_.reset();
    box.bottom = compute_row(box.y2, box.x1, box.x2);
    comp_.reset();
    box.left = compute_column(box.x1, box.y1 + 1, box.y2 - 1);
    comp_.reset();
    box.right = compute_column(box.x2, box.y1 + 1, box.y2 - 1);
    std::vector<Box> stack{box};
    while (!stack.empty()) step(stack);
  }

  static constexpr int kMixed = -1;
  static constexpr int kUnknown = -2;
  static constexpr int kEmpty = -3;

  struct Box {
    int x1, x2, y1, y2;
    int top, bottom, left, right;
  };

  // A run's common colour, kMixed, or kEmpty for a run of no pixels.
  static int merge(int run, int c) {
    if (run == kEmpty) return c;
    return run == c ? run : kMixed;
  }
  int compute_row(int y, int x1, int x2) {
    int run = kEmpty;
    for (int x = x1; x <= x2; ++x) run = merge(run, comp_.compute(x, y));
    settled(x2 - x1 + 1);
    return run;
  }
  int compute_column(int x, int y1, int y2) {
    int run = kEmpty;
    for (int y = y1; y <= y2; ++y) run = merge(run, comp_.compute(x, y));
    settled(y2 - y1 + 1);
    return run;
  }
  // Progress in rows' worth of the pixels computed or filled.
  void settled(long pixels) {
    if (pixels <= 0) return;
    settled_ += pixels;
    const long width = area_.ex - area_.sx + 1, rows = area_.ey - area_.sy + 1;
    plot_.rows_done(1, 1, static_cast<int>(std::min(rows, settled_ / width)),
                    static_cast<int>(rows));
  }
  int screen_row(int y, int x1, int x2) const {
    int run = kEmpty;
    for (int x = x1; x <= x2; ++x) run = merge(run, s_.get(x, y));
    return run;
  }
  int screen_column(int x, int y1, int y2) const {
    int run = kEmpty;
    for (int y = y1; y <= y2; ++y) run = merge(run, s_.get(x, y));
    return run;
  }
  static bool vertical(const Box& b) { return b.x2 - b.x1 > b.y2 - b.y1; }
  // A middle line starts periodicity checking afresh, as the edges do: with
  // the value carried from the line before, cycles are caught in pixels
  // where the successor's pictures show none.
  int middle_line(const Box& b) {
    comp_.reset();
    if (vertical(b)) return compute_column((b.x1 + b.x2) / 2, b.y1 + 1, b.y2 - 1);
    return compute_row((b.y1 + b.y2) / 2, b.x1 + 1, b.x2 - 1);
  }
  static bool differs(int edge, int top) { return edge != kEmpty && edge != top; }

  void step(std::vector<Box>& stack) {
    Box b = stack.back();
    bool split = b.top == kMixed || b.bottom == kMixed || b.left == kMixed || b.right == kMixed;
    if (!split) {
      if (b.top == kUnknown) b.top = screen_row(b.y1, b.x1, b.x2);
      split = b.top == kMixed || b.top == kEmpty;
      if (!split) {
        if (b.bottom == kUnknown) b.bottom = screen_row(b.y2, b.x1, b.x2);
        split = differs(b.bottom, b.top);
      }
      if (!split) {
        if (b.left == kUnknown) b.left = screen_column(b.x1, b.y1 + 1, b.y2 - 1);
        split = differs(b.left, b.top);
      }
      if (!split) {
        if (b.right == kUnknown) b.right = screen_column(b.x2, b.y1 + 1, b.y2 - 1);
        split = differs(b.right, b.top);
      }
      if (!split) {
        int m = middle_line(b);
        if (m != kEmpty && m != b.top) {
          split = true;
        } else {
          if (fill_ != 0) {
            auto c = static_cast<std::uint8_t>(fill_ > 0 ? fill_ & 255 : b.top);
            for (int y = b.y1 + 1; y < b.y2; ++y) {
              for (int x = b.x1 + 1; x < b.x2; ++x) plot_.plot(x, y, c);
            }
          }
          settled(static_cast<long>(b.y2 - b.y1 - 1) * (b.x2 - b.x1 - 1));
          stack.pop_back();
          return;
        }
      }
    }
    stack.back() = b;
    int m = middle_line(b);
    if (m == kEmpty) m = kUnknown;
    if (vertical(b)) {
      int mid = (b.x1 + b.x2) / 2;
      if (b.x2 - mid <= 1) {
        stack.pop_back();
        return;
      }
      if (b.top == kMixed) b.top = kUnknown;
      if (b.bottom == kMixed) b.bottom = kUnknown;
      Box left_part = b;
      left_part.x2 = mid;
      left_part.right = m;
      b.x1 = mid;
      b.left = m;
      stack.back() = b;
      if (mid - left_part.x1 > 1) stack.push_back(left_part);
    } else {
      int mid = (b.y1 + b.y2) / 2;
      if (b.y2 - mid <= 1) {
        stack.pop_back();
        return;
      }
      if (b.left == kMixed) b.left = kUnknown;
      if (b.right == kMixed) b.right = kUnknown;
      Box upper = b;
      upper.y2 = mid;
      upper.bottom = m;
      b.y1 = mid;
      b.top = m;
      stack.back() = b;
      if (mid - upper.y1 > 1) stack.push_back(upper);
    }
  }

  Screen& s_;
  Plotter& plot_;
  Computer& comp_;
  const ItemPlan& plan_;
  WorkItem area_;
  std::int64_t fill_;
  long settled_ = 0;  // pixels computed or filled
};

}  // namespace tessera::render
