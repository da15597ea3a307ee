/*
 * Covers the search for library files in two stages. The first test checks only the lists of
 * places, which are plain strings and need no file system. The fixture tests then run the lookup
 * on a VirtualPlatform with a small tree of files, first for one path and then through
 * find_map_file, where the tried list shows the order of the search as well as its result.
 */
#include "render/library_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_platform.h"

namespace tessera::render {
namespace {

using Places = std::vector<std::string>;

TEST(LibraryPlaces, FromTheNameAsGivenToTheFoldersGiven) {
  struct Case {
    const char* named;
    const char* par;
    Places folders;
    Places named_first;  // named_places
    Places library;      // library_places, formulas
  };
  // The lists are compared whole, so order and missing duplicates count too. "x.frm" stands in
  // both lists of the first row because of the folder "."; library_places drops repeats only
  // within its own list, and find_library_file removes the rest.
  const Case cases[] = {
      {"x.frm",
       "AUTHOR/par/x.par",
       {"lib", "."},
       {"x.frm", "AUTHOR/par/x.frm"},
       {"AUTHOR/formula/x.frm", "AUTHOR/formulas/x.frm", "lib/x.frm", "lib/formula/x.frm",
        "lib/formulas/x.frm", "x.frm", "formula/x.frm", "formulas/x.frm"}},
      // A DOS path: the backslashes separate; beside and in the library only
      // its name counts.
      {"frm\\Fotd.FRM",
       "pars/a.par",
       {},
       {"frm/Fotd.FRM", "pars/frm/Fotd.FRM", "pars/Fotd.FRM"},
       {"formula/Fotd.FRM", "formulas/Fotd.FRM"}},
      {"/abs/y.frm",
       "/home/me/par/set.par",
       {"/lib/"},
       {"/abs/y.frm", "/home/me/par/y.frm"},
       {"/home/me/formula/y.frm", "/home/me/formulas/y.frm", "/lib/y.frm", "/lib/formula/y.frm",
        "/lib/formulas/y.frm"}},
      // A parameter file in the current folder: its folder's sibling is ../formula.
      {"z.frm", "set.par", {}, {"z.frm"}, {"../formula/z.frm", "../formulas/z.frm"}},
      {"z.frm",
       "../set.par",
       {},
       {"z.frm", "../z.frm"},
       {"../../formula/z.frm", "../../formulas/z.frm"}},
      {"z.frm", "/set.par", {}, {"z.frm", "/z.frm"}, {"/formula/z.frm", "/formulas/z.frm"}},
      // Drawing a formula file: no parameter file to look beside.
      {"z.frm", "", {"d"}, {"z.frm"}, {"d/z.frm", "d/formula/z.frm", "d/formulas/z.frm"}},
      {"", "set.par", {"d"}, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(named_places(c.named, c.par), c.named_first) << c.named << " " << c.par;
    EXPECT_EQ(library_places(c.named, c.par, c.folders, formula_library()), c.library)
        << c.named << " " << c.par;
  }
  // A folder the user gives is searched itself and then with each subfolder added, even when it is
  // already called "maps".
  EXPECT_EQ(
      library_places("m.map", "A/par/s.par", {"maps"}, map_library()),
      (Places{"A/map/m.map", "A/maps/m.map", "maps/m.map", "maps/map/m.map", "maps/maps/m.map"}));
}

class LibraryFilesTest : public ::testing::Test {
 protected:
  // The tree has two names that differ only in case, a folder inside a searched folder, an
  // upper-case extension and a file in the current folder; the rows below depend on each of them.
  void SetUp() override {
    vp.directories = {"lib", "lib/sub", "A", "A/maps"};
    vp.set_file("lib/34carr.frm", "x");
    vp.set_file("lib/Both.frm", "upper");
    vp.set_file("lib/both.frm", "lower");
    vp.set_file("lib/sub/deep.map", "1 2 3\n");
    vp.set_file("A/maps/Blues.MAP", "0 0 9\n");
    vp.set_file("plain", "no extension");
  }
  VirtualPlatform vp;
};

TEST_F(LibraryFilesTest, ANameMatchesIgnoringLetterCase) {
  struct Case {
    const char* path;
    const char* found;
  };
  // "lib/BOTH.frm" has no exact match, and "Both.frm" comes first since 'B' sorts before 'b'.
  // "PLAIN" has no folder part, so "." is listed, yet the result must not start with "./".
  const Case cases[] = {
      {"lib/34carr.frm", "lib/34carr.frm"},
      {"lib/34Carr.FRM", "lib/34carr.frm"},
      {"lib/both.frm", "lib/both.frm"},  // the exact name first
      {"lib/BOTH.frm", "lib/Both.frm"},  // else the first in byte order
      {"lib/sub", ""},                   // a folder is no file
      {"lib/none.frm", ""},
      {"nowhere/34carr.frm", ""},
      {"PLAIN", "plain"},  // in the current folder
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(existing_file_ignoring_case(vp, c.path), c.found) << c.path;
}

TEST_F(LibraryFilesTest, AMapIsFoundInTheLibraryWithOrWithoutItsExtension) {
  PlatformLibraryFiles files(vp);
  std::vector<std::string> tried;
  // The bare name fails in its four places, then "blues.map" is tried in the same four. The result
  // has the spelling on disk, while the last entry of tried keeps the spelling asked for.
  EXPECT_EQ(find_map_file("blues", "A/par/set.par", {}, files, &tried), "A/maps/Blues.MAP");
  EXPECT_EQ(tried, (Places{"blues", "A/par/blues", "A/map/blues", "A/maps/blues", "blues.map",
                           "A/par/blues.map", "A/map/blues.map", "A/maps/blues.map"}));
  // Without a parameter file the places are the name itself and those under the given folder,
  // where the match ignores case.
  EXPECT_EQ(find_map_file("DEEP.map", "", {"lib/sub"}, files), "lib/sub/deep.map");
  // Found on the first search, so ".map" is not added.
  EXPECT_EQ(find_map_file("plain", "", {}, files), "plain");
  // A name with an extension is not tried with another.
  tried.clear();
  // The folder does hold deep.map, but the dot in "deep.pal" rules out a second search, so just
  // the four places of the first are recorded.
  EXPECT_EQ(find_map_file("deep.pal", "", {"lib/sub"}, files, &tried), std::nullopt);
  EXPECT_EQ(tried, (Places{"deep.pal", "lib/sub/deep.pal", "lib/sub/map/deep.pal",
                           "lib/sub/maps/deep.pal"}));
}

}  // namespace
}  // namespace tessera::render
