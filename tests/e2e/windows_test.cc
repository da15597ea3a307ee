// The Windows build's own behaviour: the program expands the wildcards of
// its raw command line itself, and form files are found in either letter
// case. These run only on the Windows binary (TESSERA_E2E_EXE, under wine);
// on Linux the shell expands wildcards and letter case counts, which the
// other end-to-end tests cover.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/expected_output.h"

namespace tessera::testing {
namespace {

#define WINDOWS_BUILD_ONLY()                                                      \
  if (!testing_windows_binary())                                                  \
  GTEST_SKIP() << "Windows build only: on Linux the shell expands wildcards and " \
                  "letter case counts"

std::string analyzed(int n) {
  return "Summary: (.frm and .par files analyzed = " + std::to_string(n) + ")";
}

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(WindowsWildcards, PatternWithADirectoryPartKeepsItAsTyped) {
  WINDOWS_BUILD_ONLY();
  struct Case {
    std::string pattern;
    std::string directory;  // as the source tags show it, lower-cased
  } cases[] = {{"sub\\*.frm", "sub\\"}, {"sub/*.frm", "sub/"}, {"SUB\\?PPLE.FRM", "sub\\"}};
  for (const auto& c : cases) {
    ScratchDir dir;
    dir.write("sub/apple.frm", "Apple { z=1 }\n");
    dir.write("sub/notes.txt", "Note { z=2 }\n");
    dir.write("apart.frm", "Apart { z=3 }\n");  // same name pattern, wrong directory
    RunResult r = run_tessera(dir, {c.pattern});
    EXPECT_EQ(r.exit_code, 0) << c.pattern << "\n" << r.err;
    EXPECT_TRUE(contains(r.out, analyzed(1))) << c.pattern << "\n" << r.out;
    EXPECT_TRUE(contains(dir.read("_a.frm"), kTagLineStart + c.directory + "apple.frm\r\n"))
        << c.pattern << "\n"
        << dir.read("_a.frm");
    EXPECT_FALSE(contains(dir.read("_a.frm"), "Apart")) << c.pattern;
  }
  // Two matches in the directory, each with the directory part.
  ScratchDir dir;
  dir.write("sub/apple.frm", "Apple { z=1 }\n");
  dir.write("sub/berry.frm", "Berry { z=1 }\n");
  RunResult r = run_tessera(dir, {"sub\\*.frm"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, analyzed(2))) << r.out;
  EXPECT_TRUE(contains(dir.read("_a.frm"), ";SOURCE: sub\\apple.frm\r\n"));
  EXPECT_TRUE(contains(dir.read("_b.frm"), ";SOURCE: sub\\berry.frm\r\n"));
}

TEST(WindowsWildcards, QuotedPatternIsNeverExpanded) {
  WINDOWS_BUILD_ONLY();
  ScratchDir dir;
  dir.write("apple.frm", "Apple { z=1 }\n");
  dir.write("berry.frm", "Berry { z=1 }\n");
  // Unquoted, the pattern is two file names and /r refuses them...
  RunResult r = run_tessera_raw(dir, "*.frm /r");
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, kBanner + kInvalidR);
  // ...quoted, it is the one name "*.frm".
  r = run_tessera_raw(dir, "\"*.frm\" /r");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, kBanner + reconstruction_messages("*.frm", 0, false));
  // Without /r, the quoted pattern is an input that cannot be opened.
  r = run_tessera_raw(dir, "\"sub\\*.frm\"");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, kBanner + "\nCould not open sub\\*.frm: No such file or directory\n");
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"apple.frm", "berry.frm", "reconstr.frm"}));
  // A quoted name with a blank in it is one argument.
  dir.write("my apple.frm", "Myapple { z=1 }\n");
  r = run_tessera_raw(dir, "\"my apple.frm\"");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, analyzed(1))) << r.out;
  EXPECT_TRUE(contains(dir.read("_m.frm"), ";SOURCE: my apple.frm\r\n"));
}

TEST(WindowsWildcards, PatternMatchingNothingArrivesAsTyped) {
  WINDOWS_BUILD_ONLY();
  ScratchDir dir;
  dir.write("apple.frm", "Apple { z=1 }\n");
  dir.write("folder.par/inner.par", "x { z=1 }\n");  // a directory never matches
  struct Case {
    std::string pattern;
  } cases[] = {{"*.par"}, {"Q*.FRM"}, {"nosuch\\*.frm"}};
  for (const auto& c : cases) {
    RunResult r = run_tessera(dir, {c.pattern, "/h"});
    EXPECT_EQ(r.exit_code, 1) << c.pattern;
    EXPECT_EQ(r.err, kBanner + "\nCould not open " + c.pattern + ": No such file or directory\n")
        << c.pattern;
  }
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"apple.frm"}));
}

