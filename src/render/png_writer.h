// 8-bit indexed PNG output: the palette, one index per pixel, and text
// chunks that describe the picture. The file is written under a temporary
// name in the same directory, created exclusively (never through a link),
// and renamed into place, so nothing half-written is ever left under the
// output's name (platform/replace_file.h).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "render/palette.h"
#include "render/render.h"

namespace tessera::render {

using TextChunks = std::vector<std::pair<std::string, std::string>>;

struct PngOptions {
  bool unfiltered = false;      // rows stored as they are (indexed thumbnails compress best so)
  bool quiet_warnings = false;  // libpng's warnings not printed
};

// The PNG file's bytes of width x height colour indexes, row after row;
// throws std::runtime_error when libpng fails.
std::string encode_png(int width, int height, const std::uint8_t* pixels, const Palette& palette,
                       const TextChunks& text, PngOptions options = {});
inline std::string encode_png(const Image& image, const Palette& palette, const TextChunks& text) {
  return encode_png(image.width, image.height, image.pixels.data(), palette, text);
}

// Writes the bytes to `path` through the temporary name; false with `error`
// set (a message naming the file) on failure, leaving no temporary file.
bool write_file_atomically(Platform& platform, const std::string& path, const std::string& bytes,
                           std::string& error);

// The temporary name a file is written under before it gets its own, in
// the same directory (paths as the system writes them).
std::string temporary_name(const std::string& path, PathStyle style);

}  // namespace tessera::render
