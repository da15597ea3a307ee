/*
 * Checks read_gif mostly on files built in memory by the gif_writing helpers, where the expected
 * pixels are known exactly. The cases cover LZW round trips, interlacing, placement on the screen
 * and the error message for each kind of damaged input. The last test reads saved pictures from a
 * reference directory instead and is skipped when their manifest is absent.
 */
#include "gallery/gif_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gallery/gif_test_writer.h"
#include "gallery/gold_manifest.h"
#include "support/files.h"

namespace tessera::golds {
namespace {

using namespace gif_writing;

// The seed is fixed, so noise is the same on each run. Any name other than noise or solid gives
// bands three pixels wide that shift by one colour per row.
std::vector<std::uint8_t> pattern(const std::string& kind, int w, int h, int colours) {
  std::vector<std::uint8_t> p;
  std::mt19937 random(7);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int v = kind == "noise"   ? static_cast<int>(random() % colours)
              : kind == "solid" ? colours - 1
                                : (x / 3 + y) % colours;  // bands
      p.push_back(static_cast<std::uint8_t>(v));
    }
  return p;
}

TEST(GifReader, ReadsBackWhatAnEncoderWrote) {
  struct Case {
    const char* pattern;
    int width, height, colour_bits, min_code_size;
    bool clear_when_full;
  };
  // Each index must be below 1 << min_code_size, because the encoder writes a lone pixel's index
  // as its code. The first solid case has 2 colours but code size 2, so its pixels are all index
  // 1.
  const Case cases[] = {
      // Noise fills the table within a few thousand pixels: both ways of going on.
      {"noise", 200, 150, 7, 8, true},
      {"noise", 200, 150, 7, 8, false},
      {"noise", 97, 61, 1, 2, true},
      {"noise", 97, 61, 1, 2, false},
      {"bands", 800, 600, 7, 8, true},
      {"bands", 13, 7, 3, 4, true},
      // One long run: every code is the one just made (a string and its own first byte).
      {"solid", 640, 480, 0, 2, true},
      {"solid", 1, 1, 7, 8, true},
  };
  for (const Case& c : cases) {
    const int colours = 2 << c.colour_bits;
    Image im = image(0, 0, c.width, c.height, pattern(c.pattern, c.width, c.height, colours));
    im.min_code_size = c.min_code_size;
    im.clear_when_full = c.clear_when_full;
    const std::string where = std::string(c.pattern) + " " + std::to_string(c.width) + "x" +
                              std::to_string(c.height) + " code size " +
                              std::to_string(c.min_code_size);
    GifPicture p = read_gif(gif(c.width, c.height, c.colour_bits, {im}));
    EXPECT_EQ(p.width, c.width) << where;
    EXPECT_EQ(p.height, c.height) << where;
    EXPECT_EQ(p.images, 1) << where;
    ASSERT_EQ(p.palette.size(), static_cast<std::size_t>(colours)) << where;
    // The writer's global table gives entry k the colour (k, 3k, 255 - k), low byte kept, so entry
    // 1 shows both the channel order and the offset.
    EXPECT_EQ(p.palette[1], (render::Rgb{1, 3, 254})) << where;
    EXPECT_EQ(p.pixels, im.indexes) << where;
  }
}

TEST(GifReader, InterlacedRowsGoWhereTheirPassPutsThem) {
  const int w = 3, h = 11;
  // Stored order: rows 0, 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9.
  const int stored[] = {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9};
  Image im = image(0, 0, w, h, {});
  // The index names the pixel's final place: row 10, column 2 holds 102. A row put in the wrong
  // place therefore shows in its values.
  for (int row : stored)
    for (int x = 0; x < w; ++x) im.indexes.push_back(static_cast<std::uint8_t>(row * 10 + x));
  im.interlaced = true;
  // Uses the older signature, so that both accepted ones are exercised in this file.
  GifPicture p = read_gif(gif(w, h, 7, {im}, 0, "GIF87a"));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) EXPECT_EQ(p.at(x, y), y * 10 + x) << x << "," << y;
}