TEST(WindowsWildcards, ReconstructionWithAPattern) {
  WINDOWS_BUILD_ONLY();
  ScratchDir dir;
  dir.write("apple.frm", "Apple { z=1 }\n");
  dir.write("apricot.par", "frm:Apricot { z=1 }\n");
  dir.write("maple.frm/inside.frm", "Inside { z=1 }\n");  // a directory: no match
  ASSERT_EQ(run_tessera(dir, {"apple.frm"}).exit_code, 0);

  // One match: accepted, and the reconstruction names the file found.
  RunResult r = run_tessera(dir, {"*PLE.frm", "/r"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, kBanner + reconstruction_messages("apple.frm", 1, false));
  EXPECT_TRUE(dir.exists("reconstr.frm"));
  // Two matches: refused by the count of file names, as if both were typed.
  r = run_tessera(dir, {"ap*.*", "/r"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, kBanner + kInvalidR);
  r = run_tessera(dir, {"/r", "ap*", "/dquip"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, kBanner + kInvalidR + kBadNote);
}

TEST(WindowsWildcards, NamesOutsideAsciiSurvive) {
  WINDOWS_BUILD_ONLY();
  ScratchDir dir;
  const std::string name = "\xC3\xA9t\xC3\xA9.frm";  // "été.frm" in UTF-8
  dir.write(name, "Summer { z=1 }\n");
  for (const std::string& arg : {name, std::string("?t?.frm")}) {
    ScratchDir d;
    d.write(name, "Summer { z=1 }\n");
    RunResult r = run_tessera(d, {arg});
    EXPECT_EQ(r.exit_code, 0) << arg << "\n" << r.err;
    EXPECT_TRUE(contains(r.out, analyzed(1))) << arg;
    EXPECT_TRUE(contains(d.read("_s.frm"), kTagLineStart + name + "\r\n")) << arg;
  }
}

TEST(WindowsFormFiles, FormFileNamesIgnoreLetterCase) {
  WINDOWS_BUILD_ONLY();
  {
    // The summary counts _A.FRM as _a.frm.
    ScratchDir dir;
    dir.write("_A.FRM", "Apple { z=1 }\nAvocado { z=2 }\n");
    dir.write("_Vk3.Frm", "Vask3 { z=1 }\n");
    dir.write("_old.frm", "Old { z=1 }\n");  // not a form file in any case
    RunResult r = run_tessera(dir, {"/s"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string sum = dir.read("tessera.sum");
    EXPECT_TRUE(
        contains(sum, "\r\n   a      2     0     2       0     0     0       2     0     2\r\n"))
        << sum;
    EXPECT_TRUE(
        contains(sum, "\r\n vk3      1     0     1       0     0     0       1     0     1\r\n"))
        << sum;
    EXPECT_TRUE(
        contains(sum, "\r\nTOTAL     3     0     3       0     0     0       3     0     3\r\n"))
        << sum;
  }
  {
    // Entries are filed into _A.FRM, which is _a.frm; no second file appears,
    // and a known entry is recognised there.
    ScratchDir dir;
    dir.write("_A.FRM", "Apple { z=1 }\n");
    dir.write("in.frm", "Apple { z=1 }\nAvocado { z=2 }\n");
    RunResult r = run_tessera(dir, {"in.frm"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> a_files;
    for (const auto& f : dir.files())
      if (f == "_a.frm" || f == "_A.FRM") a_files.push_back(f);
    ASSERT_EQ(a_files.size(), 1u) << ::testing::PrintToString(dir.files());
    std::string a = dir.read(a_files[0]);
    EXPECT_TRUE(contains(a, "Apple { z=1 }")) << a;
    EXPECT_TRUE(contains(a, "Avocado { z=2 \r\n  ;SOURCE: in.frm\r\n}")) << a;
    EXPECT_FALSE(contains(a, "Apple { z=1\r\n  ;SOURCE")) << a;
    EXPECT_FALSE(dir.exists("_adup.frm"));
  }
  {
    // /a alphabetises a form file whatever the case of its name.
    ScratchDir dir;
    dir.write("_B.FRM", "Berry { z=2 }\r\nBanana { z=1 }\r\n");
    RunResult r = run_tessera(dir, {"/a"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string b = dir.exists("_b.frm") ? dir.read("_b.frm") : dir.read("_B.FRM");
    EXPECT_LT(b.find("Banana"), b.find("Berry")) << b;
    EXPECT_FALSE(dir.exists("orderfrm.tmp"));
  }
}

}  // namespace
}  // namespace tessera::testing
