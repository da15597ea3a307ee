/*
 * Works out how much of a picture must be computed when the rest follows by symmetry.
 * picture_symmetry settles one kind for the whole picture and resolves the kinds that depend on
 * parameters, so that plan_item need only test for plain ones. plan_item finds where the
 * coordinate axes cross the pixels, cuts the item where they do not halve it, and hands back the
 * leftover pieces as new items. insert_item puts an item into the sorted work list. No state is
 * kept between calls.
 */
#include "render/symmetry.h"

#include <algorithm>
#include <cmath>

namespace tessera::render {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Even indexes hold real parts and odd ones imaginary parts. The test is exact, so even a tiny
// nonzero value turns the symmetry off.
bool params_zero(const Picture& p, bool real, bool imag) {
  for (int k = 0; k < 10; ++k) {
    bool is_real = k % 2 == 0;
    if ((is_real ? real : imag) && p.params[static_cast<std::size_t>(k)] != 0) return false;
  }
  return true;
}

bool opposite_signs(double a, double b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

// Where an axis crosses the picture: the pixel row (or column) and whether
// the axis lies between it and the next.
struct Axis {
  bool present = false;
  int at = 0;
  bool between = false;
};

Axis axis_position(double lo_edge, double hi_edge, int pixels) {
  Axis a;
  // An edge lying exactly on zero counts as no axis. Opposite signs also keep the divisor below
  // from being zero.
  if (!opposite_signs(lo_edge, hi_edge)) return a;
  // The added quarter rounds the crossing to the nearest half pixel. With edges 1 and -1, 480 rows
  // give 239.75, so the axis lies between rows 239 and 240; 481 rows give 240.25, so it lies on
  // row 240.
  double f = (0 - lo_edge) / (hi_edge - lo_edge) * (pixels - 1) + 0.25;
  a.present = true;
  a.at = static_cast<int>(f);
  a.between = f - a.at >= 0.5;
  return a;
}

// The cut of one item along one axis. start/stop are the item's first and
// last row (or column). Returns true when the item is mirrored, with `half`
// the last one computed and `stop` the end the mirror counts from.
bool split(const Axis& axis, int start, int& stop, int& half, std::vector<int>& new_starts,
           std::vector<int>& new_stops) {
  if (!axis.present || !(start < axis.at && axis.at < stop)) return false;
  // The row that start mirrors to: with the axis between 239 and 240, row 0 gives 479.
  int i = 2 * axis.at - start + (axis.between ? 1 : 0);
  if (i == stop) {
    half = axis.at;
    return true;
  }
  // The far side is too short to mirror all of the near side. For rows 0 to 399 about 239/240, e
  // is 79: rows 0 to 79 are drawn plainly now, and 80 to 399, which the axis halves, become a new
  // item.
  if (i > stop) {
    int e = axis.at - (stop - axis.at) - (axis.between ? 0 : 1);
    new_starts.push_back(e + 1);
    new_stops.push_back(stop);
    stop = e;
    return false;
  }
  // The far side is longer, so the rows past the mirror image of start become a new item and the
  // rest is mirrored.
  new_starts.push_back(i + 1);
  new_stops.push_back(stop);
  stop = i;
  half = axis.at;
  return true;
}

}  // namespace

SymmetryKind picture_symmetry(const Picture& p, const Corners& used) {
  // A third corner away from (xmin, ymin) means a rotated or skewed picture, whose axes do not run
  // along pixel rows and columns.
  if (used.x3rd != used.xmin || used.y3rd != used.ymin) return SymmetryKind::none;
  // Colourings that tell mirrored points apart, even when symmetry= forces one.
  if (p.decomp > 0 || (p.potential.on() && p.potential.sixteen_bit)) return SymmetryKind::none;
  SymmetryKind kind;
  // A forced kind skips the inside and outside tests but still has to meet the parameter
  // conditions below.
  if (p.forced_symmetry) {
    kind = *p.forced_symmetry;
  } else {
    switch (p.outside) {
      case OutsideMethod::real:
      case OutsideMethod::imag:
      case OutsideMethod::mult:
      case OutsideMethod::summ:
      case OutsideMethod::atan:
      case OutsideMethod::fmod:
      case OutsideMethod::tdis: return SymmetryKind::none;
      default: break;
    }
    if (p.inside == InsideMethod::fmod) return SymmetryKind::none;
    kind = symmetry_from_header(p.formula_symmetry).value_or(SymmetryKind::none);
  }
  switch (kind) {
    case SymmetryKind::xaxis_noparm:
      return params_zero(p, true, true) ? SymmetryKind::xaxis : SymmetryKind::none;
    case SymmetryKind::xaxis_noreal:
      return params_zero(p, true, false) ? SymmetryKind::xaxis : SymmetryKind::none;
    case SymmetryKind::xaxis_noimag:
      return params_zero(p, false, true) ? SymmetryKind::xaxis : SymmetryKind::none;
    case SymmetryKind::yaxis_noparm:
      return params_zero(p, true, true) ? SymmetryKind::yaxis : SymmetryKind::none;
    case SymmetryKind::xyaxis_noparm:
      return params_zero(p, true, true) ? SymmetryKind::xyaxis : SymmetryKind::none;
    case SymmetryKind::origin_noparm:
      return params_zero(p, true, true) ? SymmetryKind::origin : SymmetryKind::none;
    case SymmetryKind::pi_noparm:
      return params_zero(p, true, true) ? SymmetryKind::pi : SymmetryKind::none;
    default: return kind;
  }
}

ItemPlan plan_item(const WorkItem& item, SymmetryKind kind, const Corners& used, int width,
                   int height) {
  ItemPlan plan;
  plan.area = item;
  plan.mirror_ex = item.ex;
  plan.mirror_ey = item.ey;
  if (kind == SymmetryKind::noplot) {
    plan.kind = PlotKind::nothing;
    return plan;
  }
  bool want_x =
      kind == SymmetryKind::xaxis || kind == SymmetryKind::xyaxis || kind == SymmetryKind::origin;
  bool want_y =
      kind == SymmetryKind::yaxis || kind == SymmetryKind::xyaxis || kind == SymmetryKind::origin;
  // Row 0 is at ymax, so the y edges go in from top to bottom.
  Axis xaxis = axis_position(used.ymax, used.ymin, height);
  Axis yaxis = axis_position(used.xmin, used.xmax, width);

  std::vector<int> row_starts, row_stops, col_starts, col_stops;
  int ey = item.ey, ex = item.ex, row_half = 0, col_half = 0;
  bool x_ok = want_x && split(xaxis, item.sy, ey, row_half, row_starts, row_stops);
  bool y_ok = want_y && split(yaxis, item.sx, ex, col_half, col_starts, col_stops);

  // A half turn needs both axes. Returning here drops any cuts already made, and the plan still
  // holds the whole item.
  if (kind == SymmetryKind::origin && !(x_ok && y_ok)) {
    return plan;  // drawn whole, without symmetry
  }
  for (std::size_t k = 0; k < row_starts.size(); ++k) {
    plan.new_items.push_back(WorkItem{item.sx, row_starts[k], item.ex, row_stops[k], item.pass});
  }
  // These pieces end at the shortened ey, because the row pieces above already span the full
  // width; using item.ey would draw the corner twice.
  for (std::size_t k = 0; k < col_starts.size(); ++k) {
    plan.new_items.push_back(WorkItem{col_starts[k], item.sy, col_stops[k], ey, item.pass});
  }
  plan.mirror_ey = ey;
  plan.mirror_ex = ex;
  plan.area.ey = x_ok ? row_half : ey;
  plan.area.ex = y_ok ? col_half : ex;
  if (kind == SymmetryKind::origin) {
    plan.kind = PlotKind::origin;
    // The half turn maps the upper rows onto the lower ones, so those rows are computed at full
    // width.
    plan.area.ex = ex;
  } else if (x_ok && y_ok) {
    plan.kind = PlotKind::xyaxis;
  } else if (x_ok) {
    plan.kind = PlotKind::xaxis;
  } else if (y_ok) {
    plan.kind = PlotKind::yaxis;
  }
  if (kind == SymmetryKind::pi) {
    double span = std::fabs(used.xmax - used.xmin);
    if (span >= kPi / 4) {
      // Columns in one period of pi: a span of 4 over 800 columns gives 628, so an item of columns
      // 0 to 799 computes 0 to 627 and repeats them. An item no wider than one period is drawn
      // whole.
      int pixel_pi = static_cast<int>(kPi / span * width);
      if (pixel_pi > 0 && pixel_pi < item.ex - item.sx + 1) {
        plan.kind = PlotKind::pi;
        plan.pixel_pi = pixel_pi;
        plan.area.ex = item.sx + pixel_pi - 1;
      }
    }
  }
  return plan;
}

void insert_item(std::vector<WorkItem>& list, const WorkItem& item) {
  auto before = [](const WorkItem& a, const WorkItem& b) {
    if (a.pass != b.pass) return a.pass < b.pass;
    if (a.sy != b.sy) return a.sy < b.sy;
    return a.sx < b.sx;
  };
  // The list must already be sorted by the same order. An item equal to others goes after them.
  list.insert(std::upper_bound(list.begin(), list.end(), item, before), item);
}

}  // namespace tessera::render