TEST(GifReader, ImagesArePlacedOnTheScreenOverItsBackground) {
  Image first = image(2, 1, 3, 2, {1, 2, 3, 4, 5, 6});
  // A local table of 8 entries against 16 in the global one, so the palette's size tells which was
  // taken.
  first.local_bits = 2;
  Image second = image(0, 3, 2, 1, {9, 9});
  // Reaching past the screen's edge is cut off there.
  Image third = image(5, 0, 4, 1, {7, 7, 7, 7});
  // Of the third image, 4 wide at column 5 of a 6-wide screen, one pixel remains: the 7 at the end
  // of the top row.
  GifPicture p = read_gif(gif(6, 4, 3, {first, second, third}, 15));
  EXPECT_EQ(p.images, 3);
  const std::vector<std::uint8_t> expected{15, 15, 15, 15, 15, 7,   //
                                           15, 15, 1,  2,  3,  15,  //
                                           15, 15, 4,  5,  6,  15,  //
                                           9,  9,  15, 15, 15, 15};
  EXPECT_EQ(p.pixels, expected);
  // The first image's local table, not the global one.
  ASSERT_EQ(p.palette.size(), 8u);
  // Local tables are written shifted by one in the first channel; the global entry 0 would be (0,
  // 0, 255).
  EXPECT_EQ(p.palette[0], (render::Rgb{1, 0, 255}));
}

TEST(GifReader, RefusesWhatIsNotAWholeGif) {
  Image im = image(0, 0, 40, 30, pattern("noise", 40, 30, 256));
  const std::string good = gif(40, 30, 7, {im});
  // Code size 2 (3-bit codes): the clear code 4, then 7 while the table
  // holds codes up to 5 only, then the end code 5.
  Image ahead = image(0, 0, 4, 4, {});
  ahead.min_code_size = 2;
  // The three codes pack into the bytes 124 and 1: the low bits of 124 give 4, the next three give
  // 7, and its top two bits with the low bit of 1 give 5. The 7 comes straight after a clear,
  // where only codes below 4 are accepted.
  ahead.raw = std::string{static_cast<char>(4 | 7 << 3 | (5 & 3) << 6), static_cast<char>(5 >> 2)};
  // The data of 100 pixels for an image of 1,200.
  Image fewer = im;
  // The width and height stay 40 and 30, so the decoder meets the end code long before it has its
  // 1,200 pixels.
  fewer.indexes.resize(100);
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // The messages are compared whole, so a case passes only if the intended check fired. "cut short
  // in an image" comes from running out of file bytes, "image data cut short" from complete
  // sub-blocks that hold too few pixels. The PNG text has more than six bytes; a shorter one would
  // fail as a cut header instead.
  const Case cases[] = {
      {"a PNG", "\x89PNG\r\n\x1a\n", "not a GIF file"},
      {"the header alone", "GIF89a", "cut short in the screen descriptor"},
      {"no trailer", good.substr(0, good.size() - 1), "cut short in the block list"},
      {"image data cut", good.substr(0, good.size() - 200), "cut short in an image"},
      {"a code ahead of the table", gif(4, 4, 1, {ahead}), "LZW code before the table holds it"},
      {"fewer pixels than declared", gif(40, 30, 7, {fewer}), "image data cut short"},
      {"no image", gif(4, 4, 1, {}), "holds no image"},
      {"an empty screen", gif(0, 4, 1, {}), "empty logical screen"},
      {"no colour table", gif(40, 30, -1, {im}), "no colour table"},
  };
  for (const Case& c : cases) {
    try {
      read_gif(c.bytes);
      // Does not end the test, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": read";
    } catch (const GifError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
}

// Every picture the successor saved reads as a screen of the case's size
// holding as many colours as the manifest says it uses.
TEST(GifReader, ReadsEveryGoldAsTheManifestDescribesIt) {
  namespace fs = std::filesystem;
  const fs::path golds = fs::path(TESSERA_REFERENCE_DIR) / "golds";
  if (!fs::exists(golds / "manifest.jsonl"))
    GTEST_SKIP() << "the gold pictures (../shared/reference/golds beside the checkout) are absent";
  const std::vector<GoldCase> cases = read_manifest(testing::read_file(golds / "manifest.jsonl"));
  // Without this an empty manifest would pass with nothing checked.
  ASSERT_FALSE(cases.empty());
  for (const GoldCase& c : cases) {
    GifPicture p = read_gif(testing::read_file(golds / c.gif));
    EXPECT_EQ(p.width, c.width) << c.id;
    EXPECT_EQ(p.height, c.height) << c.id;
    EXPECT_EQ(p.palette.size(), 256u) << c.id;
    // An index is one byte, so 256 slots cover any value.
    std::vector<bool> used(256, false);
    for (std::uint8_t k : p.pixels) used[k] = true;
    // Counts distinct indexes, not distinct colours: two palette entries with equal RGB count as
    // two.
    const auto colours = std::count(used.begin(), used.end(), true);
    EXPECT_EQ(colours, c.colours_used) << c.id;
    // Also ties the manifest's two fields together: single_colour must hold exactly when one index
    // is used.
    EXPECT_EQ(colours == 1, c.single_colour) << c.id;
  }
}

}  // namespace
}  // namespace tessera::golds
