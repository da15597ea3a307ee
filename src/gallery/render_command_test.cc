#include "gallery/render_command.h"

#include <gtest/gtest.h>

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
    vp.set_file("m.frm", "Mandel { z = 0: z = z*z + pixel, |z| <= 4 }\nCarry { }\n");
  }
  // The command as tessera-gallery runs it: a bad command line is reported
  // with the command's help.
  int run(std::vector<std::string> args) {
    return run_command(vp, kRenderCommand, render_with_fakes, args);
  }
  static int render_with_fakes(Platform& platform, const std::vector<std::string>& args) {
    FakeEngine engine(platform);
    return render_command(args, platform, engine);
  }
  render::Image expected(const render::Picture& p) {
    using M = render::fake::Machine<render::fake::Mandel>;
    return render::draw_picture<M>(
        p, [] { return M(); }, render::DrawOptions{1});
  }
  VirtualPlatform vp;
};

TEST_F(RenderCommand, DrawsAFormulaWithTheShippedDefaults) {
  ASSERT_EQ(run({"m.frm", "mandel", "--out", "m.png", "--size", "120x90"}), 0) << vp.err;
  EXPECT_EQ(vp.err, "");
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
  EXPECT_EQ(d.text["Title"], "mandel");
  // The corners as the grid reaches them: the last column lands on 2 only up
  // to rounding.
  char corners[200];
  std::snprintf(corners, sizeof corners, "%.17g/%.17g/%.17g/%.17g/%.17g/%.17g", img.used.xmin,
                img.used.xmax, img.used.ymin, img.used.ymax, img.used.x3rd, img.used.y3rd);
  EXPECT_EQ(d.text["Corners"], corners);
  EXPECT_EQ(d.text["Corners"].substr(0, 3), "-2/");
  EXPECT_EQ(d.text.count("Not supported"), 0u);
}

TEST_F(RenderCommand, OptionsSetTheKeys) {
  ASSERT_EQ(run({"m.frm", "Mandel", "--size=64x48", "--maxiter", "40", "--inside=maxiter",
                 "--passes", "1", "--corners", "-1.5/0.5/-1/1", "--periodicity", "0", "--logmap",
                 "yes", "--threads", "3"}),
            0)
      << vp.err;
  auto d = decode_png(vp.file("Mandel.png"));
  render::Picture p = render::shipped_defaults();
  p.width = 64;
  p.height = 48;
  p.maxiter = 40;
  p.inside = render::InsideMethod::maxiter;
  p.passes = render::PassMode::one;
  p.corners = render::Corners{-1.5, 0.5, -1, 1, -1.5, -1};
  p.periodicity = 0;
  p.logmap = 1;
  p.formula_symmetry = "XAXIS";
  EXPECT_EQ(d.pixels, expected(p).pixels);
}

TEST_F(RenderCommand, DrawsAParameterSetWithItsKeys) {
  vp.set_file("sets.par",
              "Pretty { ; a parameter set\n"
              "  reset=2004 type=formula formulafile=missing.frm formulaname=Mandel\n"
              "  passes=t maxiter=60 colors=000<10>zzz decomp=256 potential=255/820/0\n"
              "}\n"
              "frm:Mandel { z = 0: z = z*z + pixel, |z| <= 4 }\n");
  ASSERT_EQ(run({"sets.par", "pretty", "--size", "80x60", "--out", "p.png"}), 0);
  EXPECT_EQ(
      vp.err,
      "tessera-gallery render: not supported, drawn without: decomp=256 potential=255/820/0\n");
  auto d = decode_png(vp.file("p.png"));
  EXPECT_EQ(d.text["Not supported"], "decomp=256 potential=255/820/0");
  render::Picture p = render::built_in_defaults();  // reset=: inside colour 1
  p.width = 80;
  p.height = 60;
  p.version = 2004;
  p.passes = render::PassMode::tesseral;
  p.maxiter = 60;
  p.formula_symmetry = "XAXIS";
  EXPECT_EQ(d.pixels, expected(p).pixels);
  auto palette = *render::parse_colors("000<10>zzz");
  for (std::size_t k = 0; k < 256; ++k) EXPECT_EQ(d.palette[k], palette[k]) << k;
  EXPECT_EQ(d.palette[5], (render::Rgb{117, 117, 117}));  // (5*63 + 6*0 + 5)/11 = 29
}

