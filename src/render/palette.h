// Palettes: the built-in default, map files ("R G B" per line) and the
// compressed colors= lists of parameter files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessera::render {

using Rgb = std::array<std::uint8_t, 3>;
using Palette = std::array<Rgb, 256>;

const Palette& default_palette();

// A map file's palette. Versions before the successor's 1.3.1 read a map
// whose every value is a multiple of 4 as a 6-bit palette stretched to 8
// bits (see picture.h for version numbers).
Palette parse_map(std::string_view bytes, int version);

// A compressed colors= list; nothing when it holds a character that is not
// part of one (`error` then says which).
std::optional<Palette> parse_colors(std::string_view text, std::string* error = nullptr);

// The 6-bit to 8-bit stretch: 4v + (4v >> 6), low byte kept.
inline std::uint8_t stretch_six_bit(unsigned v) {
  return static_cast<std::uint8_t>((4 * v + ((4 * v) >> 6)) & 255);
}

}  // namespace tessera::render
