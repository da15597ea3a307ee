// The real tessera-gallery site and same: exit codes, messages, a rebuild
// after filing one new entry, and the whole shared corpus filed by tessera
// and built into a site.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <string>
#include <vector>

#include "programs.h"

namespace tessera::site_testing {
namespace {

// A build-time path, which suits run(): it takes argv[0] as a path and does not ask for a PATH
// search.
const std::string kGallery = TESSERA_GALLERY_BINARY;

TEST(SiteBinaryTest, BadCommandLinesGiveExitCode2) {
  Scratch dir;
  Result r = run(dir.path(), {kGallery, "site", "coll"});
  EXPECT_EQ(r.code, 2);
  EXPECT_TRUE(
      r.err.starts_with("tessera-gallery: site: --out SITE is needed\n"
                        "usage: tessera-gallery site --out SITE [options] FILE|DIRECTORY...\n"))
      << r.err;
  EXPECT_EQ(run(dir.path(), {kGallery, "site", "--out", "s", "--thumb", "big", "a.frm"}).code, 2);
  EXPECT_EQ(run(dir.path(), {kGallery, "same"}).code, 2);
  EXPECT_FALSE(fs::exists(dir / "s"));
}

TEST(SiteBinaryTest, ADirectoryOfOtherFilesIsRefusedWithExitCode1) {
  Scratch dir;
  write_file(dir / "a.frm", "A { z = pixel: z = z*z + pixel, |z| < 4 }\n");
  write_file(dir / "photos/cat.jpg", "JPEG");
  // The paths are relative to the scratch directory that run() starts in, so the message can be
  // compared whole, with `photos` just as it was typed.
  Result r = run(dir.path(), {kGallery, "site", "a.frm", "--out", "photos"});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "tessera-gallery: photos holds other files; a site is built only in a new or empty "
            "directory or in one that holds a site made by tessera-gallery\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(read_file(dir / "photos/cat.jpg"), "JPEG");
  // Counting the directory's entries catches stray files that a refused run might leave beside the
  // picture.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "photos"), fs::directory_iterator()), 1);
}

TEST(SiteBinaryTest, ARebuildAfterFilingOneEntryDrawsExactlyOne) {
  Scratch dir;
  // Two entries that parse and one that does not: the first build must count 3 entries but draw
  // only 2 formulas, and filing must still end with code 0.
  write_file(dir / "in1.frm",
             "Mandel { z = 0: z = z*z + pixel, |z| < 4 }\n"
             "Julia { z = pixel: z = z*z + (0.3, 0.6), |z| < 4 }\n"
             "Bad { z = ) }\n");
  write_file(dir / "in2.frm", "Cubic { z = 0: z = z*z*z + pixel, |z| < 4 }\n");
  fs::create_directory(dir / "coll");
  // Filing runs inside `coll`, because the gallery is later pointed at that directory; the input
  // therefore needs the `../` in front.
  ASSERT_EQ(run(dir / "coll", {TESSERA_BINARY, "../in1.frm"}).code, 0);
  Result first = run(dir.path(), {kGallery, "site", "coll", "--out", "site", "--thumb", "40x30"});
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out,
            "site/index.html: 3 entries (2 ok, 1 with errors, 0 blank, 0 the same picture as "
            "another); 2 formulas drawn, 0 from the cache\n");
  EXPECT_EQ(first.err, "");

  ASSERT_EQ(run(dir / "coll", {TESSERA_BINARY, "../in2.frm"}).code, 0);
  // The arguments match the first build, so the new Cubic entry is the only difference: entries go
  // from 3 to 4, with 1 formula drawn and the earlier 2 taken from the cache.
  Result second = run(dir.path(), {kGallery, "site", "coll", "--out", "site", "--thumb", "40x30"});
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(second.out,
            "site/index.html: 4 entries (3 ok, 1 with errors, 0 blank, 0 the same picture as "
            "another); 1 formula drawn, 2 from the cache\n");
  // One thumbnail for each formula that draws (Mandel, Julia, Cubic); the entry with the error has
  // none.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "site/thumbs"), fs::directory_iterator()),
            3);

  // Nothing has changed since the second build, so drawing all 3 again can only come from
  // `--clean`.
  Result clean =
      run(dir.path(), {kGallery, "site", "coll", "--out", "site", "--thumb", "40x30", "--clean"});
  EXPECT_NE(clean.out.find("3 formulas drawn, 0 from the cache"), std::string::npos) << clean.out;
}

