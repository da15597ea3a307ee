// A collection whose directory cannot be listed (a failing disk, a directory
// without read permission) is never taken for an empty one: the run ends with
// the system's reason and exit code 1, before anything that the listing was
// for is done. The real program is run with a library preloaded that makes
// the C library's listing fail, as no directory can for root.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/expected_output.h"

namespace tessera::testing {
namespace {

using Files = std::map<std::string, std::string>;

// The run's options with the listing failing at opendir or at the first
// readdir ("readdir:5"), with that errno.
RunOptions listing_fails(const std::string& how) {
  RunOptions options;
  options.environment = {{"LD_PRELOAD", TESSERA_LISTING_FAILURE_LIBRARY},
                         {"TESSERA_TEST_LISTING_FAILS", how}};
  return options;
}

std::string added(const std::string& base, long total, long added_before) {
  return progress(base, total, added_before) + progress(base, total, added_before + 1);
}

TEST(UnlistableDirectoryE2E, TheSortEndsAndItsPendingListWaitsForTheNextRun) {
  if (testing_windows_binary()) GTEST_SKIP() << "the listing is made to fail on Linux only";
  ScratchDir dir;
  const Files inputs = {{"b.frm", "Beta { z=2 }\nBanana { z=1 }\n"},
                        {"_c.frm", "c2 { 1 }\nc1 { 2 }\n"}};
  dir.write_all(inputs);
  RunResult r = run_tessera(dir, {"b.frm"}, listing_fails("readdir:5"));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, run_summary(1, 2, 0, 0, 2));
  EXPECT_EQ(r.err, kBanner + added("b.frm", 1, 0) + added("b.frm", 2, 1) + kAlphabetizeHeading +
                       listing_error("Input/output error"));
  // As the filing left it: appended, unsorted, and named on the list.
  Files after = inputs;
  after["_b.frm"] =
      crlf("\nBeta { z=2 \n  ;SOURCE: b.frm\n}\n\nBanana { z=1 \n  ;SOURCE: b.frm\n}\n");
  after["tessera.pnd"] = "_b.frm\r\n";
  EXPECT_EQ(dir.snapshot(), after);

  // The next sorting run sorts it, though it files nothing into it; _c.frm,
  // on no list and not changed, stays as it is.
  dir.write("d.frm", "Date { z=3 }\n");
  r = run_tessera(dir, {"d.frm"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, kBanner + added("d.frm", 1, 0) + kAlphabetizeHeading + marks(3) + kElapsedZero);
  EXPECT_EQ(dir.read("_b.frm"), crlf("\n\nBanana { z=1 \n  ;SOURCE: b.frm\n}\n\n"
                                     "\nBeta { z=2 \n  ;SOURCE: b.frm\n}\n\n"));
  EXPECT_EQ(dir.read("_c.frm"), "c2 { 1 }\nc1 { 2 }\n");
  EXPECT_FALSE(dir.exists("tessera.pnd"));
}

// A summary would be a table of zeros, a reconstruction a section that
// found nothing; neither is written, and the form files stay as they are.
TEST(UnlistableDirectoryE2E, NoSummaryOrReconstructionIsWritten) {
  if (testing_windows_binary()) GTEST_SKIP() << "the listing is made to fail on Linux only";
  struct Case {
    std::vector<std::string> args;
    std::string how;
    std::string err;  // after the banner
  };
  const Case cases[] = {
      {{"/s"}, "opendir:13", listing_error("Permission denied")},
      {{"b.frm", "/s"}, "readdir:5", listing_error("Input/output error")},
      {{"b.frm", "/r"},
       "readdir:5",
       "Reconstructing b.frm.\n" + listing_error("Input/output error")},
      {{"/r", "b.frm"},
       "opendir:13",
       "Reconstructing b.frm.\n" + listing_error("Permission denied")},
  };
  const Files inputs = {{"b.frm", "Beta { z=2 }\n"},
                        {"_b.frm", crlf("\nBeta { z=2 \n  ;SOURCE: b.frm\n}\n")},
                        {"reconstr.frm", "an earlier section\r\n"},
                        {"tessera.sum", "an earlier summary\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back() + " with " + c.how);
    ScratchDir dir;
    dir.write_all(inputs);
    RunResult r = run_tessera(dir, c.args, listing_fails(c.how));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kBanner + c.err);
    EXPECT_EQ(dir.snapshot(), inputs);
  }
}

}  // namespace
}  // namespace tessera::testing
