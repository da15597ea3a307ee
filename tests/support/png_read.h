// Reads an 8-bit indexed PNG back with libpng, for the tests.
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "render/palette.h"

namespace tessera::render::testing {

// Decodes a PNG held in memory into its header fields, palette, pixel bytes and text entries.
// decode_png sets up libpng and a cursor over the bytes, decode_into pulls the image through
// read_bytes, and a libpng error on the way leaves ok false with whatever was filled in before it.
struct DecodedPng {
  bool ok = false;
  int width = 0, height = 0, bit_depth = 0, colour_type = 0;
  std::vector<Rgb> palette;
  std::vector<std::uint8_t> pixels;
  std::map<std::string, std::string> text;
};

struct PngSource {
  const std::string* bytes;
  std::size_t at;
};

inline void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return: it jumps back to the setjmp in decode_into. With 10 bytes and at =
  // 8, a request for 4 ends there.
  if (src->at + n > src->bytes->size()) png_error(png, "short file");
  std::memcpy(out, src->bytes->data() + src->at, n);
  src->at += n;
}

inline bool decode_into(png_structp png, png_infop info, DecodedPng& d, PngSource& src) {
  // Must come before the reads, whose errors land here.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &src, read_bytes);
  png_read_info(png, info);
  d.width = static_cast<int>(png_get_image_width(png, info));
  d.height = static_cast<int>(png_get_image_height(png, info));
  d.bit_depth = png_get_bit_depth(png, info);
  d.colour_type = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count)) {
    for (int k = 0; k < count; ++k)
      d.palette.push_back(Rgb{colours[k].red, colours[k].green, colours[k].blue});
  }
  // One byte per pixel, a palette index, as no transformation is requested; at width 3, row 2
  // starts at byte 6.
  d.pixels.resize(static_cast<std::size_t>(d.width) * d.height);
  for (int y = 0; y < d.height; ++y)
    png_read_row(png, d.pixels.data() + static_cast<std::size_t>(y) * d.width, nullptr);
  // Also collects text chunks stored after the pixels, so it precedes png_get_text.
  png_read_end(png, info);
  png_textp text = nullptr;
  int n = png_get_text(png, info, &text, nullptr);
  // A repeated key keeps its last text.
  for (int k = 0; k < n; ++k) d.text[text[k].key] = std::string(text[k].text, text[k].text_length);
  return true;
}

inline DecodedPng decode_png(const std::string& bytes) {
  DecodedPng d;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngSource src{&bytes, 0};
  d.ok = decode_into(png, info, d, src);
  png_destroy_read_struct(&png, &info, nullptr);
  return d;
}

}  // namespace tessera::render::testing