// Views drawn by the real drawing code: a formula that is one colour at its
// defaults shown through its parameter set, a set that would run for hours
// given up at its budget, a set whose formula is nowhere, a broken one;
// then one new parameter file, whose view alone is drawn.
TEST(SiteBinaryTest, ViewsAreDrawnWithTheirKeysWithinTheirBudget) {
  Scratch dir;
  // At its defaults p1 is 0 and every orbit stays at 0: one colour.
  write_file(dir / "lib/formula/zoom.frm", "Zoom { z = 0: z = z*z + p1*pixel, |z| < 4 }\n");
  write_file(dir / "lib/par/zoom.par",
             "Whole { reset=2004 type=formula formulafile=zoom.frm formulaname=Zoom\n"
             "  params=1/0 maxiter=100 }\n"
             "Stuck { reset=2004 type=formula formulafile=zoom.frm formulaname=Zoom params=1/0\n"
             "  corners=-0.3/-0.1/-0.1/0.1 maxiter=2000000000 periodicity=0 }\n"
             "Lost { type=formula formulafile=gone.frm formulaname=Gone }\n"
             "Odd { type=formula formulaname=Zoom maxiter=x }\n");
  fs::create_directory(dir / "coll");
  ASSERT_EQ(run(dir / "coll", {TESSERA_BINARY, "../lib/formula/zoom.frm"}).code, 0);
  const std::vector<std::string> site = {kGallery, "site",          "coll", "--pars",
                                         "lib",    "--out",         "site", "--thumb",
                                         "40x30",  "--view-budget", "0.05"};
  Result first = run(dir.path(), site);
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(first.out,
            "site/index.html: 1 entry (1 ok, 0 with errors, 0 blank, 0 the same picture as "
            "another); 1 formula drawn, 0 from the cache; 2 views (1 drawn, 1 over the budget), "
            "1 without a formula; 1 drawn now, 0 from the cache\n");
  EXPECT_EQ(first.err, "tessera-gallery: lib/par/zoom.par:6: Odd: maxiter=x: not a whole number\n");
  const std::string index = read_file(dir / "site/index.html");
  EXPECT_NE(index.find("<b>Whole</b> \xc2\xb7 zoom.par \xc2\xb7 </span><span class=\"n\">2 views"),
            std::string::npos);
  EXPECT_NE(
      read_file(dir / "site/views-without-formula.html").find("<td>Gone</td><td>gone.frm</td>"),
      std::string::npos);
  bool listed = false;
  for (const auto& page : fs::directory_iterator(dir / "site/entries"))
    listed = listed || read_file(page.path())
                               .find(
                                   "data-set=\"Stuck\" data-file=\"zoom.par\" "
                                   "data-state=\"over-budget\">") != std::string::npos;
  EXPECT_TRUE(listed);
  // `same` reads the parameter files as well, and names the broken set.
  Result same = run(dir.path(), {kGallery, "same", "coll", "--pars", "lib", "--thumb", "40x30"});
  EXPECT_EQ(same.code, 0);
  EXPECT_EQ(same.err, first.err);

  write_file(dir / "lib/par/more.par",
             "Half { reset=2004 type=formula formulafile=zoom.frm formulaname=Zoom\n"
             "  params=0.5/0 maxiter=100 }\n");
  Result second = run(dir.path(), site);
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_NE(second.out.find("; 3 views (2 drawn, 1 over the budget), 1 without a formula; 1 drawn "
                            "now, 1 from the cache\n"),
            std::string::npos)
      << second.out;
}

TEST(SiteBinaryTest, AnUnreadableFormFileIsNamedAndTheSiteIsBuilt) {
  Scratch dir;
  write_file(dir / "coll/_a.frm", "Alpha { z = pixel: z = z*z + pixel, |z| < 4 }\n");
  fs::create_directory(dir / "coll/_b.frm");  // a directory where a form file would be
  write_file(dir / "coll/_c.frm", "Gamma { z = 0: z = z*z + pixel, |z| < 4 }\n");
  fs::permissions(dir / "coll/_c.frm", fs::perms::none);
  bool root = ::geteuid() == 0;  // root reads the file all the same
  Result r = run(dir.path(), {kGallery, "site", "coll", "--out", "site", "--thumb", "40x30"});
  EXPECT_EQ(r.code, 0);
  const std::string unreadable = root ? "" : "tessera-gallery: coll/_c.frm: Permission denied\n";
  EXPECT_EQ(r.err, unreadable);
  EXPECT_TRUE(fs::exists(dir / "site/index.html"));
  const std::string missing = "tessera-gallery: missing.frm: No such file or directory\n";
  Result same = run(dir.path(), {kGallery, "same", "coll", "missing.frm", "--thumb", "40x30"});
  EXPECT_EQ(same.code, 1);
  EXPECT_EQ(same.err, unreadable + missing);
}

// A path given that is not there, or a directory with no formula or
// parameter file at any depth, is named, and the site is not built (a
// rebuild would drop the pages of the entries it holds).
TEST(SiteBinaryTest, APathWithNothingToReadBuildsNothing) {
  Scratch dir;
  write_file(dir / "coll/_a.frm", "Alpha { z = pixel: z = z*z + pixel, |z| < 4 }\n");
  write_file(dir / "empty/deeper/notes.txt", "not a formula file\n");
  write_file(dir / "empty/reconstr.frm", "Alpha { z = pixel: z = z*z + pixel, |z| < 4 }\n");
  for (const char* path : {"nosuchdir", "empty"}) {
    Result r = run(dir.path(), {kGallery, "site", "coll", path, "--out", "site"});
    EXPECT_EQ(r.code, 1) << path;
    EXPECT_EQ(r.out, "") << path;
    const std::string why = std::string(path) == "empty" ? "no .frm or .par file in it or below it"
                                                         : "No such file or directory";
    EXPECT_EQ(r.err, "tessera-gallery: " + std::string(path) + ": " + why +
                         "\ntessera-gallery: nothing was built in site\n");
    EXPECT_FALSE(fs::exists(dir / "site")) << path;
  }
}

