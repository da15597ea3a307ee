/*
 * Runs the command on an in-memory platform with a fake formula engine and checks exit codes,
 * messages, files and pixels. Expected pictures are drawn directly with render::draw_picture from
 * a Picture filled in by hand, so a difference points at how the command turned words and keys
 * into settings. The RenderCommand fixture goes through run_command, which reports usage errors
 * with the help; the progress and library tests call render_command directly. The library tests
 * record which file a formula was loaded from instead of comparing pixels.
 */
#include "gallery/render_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "gallery/dispatch.h"
#include "gallery/fake_engine.h"
#include "platform/virtual_platform.h"
#include "render/palette.h"
#include "support/png_read.h"

namespace tessera::gallery {
namespace {

using render::fake::FakeEngine;
using render::testing::decode_png;

class RenderCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mandel is the formula drawn in most tests; Carry has an empty body and serves as a second
    // entry that still draws.
    vp.set_file("m.frm", "Mandel { z = 0: z = z*z + pixel, |z| <= 4 }\nCarry { }\n");
  }
  // The command as tessera-gallery runs it: a bad command line is reported
  // with the command's help.
  int run(std::vector<std::string> args) {
    // run_command turns a UsageError into exit code 2 and the help on vp.err, which the error
    // tests compare in full.
    return run_command(vp, kRenderCommand, render_with_fakes, args);
  }
  // Static, so that it can be handed to run_command as a plain function; each run gets an engine
  // of its own.
  static int render_with_fakes(Platform& platform, const std::vector<std::string>& args) {
    FakeEngine engine(platform);
    return render_command(args, platform, engine);
  }
  // The shipped defaults at that size, with the Mandel formula's symmetry.
  static render::Picture mandel_at(int width, int height) {
    render::Picture p = render::shipped_defaults();
    p.width = width;
    p.height = height;
    // Set by hand because the command takes the symmetry from the loaded formula, not from a key.
    p.formula_symmetry = "XAXIS";
    return p;
  }
  render::Image expected(const render::Picture& p) {
    using M = render::fake::Machine<render::fake::Mandel>;
    // Drawn on one thread; the command's picture must match it whatever number of threads it used.
    return render::draw_picture<M>(
        p, [] { return M(); }, render::DrawOptions{1});
  }
  VirtualPlatform vp;
};

TEST_F(RenderCommand, DrawsAFormulaWithTheShippedDefaults) {
  // The entry is spelled Mandel in the file, so this also shows that names are matched ignoring
  // letter case.
  ASSERT_EQ(run({"m.frm", "mandel", "--out", "m.png", "--size", "120x90"}), 0) << vp.err;
  EXPECT_EQ(vp.err, "");
  // The time is 0.00 because the virtual platform's clock does not move by itself.
  EXPECT_EQ(vp.out, "m.png: 120x90 pixels, " + std::to_string(vp.file("m.png").size()) +
                        " bytes in 0.00 s\n");
  auto d = decode_png(vp.file("m.png"));
  ASSERT_TRUE(d.ok);
  render::Picture p = render::shipped_defaults();
  p.width = 120;
  p.height = 90;
  p.formula_symmetry = "XAXIS";
  render::Image img = expected(p);
  EXPECT_EQ(d.pixels, img.pixels);
  EXPECT_EQ(d.palette[1], (render::Rgb{0, 0, 170}));
  // The title is the name as typed, not as the entry spells it.
  EXPECT_EQ(d.text["Title"], "mandel");
  // The corners as the grid reaches them: the last column lands on 2 only up
  // to rounding.
  char corners[200];
  // The same format as number_text in the command, so the two texts can be compared exactly.
  std::snprintf(corners, sizeof corners, "%.17g/%.17g/%.17g/%.17g/%.17g/%.17g", img.used.xmin,
                img.used.xmax, img.used.ymin, img.used.ymax, img.used.x3rd, img.used.y3rd);
  EXPECT_EQ(d.text["Corners"], corners);
  EXPECT_EQ(d.text["Corners"].substr(0, 3), "-2/");
  // The chunk is left out altogether when nothing was dropped, rather than written empty.
  EXPECT_EQ(d.text.count("Not supported"), 0u);
}

