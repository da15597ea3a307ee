// The site built on the virtual platform with the fake renderer: what is
// written, what a rebuild draws again, and what the builder refuses.
#include "site/site_builder.h"

#include <gtest/gtest.h>

#include <map>

#include "site/fake_renderer.h"
#include "site/site_cache.h"
#include "site/virtual_directories.h"

namespace tessera::site {
namespace {

// Of these four entries Mandel, Blank and Julia can be drawn, Blank giving a blank picture, and
// Broken counts as an error. The tests below rest their counts on this list, so an entry added
// here changes many of them.
const char kForms[] =
    "Mandel { z = 0: z = z*z + pixel, |z| < 4\n  ;SOURCE: classic.frm\n}\n"
    "Broken {\n  z = pixel:\n  z = z* + 1\n}\n"
    "Blank { z = 99: z = z, 1 }\n"
    "Julia { z = pixel: z = z*z + (0.3, 0.6), |z| < 4\n  ;SOURCE: gathered.frm\n}\n";

// Two form files with five entries in all, and a text file the survey passes over. The platform
// and the renderer live as long as the test, so a second build() finds the site the first one
// left.
class SiteBuilderTest : public ::testing::Test {
 protected:
  SiteBuilderTest() : dirs_(p_) {
    p_.directories.insert("coll");
    p_.set_file("coll/_m.frm", kForms);
    p_.set_file("coll/_j_dup.frm", "Julia2 { z = pixel: z = z*z + (0.3, 0.6), |z| < 4 }\n");
    p_.set_file("coll/notes.txt", "not a form file\n");
  }

  // Every build goes to the same directory, site, with small thumbnails and three threads; tests
  // change the inputs on p_ between calls.
  SiteReport build(bool clean = false, std::vector<std::string> inputs = {"coll"}) {
    SiteOptions o;
    o.inputs = std::move(inputs);
    o.out = "site";
    o.clean = clean;
    o.threads = 3;
    o.sizes.thumb_width = 20;
    o.sizes.thumb_height = 15;
    // The fake is given the same width as sizes.thumb_width, so that thumbs counts thumbnails and
    // not the large pictures. The count restarts here and so holds for this build alone.
    renderer_.count_thumbnails_at(20);
    renderer_.thumbs = 0;
    Console console(p_);
    SiteBuilder b(p_, dirs_, renderer_);
    SiteReport r = b.build(o, console);
    // Tests compare p_.err after the return, so what the console still holds has to be written out
    // first.
    console.flush_all();
    return r;
  }

  // Gives files only: the folders thumbs, large and entries do not show up in the listing of site.
  std::vector<std::string> files_under(const std::string& dir) {
    std::vector<std::string> names;
    p_.directory_files(dir, names);
    return names;
  }

