// The formula engine as tessera-gallery render uses it: entries found and
// compiled by the language, drawn by language::Machine. Pictures of the
// compiled formulas must equal, pixel for pixel, those of the hand-coded
// machines the drawing code is tested with, which compute the same
// formulas by hand with the same numerics.
#include "gallery/language_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_platform.h"
#include "render/fake_machines.h"
#include "render/par_file.h"

namespace tessera::gallery {
namespace {

const char kFormulas[] =
    "Mandel (XAXIS) { z = 0: z = z*z + pixel, |z| <= 4 }\n"
    "WhiteSq { z = whitesq * (0.25, 0): z = z*z + pixel, |z| <= 4 }\n"
    "ScrnPix { z = scrnpix * (0.002, 0): z = z*z + pixel, |z| <= 4 }\n"
    "Carry (XAXIS) { z = w * (0.001, 0): z = z*z + pixel, w = z, |z| <= 4 }\n"
    "Broken { z = : z*z }\n";

// Draws on one thread with the hand-coded machine. It takes nothing from the formula about
// symmetry or reading before setting, so the caller must put both into the picture.
template <class Formula>
render::Image by_hand(const render::Picture& p) {
  using M = render::fake::Machine<Formula>;
  return render::draw_picture<M>(
      p, [] { return M(); }, render::DrawOptions{1});
}

// Fills the symmetry and the reads-before-set flag from the loaded formula, in its own copy of the
// picture. If the load fails it records that and returns an empty image, so the caller's
// comparison goes on without a null formula.
render::Image compiled(LanguageEngine& engine, const std::string& name, render::Picture p,
                       int threads) {
  std::string message;
  auto formula = engine.load({"f.frm", name, 0}, message);
  EXPECT_TRUE(formula) << message;
  if (!formula) return {};
  p.formula_symmetry = formula->symmetry();
  p.reads_before_set = formula->reads_before_set();
  return formula->draw(p, render::DrawOptions{threads}, nullptr);
}

TEST(LanguageEngine, CompiledFormulasDrawAsTheHandCodedOnes) {
  VirtualPlatform vp;
  vp.set_file("f.frm", kFormulas);
  LanguageEngine engine(vp);
  for (const char* passes : {"1", "g", "t"}) {
    SCOPED_TRACE(passes);
    render::Picture p = render::shipped_defaults();
    p.width = 160;
    p.height = 120;
    ASSERT_TRUE(render::set_passes(p, passes));
    // The expected picture is drawn once, on one thread, and both thread settings of the compiled
    // formula must match it.
    auto check = [&](const std::string& name, const render::Image& want) {
      for (int threads : {1, 0}) {
        const render::Image got = compiled(engine, name, p, threads);
        EXPECT_EQ(got.pixels, want.pixels) << name << " on " << threads << " threads";
      }
    };
    render::Picture m = p;
    // Set by hand to match the "(XAXIS)" in the text of Mandel and Carry. WhiteSq and ScrnPix
    // declare no symmetry and use p as it is.
    m.formula_symmetry = "XAXIS";
    check("Mandel", by_hand<render::fake::Mandel>(m));
    check("WhiteSq", by_hand<render::fake::WhiteSq>(p));
    check("ScrnPix", by_hand<render::fake::ScrnPix>(p));
    render::Picture c = m;
    // Matches what the engine finds out from Carry's text; c is copied from m, so it keeps the
    // symmetry too.
    c.reads_before_set = true;
    check("Carry", by_hand<render::fake::Carry>(c));
  }
}

// Colourings that the whole-orbit path of the machine leaves to the drawing
// code, periodicity checking off and shown, and distance estimation, whose
// derivative the machine keeps itself (a width factor of 32767 makes its
// threshold small enough to end orbits early).
TEST(LanguageEngine, EveryColouringDrawsAsTheHandCodedOnes) {
  VirtualPlatform vp;
  vp.set_file("f.frm", kFormulas);
  LanguageEngine engine(vp);
  using Keys = std::vector<std::pair<std::string, std::string>>;
  // Each inner list is one picture, its keys applied in the order written. Pairs such as distest
  // with inside=zmag check two colourings in one picture.
  const std::vector<Keys> settings = {{{"outside", "real"}},
                                      {{"outside", "summ"}},
                                      {{"inside", "zmag"}},
                                      {{"inside", "period"}},
                                      {{"inside", "maxiter"}},
                                      {{"periodicity", "0"}},
                                      {{"periodicity", "-2"}},
                                      {{"inside", "bof60"}},
                                      {{"potential", "255/300/0"}},
                                      {{"distest", "1/71"}},
                                      {{"distest", "3/71"}, {"inside", "zmag"}},
                                      {{"distest", "2/32767"}},
                                      {{"distest", "2/32767"}, {"inside", "zmag"}},
                                      {{"distest", "-5/71"}},
                                      {{"decomp", "256"}},
                                      {{"biomorph", "3"}},
                                      {{"logmap", "yes"}},
                                      {{"ranges", "0/-2/10/30/200"}, {"logmap", "yes"}},
                                      {{"passes", "1"}, {"inside", "zmag"}}};
  for (const Keys& keys : settings) {
    // Fresh settings for each list, so no key carries over to the next picture.
    render::RenderSettings s;
    s.picture.width = 120;
    s.picture.height = 90;
    s.picture.maxiter = 200;
    std::string trace;
    for (const auto& [key, value] : keys) {
      render::apply_key(s, key, value);
      trace += key + "=" + value + " ";
    }
    SCOPED_TRACE(trace);
    const render::Picture& p = s.picture;
    render::Picture m = p;
    m.formula_symmetry = "XAXIS";
    // Mandel is drawn with the thread setting 1 and ScrnPix with 0, so each colouring meets both
    // settings without doubling the pictures. The hand-coded side uses one thread throughout.
    EXPECT_EQ(compiled(engine, "Mandel", p, 1).pixels, by_hand<render::fake::Mandel>(m).pixels);
    EXPECT_EQ(compiled(engine, "ScrnPix", p, 0).pixels, by_hand<render::fake::ScrnPix>(p).pixels);
  }
}

// Where the drawing orders meet the colourings: pixels computed ahead on
// other threads (from the machine's whole orbits, for several starting
// values of periodicity checking at once), or rows shared out with the
// pauses of passes=1, must give the picture of one thread in the
// successor's order, for every pass mode and colouring.
TEST(LanguageEngine, EveryColouringIsTheSameComputedAheadOnThreads) {
  VirtualPlatform vp;
  vp.set_file("f.frm", kFormulas);
  LanguageEngine engine(vp);
  using Keys = std::vector<std::pair<std::string, std::string>>;
  // The empty list is the plain picture, with only the pass mode set.
  const std::vector<Keys> settings = {{},
                                      {{"potential", "255/300/0"}},
                                      {{"potential", "255/300/0"}, {"inside", "zmag"}},
                                      {{"distest", "1/71"}},
                                      {{"distest", "2/32767"}, {"inside", "bof60"}},
                                      {{"decomp", "256"}},
                                      {{"biomorph", "3"}, {"inside", "maxiter"}},
                                      {{"ranges", "0/-2/10/30/200"}, {"inside", "maxiter"}},
                                      {{"invert", "0.6"}, {"decomp", "8"}},
                                      {{"periodicity", "-3"}, {"logmap", "old"}},
                                      {{"potential", "255/300/0/16bit"}}};
  std::string message;
  // One loaded formula draws all the pictures, on one thread and on several, so a draw that left
  // state behind in it would show as a difference.
  auto formula = engine.load({"f.frm", "Mandel", 0}, message);
  ASSERT_TRUE(formula) << message;
  for (const char* passes : {"g", "t", "b", "1"}) {
    for (const Keys& keys : settings) {
      render::RenderSettings s;
      s.picture.width = 120;
      s.picture.height = 90;
      s.picture.maxiter = 200;
      s.picture.inside_colour = 5;  // boundary tracing refuses colour 0
      s.picture.corners = render::Corners{-1.9, 0.7, -1.2, 1.3, -1.9, -1.2};
      render::apply_key(s, "passes", passes);
      std::string trace = std::string("passes=") + passes + " ";
      for (const auto& [key, value] : keys) {
        render::apply_key(s, key, value);
        trace += key + "=" + value + " ";
      }
      SCOPED_TRACE(trace);
      render::Picture p = s.picture;
      // Only the symmetry is copied from the formula: Mandel sets z before reading it, so the
      // reads-before-set flag can keep its default.
      p.formula_symmetry = formula->symmetry();
      // Six threads told to compute ahead in every case, against one thread without that setting.
      // The stats go only to this second draw.
      render::DrawOptions ahead{6};
      ahead.always_compute_ahead = true;
      render::DrawStats stats;
      const render::Image one = formula->draw(p, render::DrawOptions{1}, nullptr);
      const render::Image threads = formula->draw(p, ahead, &stats);
      EXPECT_EQ(one.pixels, threads.pixels);
      // Asks prepare_picture for the pass mode really used, which need not be the one requested.
      // Outside passes=1 some pixels must have been computed ahead; otherwise equal pictures would
      // prove nothing about that path.
      if (render::prepare_picture(p).passes != render::PassMode::one) {
        EXPECT_GT(stats.prefetched, 0);
      }
    }
  }
}

// Names match without regard to case, in holds and in collection_entries alike. A missing file
// counts as not holding the entry and is no error.
TEST(LanguageEngine, FindsEntriesAsTheSearchAsksForThem) {
  VirtualPlatform vp;
  vp.set_file("f.frm", kFormulas);
  vp.set_file("p.par", "frm:Inner { z = pixel: z = z*z, |z| < 4 }\nset { type=formula }\n");
  // Two entries of one name in a file, with different source tags, so that only the occurrence
  // tells them apart.
  vp.set_file("_m.frm",
              "\nmandel { z = 1: z, 1\n  ;SOURCE: a.frm\n}\n\nmandel { z = 2: z, 1\n"
              "  ;SOURCE: c:\\frm\\fotd.frm\n}\n");
  vp.set_file("_m_dup.frm", "\nMANDEL { z = 3: z, 1\n}\n");
  LanguageEngine engine(vp);
  EXPECT_TRUE(engine.holds("f.frm", "mandel"));
  EXPECT_FALSE(engine.holds("f.frm", "absent"));
  EXPECT_TRUE(engine.holds("p.par", "frm:inner"));
  EXPECT_FALSE(engine.holds("p.par", "inner"));  // a .par's formulas are its frm: entries
  EXPECT_FALSE(engine.holds("missing.frm", "mandel"));
  // f.frm has a Mandel as well, but its name does not fit _*.frm, so three entries are found and
  // not four. They come file by file, and within a file in the order written.
  const auto entries = engine.collection_entries(".", "Mandel");
  // An ASSERT, because the lines below index the entries.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].file, "_m.frm");
  EXPECT_EQ(entries[0].source_tag, "a.frm");
  // Occurrences count from 0, so 1 is the second mandel of _m.frm.
  EXPECT_EQ(entries[1].occurrence, 1);
  EXPECT_EQ(entries[1].source_tag, "c:\\frm\\fotd.frm");
  EXPECT_EQ(entries[2].file, "_m_dup.frm");
  EXPECT_EQ(entries[2].source_tag, "");
  std::string message;
  // The location takes the occurrence as its third value, here the second mandel. The formula in
  // the .par file is loaded under its full name, "frm:" included.
  EXPECT_TRUE(engine.load({"_m.frm", "mandel", 1}, message)) << message;
  EXPECT_TRUE(engine.load({"p.par", "frm:Inner", 0}, message)) << message;
}

TEST(LanguageEngine, AFormulaThatDoesNotParseIsNotDrawn) {
  VirtualPlatform vp;
  vp.set_file("f.frm", kFormulas);
  LanguageEngine engine(vp);
  std::string message;
  EXPECT_FALSE(engine.load({"f.frm", "Broken", 0}, message));
  // Broken is the fifth line of kFormulas; the message gives file and line first and the entry's
  // name after.
  EXPECT_TRUE(message.starts_with("f.frm:5:")) << message;
  EXPECT_NE(message.find(": Broken: "), std::string::npos) << message;

  // Cleared so that the comparison below covers only what the command writes.
  vp.err.clear();
  // Calls render_command directly, without run_command, so the error line and the exit code are
  // the command's own. The engine's message must appear in it unchanged, and no picture file may
  // be left behind.
  EXPECT_EQ(render_command({"f.frm", "Broken", "--out", "b.png"}, vp, engine), kRenderFailed);
  EXPECT_EQ(vp.err, "tessera-gallery render: " + message + "\n");
  EXPECT_FALSE(vp.exists("b.png"));
}

}  // namespace
}  // namespace tessera::gallery
