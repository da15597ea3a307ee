/*
 * Checks the comparison at two levels: compare_with_gold on small pixel lists made by hand, then
 * run_gold_case with render drawing from a tiny corpus in a temporary directory. For the second,
 * make_gold draws a case, changes one pixel and stores the result as the gold GIF, so a new
 * drawing must differ from it at that pixel and nowhere else. It therefore has to run before a
 * test compares.
 */
#include "gallery/gold_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gallery/gif_test_writer.h"
#include "support/files.h"
#include "support/png_read.h"
#include "support/temp_dir.h"

namespace tessera::golds {
namespace {

using gif_writing::gif_of;

// Goes through GIF bytes and read_gif, so the gold reaches the comparison the same way as in
// run_gold_case.
GifPicture gold_of(int w, int h, const std::vector<std::uint8_t>& pixels,
                   const render::Palette& palette) {
  return read_gif(gif_of(w, h, palette, pixels));
}

std::vector<render::Rgb> palette_vector(const render::Palette& p) { return {p.begin(), p.end()}; }

TEST(GoldComparison, CountsEqualIndexesAndThePaletteEntriesTheGoldUses) {
  const render::Palette base = render::default_palette();
  const std::vector<std::uint8_t> gold_pixels{1, 2, 3, 4, 5, 6};
  // The gold uses entries 1 to 6: a change to entry 200 must go unnoticed, one to entry 5 must
  // not.
  render::Palette unused_changed = base;
  unused_changed[200] = {1, 2, 3};
  render::Palette used_changed = base;
  used_changed[5] = {1, 2, 3};
  struct Case {
    const char* what;
    int width, height;
    std::vector<std::uint8_t> drawn;
    render::Palette palette;
    long equal;
    bool same_size, palette_equal;
  };
  const Case cases[] = {
      {"the same", 3, 2, gold_pixels, base, 6, true, true},
      {"two pixels differ", 3, 2, {1, 2, 9, 4, 5, 0}, base, 4, true, true},
      {"an entry no pixel uses differs", 3, 2, gold_pixels, unused_changed, 6, true, true},
      {"a used entry differs", 3, 2, gold_pixels, used_changed, 6, true, false},
      // The gold's rows are 3 wide: only the part both cover can be equal.
      {"narrower", 2, 2, {1, 2, 4, 5}, base, 4, false, true},
      {"wider", 4, 2, {1, 2, 3, 0, 4, 5, 6, 0}, base, 6, false, true},
  };
  // The narrower drawing holds 1 2 and 4 5 against gold rows 1 2 3 and 4 5 6, so 4 of 6 are equal.
  // The wider one has rows of 4, so its second row starts at index 4.
  for (const Case& c : cases) {
    Comparison r = compare_with_gold(gold_of(3, 2, gold_pixels, base), c.width, c.height, c.drawn,
                                     palette_vector(c.palette));
    EXPECT_EQ(r.pixels, 6) << c.what;
    EXPECT_EQ(r.equal, c.equal) << c.what;
    EXPECT_EQ(r.same_size, c.same_size) << c.what;
    EXPECT_EQ(r.palette_equal, c.palette_equal) << c.what;
  }
  // Indexes 2 and 5 of a picture 3 wide are the points (2, 0) and (2, 1), kept in that order.
  Comparison two = compare_with_gold(gold_of(3, 2, gold_pixels, base), 3, 2, {1, 2, 9, 4, 5, 0},
                                     palette_vector(base));
  ASSERT_EQ(two.first_differences.size(), 2u);
  EXPECT_EQ(two.first_differences[0].x, 2);
  EXPECT_EQ(two.first_differences[0].y, 0);
  EXPECT_EQ(two.first_differences[0].gold, 3);
  EXPECT_EQ(two.first_differences[0].drawn, 9);
  EXPECT_EQ(two.first_differences[1].x, 2);
  EXPECT_EQ(two.first_differences[1].y, 1);
  EXPECT_NEAR(two.percent_equal(), 100.0 * 4 / 6, 1e-12);
}

// A corpus of one formula file and one parameter file that names a formula
// file the corpus lacks, as the mailing list's sets do.
class GoldCaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("corpus/lib/frm/tiny.frm", "Tiny {\r\n  z=pixel:\r\n  z=z*z+pixel, |z|<=4\r\n}\r\n");
    dir.write("corpus/lib/par/sets.par",
              "Set {\n  reset=2004 type=formula formulafile=missing.frm formulaname=tiny\n"
              "  maxiter=40 corners=-2/1/-1.2/1.2\n}\n");
    paths.golds = (dir / "golds").string();
    paths.corpus = (dir / "corpus").string();
    set.id = "s1";
    set.par = "lib/par/sets.par";
    set.entry = "Set";
    set.formula_file = "lib/frm/tiny.frm";
    set.formula = "tiny";
    set.width = 24;
    set.height = 18;
    set.gif = "s1.gif";
    set.formula_substituted = true;
    // Copied once the shared fields are set, then turned into the other kind of case: no par, a
    // par_text and no substitution.
    plain = set;
    plain.id = "p1";
    plain.par.clear();
    plain.entry = "plain";
    plain.gif = "p1.gif";
    plain.formula_substituted = false;
    plain.par_text = "plain {\n  type=formula formulafile=tiny.frm formulaname=Tiny\n}\n";
  }