TEST_F(RenderCommand, OptionsSetTheKeys) {
  // Mixes the two ways of giving a value, --size=64x48 and --maxiter 40, and a value that begins
  // with a minus sign.
  ASSERT_EQ(run({"m.frm", "Mandel", "--size=64x48", "--maxiter", "40", "--inside=maxiter",
                 "--passes", "1", "--corners", "-1.5/0.5/-1/1", "--periodicity", "0", "--logmap",
                 "yes", "--threads", "3"}),
            0)
      << vp.err;
  // Without --out the file is named after the entry as typed.
  auto d = decode_png(vp.file("Mandel.png"));
  render::Picture p = render::shipped_defaults();
  p.width = 64;
  p.height = 48;
  p.maxiter = 40;
  p.inside = render::InsideMethod::maxiter;
  render::set_passes(p, "1");
  // With four numbers given, the third corner falls on the first one, here (-1.5, -1).
  p.corners = render::Corners{-1.5, 0.5, -1, 1, -1.5, -1};
  p.periodicity = 0;
  // The word yes is stored as 1.
  p.logmap = 1;
  p.formula_symmetry = "XAXIS";
  EXPECT_EQ(d.pixels, expected(p).pixels);
}

TEST_F(RenderCommand, DrawsAParameterSetWithItsKeys) {
  // formulafile= names a file that does not exist, so the formula has to come from the frm:Mandel
  // entry in the same file. Of the keys, only initorbit= is one the command cannot draw.
  vp.set_file(
      "sets.par",
      "Pretty { ; a parameter set\n"
      "  reset=2004 type=formula formulafile=missing.frm formulaname=Mandel\n"
      "  passes=t maxiter=60 colors=000<10>zzz decomp=256 initorbit=1/2 potential=255/820/0\n"
      "}\n"
      "frm:Mandel { z = 0: z = z*z + pixel, |z| <= 4 }\n");
  ASSERT_EQ(run({"sets.par", "pretty", "--size", "80x60", "--out", "p.png"}), 0);
  // A key that is not drawn is a note, not a failure: the exit code stays 0 and the same text goes
  // into the picture.
  EXPECT_EQ(vp.err, "tessera-gallery render: not supported, drawn without: initorbit=1/2\n");
  auto d = decode_png(vp.file("p.png"));
  EXPECT_EQ(d.text["Not supported"], "initorbit=1/2");
  render::Picture p = render::built_in_defaults();  // reset=: inside colour 1
  p.width = 80;
  p.height = 60;
  p.version = 2004;
  p.passes = render::PassMode::tesseral;
  p.maxiter = 60;
  p.formula_symmetry = "XAXIS";
  // Drawn before decomp and potential are set, so the last pixel check can show that those two
  // keys really change the picture.
  render::Image plain = expected(p);
  p.decomp = 256;
  p.potential = render::PotentialKey{255, 820, 0, false};
  EXPECT_EQ(d.pixels, expected(p).pixels);
  EXPECT_NE(d.pixels, plain.pixels);
  auto palette = *render::parse_colors("000<10>zzz");
  for (std::size_t k = 0; k < 256; ++k) EXPECT_EQ(d.palette[k], palette[k]) << k;
  // 000<10>zzz puts ten steps between entry 0 at 0 and entry 11 at 63. Entry 5 is (315 + 0 + 5)/11
  // = 320/11, cut to 29, and 29 of 63 becomes 117 of 255.
  EXPECT_EQ(d.palette[5], (render::Rgb{117, 117, 117}));  // (5*63 + 6*0 + 5)/11 = 29
}

TEST_F(RenderCommand, CommandLineOptionsOverrideTheParameterSet) {
  // Sets maxiter= and passes= to values other than those on the command line, so a lost override
  // would show in the pixels.
  vp.set_file("sets.par",
              "A { type=formula formulafile=m.frm formulaname=mandel maxiter=60 passes=g }\n");
  vp.set_file("my.map", "1 2 3\n4 5 6\n");
  ASSERT_EQ(run({"sets.par", "a", "--size", "64x48", "--maxiter", "30", "--passes", "1", "--map",
                 "my.map"}),
            0)
      << vp.err;
  auto d = decode_png(vp.file("a.png"));
  // Without reset= the entry starts from the shipped defaults, unlike the set with reset=2004
  // above.
  render::Picture p = render::shipped_defaults();
  p.width = 64;
  p.height = 48;
  p.maxiter = 30;
  render::set_passes(p, "1");
  p.formula_symmetry = "XAXIS";
  EXPECT_EQ(d.pixels, expected(p).pixels);
  EXPECT_EQ(d.palette[1], (render::Rgb{4, 5, 6}));
  // The map has two lines, for entries 0 and 1; entry 2 is past its end and gets the grey that
  // fills the rest.
  EXPECT_EQ(d.palette[2], (render::Rgb{40, 40, 40}));
}

