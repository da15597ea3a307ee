/*
 * Turns the text of a view window into settings and the settings into a size in pixels. Parsing
 * starts from the defaults and overwrites only the fields that are given, so window_size has
 * usable numbers even for an empty value.
 */
#include "render/view_windows.h"

#include <cmath>
#include <cstdint>

#include "render/picture.h"

namespace tessera::render {

namespace {

// The aspect of the screen the successor assumes (its height / width).
constexpr double kScreenAspect = 0.75;

}  // namespace

// An empty field keeps its default, so "/1.5" sets the aspect alone. A malformed field or a sixth
// one rejects the whole value.
std::optional<ViewWindows> parse_view_windows(const std::string& value) {
  ViewWindows v;
  if (value.empty()) return v;
  const std::vector<std::string> parts = split_slashes(value);
  if (parts.size() > 5) return std::nullopt;
  double d = 0;
  // Values of 0.001 or less keep the defaults.
  if (!parts[0].empty()) {
    if (!parse_double(parts[0], d) || !std::isfinite(d)) return std::nullopt;
    if (d > 0.001) v.reduction = d;
  }
  if (parts.size() > 1 && !parts[1].empty()) {
    if (!parse_double(parts[1], d) || !std::isfinite(d)) return std::nullopt;
    if (d > 0.001) v.aspect = d;
  }
  if (parts.size() > 2 && !parts[2].empty()) {
    if (parts[2] != "yes" && parts[2] != "no") return std::nullopt;
    v.crop = parts[2] == "yes";
  }
  if (parts.size() > 3 && !parts[3].empty() && !parse_long(parts[3], v.xdots)) return std::nullopt;
  if (parts.size() > 4 && !parts[4].empty() && !parse_long(parts[4], v.ydots)) return std::nullopt;
  return v;
}

WindowSize window_size(const ViewWindows& v, int screen_width, int screen_height) {
  // Height over width in pixels, corrected for the screen's shape; on 800x600 it equals the
  // aspect.
  const double f = v.aspect * (static_cast<double>(screen_height) / screen_width) / kScreenAspect;
  std::int64_t w = 0, h = 0;
  // An explicit width overrides the reduction; ydots without xdots is ignored.
  if (v.xdots > 0) {
    w = v.xdots;
    h = v.ydots > 0 ? v.ydots : std::lround(static_cast<double>(w) * f);
  } else if (v.aspect <= kScreenAspect) {
    // The second side comes from the rounded first one: "3/0.5" on 800x600 gives 267, then 133.5,
    // which rounds to 134.
    w = std::lround(screen_width / v.reduction);
    h = std::lround(static_cast<double>(w) * f);
  } else {
    h = std::lround(screen_height / v.reduction);
    w = std::lround(static_cast<double>(h) / f);
  }
  return WindowSize{w, h, w <= screen_width && h <= screen_height && w > 1 && h > 1};
}

}  // namespace tessera::render
