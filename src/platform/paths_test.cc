/*
 * Compares directory_of() and path_in() with tables of inputs and expected results. The PathStyle
 * is an argument, so the POSIX and the Windows rules are both tested on whatever system runs the
 * tests. The functions only work on strings here: no path in the tables has to exist. Each failure
 * prints the path or folder of its row, and the loop goes on to the next row.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <string>

namespace tessera {
namespace {

struct PathCase {
  const char* path;
  const char* expected;
};

// A run of separators before the base name goes as a whole ("coll//a.frm" gives "coll"), but a
// root keeps one: "//a.frm" gives "/", not "".
TEST(Paths, TheDirectoryOfAFileOnPosix) {
  const PathCase cases[] = {
      {"a.frm", "."},       {"coll/a.frm", "coll"}, {"coll//a.frm", "coll"},
      {"/a.frm", "/"},      {"//a.frm", "/"},       {"/home/me/coll/a.frm", "/home/me/coll"},
      {"coll\\a.frm", "."},  // a backslash is part of a POSIX name
      {"C:a.frm", "."},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(directory_of(c.path, PathStyle::posix), c.expected) << c.path;
}

TEST(Paths, TheDirectoryOfAFileOnWindows) {
  const PathCase cases[] = {
      {"a.frm", "."},
      {"coll\\a.frm", "coll"},
      {"coll/a.frm", "coll"},
      {"coll\\/a.frm", "coll"},
      {"C:\\coll\\sub\\a.frm", "C:\\coll\\sub"},
      {"C:\\a.frm", "C:\\"},
      {"\\a.frm", "\\"},
      {"C:a.frm", "C:"},  // the current directory of drive C
      {"C:sub\\a.frm", "C:sub"},
      {"\\\\server\\share\\a.frm", "\\\\server\\share"},
  };
  for (const PathCase& c : cases)
    EXPECT_EQ(directory_of(c.path, PathStyle::windows), c.expected) << c.path;
}

// "C:" gets no separator, because "C:\a.frm" would name a file in the drive's root instead of its
// current directory.
TEST(Paths, ANameInAFolderGetsOneSeparator) {
  struct Case {
    const char* folder;
    PathStyle style;
    const char* expected;
  };
  const Case cases[] = {
      {"", PathStyle::posix, "a.frm"},
      {".", PathStyle::posix, "./a.frm"},
      {"coll", PathStyle::posix, "coll/a.frm"},
      {"coll/", PathStyle::posix, "coll/a.frm"},
      {"coll\\", PathStyle::posix, "coll\\/a.frm"},
      {"", PathStyle::windows, "a.frm"},
      {".", PathStyle::windows, ".\\a.frm"},
      {"coll", PathStyle::windows, "coll\\a.frm"},
      {"coll\\", PathStyle::windows, "coll\\a.frm"},
      {"coll/", PathStyle::windows, "coll/a.frm"},
      // The separator the folder already uses.
      {"C:/frm/coll", PathStyle::windows, "C:/frm/coll/a.frm"},
      {"C:\\frm/coll\\x", PathStyle::windows, "C:\\frm/coll\\x\\a.frm"},
      {"C:", PathStyle::windows, "C:a.frm"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(path_in(c.folder, "a.frm", c.style), c.expected) << c.folder;
}

}  // namespace
}  // namespace tessera