// Boundary tracing with fillcolor=, drawn by its own rules; with the
// shipped inside colour 0 the successor refuses and leaves the picture
// blank, which is said on stderr.
TEST_F(RenderCommand, BoundaryTracingWithItsFillColour) {
  // The two entries differ in inside= and fillcolor=: Traced sets an inside colour other than 0,
  // which lets boundary tracing run, and Blank keeps the default 0.
  vp.set_file("sets.par",
              "Traced { type=formula formulafile=m.frm formulaname=mandel passes=b\n"
              "  fillcolor=7 inside=200 }\n"
              "Blank { type=formula formulafile=m.frm formulaname=mandel passes=b }\n");
  ASSERT_EQ(run({"sets.par", "traced", "--size", "64x48"}), 0) << vp.err;
  EXPECT_EQ(vp.err, "");
  auto d = decode_png(vp.file("traced.png"));
  EXPECT_EQ(d.text.count("Not supported"), 0u);
  render::Picture p = mandel_at(64, 48);
  p.passes = render::PassMode::boundary;
  p.fill_colour = 7;
  p.inside_colour = 200;
  EXPECT_EQ(d.pixels, expected(p).pixels);
  // A picture equal to the expected one could still lack the fill colour, so its pixels are
  // counted as well.
  EXPECT_GT(std::count(d.pixels.begin(), d.pixels.end(), 7), 100);

  // The blank picture is still written and the exit code is 0; only the note tells the user why it
  // is blank.
  ASSERT_EQ(run({"sets.par", "blank", "--size", "64x48"}), 0) << vp.err;
  EXPECT_EQ(vp.err,
            "tessera-gallery render: passes=b cannot be used with inside=0 or outside=0: the "
            "picture is left blank, as the successor leaves it\n");
  d = decode_png(vp.file("blank.png"));
  // All 3072 pixels have colour 0.
  EXPECT_EQ(std::count(d.pixels.begin(), d.pixels.end(), 0), 64 * 48);
}

// viewwindows= draws the picture at the window's size on the screen the
// picture would fill (here --size), over the same corners; a window that
// does not fit leaves the screen's size, which is said on stderr.
TEST_F(RenderCommand, AViewWindowChangesOnlyThePicturesSize) {
  vp.set_file("sets.par",
              "Window { type=formula formulafile=m.frm formulaname=mandel viewwindows=2/1 }\n"
              "Large { type=formula formulafile=m.frm formulaname=mandel\n"
              "  viewwindows=4.2/0.563/yes/1600/900 }\n");
  ASSERT_EQ(run({"sets.par", "window", "--size", "160x120"}), 0) << vp.err;
  EXPECT_EQ(vp.err, "");
  auto d = decode_png(vp.file("window.png"));
  ASSERT_TRUE(d.ok);
  // The 160x120 screen is narrowed to a 60x60 window.
  EXPECT_EQ(d.width, 60);
  EXPECT_EQ(d.height, 60);
  // Equal to a plain drawing at 60x60, so the window changes the size and nothing else.
  EXPECT_EQ(d.pixels, expected(mandel_at(60, 60)).pixels);
  EXPECT_EQ(d.text["Corners"].substr(0, 3), "-2/");

  // The window is larger than the 64x48 screen on both sides; the command still succeeds and only
  // adds a note.
  ASSERT_EQ(run({"sets.par", "large", "--size", "64x48"}), 0) << vp.err;
  EXPECT_EQ(vp.err,
            "tessera-gallery render: viewwindows=4.2/0.563/yes/1600/900: a window of 1600x900 "
            "does not fit the 64x48 screen; drawn on the whole screen, as the successor draws "
            "it\n");
  d = decode_png(vp.file("large.png"));
  EXPECT_EQ(d.width, 64);
  EXPECT_EQ(d.height, 48);
}