  // Draws the case once, then stores what was drawn as its gold with one
  // pixel changed.
  void make_gold(const GoldCase& c, int changed_x, int changed_y) {
    GoldPaths first = paths;
    // Kept apart from the folder compare uses, so the picture compared later cannot be one left
    // from this run.
    first.scratch = (dir / ("first-" + c.id)).string();
    CaseOutcome o = run_gold_case(c, first, 1);
    // A failed ASSERT returns from this helper only; the calling test goes on to its own checks.
    ASSERT_EQ(o.exit_code, 0) << o.messages;
    auto png = render::testing::decode_png(testing::read_file(first.scratch + "/" + c.id + ".png"));
    ASSERT_TRUE(png.ok);
    ASSERT_EQ(png.width, c.width);
    ASSERT_EQ(png.height, c.height);
    drawn = png.pixels;
    std::vector<std::uint8_t> gold = png.pixels;
    // In a picture 24 wide, (5, 7) is element 7 * 24 + 5 = 173. Adding 1 gives another index in
    // every case, since the cast wraps 255 to 0. The palette is stored as drawn, so only the pixel
    // differs.
    std::uint8_t& p = gold[static_cast<std::size_t>(changed_y) * c.width + changed_x];
    p = static_cast<std::uint8_t>(p + 1);
    render::Palette palette{};
    std::copy(png.palette.begin(), png.palette.end(), palette.begin());
    dir.write("golds/" + c.gif, gif_of(c.width, c.height, palette, gold));
  }

  // Only scratch changes, so golds still leads to the GIF make_gold stored.
  CaseOutcome compare(const GoldCase& c) {
    GoldPaths p = paths;
    p.scratch = (dir / c.id).string();
    return run_gold_case(c, p, 1);
  }

  testing::TempDir dir;
  GoldPaths paths;
  GoldCase set, plain;
  // What make_gold drew, before its pixel was changed.
  std::vector<std::uint8_t> drawn;
};

TEST_F(GoldCaseTest, ASubstitutedFormulaFileIsFoundUnderTheNameTheSetAsksFor) {
  make_gold(set, 5, 7);
  CaseOutcome o = compare(set);
  ASSERT_TRUE(o.compared) << o.messages;
  EXPECT_EQ(o.comparison.pixels, 24 * 18);
  EXPECT_EQ(o.comparison.equal, 24 * 18 - 1);
  ASSERT_EQ(o.comparison.first_differences.size(), 1u);
  EXPECT_EQ(o.comparison.first_differences[0].x, 5);
  EXPECT_EQ(o.comparison.first_differences[0].y, 7);
  EXPECT_TRUE(o.comparison.palette_equal);
  // One pixel of 432 leaves 99.768%, which is under the bar.
  EXPECT_FALSE(meets_bar(o));
  // The picture has more than one colour: the pixel compared is not trivial.
  EXPECT_NE(std::count(drawn.begin(), drawn.end(), drawn[0]), static_cast<long>(drawn.size()));

  // Without the substitution the set's own formula file is not there.
  GoldCase as_written = set;
  as_written.formula_substituted = false;
  // The id is unchanged, so missing.frm still lies in this scratch folder from the run above. It
  // is not found because, without the substitution, no --formulas option names the folder.
  CaseOutcome missing = compare(as_written);
  EXPECT_FALSE(missing.compared);
  EXPECT_NE(missing.messages.find("formula tiny not found"), std::string::npos) << missing.messages;
  // Render's own message has to follow these words directly, which shows that its standard error
  // reaches the table.
  EXPECT_NE(outcome_line(as_written, missing).find("nothing compared: tessera-gallery render: "),
            std::string::npos);
}

TEST_F(GoldCaseTest, APlainFormulaIsDrawnFromItsOneEntrySet) {
  // (23, 17) is the last pixel of a 24x18 picture, so the final row and column are shown to be
  // compared.
  make_gold(plain, 23, 17);
  CaseOutcome o = compare(plain);
  ASSERT_TRUE(o.compared) << o.messages;
  EXPECT_EQ(o.comparison.equal, 24 * 18 - 1);
  // at() throws on an empty list, so a missing difference fails the test instead of reading past
  // the end.
  EXPECT_EQ(o.comparison.first_differences.at(0).x, 23);
  EXPECT_EQ(o.comparison.first_differences.at(0).y, 17);
}

TEST_F(GoldCaseTest, TheTableLineSaysWhatWasComparedAndWhatWasNotDrawn) {
  // The gold is drawn without initorbit. Render reports that key as not drawn, so adding it below
  // changes the line but not the picture: still 431 of 432 equal.
  make_gold(plain, 0, 0);
  GoldCase c = plain;
  // The table prints this list and does not look into par_text: inside appears although the text
  // lacks it.
  c.keys = {"inside", "initorbit"};
  c.par_text = "plain {\n  type=formula formulafile=tiny.frm formulaname=Tiny initorbit=1/2\n}\n";
  CaseOutcome o = compare(c);
  ASSERT_TRUE(o.compared) << o.messages;
  const std::string line = outcome_line(c, o);
  EXPECT_EQ(line.substr(0, 5), "p1   ") << line;
  EXPECT_NE(line.find("99.768  equal"), std::string::npos) << line;
  EXPECT_NE(line.find("inside,initorbit; not drawn: initorbit=1/2\n"), std::string::npos) << line;
  EXPECT_EQ(outcome_header().substr(0, 14), "case   equal %");
}

}  // namespace
}  // namespace tessera::golds
