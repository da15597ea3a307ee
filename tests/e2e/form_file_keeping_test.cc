// What the sort and the filing must keep of files that are not theirs to
// change, with the real program: a form file's permission bits, a form file
// that is a symbolic link or has other hard links, a form file with text
// after a Ctrl-Z, and input files whose names cannot go into a tag line.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/e2e_harness.h"
#include "support/expected_output.h"

namespace tessera::testing {
namespace {

namespace fs = std::filesystem;

const std::string kUnsortedA = "alpha2 { z = 2: z, 1 }\nalpha1 { z = 1: z, 1 }\n";
const std::string kSortedA = crlf("\n\nalpha1 { z = 1: z, 1 }\n\n\nalpha2 { z = 2: z, 1 }\n\n");

// The closing lines of stderr: heading, marks (and messages between them),
// elapsed time.
std::string alphabetizing(const std::string& marks_and_messages) {
  return kAlphabetizeHeading + marks_and_messages + kElapsedZero;
}

TEST(FormFileKeeping, ASortedFileKeepsItsPermissionBits) {
  if (testing_windows_binary())
    GTEST_SKIP() << "Linux build only: Windows has no POSIX permission bits";
  ScratchDir dir;
  dir.write("_a.frm", kUnsortedA);
  ASSERT_EQ(::chmod((dir.path() + "/_a.frm").c_str(), 0640), 0);
  RunResult r = run_tessera(dir, {"/a"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(dir.read("_a.frm"), kSortedA);
  struct stat st;
  ASSERT_EQ(::stat((dir.path() + "/_a.frm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(FormFileKeeping, LinkedFormFilesAreNotSorted) {
  if (testing_windows_binary()) GTEST_SKIP() << "Linux build only: Windows has no POSIX links";
  ScratchDir dir;
  dir.write("_c.frm", "c2 { 1 }\nc1 { 2 }\n");
  dir.write("keep/b.frm", "b2 { 1 }\nb1 { 2 }\n");
  dir.write("keep/c.frm", "");
  fs::create_symlink("keep/b.frm", dir.path() + "/_b.frm");
  fs::remove(dir.path() + "/keep/c.frm");
  fs::create_hard_link(dir.path() + "/_c.frm", dir.path() + "/keep/c.frm");
  dir.write("_a.frm", kUnsortedA);
  RunResult r = run_tessera(dir, {"/a"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err,
            kBanner + alphabetizing(marks(1) + marks(1) +
                                    "\n_b.frm is a link; sort of that file not done.\n" + marks(1) +
                                    "\n_c.frm is a link; sort of that file not done.\n"));
  // The others are sorted; the links stay links, their files unchanged.
  EXPECT_EQ(dir.read("_a.frm"), kSortedA);
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/_b.frm"));
  EXPECT_EQ(dir.read("keep/b.frm"), "b2 { 1 }\nb1 { 2 }\n");
  EXPECT_EQ(fs::hard_link_count(dir.path() + "/_c.frm"), 2u);
  EXPECT_EQ(dir.read("keep/c.frm"), "c2 { 1 }\nc1 { 2 }\n");
}

TEST(FormFileKeeping, TextAfterACtrlZIsNeverCut) {
  // As "copy a.frm+b.frm _a.frm" makes it: the first file's end mark, then
  // the second file.
  const std::string joined =
      "alpha2 { z = 2: z, 1 }\r\n\x1a"
      "alpha1 { z = 1: z, 1 }\r\n";
  const std::string in = "apex { z = 3: z, 1 }\n";
  ScratchDir dir;
  dir.write("_a.frm", joined);
  dir.write("in.frm", in);
  RunResult filing = run_tessera(dir, {"in.frm"});
  EXPECT_EQ(filing.exit_code, 1);
  EXPECT_EQ(filing.err, kBanner + progress("in.frm", 1, 0) +
                            "\n_a.frm holds text after a Ctrl-Z at byte 24; remove the Ctrl-Z "
                            "and run TESSERA again.\n");
  EXPECT_EQ(dir.snapshot(),
            (std::map<std::string, std::string>{{"_a.frm", joined}, {"in.frm", in}}));

  RunResult sorting = run_tessera(dir, {"/a"});
  EXPECT_EQ(sorting.exit_code, 0);
  EXPECT_EQ(sorting.err,
            kBanner + alphabetizing(marks(1) + "\n_a.frm holds text after a Ctrl-Z at byte 24; "
                                               "sort of that file not done.\n"));
  EXPECT_EQ(dir.read("_a.frm"), joined);

  // A Ctrl-Z with nothing but line ends and Ctrl-Zs after it is the file's
  // end, cut off as the entry is added.
  dir.write("_a.frm", "alpha2 { z = 2: z, 1 }\r\n\x1a\r\n\x1a");
  RunResult tail = run_tessera(dir, {"in.frm"});
  EXPECT_EQ(tail.exit_code, 0) << tail.err;
  EXPECT_EQ(dir.read("_a.frm"), crlf("\n\nalpha2 { z = 2: z, 1 }\n\n\n"
                                     "apex { z = 3: z, 1 \n  ;SOURCE: in.frm\n}\n\n"));
}

TEST(FormFileKeeping, NamesThatCannotBeATagArePassedOver) {
  if (testing_windows_binary())
    GTEST_SKIP() << "Linux build only: Windows names cannot hold these bytes";
  ScratchDir dir;
  const std::string entry = "Mars { z = 1: z, 1 }\n";
  for (const char* name : {"two\nlines.frm", "re\rturn.par", "end\x1a.frm", "good.frm"})
    dir.write(name, entry);
  RunResult r = run_tessera(dir, {"two\nlines.frm", "re\rturn.par", "good.frm", "end\x1a.frm"});
  EXPECT_EQ(r.exit_code, 1);
  const std::string tail =
      ": a file name with a line end or Ctrl-Z cannot be a source tag; that file is passed "
      "over.\n";
  EXPECT_EQ(r.err, kBanner + "\ntwo\\x0Alines.frm" + tail + "\nre\\x0Dturn.par" + tail +
                       progress("good.frm", 1, 0) + progress("good.frm", 1, 1) + "\nend\\x1A.frm" +
                       tail + alphabetizing(marks(1)));
  EXPECT_EQ(r.out, run_summary(1, 1, 0, 0, 1));
  EXPECT_EQ(dir.read("_m.frm"), crlf("\n\nMars { z = 1: z, 1 \n  ;SOURCE: good.frm\n}\n\n"));
}

}  // namespace
}  // namespace tessera::testing