// Each case gives the full text on standard error. Code 1 comes with the prefix "tessera-gallery
// render:" and no help, code 2 with "tessera-gallery: render:" followed by the help.
TEST_F(RenderCommand, Errors) {
  std::string usage = command_help(kRenderCommand);
  std::string enoent = vp.error_text(ENOENT);
  // B has a type that is not drawn. C has no type= and still gets as far as the formula search. D
  // fails on its key before any formula is looked for. E holds a raw escape byte, which must come
  // out as the text \x1B.
  vp.set_file("bad.par",
              "B { type=mandel }\nC { formulaname=Nowhere }\nD { maxiter=x }\n"
              "E { maxiter=\x1b[2J }\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"nofile.frm", "mandel"},
       1,
       "tessera-gallery render: cannot read nofile.frm: " + enoent + "\n"},
      {{"m.frm", "julia"}, 1, "tessera-gallery render: no formula julia in m.frm\n"},
      {{"bad.par", "x"}, 1, "tessera-gallery render: no entry x in bad.par\n"},
      {{"bad.par", "b"},
       1,
       "tessera-gallery render: b in bad.par is of type=mandel; only type=formula is drawn\n"},
      {{"bad.par", "c"},
       1,
       "tessera-gallery render: formula Nowhere not found (looked in id.frm, bad.par, "
       "../formula/id.frm, ../formulas/id.frm, formula/id.frm, formulas/id.frm)\n"},
      {{"bad.par", "d"}, 1, "tessera-gallery render: bad.par d: maxiter=x: not a whole number\n"},
      {{"bad.par", "e"},
       1,
       "tessera-gallery render: bad.par e: maxiter=\\x1B[2j: not a whole number\n"},
      {{"m.frm"}, 2, "tessera-gallery: render: needs a file and an entry name\n" + usage},
      {{"m.frm", "mandel", "--size", "3"},
       2,
       "tessera-gallery: render: --size 3: needs WIDTHxHEIGHT, each from 2 to 32767\n" + usage},
      {{"m.frm", "mandel", "--maxiter", "1"},
       2,
       "tessera-gallery: render: bad option: maxiter=1: must be 2 or more\n" + usage},
      {{"m.frm", "mandel", "--colour", "1"},
       2,
       "tessera-gallery: render: unknown option '--colour'\n" + usage},
      {{"m.frm", "mandel", "--out"},
       2,
       "tessera-gallery: render: --out needs a value (F.png)\n" + usage},
      {{"m.frm", "mandel", "-x"}, 2, "tessera-gallery: render: unknown option '-x'\n" + usage},
      {{"m.frm", "mandel", "--map", "none.map", "--size", "8x8"},
       1,
       "tessera-gallery render: map file none.map not found (looked in none.map)\n"},
      {{"m.frm", "carry", "--size", "8x8"}, 0, ""},
  };
  for (const auto& c : cases) {
    // The cases share one platform, so messages of the case before would otherwise add up.
    vp.err.clear();
    EXPECT_EQ(run(c.args), c.code) << c.args[0];
    EXPECT_EQ(vp.err, c.err);
  }
}

// A platform whose clock moves on by a tenth of a second at every look.
struct TickingPlatform : VirtualPlatform {
  // The time is moved on before it is returned, so two looks in a row are 100 ms apart.
  std::int64_t monotonic_ms() override { return monotonic += 100; }
};

// Starts with a carriage return and has no newline, which is how one line on the terminal gets
// rewritten.
std::string progress_line(const std::string& pass, const std::string& rows) {
  return "\rtessera-gallery render: pass " + pass + ", " + rows + " rows";
}
// 48 is the length of "tessera-gallery render: pass 1 of 1, 2 of 6 rows"; it holds while the
// passes and the row counts have one digit each.
const std::string kWiped = "\r" + std::string(48, ' ') + "\r";

