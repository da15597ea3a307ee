// Views built into a site on the virtual platform with the fake renderer:
// which entry a set draws, what the cards and pages show of it, the budget,
// the cache across rebuilds, and parameter files that cannot be read.
#include "site/views.h"

#include <gtest/gtest.h>

#include "site/fake_renderer.h"
#include "site/site_builder.h"
#include "site/site_cache.h"
#include "site/view_pages.h"
#include "site/virtual_directories.h"

namespace tessera::site {
namespace {

// A collection as the filing run leaves it. Blank draws one colour at its
// defaults (the fake's 99); the Julia of the twin is another formula of
// that name.
const char kForms[] =
    "Mandel { z = 0: z = z*z + pixel, |z| < 4\n  ;SOURCE: classic.frm\n}\n"
    "Blank { z = 99: z = z*z + p1, |z| < 4\n  ;SOURCE: lakes.par\n}\n";
const char kJulias[] =
    "Julia { z = pixel: z = z*z + p1, |z| < 4\n  ;SOURCE: ../lib/formula/julias.frm\n}\n";
const char kJuliaTwin[] = "Julia { z = pixel: z = sqr(z) - p1, |z| < 9\n  ;SOURCE: other.frm\n}\n";

class ViewsTest : public ::testing::Test {
 protected:
  ViewsTest() : dirs_(p_) {
    for (const char* d :
         {"coll", "pars", "pars/old", "pars/.hidden", "lib", "lib/par", "lib/formula"})
      p_.directories.insert(d);
    p_.set_file("coll/_m.frm", kForms);
    p_.set_file("coll/_j.frm", kJulias);
    p_.set_file("coll/_j_dup.frm", kJuliaTwin);
    // The .par the Blank entry came from, in the collection directory.
    p_.set_file("coll/lakes.par",
                "; two pictures of Blank\n"
                "Lake_1 { reset=2004 type=formula formulaname=Blank\n"
                "  params=0.5/0 maxiter=200 }\n"
                "Lake_2 { type=formula formulaname=BLANK params=0.7 maxiter=300 }\n"
                "frm:Blank { z = 99: z = z*z + p1, |z| < 4 }\n");
    // A library laid out as the successor's: par/ beside formula/.
    p_.set_file("lib/formula/julias.frm",
                "Julia { z = pixel: z = z*z + p1, |z| < 4 }\nOther { z = pixel: z = 1 }\n");
    p_.set_file("lib/par/lib.par",
                "Julia_a { type=formula formulafile=julias.frm formulaname=julia\n"
                "  params=0.3/0.6 maxiter=400 }\n");
  }

  SiteReport build(double budget = 2.0, bool large = false,
                   std::vector<std::string> pars = {"pars", "lib"}) {
    SiteOptions o;
    o.inputs = {"coll"};
    o.pars = std::move(pars);
    o.out = "site";
    o.threads = 3;
    o.sizes.thumb_width = 20;
    o.sizes.thumb_height = 15;
    o.view_budget = budget;
    o.large = large;
    renderer_.count_thumbnails_at(20);
    renderer_.thumbs = 0;
    renderer_.views = 0;
    renderer_.view_attempts = 0;
    renderer_.sketches = 0;
    p_.err.clear();
    Console console(p_);
    SiteBuilder b(p_, dirs_, renderer_);
    SiteReport r = b.build(o, console);
    console.flush_all();
    return r;
  }

  // The card of the entry of that name in that form file.
  std::string card(const std::string& name, const std::string& file) {
    const std::string index = p_.file("site/index.html");
    const std::size_t at = index.find("data-name=\"" + name + "\" data-form-file=\"" + file + "\"");
    if (at == std::string::npos) return "";
    const std::size_t begin = index.rfind("<a class=\"card", at);
    return index.substr(begin, index.find("</a>", at) + 4 - begin);
  }

