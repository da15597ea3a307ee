/*
 * Turns the bytes of a GIF file into one colour index per screen pixel plus a palette. read_gif
 * walks the file through a single Bytes cursor, so its reads must stay in file order, and a read
 * past the end throws GifError. Each image's sub-blocks are joined, decoded by decode_lzw into
 * rows as stored, and copied to the screen through the row order from row_order. Later images
 * overwrite earlier ones where they overlap.
 */
#include "gallery/gif_reader.h"

#include <array>
#include <string>

namespace tessera::golds {

namespace {

class Bytes {
 public:
  // Holds a view, not a copy: the bytes must outlive this cursor and the views that take returns.
  explicit Bytes(std::string_view b) : b_(b) {}
  std::uint8_t byte(const char* what) {
    if (at_ >= b_.size()) throw GifError(std::string("cut short in ") + what);
    return static_cast<std::uint8_t>(b_[at_++]);
  }
  int word(const char* what) {
    // The low byte is read in a statement of its own because the operands of | have no fixed order
    // of evaluation. Bytes 0x2C 0x01 give 300.
    int low = byte(what);
    return low | (byte(what) << 8);
  }
  std::string_view take(std::size_t n, const char* what) {
    // at_ never passes the size, so this subtraction cannot wrap.
    if (b_.size() - at_ < n) throw GifError(std::string("cut short in ") + what);
    std::string_view s = b_.substr(at_, n);
    at_ += n;
    return s;
  }
  // The data of a run of sub-blocks, up to its empty block.
  std::string sub_blocks(const char* what) {
    // Joined into one string because an LZW code may straddle two sub-blocks.
    std::string data;
    for (std::uint8_t n = byte(what); n != 0; n = byte(what)) data.append(take(n, what));
    return data;
  }

 private:
  std::string_view b_;
  std::size_t at_ = 0;
};

std::vector<render::Rgb> colour_table(Bytes& in, int size_bits) {
  // size_bits is 0 to 7, giving 2 to 256 entries.
  std::vector<render::Rgb> table(std::size_t{2} << size_bits);
  for (auto& c : table) {
    std::string_view rgb = in.take(3, "a colour table");
    c = {static_cast<std::uint8_t>(rgb[0]), static_cast<std::uint8_t>(rgb[1]),
         static_cast<std::uint8_t>(rgb[2])};
  }
  return table;
}

// The rows of an interlaced image in the order they are stored: every 8th
// from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<int> row_order(int height, bool interlaced) {
  // Holds each row from 0 to height - 1 once, so read_gif can index it by stored row. For height 5
  // the interlaced order is 0, 4, 2, 1, 3; a pass that starts beyond the last row adds nothing.
  std::vector<int> rows;
  rows.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) rows.push_back(y);
    return rows;
  }
  constexpr int kStart[] = {0, 4, 2, 1};
  constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int y = kStart[pass]; y < height; y += kStep[pass]) rows.push_back(y);
  return rows;
}

// Variable-length LZW codes, least significant bit first.
class CodeReader {
 public:
  explicit CodeReader(const std::string& data) : data_(data) {}
  // The next code of `bits` bits; false when the data has run out.
  bool next(int bits, int& code) {
    // At most 11 bits are left over when a 12-bit code is wanted, so the buffer never holds more
    // than 19 of its 32 bits.
    while (held_ < bits) {
      if (at_ >= data_.size()) return false;
      buffer_ |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(data_[at_++])) << held_;
      held_ += 8;
    }
    code = static_cast<int>(buffer_ & ((1u << bits) - 1));
    buffer_ >>= bits;
    held_ -= bits;
    return true;
  }

 private:
  // A reference: the string must outlive the reader.
  const std::string& data_;
  std::size_t at_ = 0;
  std::uint32_t buffer_ = 0;
  int held_ = 0;
};

