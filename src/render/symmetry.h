// Symmetry and the work list: a picture is drawn as a list of rectangular
// items, each of which may be cut where a symmetry axis does not halve it;
// the computed part of an item is then mirrored onto the rest.
#pragma once

#include <cstdint>
#include <vector>

#include "render/corners.h"
#include "render/draw_progress.h"
#include "render/picture.h"

namespace tessera::render {

// A picture's colour indexes, row after row.
struct Screen {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
  Screen() = default;
  Screen(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0) {}
  std::uint8_t get(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  void put(int x, int y, std::uint8_t c) { pixels[static_cast<std::size_t>(y) * width + x] = c; }
};

// The kinds of mirroring an item's plot does.
enum class PlotKind { none, xaxis, yaxis, xyaxis, origin, pi, nothing };

struct WorkItem {
  int sx = 0, sy = 0, ex = 0, ey = 0;
  int pass = 0;
};

// How one item is drawn once its symmetry is decided.
struct ItemPlan {
  WorkItem area;  // the part computed
  PlotKind kind = PlotKind::none;
  int mirror_ex = 0, mirror_ey = 0;  // the item's end column and row
  int pixel_pi = 0;                  // columns of one repeat, PlotKind::pi
  std::vector<WorkItem> new_items;
};

// The symmetry a picture is drawn with, from the formula's header or the
// forced one and the rules that turn it off.
SymmetryKind picture_symmetry(const Picture& p, const Corners& used);

// Decides one item's symmetry (cutting it where needed).
ItemPlan plan_item(const WorkItem& item, SymmetryKind kind, const Corners& used, int width,
                   int height);

// Writes colours through an item's mirroring.
class Plotter {
 public:
  Plotter(Screen& screen, const ItemPlan& plan)
      : s_(screen),
        kind_(plan.kind),
        sx_(plan.area.sx),
        sy_(plan.area.sy),
        ixstop_(plan.area.ex),
        iystop_(plan.area.ey),
        ex_(plan.mirror_ex),
        ey_(plan.mirror_ey),
        pi_(plan.pixel_pi) {}

  PlotKind kind() const { return kind_; }

  // Where the drawing through this plotter tells its progress (the dry
  // runs of a pass, which plot on a copy of the screen, tell nothing).
  void set_progress(DrawProgress* progress) { progress_ = progress; }
  void rows_done(int pass, int passes, int done, int rows) const {
    if (progress_) progress_->rows_done(pass, passes, done, rows);
  }

  void plot(int x, int y, std::uint8_t c) {
    s_.put(x, y, c);
    if (kind_ != PlotKind::none) mirror(x, y, c);
  }

 private:
  void mirror(int x, int y, std::uint8_t c) {
    switch (kind_) {
      case PlotKind::none:
      case PlotKind::nothing: return;
      case PlotKind::xaxis: {
        int j = mirror_row(y);
        if (j >= 0) s_.put(x, j, c);
        return;
      }
      case PlotKind::yaxis: {
        int i = mirror_col(x);
        if (i >= 0) s_.put(i, y, c);
        return;
      }
      case PlotKind::xyaxis: {
        int i = mirror_col(x), j = mirror_row(y);
        if (i >= 0) s_.put(i, y, c);
        if (j >= 0) {
          s_.put(x, j, c);
          if (i >= 0) s_.put(i, j, c);
        }
        return;
      }
      case PlotKind::origin: {
        int i = ex_ - (x - sx_), j = mirror_row(y);
        if (j >= 0 && i >= 0 && i < s_.width) s_.put(i, j, c);
        return;
      }
      case PlotKind::pi:
        for (int i = x + pi_; i <= ex_; i += pi_) s_.put(i, y, c);
        return;
    }
  }
  int mirror_row(int y) const {
    int j = ey_ - (y - sy_);
    return (j > iystop_ && j < s_.height) ? j : -1;
  }
  int mirror_col(int x) const {
    int i = ex_ - (x - sx_);
    return (i > ixstop_ && i < s_.width) ? i : -1;
  }

  Screen& s_;
  PlotKind kind_;
  int sx_, sy_, ixstop_, iystop_, ex_, ey_, pi_;
  DrawProgress* progress_ = nullptr;
};

// Keeps the work list in the order items are drawn: by pass, then top row,
// then left column.
void insert_item(std::vector<WorkItem>& list, const WorkItem& item);

}  // namespace tessera::render