  // The text between `before` and the next `after` in `text`, "" when
  // there is none.
  static std::string between(const std::string& text, const std::string& before,
                             const std::string& after) {
    const std::size_t b = text.find(before);
    if (b == std::string::npos) return "";
    const std::size_t e = text.find(after, b + before.size());
    return e == std::string::npos ? "" : text.substr(b + before.size(), e - b - before.size());
  }

  std::string page_of(const std::string& card_text) {
    const std::string page = between(card_text, "href=\"entries/", "\"");
    return page.empty() ? "" : p_.file("site/entries/" + page);
  }

  bool empty(const std::string& dir) { return count_in(dir) == 0; }
  std::size_t count_in(const std::string& dir) {
    std::vector<std::string> names;
    p_.directory_files(dir, names);
    return names.size();
  }

  VirtualPlatform p_;
  VirtualDirectories dirs_;
  FakeRenderer renderer_;
};

TEST_F(ViewsTest, AFormulaBlankAtItsDefaultsShowsItsFirstViewNamed) {
  SiteReport r = build();
  EXPECT_EQ(p_.err, "");
  EXPECT_EQ(r.sets, 3);  // lakes.par and lib.par; the frm: entry is no set
  const std::string blank = card("Blank", "_m.frm");
  EXPECT_NE(blank.find("data-status=\"ok\""), std::string::npos) << blank;
  EXPECT_NE(blank.find("data-views=\"2\""), std::string::npos) << blank;
  EXPECT_NE(
      blank.find("<b>Lake_1</b> \xc2\xb7 lakes.par \xc2\xb7 </span><span class=\"n\">2 views"),
      std::string::npos)
      << blank;
  // Its picture is the view's, from the cache's view records.
  const std::string picture = between(blank, "src=\"thumbs/", ".png\"");
  Digest shown;
  ASSERT_TRUE(Digest::from_hex(picture, shown)) << blank;
  const std::string cache = p_.file("site/tessera-site.cache");
  EXPECT_TRUE(parse_view_cache(cache).count(shown));
  EXPECT_FALSE(parse_cache(cache).count(shown));
  EXPECT_TRUE(p_.exists("site/thumbs/" + picture + ".png"));
  // An entry without views keeps its default picture, so marked.
  EXPECT_NE(card("Mandel", "_m.frm").find("<span class=\"view defaults\">defaults</span>"),
            std::string::npos);

  const std::string page = page_of(blank);
  EXPECT_NE(page.find("2 parameter sets draw this formula; the card shows Lake_1 of lakes.par."),
            std::string::npos)
      << page;
  // Each view with its text as the file has it, ready to copy.
  EXPECT_NE(page.find("<pre class=\"keys\">Lake_2 { type=formula formulaname=BLANK params=0.7 "
                      "maxiter=300 }</pre>"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("data-set=\"Lake_1\" data-file=\"lakes.par\" data-state=\"drawn\""),
            std::string::npos);
}

TEST_F(ViewsTest, ASetIsFoundThroughTheFormulaFolderBesideItsParFolder) {
  build();
  // lib/par/lib.par names julias.frm, found in lib/formula/: the entry
  // whose text is that formula draws it, not the twin of the same name.
  EXPECT_NE(card("Julia", "_j.frm")
                .find("<b>Julia_a</b> \xc2\xb7 lib.par \xc2\xb7 </span><span class=\"n\">1 view"),
            std::string::npos)
      << card("Julia", "_j.frm");
  EXPECT_NE(card("Julia", "_j_dup.frm").find("data-views=\"0\""), std::string::npos);
}

TEST_F(ViewsTest, WhichEntryASetDraws) {
  // The formula file's entries first where it is found; then the site's
  // entries by name, the one whose source tag names the formula file or
  // the set's own .par first; a file outside the site whose formula no
  // entry is written as is no entry's.
  p_.set_file("pars/which.par",
              "ByTag { type=formula formulafile=other.frm formulaname=Julia }\n"
              "ByName { type=formula formulaname=julia }\n"
              "Outside { type=formula formulafile=lib/formula/julias.frm formulaname=Other }\n");
  SiteReport r = build();
  EXPECT_NE(card("Julia", "_j_dup.frm").find("<b>ByTag</b>"), std::string::npos);
  EXPECT_NE(card("Julia", "_j.frm").find("data-views=\"2\""), std::string::npos)
      << card("Julia", "_j.frm");  // Julia_a and ByName, the first of the name
  EXPECT_EQ(r.views_without_formula, 1);
  const std::string without = p_.file("site/views-without-formula.html");
  EXPECT_NE(without.find("<h2>In a file that is not the site's (1)</h2>"), std::string::npos);
  EXPECT_NE(without.find("<td>Other</td><td>lib/formula/julias.frm</td><td>Outside</td>"),
            std::string::npos)
      << without;
}

TEST_F(ViewsTest, ASetWhoseFormulaIsMissingIsListedWithWhatItLooksFor) {
  p_.set_file("pars/old/gone.par",
              "Gone { type=formula formulafile=lost.frm formulaname=Vanished }\n");
  SiteReport r = build();
  EXPECT_EQ(r.views_without_formula, 1);
  EXPECT_EQ(r.views, 3);
  const std::string without = p_.file("site/views-without-formula.html");
  EXPECT_NE(without.find("<h2>Not found (1)</h2>"), std::string::npos) << without;
  EXPECT_NE(without.find("<tr data-formula=\"Vanished\"><td>Vanished</td><td>lost.frm</td>"
                         "<td>Gone</td><td>pars/old/gone.par:1</td><td>lost.frm, "
                         "pars/old/lost.frm, pars/old/gone.par, pars/formula/lost.frm, "
                         "pars/formulas/lost.frm</td></tr>"),
            std::string::npos)
      << without;
  EXPECT_NE(p_.file("site/index.html")
                .find("<a href=\"views-without-formula.html\">1 view without a formula</a>"),
            std::string::npos);
  // Once every set finds its formula the page goes.
  p_.remove("pars/old/gone.par");
  build();
  EXPECT_FALSE(p_.exists("site/views-without-formula.html"));
}

TEST_F(ViewsTest, AViewOverTheBudgetIsSkippedListedAndNotDrawnAgainAtThatBudget) {
  // The fake spends a microsecond an iteration: 3 s at 3,000,000.
  p_.set_file("coll/lakes.par",
              "Slow { type=formula formulaname=Blank params=0.5 maxiter=3000000 }\n"
              "Quick { type=formula formulaname=Blank params=0.6 maxiter=300 }\n");
  // Every view over the budget: the card shows the defaults.
  build(0.0001);
  EXPECT_NE(card("Blank", "_m.frm")
                .find("<span class=\"view defaults\">defaults \xc2\xb7 2 views, none drawn</span>"),
            std::string::npos)
      << card("Blank", "_m.frm");
  EXPECT_NE(card("Blank", "_m.frm").find("data-status=\"blank\""), std::string::npos);

  SiteReport r = build(2.0);
  EXPECT_EQ(r.views, 3);  // with the Julia of the library
  EXPECT_EQ(r.views_with_picture, 2);
  EXPECT_EQ(r.views_over, 1);
  const std::string blank = card("Blank", "_m.frm");
  EXPECT_NE(blank.find("<b>Quick</b>"), std::string::npos) << blank;  // the card takes the next
  const std::string page = page_of(blank);
  EXPECT_NE(
      page.find("data-set=\"Slow\" data-file=\"lakes.par\" data-state=\"over-budget\">"
                "<div class=\"pic msg\" style=\"width: 20px; height: 15px\">not drawn: over the "
                "budget</div>"),
      std::string::npos)
      << page;
  EXPECT_NE(p_.file("site/tessera-site.cache").find(" over 2000\n"), std::string::npos);

  // The same budget: nothing is tried again. A larger one tries it.
  EXPECT_EQ(build(2.0).views_drawn, 0);
  EXPECT_EQ(renderer_.views + renderer_.view_attempts, 0);
  SiteReport more = build(5.0);
  EXPECT_EQ(renderer_.views, 1);
  EXPECT_EQ(more.views_over, 0);
  EXPECT_NE(card("Blank", "_m.frm").find("<b>Slow</b>"), std::string::npos);
}

TEST_F(ViewsTest, ASetIsSketchedWhereItCouldRunOverTheBudgetAndGivenUpOnItsSketch) {
  // 400 s in full; its sketch of a sixteenth of the pixels alone would
  // take 25 s, more than an eighth of the budget: the thumbnail is never
  // begun. One of 3 s is begun, and runs out of the budget. One of maxiter
  // 300 runs 90,000 iterations at the most at 20x15, far inside 2 s: it is
  // drawn without a sketch.
  p_.set_file("coll/lakes.par",
              "Hopeless { type=formula formulaname=Blank params=0.5 maxiter=400000000 }\n"
              "Slow { type=formula formulaname=Blank params=0.6 maxiter=3000000 }\n"
              "Quick { type=formula formulaname=Blank params=0.7 maxiter=300 }\n");
  SiteReport r = build(2.0, false, {});
  EXPECT_EQ(r.views_over, 2);
  EXPECT_EQ(r.views_with_picture, 1);
  EXPECT_EQ(renderer_.sketches, 2);
  EXPECT_EQ(renderer_.view_attempts, 2);

  // In a budget of 5 ms even 90,000 iterations might not fit: a new set
  // like Quick is sketched first, and still drawn.
  p_.set_file("coll/lakes.par",
              "Quick { type=formula formulaname=Blank params=0.7 maxiter=301 }\n");
  r = build(0.005, false, {});
  EXPECT_EQ(renderer_.sketches, 1);
  EXPECT_EQ(renderer_.views, 1);
  EXPECT_EQ(r.views_with_picture, 1);
}

TEST_F(ViewsTest, ARebuildAfterOneNewParDrawsOnlyItsViews) {
  build();
  SiteReport again = build();
  EXPECT_EQ(again.views_drawn, 0);
  EXPECT_EQ(again.views_from_cache, 3);
  EXPECT_EQ(renderer_.views + renderer_.thumbs, 0);

  p_.set_file("pars/new.par",
              "N1 { type=formula formulaname=Mandel maxiter=500 }\n"
              "N2 { type=formula formulaname=Mandel maxiter=600 }\n"
              // The same keys as N1: one picture for both.
              "N3 { type=formula formulaname=Mandel maxiter=500 }\n");
  SiteReport more = build();
  EXPECT_EQ(renderer_.views, 2);
  EXPECT_EQ(renderer_.thumbs, 0);
  EXPECT_EQ(more.views_drawn, 2);
  EXPECT_EQ(more.views, 6);
  EXPECT_NE(card("Mandel", "_m.frm")
                .find("<b>N1</b> \xc2\xb7 new.par \xc2\xb7 </span><span class=\"n\">3 views"),
            std::string::npos);

  // A change of any key, or of the map file a set names, draws it again.
  p_.set_file("pars/new.par",
              "N1 { type=formula formulaname=Mandel maxiter=500 savename=x }\n"
              "N2 { type=formula formulaname=Mandel maxiter=600 map=blue.map }\n");
  p_.set_file("pars/blue.map", "0 0 0\n0 0 255\n");
  build();
  EXPECT_EQ(renderer_.views, 2);
  p_.set_file("pars/blue.map", "0 0 0\n0 0 128\n");
  build();
  EXPECT_EQ(renderer_.views, 1);
}

TEST_F(ViewsTest, MapsAreFoundInTheLibraryAndOneMissingLeavesTheDefaultPalette) {
  p_.directories.insert("lib/maps");
  p_.set_file("lib/maps/Blues.MAP", "0 0 0\n0 0 255\n");
  p_.set_file("lib/par/lib.par",
              "Julia_a { type=formula formulaname=julia params=0.3 colors=@blues }\n"
              "Julia_b { type=formula formulaname=julia params=0.4 map=greens.map }\n");
  build();
  const std::string page = page_of(card("Julia", "_j.frm"));
  EXPECT_NE(page.find("<p class=\"note\">map greens.map not found: drawn with the default "
                      "palette</p>"),
            std::string::npos)
      << page;
  EXPECT_EQ(page.find("map blues"), std::string::npos);
  EXPECT_NE(page.find("data-set=\"Julia_b\" data-file=\"lib.par\" data-state=\"drawn\""),
            std::string::npos);
}

TEST_F(ViewsTest, AnEntryFromAParTakesThatParsSetsFirst) {
  // lakes.par comes after the other folders here, and its sets still lead.
  p_.set_file("pars/early.par", "Early { type=formula formulaname=Blank params=0.1 }\n");
  build();
  const std::string blank = card("Blank", "_m.frm");
  EXPECT_NE(
      blank.find("<b>Lake_1</b> \xc2\xb7 lakes.par \xc2\xb7 </span><span class=\"n\">3 views"),
      std::string::npos)
      << blank;
  const std::string page = page_of(blank);
  EXPECT_LT(page.find("data-set=\"Lake_2\""), page.find("data-set=\"Early\""));
}

TEST_F(ViewsTest, ABlankViewGivesWayToOneThatShowsSomething) {
  p_.set_file("coll/lakes.par",
              "Dark { type=formula formulaname=Blank params=99 }\n"
              "Light { type=formula formulaname=Blank params=0.2 }\n"
              "Dim { type=formula formulaname=Mandel params=99 }\n");
  build();
  EXPECT_NE(card("Blank", "_m.frm").find("<b>Light</b>"), std::string::npos);
  // Every view blank: the default picture, which is not.
  EXPECT_NE(card("Mandel", "_m.frm").find("defaults \xc2\xb7 1 view, all blank"), std::string::npos)
      << card("Mandel", "_m.frm");
  EXPECT_NE(card("Mandel", "_m.frm").find("data-status=\"ok\""), std::string::npos);
  // Both blank: the card shows the view, and is blank.
  p_.set_file("coll/lakes.par", "Dark { type=formula formulaname=Blank params=99 }\n");
  build();
  EXPECT_NE(card("Blank", "_m.frm").find("<b>Dark</b>"), std::string::npos);
  EXPECT_NE(card("Blank", "_m.frm").find("data-status=\"blank\""), std::string::npos);
}

TEST_F(ViewsTest, BrokenParameterFilesAreNamedWithTheirLinesAndTheRestIsBuilt) {
  p_.set_file("pars/bad.par",
              "Fine { type=formula formulaname=Mandel maxiter=99 }\n"
              "Odd { type=formula formulaname=Mandel\n  maxiter=lots }\n"
              "NoName { type=formula maxiter=40 }\n"
              "Other { type=mandel }\n"
              "Cut { type=formula formulaname=Mandel ; }\n  maxiter=3\n");
  p_.set_file("pars/locked.par", "X { type=formula formulaname=Mandel }\n");
  p_.open_errors["pars/locked.par"] = EACCES;
  SiteReport r = build();
  EXPECT_EQ(p_.err,
            "tessera-gallery: pars/bad.par:2: Odd: maxiter=lots: not a whole number\n"
            "tessera-gallery: pars/bad.par:4: NoName: names no formula (formulaname=)\n"
            "tessera-gallery: pars/bad.par:6: Cut: no '}' ends it; the sets after it are not "
            "read\n"
            "tessera-gallery: pars/locked.par: Permission denied\n");
  EXPECT_EQ(r.unreadable, 1);
  EXPECT_EQ(r.views, 4);  // Fine and the three of lakes.par and lib.par
  EXPECT_NE(card("Mandel", "_m.frm").find("<b>Fine</b>"), std::string::npos);
}

TEST_F(ViewsTest, MoreViewsThanAPageShowsGetAPageOfTheirOwn) {
  std::string many;
  for (std::size_t i = 0; i < kViewsInPlace + 3; ++i)
    many += "M" + std::to_string(i) +
            " { type=formula formulaname=Mandel maxiter=" + std::to_string(200 + i) + " }\n";
  p_.set_file("pars/many.par", many);
  build();
  const std::string page = page_of(card("Mandel", "_m.frm"));
  EXPECT_NE(page.find("data-set=\"M23\""), std::string::npos);
  EXPECT_EQ(page.find("data-set=\"M24\""), std::string::npos);
  const std::string more = between(page, "and 3 more: <a href=\"../", "\">all 27 views</a>");
  ASSERT_TRUE(more.starts_with("views/")) << page;
  const std::string all = p_.file("site/" + more);
  EXPECT_NE(all.find("<h1>27 views of Mandel</h1>"), std::string::npos);
  EXPECT_NE(all.find("data-set=\"M26\""), std::string::npos);
  // Fewer again: the page goes.
  p_.remove("pars/many.par");
  build();
  EXPECT_TRUE(empty("site/views"));
}

TEST_F(ViewsTest, FullSizePicturesAreDrawnOnlyWhenAskedFor) {
  build(2.0, false);
  EXPECT_TRUE(empty("site/full"));
  EXPECT_EQ(page_of(card("Julia", "_j.frm")).find("full/"), std::string::npos);
  build(2.0, true);
  EXPECT_EQ(renderer_.views, 0);  // the thumbnails are known
  EXPECT_EQ(count_in("site/full"), 3u);
  EXPECT_NE(page_of(card("Julia", "_j.frm")).find("<a class=\"full\" href=\"../full/"),
            std::string::npos);
  build(2.0, true);
  EXPECT_EQ(count_in("site/full"), 3u);
  build(2.0, false);
  EXPECT_TRUE(empty("site/full"));
}

TEST_F(ViewsTest, TheFilterAndTheSummaryCountViews) {
  SiteReport r = build();
  const std::string index = p_.file("site/index.html");
  EXPECT_NE(index.find("<option value=\"with\">has views (2)</option>\n<option "
                       "value=\"without\">defaults only (2)</option>"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("3 views of 2 entries from the parameter sets of 2 files: 3 drawn, 0 "
                       "over the budget"),
            std::string::npos)
      << index;
  EXPECT_EQ(r.views_with_picture, 3);
  EXPECT_EQ(r.views_drawn, 3);
}

TEST(ViewCache, RecordsReadBackAndLinesOtherReadersPassOver) {
  CachedView drawn{true, Digest{7, 8}, true, 0, 0};
  CachedView over{false, {}, false, 2000, 0};
  CachedView large_over{true, Digest{1, 2}, false, 0, 32000};
  std::string bytes = std::string(kCacheMark) + "\n" + view_cache_lines(Digest{1, 1}, drawn) +
                      view_cache_lines(Digest{2, 2}, over) +
                      view_cache_lines(Digest{3, 3}, large_over) + "v 0000 cut short";
  ViewCacheMap m = parse_view_cache(bytes);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[(Digest{1, 1})], drawn);
  EXPECT_EQ(m[(Digest{2, 2})], over);
  EXPECT_EQ(m[(Digest{3, 3})], large_over);
  EXPECT_TRUE(parse_cache(bytes).empty());
  // A later line wins: drawn at a larger budget.
  m = parse_view_cache(bytes + "\n" + view_cache_lines(Digest{2, 2}, drawn));
  EXPECT_EQ(m[(Digest{2, 2})], drawn);
}

}  // namespace
}  // namespace tessera::site
