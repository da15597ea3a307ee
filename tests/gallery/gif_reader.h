// Reads GIF files (GIF87a and GIF89a) back into colour indexes and their
// palette, for comparing what render draws with pictures another program
// saved. Only what a still picture needs: the logical screen, the global and
// local colour tables, interlaced and plain images; extension blocks are
// skipped.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "render/palette.h"

namespace tessera::golds {

class GifError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct GifPicture {
  int width = 0;  // the logical screen
  int height = 0;
  // The colour table of the first image: its local table, else the global
  // one; as many entries as the file holds (2 to 256).
  std::vector<render::Rgb> palette;
  // One index per pixel, row after row; the background index where no image
  // covers the screen.
  std::vector<std::uint8_t> pixels;
  int images = 0;
  std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The picture in `bytes`; throws GifError saying what is wrong with a file
// that is not a GIF or is cut short or damaged.
GifPicture read_gif(std::string_view bytes);

}  // namespace tessera::golds