// On a terminal the pass and the rows are shown on standard error, one line
// that rewrites itself at most every 0.2 s, and wiped before the line that
// names the file, its size and the time taken; redirected, only that line.
TEST(RenderProgressTest, ATerminalSeesThePassAndTheRows) {
  // The picture has 12 rows, of which 6 are drawn. With 0.1 s per look and 0.2 s between rewrites,
  // the one-pass cases show 2, 4 and 6 rows rather than each row.
  struct Case {
    std::vector<std::string> options;
    std::string err;
  } cases[] = {
      // Half the rows, the rest mirrored (the formula's XAXIS symmetry).
      {{"--passes", "1", "--threads", "1"},
       progress_line("1 of 1", "2 of 6") + progress_line("1 of 1", "4 of 6") +
           progress_line("1 of 1", "6 of 6") + kWiped},
      {{"--passes", "g"},
       progress_line("1 of 2", "6 of 6") + progress_line("2 of 2", "4 of 6") + kWiped},
      {{"--passes", "t"},
       progress_line("1 of 1", "2 of 6") + progress_line("1 of 1", "4 of 6") +
           progress_line("1 of 1", "6 of 6") + kWiped},
  };
  for (const Case& c : cases) {
    // The same drawing is run with and without a terminal; without one, nothing at all may reach
    // standard error.
    for (bool terminal : {true, false}) {
      TickingPlatform vp;
      vp.terminal = terminal;
      vp.set_file("m.frm", "Mandel { z = 0: z = z*z + pixel, |z| <= 4 }\n");
      std::vector<std::string> args = {"m.frm", "mandel", "--size", "16x12"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      FakeEngine engine(vp);
      ASSERT_EQ(render_command(args, vp, engine), 0) << vp.err;
      EXPECT_EQ(vp.err, terminal ? c.err : "") << c.options[1];
      const std::string size = std::to_string(vp.file("mandel.png").size());
      // The clock moves in tenths and the time is printed with two decimals, so its last digit is
      // 0 whatever the number of looks.
      EXPECT_TRUE(vp.out.starts_with("mandel.png: 16x12 pixels, " + size + " bytes in ") &&
                  vp.out.ends_with("0 s\n"))
          << vp.out;
    }
  }
}

// Rows drawn on several threads are told in any order; the line never goes
// back.
TEST(RenderProgressTest, RowsOnSeveralThreadsNeverGoBack) {
  // 200 rows on four threads give the threads many chances to report out of order.
  TickingPlatform vp;
  vp.terminal = true;
  vp.set_file("m.frm", "Mandel { z = 0: z = z*z + pixel, |z| <= 4 }\n");
  FakeEngine engine(vp);
  ASSERT_EQ(
      render_command({"m.frm", "mandel", "--size", "16x200", "--passes", "1", "--threads", "4"}, vp,
                     engine),
      0);
  int last = 0;
  // ", " comes once in a progress line, just before the count of rows, and stoi stops at the space
  // after the number. The ++at moves past the match so that the next search finds the next line.
  for (std::size_t at = 0; (at = vp.err.find(", ", at)) != std::string::npos; ++at) {
    const int done = std::stoi(vp.err.substr(at + 2));
    // Strictly greater: a line that repeats the same count would fail too.
    EXPECT_GT(done, last) << vp.err;
    last = done;
  }
  // Guards against a loop that found no line and so checked nothing.
  EXPECT_GT(last, 0);
  // The last line shown, wiped.
  const std::string line = vp.err.substr(vp.err.rfind("\rtessera-gallery"));
  // The line begins with a carriage return at 0, so the position of the next one, less 1, is the
  // length of the text.
  const std::size_t width = line.find('\r', 1) - 1;
  // The wipe has to be as wide as the last line, whose length depends on the digits in its counts,
  // and nothing may follow it.
  EXPECT_EQ(line.substr(width + 1), "\r" + std::string(width, ' ') + "\r") << vp.err;
}

// The same kind of bad number gives code 2 with the help from an option, and code 1 with the file
// and entry from a parameter set. 1e400 counts as not finite since it overflows a double, and
// 2147483648 is one more than the largest 32-bit int.
TEST_F(RenderCommand, NumbersOutOfRangeOrNotFiniteAreRefusedWithTheirKey) {
  const std::string usage = command_help(kRenderCommand);
  vp.set_file("sets.par",
              "Inf { type=formula formulafile=m.frm formulaname=mandel params=1/INF }\n"
              "Nan { type=formula formulafile=m.frm formulaname=mandel center-mag=NaN/0/1 }\n");
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{"m.frm", "mandel", "--corners", "nan/1/-1/1"},
       2,
       "tessera-gallery: render: bad option: corners=nan/1/-1/1: 'nan' is not a finite number\n" +
           usage},
      {{"m.frm", "mandel", "--center-mag", "0/0/Inf"},
       2,
       "tessera-gallery: render: bad option: center-mag=0/0/inf: 'inf' is not a finite number\n" +
           usage},
      {{"m.frm", "mandel", "--params", "1e400"},
       2,
       "tessera-gallery: render: bad option: params=1e400: '1e400' is not a finite number\n" +
           usage},
      {{"m.frm", "mandel", "--maxiter", "2147483648"},
       2,
       "tessera-gallery: render: bad option: maxiter=2147483648: must be 2147483647 or less\n" +
           usage},
      {{"sets.par", "inf"},
       1,
       "tessera-gallery render: sets.par inf: params=1/inf: 'inf' is not a finite number\n"},
      {{"sets.par", "nan"},
       1,
       "tessera-gallery render: sets.par nan: center-mag=nan/0/1: 'nan' is not a finite number\n"},
  };
  for (const auto& c : cases) {
    vp.err.clear();
    EXPECT_EQ(run(c.args), c.code) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(vp.err, c.err);
  }
  // A size is read whole: a number past an int's range does not wrap around.
  for (const char* size : {"4294967298x4", "8x4294967298", "99999999999999999999x8", "+8x8", "8x-8",
                           "8x 8", "8x8x8", "32768x2", "x8", "8x"}) {
    vp.err.clear();
    EXPECT_EQ(run({"m.frm", "mandel", "--size", size}), 2) << size;
    EXPECT_EQ(vp.err, "tessera-gallery: render: --size " + std::string(size) +
                          ": needs WIDTHxHEIGHT, each from 2 to 32767\n" + usage);
  }
  // No run above, bad number or bad size, may have left a picture under the default name.
  EXPECT_FALSE(vp.exists("mandel.png"));
  // Both limits, 32767 and 2, are themselves allowed.
  EXPECT_EQ(run({"m.frm", "mandel", "--size", "32767x2"}), 0) << vp.err;
}

