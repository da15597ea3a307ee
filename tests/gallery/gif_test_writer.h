// Writes GIF files for the tests: a plain LZW encoder (codes growing to 12
// bits, a full table cleared or kept) and the blocks around it, so that the
// reader can be checked on files made to order.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "render/palette.h"

namespace tessera::golds::gif_writing {

// LSB-first codes, as GIF packs them.
class CodeWriter {
 public:
  void put(int code, int bits) {
    buffer_ |= static_cast<std::uint32_t>(code) << held_;
    held_ += bits;
    while (held_ >= 8) {
      bytes += static_cast<char>(buffer_ & 255);
      buffer_ >>= 8;
      held_ -= 8;
    }
  }
  void flush() {
    if (held_ > 0) bytes += static_cast<char>(buffer_ & 255);
    held_ = 0;
    buffer_ = 0;
  }
  std::string bytes;

 private:
  std::uint32_t buffer_ = 0;
  int held_ = 0;
};

// A plain LZW encoder: codes grow to 12 bits; a full table is either
// cleared or kept (the "deferred clear" some writers use).
inline std::string lzw(const std::vector<std::uint8_t>& indexes, int min_code_size,
                       bool clear_when_full) {
  const int clear = 1 << min_code_size, end = clear + 1;
  std::map<std::pair<int, int>, int> table;
  int bits = min_code_size + 1, next = end + 1;
  CodeWriter out;
  out.put(clear, bits);
  int prefix = -1;
  for (std::uint8_t k : indexes) {
    if (prefix < 0) {
      prefix = k;
      continue;
    }
    auto it = table.find({prefix, k});
    if (it != table.end()) {
      prefix = it->second;
      continue;
    }
    out.put(prefix, bits);
    if (next < 4096) {
      table[{prefix, k}] = next++;
      if (next > (1 << bits) && bits < 12) ++bits;
    } else if (clear_when_full) {
      out.put(clear, bits);
      table.clear();
      bits = min_code_size + 1;
      next = end + 1;
    }
    prefix = k;
  }
  if (prefix >= 0) out.put(prefix, bits);
  out.put(end, bits);
  out.flush();
  return out.bytes;
}

inline std::string sub_blocks(const std::string& data, std::size_t block = 255) {
  std::string out;
  for (std::size_t at = 0; at < data.size(); at += block) {
    std::size_t n = std::min(block, data.size() - at);
    out += static_cast<char>(n);
    out += data.substr(at, n);
  }
  return out + '\0';
}

inline std::string word(int v) { return {static_cast<char>(v & 255), static_cast<char>(v >> 8)}; }

// `size_bits` as the file stores it: 2 << size_bits entries.
inline std::string table_of(int size_bits, int shift) {
  std::string t;
  for (int k = 0; k < (2 << size_bits); ++k) {
    t += static_cast<char>((k + shift) & 255);
    t += static_cast<char>((k * 3) & 255);
    t += static_cast<char>(255 - k);
  }
  return t;
}

struct Image {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> indexes;  // in the order stored
  int local_bits = -1;                // a local table of 2 << bits entries
  bool interlaced = false;
  int min_code_size = 8;
  bool clear_when_full = true;
  std::string raw;  // LZW data written as it is, instead of the indexes encoded
};

inline Image image(int left, int top, int width, int height, std::vector<std::uint8_t> indexes) {
  Image im;
  im.left = left;
  im.top = top;
  im.width = width;
  im.height = height;
  im.indexes = std::move(indexes);
  return im;
}

inline std::string gif(int width, int height, int global_bits, const std::vector<Image>& images,
                       std::uint8_t background = 0, const char* signature = "GIF89a") {
  std::string g = signature + word(width) + word(height);
  g += static_cast<char>(global_bits >= 0 ? 0xF0 | global_bits : 0x70);
  g += static_cast<char>(background);
  g += '\0';
  if (global_bits >= 0) g += table_of(global_bits, 0);
  // A graphic control and an application extension, both to be skipped.
  g += std::string("\x21\xF9\x04\x00\x00\x00\x00\x00", 8);
  g += "\x21\xFF" + sub_blocks("FRACTINT001" + std::string(300, 'x'), 11);
  for (const Image& im : images) {
    g += ',' + word(im.left) + word(im.top) + word(im.width) + word(im.height);
    int flags = (im.local_bits >= 0 ? 0x80 | im.local_bits : 0) | (im.interlaced ? 0x40 : 0);
    g += static_cast<char>(flags);
    if (im.local_bits >= 0) g += table_of(im.local_bits, 1);
    g += static_cast<char>(im.min_code_size);
    g +=
        sub_blocks(im.raw.empty() ? lzw(im.indexes, im.min_code_size, im.clear_when_full) : im.raw);
  }
  return g + ';';
}

// One image covering the screen, with `palette` (256 entries) as the global
// colour table.
inline std::string gif_of(int width, int height, const render::Palette& palette,
                          const std::vector<std::uint8_t>& indexes) {
  std::string g = "GIF89a" + word(width) + word(height) + "\xF7" + std::string(2, '\0');
  for (const render::Rgb& c : palette)
    for (std::uint8_t v : c) g += static_cast<char>(v);
  g += ',' + word(0) + word(0) + word(width) + word(height) + std::string("\0\x08", 2);
  return g + sub_blocks(lzw(indexes, 8, true)) + ';';
}

}  // namespace tessera::golds::gif_writing
