// What a sorting run does with the orderfrm.tmp that a killed run left: the
// saved contents go back under their form file's name when that is clear,
// before anything is filed; otherwise the run refuses and says what to do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_platform.h"
#include "run/tessera_main.h"
#include "safety/collection.h"

namespace tessera::safety {
namespace {

const std::string kA1 = "\nalpha {\n  z = 1: z = z*z, 1\n  ;SOURCE: x.frm\n}\n\n";
const std::string kA2 = "\napple {\n  z = 2: z = z*z, 1\n}\n\n";
const std::string kA3 = "\nacorn {\n  z = 3: z = z, 1\n}\n\n";
const std::string kSaved = kA2 + kA1 + kA3;  // an unsorted _a.frm
const std::string kNote =
    "\norderfrm.tmp held the formulas of _a.frm from an interrupted sort; restoring _a.frm.\n";
const std::string kRefusal =
    "\norderfrm.tmp holds the formulas of a form file whose sort was interrupted.\n"
    "Rename orderfrm.tmp to that form file's name (if that file holds anything,\n"
    "give orderfrm.tmp a name ending in .frm instead and run TESSERA on it), then\n"
    "run TESSERA again.\n";

int run(VirtualPlatform& vp, std::vector<std::string> args) {
  args.insert(args.begin(), "tessera");
  return tessera_main(vp, args);
}

TEST(InterruptedSort, SavedContentsGoBackBeforeFiling) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // besides orderfrm.tmp
    std::string restored;                                    // "" when nothing is
  } cases[] = {
      {"killed before the rewrite began: _a.frm missing", {}, "_a.frm"},
      {"killed in the rewrite: _a.frm holds some of it", {{"_a.frm", "\n" + kA2 + kA1.substr(0, 20)}},
       "_a.frm"},
      {"killed after the rewrite: _a.frm complete", {{"_a.frm", "\n" + kA3 + kA1 + kA2}}, "_a.frm"},
      {"killed after writing the first line end", {{"_a.frm", "\n"}}, "_a.frm"},
      {"the twin's sort: _a.frm holds entries of its own",
       {{"_a.frm", "\nalpha {\n  z = 9: z, 1\n}\n\n"}}, "_a_dup.frm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualPlatform vp;
    vp.set_file("orderfrm.tmp", kSaved);
    for (const auto& [name, bytes] : c.files) vp.set_file(name, bytes);
    vp.set_file("in.frm", "apple { z = 2: z = z*z, 1 }\nbanana { b = 1: b, 1 }\n");
    EXPECT_EQ(run(vp, {"in.frm"}), 0) << vp.err;
    const std::string note = c.restored == "_a.frm"
                                 ? kNote
                                 : "\norderfrm.tmp held the formulas of " + c.restored +
                                       " from an interrupted sort; restoring " + c.restored +
                                       ".\n";
    EXPECT_NE(vp.err.find(note), std::string::npos) << vp.err;
    EXPECT_FALSE(vp.exists("orderfrm.tmp"));
    // apple was in the saved _a.frm, so it is skipped, not filed again.
    if (c.restored == "_a.frm") {
      EXPECT_NE(vp.out.find("Entries skipped               1"), std::string::npos) << vp.out;
    }
    EXPECT_EQ(scan_bytes(vp.file(c.restored)).entries, scan_bytes(kSaved).entries);
  }
}

TEST(InterruptedSort, UnclearOwnerRefusesAndChangesNothing) {
  VirtualPlatform vp;
  vp.set_file("orderfrm.tmp", kSaved);
  // Every file the saved entries could belong to holds entries of its own.
  vp.set_file("_a.frm", "\nalpha {\n  z = 9: z, 1\n}\n\n");
  vp.set_file("_a_dup.frm", "\napple {\n  z = 8: z, 1\n}\n\n");
  vp.set_file("_extra.frm", "\nzoo {\n  z = 7: z, 1\n}\n\n");
  vp.set_file("in.frm", "banana { b = 1: b, 1 }\n");
  auto before = vp.file_names();
  std::map<std::string, std::string> bytes;
  for (const auto& n : before) bytes[n] = vp.file(n);
  EXPECT_EQ(run(vp, {"in.frm"}), 1);
  EXPECT_TRUE(vp.err.ends_with(kRefusal)) << vp.err;
  EXPECT_EQ(vp.file_names(), before);
  for (const auto& n : before) EXPECT_EQ(vp.file(n), bytes[n]) << n;
}

TEST(InterruptedSort, EmptyOrEntrylessTempIsLeftToTheAlphabetiser) {
  for (const std::string& temp : {std::string(), std::string("\n"), std::string("; a remark\n")}) {
    VirtualPlatform vp;
    vp.set_file("orderfrm.tmp", temp);
    vp.set_file("in.frm", "banana { b = 1: b, 1 }\n");
    EXPECT_EQ(run(vp, {"in.frm"}), 0) << vp.err;
    EXPECT_EQ(vp.err.find("interrupted"), std::string::npos) << vp.err;
    EXPECT_FALSE(vp.exists("orderfrm.tmp"));
  }
}

TEST(InterruptedSort, ReconstructionLeavesTheTempAlone) {
  VirtualPlatform vp;
  vp.set_file("orderfrm.tmp", kSaved);
  EXPECT_EQ(run(vp, {"/r", "x.frm"}), 0) << vp.err;
  EXPECT_EQ(vp.file("orderfrm.tmp"), kSaved);
  EXPECT_FALSE(vp.exists("_a.frm"));
}

}  // namespace
}  // namespace tessera::safety