TEST_F(RenderCommand, AnUnwritableOutputLeavesNothingBehind) {
  // m.png is first written as .m.png.part, so refusing that name makes the write fail before m.png
  // is touched.
  vp.open_errors[".m.png.part"] = EACCES;
  EXPECT_EQ(run({"m.frm", "mandel", "--out", "m.png", "--size", "16x12"}), 1);
  EXPECT_EQ(vp.err,
            "tessera-gallery render: cannot create .m.png.part: " + vp.error_text(EACCES) + "\n");
  EXPECT_FALSE(vp.exists("m.png"));
  // Neither the picture nor its temporary file may remain after the failure.
  EXPECT_FALSE(vp.exists(".m.png.part"));
}

// An engine that notes which file each formula was loaded from.
class RecordingEngine : public FakeEngine {
 public:
  using FakeEngine::FakeEngine;
  std::unique_ptr<LoadedFormula> load(const render::FormulaLocation& where,
                                      std::string& message) override {
    // The entry's name is added only for a frm: entry, to tell a formula inside the parameter file
    // from one in a formula file.
    loaded.push_back(where.file + (where.name.starts_with("frm:") ? " " + where.name : ""));
    return FakeEngine::load(where, message);
  }
  // In the order of loading; drawn_from looks at the last one.
  std::vector<std::string> loaded;
};

// A library as authors keep one: AUTHOR/par/x.par beside AUTHOR/formula/
// and AUTHOR/maps/, the names in other letter cases than the keys give them.
class LibrarySearch : public ::testing::Test {
 protected:
  void SetUp() override {
    vp.directories = {"AUTHOR", "AUTHOR/par",  "AUTHOR/formula", "AUTHOR/maps",
                      "lib",    "lib/formula", "lib/maps"};
  }
  // Writes x.par anew with the keys of one case, optionally followed by formula entries in the
  // same file. The formula file is spelled 34Carr.frm, while the tests store it under other letter
  // cases.
  void set(const std::string& par_keys, const std::string& frm_entries = "") {
    vp.set_file("AUTHOR/par/x.par",
                "Set { type=formula formulafile=34Carr.frm formulaname=Mandel " + par_keys +
                    " }\n" + frm_entries);
  }
  // The file the formula was loaded from, or render's message.
  std::string drawn_from(std::vector<std::string> args) {
    // A new engine for each call, so its list holds the loads of this drawing alone.
    RecordingEngine engine(vp);
    vp.err.clear();
    // Put in front, so that the options of the case come after the file and the entry name.
    args.insert(args.begin(), {"AUTHOR/par/x.par", "set", "--size", "8x6", "--out", "x.png"});
    int code = render_command(args, vp, engine);
    // A failure gives the message instead of a file, so one comparison covers both outcomes.
    if (code != 0) return vp.err;
    return engine.loaded.empty() ? "(nothing)" : engine.loaded.back();
  }
  VirtualPlatform vp;
};

