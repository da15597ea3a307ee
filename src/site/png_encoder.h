// 8-bit indexed PNG: the palette and one index per pixel, through libpng.
#pragma once

#include <string>

#include "site/thumbnail_renderer.h"

namespace tessera::site {

// The PNG file's bytes; throws std::runtime_error when libpng fails.
std::string encode_png(const RenderedPicture& picture);

}  // namespace tessera::site