// Every form file of the shared corpus filed by tessera, then the site of
// the collection built twice: on every core, then with nothing new.
TEST(SiteBinaryTest, TheSharedCorpusFiledAndBuiltIntoASite) {
  fs::path corpus = fs::path(TESSERA_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (!fs::is_directory(corpus))
    GTEST_SKIP() << "the shared corpus (../shared/corpus beside the checkout) is absent";
  Scratch dir;
  std::vector<std::string> args = {TESSERA_BINARY};
  int n = 0;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(corpus)) {
    std::string ext = e.path().extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (e.is_regular_file() && (ext == ".frm" || ext == ".par")) files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    std::string name = "in/" + std::to_string(++n) + "-" + f.filename().string();
    fs::create_directories(dir / "in");
    fs::copy_file(f, dir / name);
    args.push_back("../" + name);
  }
  fs::create_directory(dir / "coll");
  Result filed = run(dir / "coll", args);
  ASSERT_EQ(filed.code, 0) << filed.err.substr(0, 500);

  // Small thumbnails keep the test's time bounded; the corpus holds
  // formulas that cost seconds a picture at full size.
  auto started = std::chrono::steady_clock::now();
  Result built = run(dir.path(), {kGallery, "site", "coll", "--out", "site", "--thumb", "32x24"});
  double first = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(built.code, 0) << built.err;
  // "...: N entries (A ok, B with errors, C blank, D the same picture ...": the
  // numbers in order.
  std::vector<long> numbers;
  for (std::size_t i = built.out.find(": "); i < built.out.size() && numbers.size() < 5; ++i) {
    if (built.out[i] < '0' || built.out[i] > '9') continue;
    std::size_t used = 0;
    numbers.push_back(std::stol(built.out.substr(i), &used));
    i += used;
  }
  ASSERT_EQ(numbers.size(), 5u) << built.out;
  const long entries = numbers[0];
  EXPECT_GT(entries, 500);
  EXPECT_EQ(numbers[1] + numbers[2] + numbers[3] + numbers[4], entries);
  EXPECT_GT(numbers[2], 0);  // the corpus has formulas that do not parse
  EXPECT_LT(first, 300.0);
  std::string index = read_file(dir / "site/index.html");
  long cards = 0;
  for (std::size_t at = index.find("<a class=\"card"); at != std::string::npos;
       at = index.find("<a class=\"card", at + 1))
    ++cards;
  EXPECT_EQ(cards, entries);

  started = std::chrono::steady_clock::now();
  Result again = run(dir.path(), {kGallery, "site", "coll", "--out", "site", "--thumb", "32x24"});
  double second = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  ASSERT_EQ(again.code, 0);
  EXPECT_NE(again.out.find(" 0 formulas drawn"), std::string::npos) << again.out;
  std::cout << entries << " entries: first build " << first << " s, rebuild " << second << " s\n";

  // With the views of the successor's own parameter files and a year of
  // the daily-fractal archive: most of the entries they draw show a
  // picture; a rebuild draws none again.
  const std::vector<std::string> with_views = {
      kGallery,
      "site",
      "coll",
      "--out",
      "views",
      "--thumb",
      "32x24",
      "--pars",
      (corpus / "iterated-dynamics").string(),
      "--pars",
      (corpus / "fotd" / "grouped" / "fotd_v1.par").string(),
      "--view-budget",
      "0.2"};
  Result viewed = run(dir.path(), with_views);
  ASSERT_EQ(viewed.code, 0) << viewed.err.substr(0, 500);
  const std::string cards_page = read_file(dir / "views/index.html");
  long with = 0, blank = 0;
  for (std::size_t at = cards_page.find("<a class=\"card"); at != std::string::npos;
       at = cards_page.find("<a class=\"card", at + 1)) {
    const std::string card = cards_page.substr(at, cards_page.find(">", at) - at);
    if (card.find("data-views=\"0\"") != std::string::npos) continue;
    ++with;
    blank += card.find("data-status=\"blank\"") != std::string::npos ? 1 : 0;
  }
  EXPECT_GT(with, 100);
  EXPECT_LE(blank * 10, with) << blank << " of " << with;
  Result rebuilt = run(dir.path(), with_views);
  EXPECT_NE(rebuilt.out.find("; 0 drawn now, "), std::string::npos) << rebuilt.out;
  std::cout << "views: " << viewed.out << with << " entries with views, " << blank << " blank\n";
}

}  // namespace
}  // namespace tessera::site_testing