TEST_F(LibrarySearch, TheFormulaFileIsFoundInTheLibraryLayoutIgnoringLetterCase) {
  // An empty body is enough, as these tests ask where the formula is found and not what it draws.
  const std::string mandel = "Mandel { }\n";
  struct Case {
    const char* what;
    std::vector<std::string> files;  // each holds the formula
    std::vector<std::string> options;
    const char* found;
  };
  // Where a case holds two files, both could serve, and `found` is the one that must win. Together
  // they fix the order: the path as given, beside the parameter file, the author's formula folder,
  // then a folder given and its own formula folder.
  const Case cases[] = {
      {"the formula folder beside the par folder",
       {"AUTHOR/formula/34carr.frm"},
       {},
       "AUTHOR/formula/34carr.frm"},
      {"beside the par first",
       {"AUTHOR/par/34CARR.FRM", "AUTHOR/formula/34carr.frm"},
       {},
       "AUTHOR/par/34CARR.FRM"},
      {"the path as given first", {"34carr.frm", "AUTHOR/par/34carr.frm"}, {}, "34carr.frm"},
      {"a folder given", {"lib/34carr.frm"}, {"--formulas", "lib"}, "lib/34carr.frm"},
      {"a folder given, then its formula folder",
       {"lib/formula/34Carr.frm"},
       {"--formulas", "lib"},
       "lib/formula/34Carr.frm"},
      {"the folder before its formula folder",
       {"lib/formula/34carr.frm", "lib/34carr.frm"},
       {"--formulas", "lib"},
       "lib/34carr.frm"},
      {"the author's formula folder before the folders given",
       {"lib/34carr.frm", "AUTHOR/formula/34carr.frm"},
       {"--formulas", "lib"},
       "AUTHOR/formula/34carr.frm"},
  };
  for (const Case& c : cases) {
    set("");
    for (const std::string& f : c.files) vp.set_file(f, mandel);
    EXPECT_EQ(drawn_from(c.options), c.found) << c.what;
    // Removed again, so that a file of this case cannot be found by the next one.
    for (const std::string& f : c.files) vp.remove(f);
  }
}

TEST_F(LibrarySearch, AFormulaOfTheParComesBeforeTheLibrary) {
  set("", "frm:Mandel { }\n");
  // This file would be found if the search went on, so the result shows that the frm: entry is
  // taken first.
  vp.set_file("AUTHOR/formula/34carr.frm", "Mandel { }\n");
  EXPECT_EQ(drawn_from({}), "AUTHOR/par/x.par frm:Mandel");
}

TEST_F(LibrarySearch, AFormulaNowhereToBeFoundNamesEveryPlaceLookedAt) {
  set("");
  // Holds a formula of the right name in a folder that is searched, yet is not used: the search
  // goes by the name of the formula file.
  vp.set_file("AUTHOR/formula/other.frm", "Mandel { }\n");
  // The message lists the places in search order. The current directory, added last, shows up only
  // as formula/ and formulas/, since 34Carr.frm there was already tried as the path given.
  EXPECT_EQ(drawn_from({"--formulas", "lib"}),
            "tessera-gallery render: formula Mandel not found (looked in 34Carr.frm, "
            "AUTHOR/par/34Carr.frm, AUTHOR/par/x.par, AUTHOR/formula/34Carr.frm, "
            "AUTHOR/formulas/34Carr.frm, lib/34Carr.frm, lib/formula/34Carr.frm, "
            "lib/formulas/34Carr.frm, formula/34Carr.frm, formulas/34Carr.frm)\n");
}

