// `same` on the virtual platform, drawn with the preview renderer: the
// known pairs are found, and formulas whose pictures agree but whose
// iteration counts differ at a probe point are not grouped.
#include "gallery/same_command.h"

#include <gtest/gtest.h>

#include "gallery/command.h"
#include "platform/virtual_platform.h"
#include "site/preview_renderer.h"

namespace tessera::gallery {
namespace {

const char kFixture[] =
    "Mandel { z = 0: z = z*z + c, |z| < 4\n  ;SOURCE: classic.frm\n}\n"
    "SqrPixel { z = 0: z = sqr(z) + pixel, |z| < 4\n  ;SOURCE: gathered.frm\n}\n"
    "Julia {\n  z = pixel, k = (-0.75, 0.1) :\n  z = z*z + k\n  |z| < 4\n  ;SOURCE: a.frm\n}\n"
    // Julia with its own variable renamed, laid out anew.
    "Julia_b { Z=PIXEL,kk=(-0.75,0.1): Z=Z*Z+kk, |Z|<4 ; renamed\n  ;SOURCE: b.frm\n}\n"
    // The Mandelbrot set with a counter that stops an orbit after 400
    // iterations: the thumbnails' 150 never reach it, the probes' 1000 do.
    "Counted { z = 0, n = 0: z = z*z + pixel, n = n + 1, |z| < 4 && n < 400 }\n"
    "Blank1 { z = 0: z = z, 1 }\n"
    "Blank2 { z = 1: z = z + 0, 1 }\n";

SameOptions small(std::vector<std::string> inputs) {
  SameOptions o;
  o.inputs = std::move(inputs);
  o.sizes.thumb_width = 48;
  o.sizes.thumb_height = 36;
  o.threads = 2;
  return o;
}

TEST(SameCommandTest, FindsTheKnownPairsAndNoOthers) {
  VirtualPlatform p;
  p.set_file("fix.frm", kFixture);
  site::PreviewRenderer renderer;
  int code = run_same(p, renderer, small({"fix.frm"}));
  EXPECT_EQ(code, kExitOk);
  // Mandel uses c, a variable of its own that starts at 0: it is not the
  // Mandelbrot set, so it is not grouped with SqrPixel. Counted draws
  // SqrPixel's thumbnails but differs at the probes.
  EXPECT_EQ(p.out,
            "fix.frm:7: Julia (source: a.frm)\n"
            "fix.frm:13: Julia_b (source: b.frm)\n"
            "\n"
            "1 group of the same picture with other text: 2 of 7 formula entries\n");
  EXPECT_EQ(p.err, "");
}

TEST(SameCommandTest, ZSquaredPlusCAndSqrZPlusPixelAreOnePicture) {
  VirtualPlatform p;
  p.set_file("a.frm",
             "Mandel { c = pixel, z = 0: z = z*z + c, |z| < 4\n  ;SOURCE: classic.frm\n}\n");
  p.set_file("b.frm", "SqrPixel { z = 0: z = sqr(z) + pixel, |z| < 4 }\n");
  p.set_file("c.frm", "Counted { z = 0, n = 0: z = z*z + pixel, n = n + 1, |z| < 4 && n < 400 }\n");
  site::PreviewRenderer renderer;
  EXPECT_EQ(run_same(p, renderer, small({"a.frm", "b.frm", "c.frm"})), kExitOk);
  EXPECT_EQ(p.out,
            "a.frm:1: Mandel (source: classic.frm)\n"
            "b.frm:1: SqrPixel (no source)\n"
            "\n"
            "1 group of the same picture with other text: 2 of 3 formula entries\n");
}

TEST(SameCommandTest, AnUnreadableFileIsNamedAndGivesExitCode1) {
  VirtualPlatform p;
  p.set_file("a.frm", "A { z = pixel: z = z*z, |z| < 4 }\n");
  site::PreviewRenderer renderer;
  EXPECT_EQ(run_same(p, renderer, small({"a.frm", "missing.frm"})), kExitFailed);
  EXPECT_EQ(p.err, "tessera-gallery: missing.frm: No such file or directory\n");
  EXPECT_EQ(p.out, "0 groups of the same picture with other text: 0 of 1 formula entry\n");
}

TEST(SameCommandTest, ControlBytesOfNamesAndSourcesAreShownAsTheirCodes) {
  VirtualPlatform p;
  p.set_file("a\x1b.frm",
             "A\x1b[2K { z = 0: z = z*z + pixel, |z| < 4\n  ;SOURCE: x\x1b]0;t\x07.frm\n}\n"
             "B { z = 0: z = sqr(z) + pixel, |z| < 4 }\n");
  site::PreviewRenderer renderer;
  EXPECT_EQ(run_same(p, renderer, small({"a\x1b.frm", "gone\x1b.frm"})), kExitFailed);
  EXPECT_EQ(p.out,
            "a\\x1B.frm:1: A\\x1B[2K (source: x\\x1B]0;t\\x07.frm)\n"
            "a\\x1B.frm:4: B (no source)\n"
            "\n"
            "1 group of the same picture with other text: 2 of 2 formula entries\n");
  EXPECT_EQ(p.err, "tessera-gallery: gone\\x1B.frm: No such file or directory\n");
}

TEST(SameCommandTest, ACollectionIsReadAfterTesseraHasEnded) {
  VirtualPlatform p;
  p.directories.insert("coll");
  p.set_file("coll/_a.frm", "A { z = 0: z = z*z + pixel, |z| < 4 }\n");
  p.busy_directories.insert("coll");
  p.on_lock_wait = [&](const std::string& dir) {
    p.set_file("coll/_b.frm", "B { z = 0: z = sqr(z) + pixel, |z| < 4 }\n");
    p.busy_directories.erase(dir);
  };
  site::PreviewRenderer renderer;
  EXPECT_EQ(run_same(p, renderer, small({"coll"})), kExitOk);
  EXPECT_EQ(p.err, "tessera-gallery: tessera is at work in coll; waiting until it has ended\n");
  EXPECT_EQ(p.out,
            "coll/_a.frm:1: A (no source)\n"
            "coll/_b.frm:1: B (no source)\n"
            "\n"
            "1 group of the same picture with other text: 2 of 2 formula entries\n");
}

TEST(SameCommandTest, BadArgumentsAreUsageErrors) {
  EXPECT_THROW(parse_same_arguments({}), UsageError);
  EXPECT_THROW(parse_same_arguments({"--thumb", "20", "a.frm"}), UsageError);
  EXPECT_THROW(parse_same_arguments({"--thumb", "4x3", "a.frm"}), UsageError);
  EXPECT_THROW(parse_same_arguments({"--jobs", "0", "a.frm"}), UsageError);
  EXPECT_THROW(parse_same_arguments({"--frob", "a.frm"}), UsageError);
  SameOptions o = parse_same_arguments({"--thumb=64x48", "--jobs", "3", "--", "-odd.frm"});
  EXPECT_EQ(o.sizes.thumb_width, 64);
  EXPECT_EQ(o.sizes.thumb_height, 48);
  EXPECT_EQ(o.threads, 3);
  EXPECT_EQ(o.inputs, (std::vector<std::string>{"-odd.frm"}));
}

}  // namespace
}  // namespace tessera::gallery
