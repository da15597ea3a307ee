// viewwindows=[reduction[/aspect[/crop[/xdots[/ydots]]]]]: the picture is
// drawn in a window smaller than the screen. Only its size changes; the
// corners stay, so the region is stretched to the window. The screen is the
// size the picture would otherwise have (800x600, or --size).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessera::render {

struct ViewWindows {
  double reduction = 4.2;
  double aspect = 0.75;  // height / width of the window
  bool crop = true;      // read, but it does not change the picture
  std::int64_t xdots = 0;
  std::int64_t ydots = 0;
};

// Parses the value; nothing when it is not one.
std::optional<ViewWindows> parse_view_windows(const std::string& value);

struct WindowSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  // Whether it fits the screen and is more than a pixel wide and high; the
  // successor draws on the whole screen a window that does not.
  bool fits = true;
};

// The window's size on a screen of that size.
WindowSize window_size(const ViewWindows& v, int screen_width, int screen_height);

}  // namespace tessera::render