TEST_F(LibrarySearch, AMapIsFoundInTheLibraryAndAMissingOneLeavesTheDefaultPalette) {
  vp.set_file("AUTHOR/formula/34carr.frm", "Mandel { }\n");
  // Stored as Blues.map and asked for as blues, so both the letter case and the missing ending
  // have to be bridged.
  vp.set_file("AUTHOR/maps/Blues.map", "0 0 0\n1 2 3\n");
  vp.set_file("lib/maps/reds.MAP", "0 0 0\n9 8 7\n");
  struct Case {
    const char* keys;
    std::vector<std::string> options;
    render::Rgb second;
    std::string not_drawn;
  };
  // Entry 1 is the one compared, because the maps above set it to colours of their own.
  const render::Rgb standard = render::default_palette()[1];
  // colors=@NAME names a map file just as map= does, and a missing one is listed as
  // map=nowhere.map. reds.map is found only when --maps names the folder; without it the default
  // palette stays and the key is noted.
  const Case cases[] = {
      {"map=blues", {}, {1, 2, 3}, ""},
      {"colors=@BLUES", {}, {1, 2, 3}, ""},
      {"map=reds.map", {"--maps", "lib"}, {9, 8, 7}, ""},
      {"map=reds.map", {}, standard, "map=reds.map"},
      {"colors=@nowhere initorbit=1/2", {}, standard, "initorbit=1/2 map=nowhere.map"},
  };
  for (const Case& c : cases) {
    set(c.keys);
    EXPECT_EQ(drawn_from(c.options), "AUTHOR/formula/34carr.frm") << c.keys << ": " << vp.err;
    // The drawing succeeds even with a missing map, so the note is the one thing expected on
    // standard error.
    EXPECT_EQ(vp.err, c.not_drawn.empty() ? ""
                                          : "tessera-gallery render: not supported, drawn "
                                            "without: " +
                                                c.not_drawn + "\n")
        << c.keys;
    auto d = decode_png(vp.file("x.png"));
    ASSERT_TRUE(d.ok) << c.keys;
    EXPECT_EQ(d.palette[1], c.second) << c.keys;
    // Looking up a chunk that is absent gives an empty string, which matches the cases where
    // nothing was left out.
    EXPECT_EQ(d.text["Not supported"], c.not_drawn) << c.keys;
  }
  // One named on the command line must be there.
  set("");
  // The bare name is tried in each place first, and only then the name with .map added, again in
  // each place.
  EXPECT_EQ(drawn_from({"--map", "greens", "--maps", "lib"}),
            "tessera-gallery render: map file greens not found (looked in greens, "
            "AUTHOR/par/greens, AUTHOR/map/greens, AUTHOR/maps/greens, lib/greens, "
            "lib/map/greens, lib/maps/greens, greens.map, AUTHOR/par/greens.map, "
            "AUTHOR/map/greens.map, AUTHOR/maps/greens.map, lib/greens.map, lib/map/greens.map, "
            "lib/maps/greens.map)\n");
}

// The picture replaces a regular file only; a planted temporary name is
// removed as a name, never written through.
TEST_F(RenderCommand, AnOutputThatIsNoRegularFileIsRefusedBeforeAnythingIsWritten) {
  // One output for each kind that is refused: a folder, something that is neither file nor link,
  // and a link, which is judged as itself and not by what it points to.
  vp.directories.insert("dir.png");
  vp.types["fifo.png"] = FileType::other;
  vp.types["link.png"] = FileType::link;
  for (const char* out : {"dir.png", "fifo.png", "link.png"}) {
    vp.err.clear();
    EXPECT_EQ(run({"m.frm", "mandel", "--out", out, "--size", "16x12"}), 1) << out;
    EXPECT_EQ(vp.err, std::string("tessera-gallery render: cannot write ") + out +
                          ": it exists and is not a regular file\n");
  }
  // The whole list of files is compared, so a temporary file left behind would show as well.
  EXPECT_EQ(vp.file_names(), std::vector<std::string>{"m.frm"});
  // The temporary name is taken by a link and the output by an ordinary file; the command must
  // replace both and succeed.
  vp.types[".m.png.part"] = FileType::link;
  vp.set_file("m.png", "old");
  vp.err.clear();
  ASSERT_EQ(run({"m.frm", "mandel", "--out", "m.png", "--size", "16x12"}), 0) << vp.err;
  EXPECT_TRUE(decode_png(vp.file("m.png")).ok);
  // The entry for the link itself must be gone, not just the file it might have led to.
  EXPECT_EQ(vp.types.count(".m.png.part"), 0u);
  EXPECT_FALSE(vp.exists(".m.png.part"));
}

}  // namespace
}  // namespace tessera::gallery
