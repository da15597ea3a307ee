/*
 * Pins down palettes from three sides: map text read line by line, compressed colour lists with
 * blended gaps, and the stretch from 6 to 8 bits that both can apply. Apart from the default map,
 * which is read from disk, the inputs are literals and the expected bytes are worked out by hand,
 * so a change in rounding or in the filler grey shows up at once.
 */
#include "render/palette.h"
#include "render/picture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tessera::render {
namespace {

TEST(Palette, DefaultIsTheShippedDefaultMap) {
  // Binary mode hands parse_map the file's own line ends, untranslated.
  std::ifstream in(std::string(TESSERA_REFERENCE_DIR) + "/default.map", std::ios::binary);
  if (!in)
    GTEST_SKIP()
        << "the shared reference default.map (../shared/reference beside the checkout) is absent";
  std::stringstream ss;
  ss << in.rdbuf();
  Palette from_file = parse_map(ss.str(), kCurrentVersion);
  EXPECT_EQ(from_file, default_palette());
  EXPECT_EQ(default_palette()[1], (Rgb{0, 0, 170}));
  EXPECT_EQ(default_palette()[255], (Rgb{0, 0, 0}));
}

TEST(Palette, MapFileLines) {
  // Blanks before the numbers and text after the third are skipped. Values keep their low byte:
  // 300 becomes 300 - 256 = 44, and -1 becomes 255.
  Palette p = parse_map("1 2 3 anything\r\n  300 -1 7\nnot a colour\n9 9 9\n", kCurrentVersion);
  EXPECT_EQ(p[0], (Rgb{1, 2, 3}));
  EXPECT_EQ(p[1], (Rgb{44, 255, 7}));
  EXPECT_EQ(p[2], (Rgb{40, 40, 40}));  // reading stopped at the bad line
  EXPECT_EQ(p[255], (Rgb{40, 40, 40}));
}

TEST(Palette, OldVersionsStretchSixBitMaps) {
  std::string map = "0 4 252\n8 12 16\n";
  Palette modern = parse_map(map, kCurrentVersion);
  EXPECT_EQ(modern[0], (Rgb{0, 4, 252}));
  Palette old = parse_map(map, 1960);
  // 252 is 4 * 63 and gains 252 >> 6 = 3; values below 64 gain nothing.
  EXPECT_EQ(old[0], (Rgb{0, 4, 255}));
  EXPECT_EQ(old[1], (Rgb{8, 12, 16}));
  EXPECT_EQ(old[2], (Rgb{40, 40, 40}));
  // 101 falls before the change and 104 after it, though both are smaller than 1960, so versions
  // cannot be compared as plain integers.
  EXPECT_EQ(parse_map(map, 101)[0], (Rgb{0, 4, 255}));
  EXPECT_EQ(parse_map(map, 104)[0], (Rgb{0, 4, 252}));
  // One value that is not a multiple of 4 keeps the map as it is.
  EXPECT_EQ(parse_map("0 4 252\n1 0 0\n", 1960)[0], (Rgb{0, 4, 252}));
}

TEST(Palette, StretchOfSixBitValues) {
  EXPECT_EQ(stretch_six_bit(63), 255);
  EXPECT_EQ(stretch_six_bit(40), 162);
  EXPECT_EQ(stretch_six_bit(0), 0);
  EXPECT_EQ(stretch_six_bit(16), 65);
}

TEST(Palette, CompressedColoursWithRuns) {
  // 0 0 0, then three entries between (0,0,0) and (8,16,63), then z9A.
  auto p = parse_colors("000<3>8Gzz9A");
  ASSERT_TRUE(p);
  Palette c = *p;
  EXPECT_EQ(c[0], (Rgb{0, 0, 0}));
  // gap k of 3 (spread 4): (k*right + (4-k)*left + 2) / 4, then stretched
  EXPECT_EQ(c[1], (Rgb{stretch_six_bit(2), stretch_six_bit(4), stretch_six_bit(16)}));
  EXPECT_EQ(c[2], (Rgb{stretch_six_bit(4), stretch_six_bit(8), stretch_six_bit(32)}));
  // Last channel: (3*63 + 1*0 + 2) / 4 = 191 / 4 = 47.
  EXPECT_EQ(c[3], (Rgb{stretch_six_bit(6), stretch_six_bit(12), stretch_six_bit(47)}));
  EXPECT_EQ(c[4], (Rgb{stretch_six_bit(8), stretch_six_bit(16), 255}));
  EXPECT_EQ(c[5], (Rgb{255, stretch_six_bit(9), stretch_six_bit(10)}));
  // The filler grey 40 is stretched like a listed colour: 160 + 2 = 162.
  EXPECT_EQ(c[6], (Rgb{162, 162, 162}));
  EXPECT_EQ(c[255], (Rgb{162, 162, 162}));
}

// A gap that runs past the last of the 256 entries has no colour after it:
// it blends into the grey that stands beyond the list (index 256).
TEST(Palette, AGapToTheEndBlendsIntoTheGreyBeyond) {
  auto p = parse_colors("zzz<300>");
  ASSERT_TRUE(p);
  Palette c = *p;
  EXPECT_EQ(c[0], (Rgb{255, 255, 255}));
  // gap k of 255 (spread 256): (k*40 + (256-k)*63 + 128) / 256
  for (int k : {1, 128, 255}) {
    // For k = 128 this is (5120 + 8064 + 128) / 256 = 52. Of the 300 entries asked for, 255 fit.
    const int v = (k * 40 + (256 - k) * 63 + 128) / 256;
    EXPECT_EQ(c[static_cast<std::size_t>(k)],
              (Rgb{stretch_six_bit(v), stretch_six_bit(v), stretch_six_bit(v)}))
        << k;
  }
}

TEST(Palette, DigitsCoverSixtyFourValues) {
  auto p = parse_colors("09AZ_`az");
  ASSERT_FALSE(p);  // 8 characters are not whole colours
  p = parse_colors("09A Z_`az");
  EXPECT_FALSE(p);
  p = parse_colors("09AZ_`azz");
  ASSERT_TRUE(p);
  // The digits run 0-9, A-Z (10 to 35), '_' (36), '`' (37), a-z (38 to 63).
  EXPECT_EQ((*p)[0], (Rgb{0, stretch_six_bit(9), stretch_six_bit(10)}));
  EXPECT_EQ((*p)[1], (Rgb{stretch_six_bit(35), stretch_six_bit(36), stretch_six_bit(37)}));
  EXPECT_EQ((*p)[2], (Rgb{stretch_six_bit(38), 255, 255}));
}

TEST(Palette, HexColoursKeepEverythingAsGiven) {
  auto p = parse_colors("#FF8000zzz<1>000");
  ASSERT_TRUE(p);
  EXPECT_EQ((*p)[0], (Rgb{255, 128, 0}));
  EXPECT_EQ((*p)[1], (Rgb{63, 63, 63}));
  // One hex colour turns the stretch off for the whole list. The gap of 1 has spread 2: (0 + 63 +
  // 1) / 2 = 32.
  EXPECT_EQ((*p)[2], (Rgb{32, 32, 32}));
  EXPECT_EQ((*p)[4], (Rgb{40, 40, 40}));
}

TEST(Palette, BadListsSayWhy) {
  std::string error;
  EXPECT_FALSE(parse_colors("00!", &error));
  EXPECT_EQ(error, "colors=: unexpected character '!'");
  EXPECT_FALSE(parse_colors("<3>000", &error));
  EXPECT_EQ(error, "colors=: '<3>' before any colour");
  EXPECT_FALSE(parse_colors("000<3", &error));
  EXPECT_EQ(error, "colors=: '<' without '>'");
}

}  // namespace
}  // namespace tessera::render