// The colour indexes of one image, `count` of them.
std::vector<std::uint8_t> decode_lzw(const std::string& data, int min_code_size,
                                     std::size_t count) {
  constexpr int kMaxCodes = 4096;
  // The upper limit keeps the first code width, one bit more, within 12 bits.
  if (min_code_size < 1 || min_code_size > 11) throw GifError("bad LZW code size");
  const int clear = 1 << min_code_size;
  const int end = clear + 1;
  // A code's string is kept as the code of all but its last byte (prefix) and that last byte
  // (suffix). Its first byte and length are stored too, so neither needs a walk down the chain.
  std::array<std::uint16_t, kMaxCodes> prefix{};
  std::array<std::uint8_t, kMaxCodes> suffix{};
  std::array<std::uint8_t, kMaxCodes> first{};
  std::array<std::uint16_t, kMaxCodes> length{};
  for (int c = 0; c < clear; ++c) {
    suffix[c] = first[c] = static_cast<std::uint8_t>(c);
    length[c] = 1;
  }
  std::vector<std::uint8_t> out;
  out.reserve(count);
  CodeReader codes(data);
  int bits = min_code_size + 1;
  int next = end + 1;
  // -1 means no code since the start or the last clear; the next code then adds no table entry.
  int previous = -1;
  int code = 0;
  auto emit = [&](int c) {
    // The chain runs from last byte to first, so the output is grown by the string's length and
    // filled from the back.
    std::size_t n = length[c];
    std::size_t base = out.size();
    out.resize(base + n);
    for (std::size_t k = n; k-- > 0; c = prefix[c]) out[base + k] = suffix[c];
  };
  while (out.size() < count && codes.next(bits, code)) {
    if (code == clear) {
      bits = min_code_size + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (code == end) break;
    if (previous < 0) {
      // Clear and end were handled above, so anything greater than clear is an entry not made yet.
      if (code > clear) throw GifError("LZW code before the table holds it");
      emit(code);
      previous = code;
      continue;
    }
    if (code > next || (code == next && next >= kMaxCodes)) {
      throw GifError("LZW code before the table holds it");
    }
    // Once all 4096 entries are taken, codes are still decoded at 12 bits, but nothing is added
    // until a clear.
    if (next < kMaxCodes) {
      // A code not yet in the table is the previous string and its own
      // first character.
      prefix[next] = static_cast<std::uint16_t>(previous);
      // The entry must be complete before emit below, since code may be this very entry. For
      // pixels 1 1 1 the codes are 1 and then next, whose string becomes 1 1.
      suffix[next] = code == next ? first[previous] : first[code];
      first[next] = first[previous];
      length[next] = static_cast<std::uint16_t>(length[previous] + 1);
      ++next;
      // With code size 8, codes are 9 bits wide until entry 511 is stored; next is then 512 and
      // the following code has 10 bits.
      if (next == (1 << bits) && bits < 12) ++bits;
    }
    emit(code);
    previous = code;
  }
  if (out.size() < count) throw GifError("image data cut short");
  // The last string may run past count; the surplus is dropped.
  out.resize(count);
  return out;
}

}  // namespace

GifPicture read_gif(std::string_view bytes) {
  Bytes in(bytes);
  std::string_view signature = in.take(6, "the header");
  if (signature != "GIF87a" && signature != "GIF89a") throw GifError("not a GIF file");
  GifPicture picture;
  picture.width = in.word("the screen descriptor");
  picture.height = in.word("the screen descriptor");
  const std::uint8_t flags = in.byte("the screen descriptor");
  const std::uint8_t background = in.byte("the screen descriptor");
  in.byte("the screen descriptor");  // pixel aspect
  if (picture.width == 0 || picture.height == 0) throw GifError("empty logical screen");
  std::vector<render::Rgb> global;
  if (flags & 0x80) global = colour_table(in, flags & 7);
  // Filled before any image is drawn, so uncovered pixels keep the background index.
  picture.pixels.assign(static_cast<std::size_t>(picture.width) * picture.height, background);
  for (;;) {
    const std::uint8_t kind = in.byte("the block list");
    if (kind == 0x3B) break;  // trailer
    if (kind == 0x21) {
      in.byte("an extension");  // its label
      in.sub_blocks("an extension");
      continue;
    }
    if (kind != 0x2C) throw GifError("unknown block");
    const int left = in.word("an image descriptor");
    const int top = in.word("an image descriptor");
    const int width = in.word("an image descriptor");
    const int height = in.word("an image descriptor");
    const std::uint8_t image_flags = in.byte("an image descriptor");
    std::vector<render::Rgb> local;
    if (image_flags & 0x80) local = colour_table(in, image_flags & 7);
    // Later images still store their raw indexes, even if they bring a local table of their own.
    if (picture.images == 0) picture.palette = (image_flags & 0x80) ? local : global;
    const int min_code_size = in.byte("an image");
    const std::string data = in.sub_blocks("an image");
    const std::vector<std::uint8_t> indexes =
        decode_lzw(data, min_code_size, static_cast<std::size_t>(width) * height);
    const std::vector<int> rows = row_order(height, image_flags & 0x40);
    for (int r = 0; r < height; ++r) {
      const int y = top + rows[r];
      // Skips rather than stops: in an interlaced image a later stored row can lie higher up and
      // still be on the screen.
      if (y >= picture.height) continue;
      for (int x = 0; x < width && left + x < picture.width; ++x) {
        picture.pixels[static_cast<std::size_t>(y) * picture.width + left + x] =
            indexes[static_cast<std::size_t>(r) * width + x];
      }
    }
    ++picture.images;
  }
  if (picture.images == 0) throw GifError("holds no image");
  // Looks at the first image's palette, so a local table on a later image does not help.
  if (picture.palette.empty()) throw GifError("no colour table");
  return picture;
}

}  // namespace tessera::golds
