// A small collection built into a site by the real tessera-gallery and
// opened from the file system in headless Chromium (browser_check.js): the
// cards, search and filters narrowing them, an error card's message, an
// entry page's picture, the same-picture links; a screenshot is written
// under the build directory.
#include <gtest/gtest.h>

#include <iostream>
#include <map>

#include "programs.h"

namespace tessera::site_testing {
namespace {

// A collection as the filing run leaves it: form files, a twin, _extra.frm.
void write_collection(const fs::path& dir) {
  write_file(
      dir / "_m.frm",
      "Mandel { ; the classic\n  z = 0:\n  z = z*z + pixel\n  |z| < 4\n  ;SOURCE: classic.frm\n}\n"
      "MandelCubed { z = 0: z = z*z*z + pixel, |z| < 4\n  ;SOURCE: classic.frm\n}\n");
  write_file(dir / "_s.frm",
             "SqrPixel { z = 0: z = sqr(z) + pixel, |z| < 4\n  ;SOURCE: gathered.frm\n}\n"
             "Spiral { z = pixel: z = z*z*(0.6, 0.7) + pixel, |z| < 9\n  ;SOURCE: orbits.frm\n}\n");
  write_file(dir / "_j.frm",
             "Julia {\n  z = pixel, k = (-0.75, 0.1):\n  z = z*z + k\n  |z| < 4\n  ;SOURCE: "
             "lakes.par\n}\n");
  write_file(dir / "_j_dup.frm",
             "Julia { z = pixel: z = z*z + (-0.75, 0.1), |z| < 4\n  ;SOURCE: orbits.frm\n}\n");
  write_file(dir / "_b.frm",
             "Broken {\n  z = pixel:\n  z = z* + 1\n  |z| < 4\n  ;SOURCE: orbits.frm\n}\n"
             "Blank { z = 0: z = z, 1\n  ;SOURCE: gathered.frm\n}\n");
  write_file(dir / "_extra.frm",
             "Phoenix { z = pixel, y = 0: t = z, z = z*z + 0.56667 - 0.5*y, y = t, |z| < 4 }\n");
  // The parameter file the first Julia came from: two views of it.
  write_file(dir / "lakes.par",
             "Lake_Shore { reset=2004 type=formula formulaname=Julia maxiter=250\n"
             "  corners=-0.5/0.5/-0.375/0.375 colors=000<80>0zz<173>zz0 }\n"
             "Lake_Deep { reset=2004 type=formula formulaname=Julia maxiter=500\n"
             "  center-mag=0/0/0.8 inside=zmag }\n");
}

std::map<std::string, std::string> parse(const std::string& out) {
  std::map<std::string, std::string> m;
  std::stringstream s(out);
  std::string line;
  while (std::getline(s, line)) {
    std::size_t eq = line.find('=');
    if (eq != std::string::npos) m[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return m;
}

TEST(SiteBrowserTest, TheSiteOpensFromTheFileSystemAndItsControlsWork) {
  std::string chromium = on_path("chromium");
  if (chromium.empty()) chromium = on_path("chromium-browser");
  std::string node = on_path("node");
  if (chromium.empty() || node.empty()) {
    if (in_ci()) FAIL() << "chromium and node are needed (.ci/prerequisites --ci installs them)";
    GTEST_SKIP() << "no chromium or node on PATH (.ci/prerequisites --ci installs them)";
  }
  Scratch dir;
  write_collection(dir / "coll");
  Result built = run(dir.path(), {TESSERA_GALLERY_BINARY, "site", "coll", "--out", "site"});
  ASSERT_EQ(built.code, 0) << built.err;
  EXPECT_EQ(built.out,
            "site/index.html: 9 entries (3 ok, 1 with errors, 1 blank, 4 the same picture as "
            "another); 8 formulas drawn, 0 from the cache; 2 views (2 drawn, 0 over the budget), "
            "0 without a formula; 2 drawn now, 0 from the cache\n");

  const std::string shot = std::string(TESSERA_BUILD_DIR) + "/site-screenshot.png";
  Result r =
      run(dir.path(), {node, std::string(TESSERA_SOURCE_DIR) + "/tests/site/browser_check.js",
                       chromium, (dir / "site").string(), shot});
  std::cout << "screenshot: " << shot << "\n";
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  auto facts = parse(r.out);
  EXPECT_EQ(facts["cards"], "9");
  EXPECT_EQ(facts["lazy"], "true");
  EXPECT_EQ(facts["search_julia"], "2");
  EXPECT_EQ(facts["shown_text"], "2 of 9 shown");
  EXPECT_EQ(facts["address"], "#q=julia");
  EXPECT_EQ(facts["search_source"], "2");  // by source tag: SqrPixel, Blank
  EXPECT_EQ(facts["status_error"], "1");
  EXPECT_EQ(facts["error_message"], "line 3: Should be an Argument");
  EXPECT_EQ(facts["status_same"], "4");  // Mandel and SqrPixel, the two Julias
  EXPECT_EQ(facts["form_file_twin"], "1");
  EXPECT_EQ(facts["all_again"], "9");
  EXPECT_EQ(facts["thumbs_loaded"], "true");
  EXPECT_EQ(facts["entry_picture"], "400x300");
  EXPECT_EQ(facts["error_page_marked_line"], "3");
  EXPECT_EQ(facts["error_page_mark"], "         ^ Should be an Argument");
  EXPECT_EQ(facts["same_page_links"], "1");
  EXPECT_EQ(facts["same_link_opens"], "same");
  // The card of the Julia from lakes.par shows its first view, named; its
  // page shows both with their keys.
  EXPECT_EQ(facts["views_with"], "1");
  EXPECT_EQ(facts["views_without"], "8");
  EXPECT_EQ(facts["view_card_text"], "Lake_Shore \xc2\xb7 lakes.par \xc2\xb7 2 views");
  EXPECT_EQ(facts["view_card_picture"], "200x150");
  EXPECT_EQ(facts["view_card_is_view"], "true");
  EXPECT_EQ(facts["entry_views"], "2");
  EXPECT_EQ(facts["entry_view_pictures"], "200x150 200x150");
  EXPECT_EQ(facts["entry_view_keys"],
            "Lake_Shore { reset=2004 type=formula formulaname=Julia maxiter=250");
  EXPECT_TRUE(fs::exists(shot));
  std::cout << "first paint: " << facts["first_paint_ms"] << " ms\n";
}

}  // namespace
}  // namespace tessera::site_testing
