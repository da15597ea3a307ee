/*
 * Hands a picture to the render library's encoder once its sides are known to be positive and to
 * match its pixel count, which matters because the encoder gets a bare pointer without a length.
 */
#include "site/png_encoder.h"

#include <stdexcept>

#include "render/png_writer.h"

namespace tessera::site {

std::string encode_png(const RenderedPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height))
    throw std::runtime_error("the picture has no pixels");
  try {
    return render::encode_png(picture.width, picture.height, picture.pixels.data(), picture.palette,
                              {}, {.unfiltered = true, .quiet_warnings = true});
  } catch (const std::runtime_error&) {
    // Replaces the encoder's own message; exceptions of other kinds, such as std::bad_alloc, pass
    // through.
    throw std::runtime_error("the PNG encoder failed");
  }
}

}  // namespace tessera::site