  // Must stay declared before dirs_, which is constructed from it.
  VirtualPlatform p_;
  VirtualDirectories dirs_;
  FakeRenderer renderer_;
};

TEST_F(SiteBuilderTest, BuildsPagesPicturesAndTheCache) {
  SiteReport r = build();
  EXPECT_EQ(r.entries, 5);
  EXPECT_EQ(r.files, 2);
  EXPECT_EQ(r.errors, 1);
  EXPECT_EQ(r.blank, 1);
  // Julia and Julia2 compile alike: one key, one picture, different texts.
  EXPECT_EQ(r.same, 2);
  EXPECT_EQ(r.groups, 1);
  // Five entries come down to three keys: Broken has none, and Julia and Julia2 share one.
  EXPECT_EQ(r.drawn, 3);
  EXPECT_EQ(renderer_.thumbs, 3);
  EXPECT_EQ(r.index, "site/index.html");
  EXPECT_EQ(files_under("site"),
            (std::vector<std::string>{"index.html", "site.css", "site.js", "tessera-site.cache",
                                      "tessera-site.pages"}));
  EXPECT_EQ(files_under("site/thumbs").size(), 3u);
  EXPECT_EQ(files_under("site/large").size(), 3u);
  EXPECT_EQ(files_under("site/entries").size(), 5u);
  // Blank has a record too, so a rebuild need not draw it to learn that it is blank.
  EXPECT_EQ(parse_cache(p_.file("site/tessera-site.cache")).size(), 3u);
  // A PNG file starts with one byte that is not text, followed by the letters PNG, hence the
  // offset of 1.
  for (const std::string& n : files_under("site/thumbs"))
    EXPECT_EQ(p_.file("site/thumbs/" + n).substr(1, 3), "PNG");
  EXPECT_EQ(p_.err, "");
  std::string index = p_.file("site/index.html");
  EXPECT_NE(index.find("data-name=\"Julia2\" data-form-file=\"_j_dup.frm\" data-status=\"same\""),
            std::string::npos);
  EXPECT_NE(index.find("data-status=\"error\""), std::string::npos);
}

TEST_F(SiteBuilderTest, ARebuildDrawsOnlyWhatIsNew) {
  build();
  // The three keys of the first build are all in the cache now. Broken has no key and adds to
  // neither count.
  SiteReport again = build();
  EXPECT_EQ(again.drawn, 0);
  EXPECT_EQ(again.from_cache, 3);
  EXPECT_EQ(renderer_.thumbs, 0);

  // One new entry filed: exactly one thumbnail drawn.
  p_.set_file("coll/_m.frm",
              std::string(kForms) + "Mandel3 { z = 0: z = z*z*z + pixel, |z| < 4 }\n");
  SiteReport more = build();
  EXPECT_EQ(renderer_.thumbs, 1);
  EXPECT_EQ(more.drawn, 1);
  EXPECT_EQ(more.entries, 6);

  // A new layout of a formula already drawn needs no drawing.
  p_.set_file("coll/_z.frm", "Zed {\n  z = 0 :\n  z = z * z + PIXEL\n  |z| < 4\n}\n");
  EXPECT_EQ(build().drawn, 0);

  // Four keys are in use by now: Mandel, Blank, Julia and Mandel3. Zed shares Mandel's, so six
  // keyed entries need four drawings.
  SiteReport clean = build(true);
  EXPECT_EQ(clean.drawn, 4);
  EXPECT_EQ(renderer_.thumbs, 4);
}

TEST_F(SiteBuilderTest, PicturesAndPagesNoEntryUsesAreRemoved) {
  build();
  // Leaves Mandel as the only entry, so one file of each kind must remain out of three thumbnails,
  // three large pictures and five pages.
  p_.set_file("coll/_m.frm", "Mandel { z = 0: z = z*z + pixel, |z| < 4 }\n");
  p_.remove("coll/_j_dup.frm");
  SiteReport r = build();
  EXPECT_EQ(r.entries, 1);
  EXPECT_EQ(files_under("site/thumbs").size(), 1u);
  EXPECT_EQ(files_under("site/large").size(), 1u);
  EXPECT_EQ(files_under("site/entries").size(), 1u);
  EXPECT_EQ(parse_cache(p_.file("site/tessera-site.cache")).size(), 1u);
}

TEST_F(SiteBuilderTest, AMissingPictureIsDrawnAgainAndAMissingPageWritten) {
  build();
  std::vector<std::string> thumbs = files_under("site/thumbs");
  std::vector<std::string> pages = files_under("site/entries");
  std::string page = p_.file("site/entries/" + pages.back());
  // The cache still holds the key of this picture, so the test shows that a record alone is not
  // enough: the file must be there as well.
  p_.remove("site/thumbs/" + thumbs.front());
  p_.remove("site/entries/" + pages.back());
  EXPECT_EQ(build().drawn, 1);
  EXPECT_EQ(files_under("site/thumbs"), thumbs);
  // The page written again has to match the one removed byte for byte.
  EXPECT_EQ(p_.file("site/entries/" + pages.back()), page);
}

TEST_F(SiteBuilderTest, ARebuildWithNothingNewWritesNoPage) {
  build();
  // Switched on after the first build, which does write pages, so that the trace covers the
  // rebuild alone.
  p_.tracing = true;
  build();
  for (const std::string& t : p_.trace) EXPECT_EQ(t.find("entries/"), std::string::npos) << t;
}

TEST_F(SiteBuilderTest, ADirectoryWithOtherFilesIsRefusedAndLeftAlone) {
  p_.directories.insert("site");
  p_.set_file("site/holiday.jpg", "JPEG");
  // The inner try checks the text, then throws the exception on so that EXPECT_THROW can check its
  // type; without the throw the outer check would fail.
  EXPECT_THROW(
      {
        try {
          build();
        } catch (const SiteError& e) {
          EXPECT_STREQ(e.what(),
                       "site holds other files; a site is built only in a new or empty directory "
                       "or in one that holds a site made by tessera-gallery");
          throw;
        }
      },
      SiteError);
  // Asking for a clean build does not lift the refusal.
  EXPECT_THROW(build(true), SiteError);
  EXPECT_EQ(p_.file("site/holiday.jpg"), "JPEG");
  EXPECT_FALSE(p_.exists("site/index.html"));
  // A hidden file or a subdirectory counts as well.
  p_.remove("site/holiday.jpg");
  // With the picture gone, this hidden subdirectory is all that site holds, and it is enough for a
  // refusal.
  p_.directories.insert("site/.git");
  EXPECT_THROW(build(), SiteError);
}

TEST_F(SiteBuilderTest, AnEmptyDirectoryIsTaken) {
  p_.directories.insert("site");
  EXPECT_EQ(build().entries, 5);
}

TEST_F(SiteBuilderTest, AFileInTheWayIsNoSiteDirectory) {
  p_.set_file("site", "a file");
  EXPECT_THROW(build(), SiteError);
}

TEST_F(SiteBuilderTest, AnUnreadableFileIsNamedAndTheRestIsBuilt) {
  p_.set_file("coll/_b.frm", "Bee { z = pixel: z = z*z, |z| < 4 }\n");
  // The file exists but cannot be opened, so Bee is missing from the entries and the count stays
  // at five.
  p_.open_errors["coll/_b.frm"] = EACCES;
  SiteReport r = build();
  EXPECT_EQ(r.unreadable, 1);
  EXPECT_EQ(r.entries, 5);
  EXPECT_EQ(p_.err, "tessera-gallery: coll/_b.frm: Permission denied\n");
}

TEST_F(SiteBuilderTest, TheNameOfAnUnreadableFileIsShownWithItsControlBytesAsCodes) {
  p_.set_file("coll/_b.frm", "Bee { z = pixel: z = z*z, |z| < 4 }\n");
  // The name holds an escape byte, and the sequence it starts would move a terminal's cursor up a
  // line. The message must show that byte as the four characters \x1B and leave the rest of the
  // name as it is.
  p_.set_file("coll/_z\x1b[1A.frm", "");
  p_.open_errors["coll/_z\x1b[1A.frm"] = EACCES;
  build(false, {"coll/_z\x1b[1A.frm"});
  EXPECT_EQ(p_.err, "tessera-gallery: coll/_z\\x1B[1A.frm: Permission denied\n");
}

TEST_F(SiteBuilderTest, AFormulaThatCannotBeDrawnGetsAnErrorCardAndIsNotCached) {
  p_.set_file("coll/_x.frm", "Xx { z = pixel: z = z*z + 666, |z| < 4 }\n");
  SiteReport r = build();
  // Broken is one error, and Xx, which compiles but makes the fake renderer fail, is the other.
  EXPECT_EQ(r.errors, 2);
  std::string index = p_.file("site/index.html");
  EXPECT_NE(index.find("could not be drawn: the fake cannot draw 666"), std::string::npos);
  // Three records as without Xx: a failed drawing leaves none, so it is not taken for a result by
  // the next build.
  EXPECT_EQ(parse_cache(p_.file("site/tessera-site.cache")).size(), 3u);
}

TEST_F(SiteBuilderTest, FilesGivenByNameAreAllRead) {
  p_.set_file("mine.frm", "Mine { z = pixel: z = z*z, |z| < 4 }\n");
  // The first Lake is a parameter set and the one after frm: a formula. Only the formula becomes
  // an entry, which with Mine makes two. The extension is in capitals and must be accepted so.
  p_.set_file("lakes.PAR",
              "Lake { type=formula }\nfrm:Lake { z = pixel: z = sqr(z) + 1, |z| < 4 }\n");
  SiteReport r = build(false, {"mine.frm", "lakes.PAR"});
  EXPECT_EQ(r.entries, 2);
  EXPECT_NE(p_.file("site/index.html").find("data-name=\"Lake\" data-form-file=\"lakes.PAR\""),
            std::string::npos);
}

TEST_F(SiteBuilderTest, AFailedWriteEndsTheBuildWithItsFileNamed) {
  // Only write calls fail, so the error comes up in the middle of the build, after reading the
  // inputs has gone well.
  p_.fail_only = Call::write;
  p_.fail_at = 3;
  p_.failure_errno = ENOSPC;
  try {
    build();
    FAIL() << "no failure";
  } catch (const SiteError& e) {
    EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
  }
  // No temporary file is left behind.
  for (const std::string& n : p_.file_names()) EXPECT_FALSE(n.ends_with(".tmp")) << n;
}

// Many entries in one file: the pages are put together and written on
// several threads, and the site is byte for byte the one a single thread
// writes; a failed write among them still ends the build with no
// temporary file left.
TEST(SiteBuilderThreads, PagesWrittenOnSeveralThreadsAreThoseOfOne) {
  std::string forms;
  // The constant takes ten values, from 0.0 to 0.9, so 300 entries share ten formulas: few
  // pictures to draw but 300 pages to write.
  for (int i = 0; i < 300; ++i)
    forms += "F" + std::to_string(i) + " { z = pixel: z = z*z + (0." + std::to_string(i % 10) +
             ", 0.5), |z| < 4\n  ;SOURCE: many.frm\n}\n";
  // Each call has its own platform, directories and renderer, so no run finds anything of another.
  // It returns every file by name with its bytes.
  auto built = [&](int threads, bool fail) {
    VirtualPlatform p;
    VirtualDirectories dirs(p);
    FakeRenderer renderer;
    p.directories.insert("coll");
    p.set_file("coll/_f.frm", forms);
    SiteOptions o;
    o.inputs = {"coll"};
    o.out = "site";
    o.threads = threads;
    o.sizes.thumb_width = 20;
    o.sizes.thumb_height = 15;
    renderer.count_thumbnails_at(20);
    if (fail) {
      p.fail_only = Call::write;
      // Far more writes than ten formulas need for their pictures, so that the failure falls among
      // the pages.
      p.fail_at = 200;
      p.failure_errno = ENOSPC;
    }
    Console console(p);
    SiteBuilder b(p, dirs, renderer);
    try {
      b.build(o, console);
      EXPECT_FALSE(fail) << "no failure";
    } catch (const SiteError& e) {
      EXPECT_TRUE(fail) << e.what();
      EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos);
      for (const std::string& n : p.file_names()) EXPECT_FALSE(n.ends_with(".tmp")) << n;
    }
    std::map<std::string, std::string> files;
    for (const std::string& n : p.file_names()) files[n] = p.file(n);
    return files;
  };
  const auto one = built(1, false), many = built(6, false);
  EXPECT_EQ(one.size(), many.size());
  // Compared as a plain truth value, since EXPECT_EQ would print both sites in full on a mismatch.
  EXPECT_TRUE(one == many);
  EXPECT_NE(one.find("site/tessera-site.pages"), one.end());
  // The result is not needed here: the checks for a failed build are inside the lambda.
  built(6, true);
}

}  // namespace
}  // namespace tessera::site
