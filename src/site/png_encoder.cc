#include "site/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

namespace tessera::site {
namespace {

void append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), n);
}
void no_flush(png_structp) {}
void ignore_warning(png_structp, png_const_charp) {}

// libpng reports failures by a long jump back to the setjmp below, so this
// part holds no object with a destructor.
bool write_png(const RenderedPicture& picture, std::string* out) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, ignore_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append, no_flush);
  png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[256];
  for (int i = 0; i < 256; ++i)
    colours[i] = png_color{picture.palette[std::size_t(i)][0], picture.palette[std::size_t(i)][1],
                           picture.palette[std::size_t(i)][2]};
  png_set_PLTE(png, info, colours, 256);
  // Indexed pictures compress best unfiltered.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  for (int row = 0; row < picture.height; ++row)
    png_write_row(png, picture.pixels.data() + std::size_t(row) * std::size_t(picture.width));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string encode_png(const RenderedPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() != std::size_t(picture.width) * std::size_t(picture.height))
    throw std::runtime_error("the picture has no pixels");
  std::string out;
  if (!write_png(picture, &out)) throw std::runtime_error("the PNG encoder failed");
  return out;
}

}  // namespace tessera::site
