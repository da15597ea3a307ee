/*
 * Encodes 8-bit palette pictures in memory with libpng and puts finished bytes on disk through a
 * temporary name. encode_png builds the tables libpng reads, run_writer makes the encoding calls
 * under setjmp, and append_bytes collects the output in a string. Writing is a separate step that
 * takes complete bytes, so an encoding failure throws before any path is touched.
 */
#include "render/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <stdexcept>

#include "platform/replace_file.h"

namespace tessera::render {

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Passed because a null flush function would make libpng use its default one, which treats the io
// pointer as a FILE.
void no_flush(png_structp) {}
void ignore_warning(png_structp, png_const_charp) {}

// Runs libpng's writer; libpng reports errors by longjmp, so nothing here
// has a destructor to skip.
bool run_writer(png_structp png, png_infop info, int width, int height, png_colorp colours,
                png_textp text, int text_count, png_bytepp rows, bool unfiltered) {
  // An error in a call below comes back here with a nonzero value, so this must stay ahead of
  // them.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, 256);
  if (text_count > 0) png_set_text(png, info, text, text_count);
  if (unfiltered) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

std::string encode_png(int width, int height, const std::uint8_t* pixels, const Palette& palette,
                       const TextChunks& text, PngOptions options) {
  std::string out;
  // The vectors belong to this frame, above the one longjmp returns to, so their destructors still
  // run when libpng fails.
  std::vector<png_color> colours(256);
  for (std::size_t k = 0; k < 256; ++k) {
    colours[k] = png_color{palette[k][0], palette[k][1], palette[k][2]};
  }
  std::vector<png_text> chunks(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    chunks[k] = png_text{};
    chunks[k].compression = PNG_TEXT_COMPRESSION_NONE;
    // Keys and texts are borrowed from `text`, so it must stay unchanged until run_writer returns.
    chunks[k].key = const_cast<char*>(text[k].first.c_str());
    chunks[k].text = const_cast<char*>(text[k].second.c_str());
    chunks[k].text_length = text[k].second.size();
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    // Rows are packed without padding: at width 37, row 2 starts at pixels + 74.
    rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(
        pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width));
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr,
                                            options.quiet_warnings ? ignore_warning : nullptr);
  if (!png) throw std::runtime_error("libpng could not start");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("libpng could not start");
  }
  png_set_write_fn(png, &out, append_bytes, no_flush);
  bool ok = run_writer(png, info, width, height, colours.data(), chunks.data(),
                       static_cast<int>(chunks.size()), rows.data(), options.unfiltered);
  // Freed before the throw below, so both outcomes release libpng's structures.
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("libpng could not encode the picture");
  return out;
}

std::string temporary_name(const std::string& path, PathStyle style) {
  std::size_t cut = 0;
  // The last match wins: "C:pic.png" in Windows style gives cut 2 and so "C:.pic.png.part", while
  // a plain "pic.png" leaves cut at 0.
  for (std::size_t k = 0; k < path.size(); ++k)
    if (separates_directories(path[k], style) ||
        (style == PathStyle::windows && k == 1 && path[k] == ':'))
      cut = k + 1;
  return path.substr(0, cut) + "." + path.substr(cut) + ".part";
}

bool write_file_atomically(Platform& platform, const std::string& path, const std::string& bytes,
                           std::string& error) {
  const std::string temp = temporary_name(path, platform.path_style());
  ReplaceFailure failure;
  if (replace_file(platform, path, temp, bytes, failure)) return true;
  const std::string what = failure.step == ReplaceStep::create  ? "create " + temp
                           : failure.step == ReplaceStep::write ? "write " + temp
                                                                : "rename to " + path;
  error = "cannot " + what + ": " + platform.error_text(failure.error);
  return false;
}

}  // namespace tessera::render