TEST_F(RenderCommand, CommandLineOptionsOverrideTheParameterSet) {
  vp.set_file("sets.par",
              "A { type=formula formulafile=m.frm formulaname=mandel maxiter=60 passes=g }\n");
  vp.set_file("my.map", "1 2 3\n4 5 6\n");
  ASSERT_EQ(run({"sets.par", "a", "--size", "64x48", "--maxiter", "30", "--passes", "1", "--map",
                 "my.map"}),
            0)
      << vp.err;
  auto d = decode_png(vp.file("a.png"));
  render::Picture p = render::shipped_defaults();
  p.width = 64;
  p.height = 48;
  p.maxiter = 30;
  p.passes = render::PassMode::one;
  p.formula_symmetry = "XAXIS";
  EXPECT_EQ(d.pixels, expected(p).pixels);
  EXPECT_EQ(d.palette[1], (render::Rgb{4, 5, 6}));
  EXPECT_EQ(d.palette[2], (render::Rgb{40, 40, 40}));
}

TEST_F(RenderCommand, Errors) {
  std::string usage = command_help(kRenderCommand);
  std::string enoent = vp.error_text(ENOENT);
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
       "tessera-gallery render: formula Nowhere not found (looked in id.frm, bad.par)\n"},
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
       "tessera-gallery render: cannot read map file none.map: " + enoent + "\n"},
      {{"m.frm", "carry", "--size", "8x8"}, 0, ""},
  };
  for (const auto& c : cases) {
    vp.err.clear();
    EXPECT_EQ(run(c.args), c.code) << c.args[0];
    EXPECT_EQ(vp.err, c.err);
  }
}

// A platform whose clock moves on by a tenth of a second at every look.
struct TickingPlatform : VirtualPlatform {
  std::int64_t monotonic_ms() override { return monotonic += 100; }
};

std::string progress_line(const std::string& pass, const std::string& rows) {
  return "\rtessera-gallery render: pass " + pass + ", " + rows + " rows";
}
const std::string kWiped = "\r" + std::string(48, ' ') + "\r";

// On a terminal the pass and the rows are shown on standard error, one line
// that rewrites itself at most every 0.2 s, and wiped before the line that
// names the file, its size and the time taken; redirected, only that line.
TEST(RenderProgressTest, ATerminalSeesThePassAndTheRows) {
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
      EXPECT_TRUE(vp.out.starts_with("mandel.png: 16x12 pixels, " + size + " bytes in ") &&
                  vp.out.ends_with("0 s\n"))
          << vp.out;
    }
  }
}

// Rows drawn on several threads are told in any order; the line never goes
// back.
TEST(RenderProgressTest, RowsOnSeveralThreadsNeverGoBack) {
  TickingPlatform vp;
  vp.terminal = true;
  vp.set_file("m.frm", "Mandel { z = 0: z = z*z + pixel, |z| <= 4 }\n");
  FakeEngine engine(vp);
  ASSERT_EQ(
      render_command({"m.frm", "mandel", "--size", "16x200", "--passes", "1", "--threads", "4"}, vp,
                     engine),
      0);
  int last = 0;
  for (std::size_t at = 0; (at = vp.err.find(", ", at)) != std::string::npos; ++at) {
    const int done = std::stoi(vp.err.substr(at + 2));
    EXPECT_GT(done, last) << vp.err;
    last = done;
  }
  EXPECT_GT(last, 0);
  // The last line shown, wiped.
  const std::string line = vp.err.substr(vp.err.rfind("\rtessera-gallery"));
  const std::size_t width = line.find('\r', 1) - 1;
  EXPECT_EQ(line.substr(width + 1), "\r" + std::string(width, ' ') + "\r") << vp.err;
}

TEST_F(RenderCommand, AnUnwritableOutputLeavesNothingBehind) {
  vp.open_errors[".m.png.part"] = EACCES;
  EXPECT_EQ(run({"m.frm", "mandel", "--out", "m.png", "--size", "16x12"}), 1);
  EXPECT_EQ(vp.err,
            "tessera-gallery render: cannot create .m.png.part: " + vp.error_text(EACCES) + "\n");
  EXPECT_FALSE(vp.exists("m.png"));
  EXPECT_FALSE(vp.exists(".m.png.part"));
}

}  // namespace
}  // namespace tessera::gallery
