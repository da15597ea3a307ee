// The alphabetiser and the reconstruction end to end: the real binary in a
// scratch directory with a frozen clock; standard output, standard error,
// exit code and every file compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formfiles/form_file_table.h"
#include "formula/entry_lookup.h"
#include "formula/entry_scanner.h"
#include "platform/paths.h"
#include "platform/posix_platform.h"
#include "run/run_context.h"
#include "support/e2e_harness.h"
#include "support/expected_output.h"
#include "support/test_support.h"

namespace tessera::testing {
namespace {
using enum lookup_result;

// ---- alphabetiser -------------------------------------------------------

TEST(AlphabetizerE2E, NoFormFiles) {
  ScratchDir dir;
  // With no form file to sort, the run still succeeds: it prints a summary of zeros and the
  // heading, but no progress mark.
  RunResult r = run_tessera(dir, {"/a"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, run_summary(0, 0, 0, 0, 0));
  EXPECT_EQ(r.err, kBanner + kAlphabetizeHeading + kElapsedZero);
  EXPECT_TRUE(dir.files().empty());
}

// The input holds entries for one form file, _m.frm; the other files lie there unsorted
// beforehand, so an untouched file can be told from a sorted one by the order of its two entries.
TEST(AlphabetizerE2E, SortsChangedFilesOnlyAndLeavesForeignFiles) {
  ScratchDir dir;
  dir.write("in.frm", "mb { 1 }\nma { 2 }\n");
  dir.write("_b.frm", "b2 { 1 }\nb1 { 2 }\n");
  dir.write("_mine.frm", "m2 { 1 }\nm1 { 2 }\n");
  dir.write("_A.frm", "a2 { 1 }\na1 { 2 }\n");
  dir.write("_extra.frm", "x2 { 1 }\r\nx1 { 2 }\r\n");
  RunResult r = run_tessera(dir, {"in.frm"});
  EXPECT_EQ(r.exit_code, 0);
  // mb comes first in the input but ma first here, so the order shows the sort and not the filing.
  // The tag line goes in just before the closing brace, which is why a blank stays behind the 2.
  EXPECT_EQ(dir.read("_m.frm"), crlf("\n"
                                     "\nma { 2 \n  ;SOURCE: in.frm\n}\n\n"
                                     "\nmb { 1 \n  ;SOURCE: in.frm\n}\n\n"));
  // This file comes out sorted although in.frm has no entry for it, unlike _b.frm, which keeps its
  // order because the run filed nothing into it.
  EXPECT_EQ(dir.read("_extra.frm"), crlf("\n\nx1 { 2 }\n\n\nx2 { 1 }\n\n"));
  EXPECT_EQ(dir.read("_b.frm"), "b2 { 1 }\nb1 { 2 }\n");
  EXPECT_EQ(dir.read("_mine.frm"), "m2 { 1 }\nm1 { 2 }\n");
  // This holds also where letter case is ignored and the name counts as _a.frm: in.frm has no
  // entry beginning with a, so that form file is unchanged as well.
  EXPECT_EQ(dir.read("_A.frm"), "a2 { 1 }\na1 { 2 }\n");
  EXPECT_FALSE(dir.exists("orderfrm.tmp"));
  // _A.frm _b.frm _extra.frm _m.frm _mine.frm
  std::string tail = kAlphabetizeHeading + marks(5) + kElapsedZero;
  // If the output were shorter than the tail, the subtraction below would wrap around and substr
  // would throw; the assertion ends the test with a plain failure first.
  ASSERT_GE(r.err.size(), tail.size());
  // Just the end is compared, because the messages of the filing come before it. Five marks for
  // two sorted files show that a file passed over gets its mark too.
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
}

// The entries are chosen for their ties. Spiral and spiral are equal when case is ignored, and the
// two long names agree in their first 18 characters and differ in the 19th, X against A. Both
// pairs must keep the order they had in the file, so X stays before A.
TEST(AlphabetizerE2E, AllSwitchSortsEveryFormFileAndSortingAgainGivesTheSameBytes) {
  ScratchDir dir;
  dir.write("_b.frm",
            "; remark\nSpiral { 1 }\nb2 { 1 }\ncomment { c }\nspiral { 2 }\n"
            "abcdefghijklmnopqrX { 3 }\nabcdefghijklmnopqrA { 4 }\n");
  // A form file without an entry: the remark is dropped by the sort and one empty line is what
  // remains.
  dir.write("_q_dup.frm", "; only a remark\n");
  RunResult r = run_tessera(dir, {"/a"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, kBanner + kAlphabetizeHeading + marks(2) + kElapsedZero);
  // The remark and the entry named comment are gone; the sort writes back the formulas alone, each
  // with an empty line before and after it.
  const std::string sorted = crlf(
      "\n"
      "\nabcdefghijklmnopqrX { 3 }\n\n"
      "\nabcdefghijklmnopqrA { 4 }\n\n"
      "\nb2 { 1 }\n\n"
      "\nSpiral { 1 }\n\n"
      "\nspiral { 2 }\n\n");
  EXPECT_EQ(dir.read("_b.frm"), sorted);
  EXPECT_EQ(dir.read("_q_dup.frm"), "\r\n");
  // A second sort reads what the first one wrote. Were ties not kept in file order, or the empty
  // lines added to those already there, the bytes would change here.
  r = run_tessera(dir, {"/a"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("_b.frm"), sorted);
  EXPECT_EQ(dir.read("_q_dup.frm"), "\r\n");
  EXPECT_FALSE(dir.exists("orderfrm.tmp"));
}

// The limit is tested from both sides: 1900 entries are refused, 1899 are sorted. _c.frm comes
// after both, to show that a refusal does not stop the files behind it.
TEST(AlphabetizerE2E, LimitOf1900Entries) {
  ScratchDir dir;
  const std::string big = numbered_entries(1900);
  dir.write("_a.frm", big);
  dir.write("_b.frm", numbered_entries(1899));
  dir.write("_c.frm", "c2 { 1 }\nc1 { 2 }\n");
  RunResult r = run_tessera(dir, {"/a"});
  EXPECT_EQ(r.exit_code, 0);
  // The mark of _a.frm is written before its entries turn out to be too many, so one mark stands
  // before the message and the two of _b.frm and _c.frm after it. The refusal leaves the exit code
  // at 0.
  EXPECT_EQ(r.err, kBanner + kAlphabetizeHeading + marks(1) +
                       "\n_a.frm has too many entries to sort. Sort of that file not done.\n" +
                       marks(2) + kElapsedZero);
  EXPECT_EQ(dir.read("_a.frm"), big);
  EXPECT_EQ(dir.read("_b.frm"), crlf(numbered_sorted(1899)));
  EXPECT_EQ(dir.read("_c.frm"), crlf("\n\nc1 { 2 }\n\n\nc2 { 1 }\n\n"));
  EXPECT_FALSE(dir.exists("orderfrm.tmp"));
}

TEST(AlphabetizerE2E, StaleTemporaryFileIsEmptiedAndRemoved) {
  ScratchDir dir;
  dir.write("orderfrm.tmp", "saved by a failed run\n");
  dir.write("_a.frm", "a2 { 1 }\na1 { 2 }\n");
  RunResult r = run_tessera(dir, {"/a"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_FALSE(dir.exists("orderfrm.tmp"));
  // No text of the old temporary file may turn up here: the sort must start from an empty file and
  // not append to what a former run left.
  EXPECT_EQ(dir.read("_a.frm"), crlf("\n\na1 { 2 }\n\n\na2 { 1 }\n\n"));
}

// Whether it reaches a file of formulas or nothing at all, a link named
// orderfrm.tmp is nobody's sort: emptied, read or renamed it would change or
// bring in a file outside the collection.
TEST(AlphabetizerE2E, ALinkNamedOrderfrmTmpIsRefusedAndWhatItReachesIsLeftAlone) {
  if (testing_windows_binary()) GTEST_SKIP() << "wine shows a link as the file it reaches";
  namespace fs = std::filesystem;
  using Files = std::map<std::string, std::string>;
  // The link to nothing is a case of its own: a test for existence that follows links would report
  // no such file, and the run would go on.
  for (const bool reaches_a_file : {true, false}) {
    SCOPED_TRACE(reaches_a_file ? "a link to a file" : "a link to nothing");
    ScratchDir dir, elsewhere;
    const std::string target = elsewhere.path() + "/mine.frm";
    const std::string mine = "a2 { 1 }\na1 { 2 }\n";
    if (reaches_a_file) elsewhere.write("mine.frm", mine);
    fs::create_symlink(target, fs::path(dir.path()) / "orderfrm.tmp");
    dir.write("in.frm", "a3 { 3 }\n");
    dir.write("_b.frm", "b2 { 1 }\nb1 { 2 }\n");
    const Files before = dir.snapshot();
    // One run of each kind: filing, sorting, /s and reconstruction. The first element spells out
    // its type because the element type of the list cannot be deduced from bare braces; the others
    // are then converted to it.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"in.frm"}, {"/a"}, {"/s"}, {"/r", "in.frm"}}) {
      RunResult r = run_tessera(dir, args);
      EXPECT_EQ(r.exit_code, 1) << args[0];
      // Not even the summary is printed, so the refusal comes before the work begins; the snapshot
      // below shows that nothing was filed either.
      EXPECT_EQ(r.out, "") << args[0];
      EXPECT_EQ(r.err, kBanner + kSortTempLink) << args[0];
      EXPECT_EQ(dir.snapshot(), before) << args[0];
      EXPECT_EQ(fs::read_symlink(fs::path(dir.path()) / "orderfrm.tmp"), target);
      // For the link to nothing the other directory must stay empty: opening the link for writing
      // would have created mine.frm there.
      const Files untouched = reaches_a_file ? Files{{"mine.frm", mine}} : Files{};
      EXPECT_EQ(elsewhere.snapshot(), untouched);
    }
    // Once it is gone, runs go on as usual.
    fs::remove(fs::path(dir.path()) / "orderfrm.tmp");
    RunResult r = run_tessera(dir, {"in.frm"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(dir.read("_a.frm"), crlf("\n\na3 { 3 \n  ;SOURCE: in.frm\n}\n\n"));
  }
}

TEST(AlphabetizerE2E, ProgressMarksFollowTheDate) {
  // The text has 28 characters and the test makes 30 files, so marks 29 and 30 are the two
  // exclamation marks that follow once the text is used up.
  const std::string text = "Go Dorizuzo. Beat Ohio State";
  struct Case {
    const char* time;
    std::string marks;
  };
  // The times lie on both sides of the limits: the text runs from the first minute of 1 November
  // to the end of the 22nd, and midnight of the 23rd is back to plain marks. October and December
  // show that the month counts and not just the day.
  const Case cases[] = {
      {"2026-11-01 00:00:00", text + "!!"}, {"2026-11-05 10:00:00", text + "!!"},
      {"2026-11-22 23:59:00", text + "!!"}, {"2026-11-23 00:00:00", marks(30)},
      {"2026-10-05 10:00:00", marks(30)},   {"2026-12-05 10:00:00", marks(30)},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    // These names fit the search without being form files, so each brings a mark while its
    // content, which is no entry, is left out of the sort.
    for (int i = 0; i < 30; ++i) dir.write("_mine" + std::to_string(10 + i) + ".frm", "x");
    RunOptions options;
    options.frozen_time = c.time;
    RunResult r = run_tessera(dir, {"/a"}, options);
    EXPECT_EQ(r.exit_code, 0) << c.time;
    EXPECT_EQ(r.err, kBanner + kAlphabetizeHeading + c.marks + kElapsedZero) << c.time;
  }
}

TEST(AlphabetizerE2E, NovemberMarksOnASortingRun) {
  ScratchDir dir;
  // No form file exists beforehand; the two entries create _b.frm and _a.frm, hence two marks, the
  // first two letters of the text.
  dir.write("in.frm", "b { 1 }\na { 2 }\n");
  RunOptions options;
  options.frozen_time = "2026-11-05 10:00:00";
  RunResult r = run_tessera(dir, {"in.frm"}, options);
  EXPECT_EQ(r.exit_code, 0);
  std::string tail = kAlphabetizeHeading + "Go" + kElapsedZero;  // _a.frm and _b.frm
  ASSERT_GE(r.err.size(), tail.size());
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
}

// On a terminal that shows UTF-8 each mark of code 254 is written as the
// square it stands for, U+25A0; on any other terminal, and redirected, as
// the byte. The November text is text on every console.
TEST(AlphabetizerE2E, ProgressMarksOnATerminal) {
  if (testing_windows_binary()) GTEST_SKIP() << "pseudo-terminals are the Linux build's";
  const std::string square = "\xE2\x96\xA0";
  const std::string clear = kClearScreen;
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> environment;
    bool terminal;
    const char* time;
    std::string err;
  };
  // Empty values count as unset. They keep the locale of whoever runs the tests from deciding the
  // outcome.
  const std::vector<std::pair<std::string, std::string>> no_locale = {
      {"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", ""}};
  // The additions stand behind the blanks, so for a name given twice, such as LC_ALL, the later
  // value has to be the one that holds.
  auto with = [&](std::vector<std::pair<std::string, std::string>> more) {
    auto env = no_locale;
    env.insert(env.end(), more.begin(), more.end());
    return env;
  };
  const std::string tail = kAlphabetizeHeading;
  // Three files give three marks in each case. The locale cases pin the order of precedence:
  // LC_ALL before LC_CTYPE before LANG, with a contrary value in the weaker variable. In November
  // the third mark is the blank after Go, so the expected text ends in a space.
  const Case cases[] = {
      {"UTF-8 terminal", with({{"LC_ALL", "C.UTF-8"}}), true, "2026-12-22 10:00:00",
       clear + kBanner + tail + square + square + square + kElapsedZero},
      {"UTF-8 from LANG", with({{"LANG", "C.UTF-8"}}), true, "2026-12-22 10:00:00",
       clear + kBanner + tail + square + square + square + kElapsedZero},
      {"UTF-8 from LC_CTYPE", with({{"LC_CTYPE", "C.UTF-8"}, {"LANG", "C"}}), true,
       "2026-12-22 10:00:00", clear + kBanner + tail + square + square + square + kElapsedZero},
      {"LC_ALL wins", with({{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}), true, "2026-12-22 10:00:00",
       clear + kBanner + tail + marks(3) + kElapsedZero},
      {"C terminal", with({{"LC_ALL", "C"}}), true, "2026-12-22 10:00:00",
       clear + kBanner + tail + marks(3) + kElapsedZero},
      {"no locale at all", no_locale, true, "2026-12-22 10:00:00",
       clear + kBanner + tail + marks(3) + kElapsedZero},
      {"redirected", with({{"LC_ALL", "C.UTF-8"}}), false, "2026-12-22 10:00:00",
       kBanner + tail + marks(3) + kElapsedZero},
      {"November on UTF-8", with({{"LC_ALL", "C.UTF-8"}}), true, "2026-11-05 10:00:00",
       clear + kBanner + tail + "Go " + kElapsedZero},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("_a.frm", "a2 { 2 }\na1 { 1 }\n");
    dir.write("_b.frm", "b1 { 1 }\n");
    dir.write("_mine.frm", "x");
    RunOptions options;
    options.frozen_time = c.time;
    // Just standard error is put on a terminal. The summary on standard output is therefore
    // expected without the clear-screen sequence in every case.
    options.stderr_terminal = c.terminal;
    options.environment = c.environment;
    RunResult r = run_tessera(dir, {"/a"}, options);
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.out, run_summary(0, 0, 0, 0, 0)) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // The files are the same bytes whatever the console.
    EXPECT_EQ(dir.read("_a.frm"), crlf("\n\na1 { 1 }\n\n\na2 { 2 }\n\n")) << c.what;
  }
}

// ---- reconstruction -----------------------------------------------------

// Standard error of a reconstruction run.
std::string reconstruction_err(const std::string& name, long count, bool note) {
  // note asks for the extra message that the path in the given name is ignored.
  return kBanner + reconstruction_messages(name, count, note);
}

TEST(ReconstructionE2E, GathersTheEntriesTaggedWithTheFile) {
  ScratchDir dir;
  // Of these, f1, f3, f5, f6 and f8 belong to foo.frm: the name may follow a blank, a backslash, a
  // colon or a slash. f2 fails because foo.frm is merely the end of a longer name, f4 because the
  // tag is compared with its letter case, f7 for want of a tag. f8 has two fitting tags and must
  // be copied once.
  const std::string f = tagged_entry("f1", "foo.frm") + tagged_entry("f2", "myfoo.frm") +
                        tagged_entry("f3", "c:\\frm\\foo.frm") + tagged_entry("f4", "FOO.FRM") +
                        tagged_entry("f5", "c:foo.frm") + tagged_entry("f6", "sub/foo.frm") +
                        "\nf7 { no tag }\n" +
                        "\nf8 { z=1\n  ;SOURCE: foo.frm\n  ;SOURCE: c:foo.frm\n}\n";
  dir.write("_f.frm", f);
  dir.write("_f_dup.frm", tagged_entry("fd", "foo.frm"));
  dir.write("_extra.frm", tagged_entry("x1", "d:foo.frm"));
  dir.write("_mine.frm", tagged_entry("mine", "foo.frm"));
  dir.write("_A.frm", tagged_entry("upper", "foo.frm"));
  // On Windows letter case is ignored: _A.frm is the form file _a.frm.
  const bool windows = testing_windows_binary();
  // The name is given in capitals and is lowered before the search; that is why it finds the tags
  // in small letters and not the one of f4.
  RunResult r = run_tessera(dir, {"/r", "FOO.FRM"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  // Seven are x1 from _extra.frm, the five of _f.frm and fd from _f_dup.frm; the entry of _A.frm
  // makes the eighth on Windows. _mine.frm is no form file and adds nothing.
  EXPECT_EQ(r.err, reconstruction_err("foo.frm", windows ? 8 : 7, false));
  // The entries follow the order of the form files, and within a file their own order, so x1
  // precedes f1 and fd comes last.
  EXPECT_EQ(dir.read("reconstr.frm"),
            crlf(reconstruction_header("foo.frm") +
                 (windows ? copied_entry("upper", "foo.frm") : std::string()) +
                 copied_entry("x1", "d:foo.frm") + copied_entry("f1", "foo.frm") +
                 copied_entry("f3", "c:\\frm\\foo.frm") + copied_entry("f5", "c:foo.frm") +
                 copied_entry("f6", "sub/foo.frm") +
                 "\nf8 { z=1\n  ;SOURCE: foo.frm\n  ;SOURCE: c:foo.frm\n}\n\n" +
                 copied_entry("fd", "foo.frm")));
  EXPECT_EQ(dir.read("_f.frm"), f);
  EXPECT_FALSE(dir.exists("orderfrm.tmp"));
}

TEST(ReconstructionE2E, ATabBeforeTheNameCountsLikeASpace) {
  // Tag lines typed by hand, with a tab where the sorting run puts a space.
  ScratchDir dir;
  // f1 and f3 fit, f2 has a longer name, and f4 has a vertical tab, which does not count as a
  // blank. The literal of f4 is split after \x0b because a hex escape takes in as many hex digits
  // as follow, and the f of foo would be one.
  const std::string f =
      "\r\nf1 { z=1\r\n\t;SOURCE:\tfoo.frm\r\n}\r\n"
      "\r\nf2 { z=2\r\n  ;SOURCE:\tmyfoo.frm\r\n}\r\n"
      "\r\nf3 { z=3 ;SOURCE: from\tfoo.frm\r\n}\r\n"
      "\r\nf4 { z=4\r\n  ;SOURCE:\x0b"
      "foo.frm\r\n}\r\n";
  dir.write("_f.frm", f);
  // The switch stands behind the name here, unlike in the other tests; the order of the arguments
  // must not matter.
  RunResult r = run_tessera(dir, {"foo.frm", "/r"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, reconstruction_err("foo.frm", 2, false));
  EXPECT_EQ(dir.read("reconstr.frm"),
            crlf(reconstruction_header("foo.frm") + "\nf1 { z=1\n\t;SOURCE:\tfoo.frm\n}\n\n" +
                 "\nf3 { z=3 ;SOURCE: from\tfoo.frm\n}\n\n"));
  EXPECT_EQ(dir.read("_f.frm"), f);
}

TEST(ReconstructionE2E, PathIsIgnoredWithANote) {
  for (const std::string name : {"c:\\fractint\\foo.frm", "c:foo.frm", "sub/foo.frm"}) {
    ScratchDir dir;
    dir.write("_f.frm", tagged_entry("f1", "foo.frm"));
    RunResult r = run_tessera(dir, {"/r", name});
    EXPECT_EQ(r.exit_code, 0) << name;
    // The messages repeat the name as it was typed, with its path, while the header in
    // reconstr.frm and the search use the bare foo.frm.
    EXPECT_EQ(r.err, reconstruction_err(name, 1, true)) << name;
    EXPECT_EQ(dir.read("reconstr.frm"),
              crlf(reconstruction_header("foo.frm") + copied_entry("f1", "foo.frm")))
        << name;
  }
}

TEST(ReconstructionE2E, NothingFoundAndTwoRunsAppendTwoSections) {
  ScratchDir dir;
  dir.write("_a.frm", tagged_entry("a1", "bar.frm"));
  RunResult r = run_tessera(dir, {"/r", "foo.frm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, reconstruction_err("foo.frm", 0, false));
  // This spells the line out once, so that a mistake in the helper that builds the expected text
  // cannot hide a wrong count.
  EXPECT_NE(r.err.find("\nDONE! 0 entries found.\n\n"), std::string::npos);
  // The header is written even when no entry is found, and the next run must add its section
  // behind it and not replace the file.
  EXPECT_EQ(dir.read("reconstr.frm"), crlf(reconstruction_header("foo.frm")));
  r = run_tessera(dir, {"/r", "bar.frm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, reconstruction_err("bar.frm", 1, false));
  EXPECT_EQ(dir.read("reconstr.frm"),
            crlf(reconstruction_header("foo.frm") + reconstruction_header("bar.frm") +
                 copied_entry("a1", "bar.frm")));
}

// The names sit close to the allowed ones: no extension, one letter too many, one too few, and
// another one altogether. The form file has an entry tagged with the very same name, so the
// extension alone can be the reason for the refusal.
TEST(ReconstructionE2E, ExtensionMustBeFrmOrPar) {
  for (const std::string name : {"foo", "foo.frms", "foo.fr", "foo.txt"}) {
    ScratchDir dir;
    dir.write("_f.frm", tagged_entry("f1", name));
    RunResult r = run_tessera(dir, {"/r", name});
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_EQ(r.out, "") << name;
    EXPECT_EQ(r.err, kBanner + "Reconstructing " + name + ".\n" + kBadExtension) << name;
    EXPECT_FALSE(dir.exists("reconstr.frm")) << name;
  }
}

TEST(ReconstructionE2E, RoundTripOfASortingRun) {
  ScratchDir dir;
  dir.write("one.frm",
            "Mand { z=0: z=z*z+pixel, |z|<4 }\nSpiral(xaxis) {\n  z=pixel:\n"
            "  z=z*z*z+c\n  |z|<=4 }\n");
  // img is a parameter set and no formula; what follows frm: is the one entry this file
  // contributes, hence the count of 1 below.
  dir.write("two.par", "img {\n  type=formula\n}\nfrm:Julia {\n z=pixel: z=z*z+p1, |z|<4 }\n");
  ASSERT_EQ(run_tessera(dir, {"one.frm", "two.par"}).exit_code, 0);
  RunResult r = run_tessera(dir, {"/r", "one.frm"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, reconstruction_err("one.frm", 2, false));
  EXPECT_EQ(
      dir.read("reconstr.frm"),
      crlf(reconstruction_header("one.frm") +
           "\nMand { z=0: z=z*z+pixel, |z|<4 \n  ;SOURCE: one.frm\n}\n\n" +
           "\nSpiral(xaxis) {\n  z=pixel:\n  z=z*z*z+c\n  |z|<=4 \n  ;SOURCE: one.frm\n}\n\n"));
  // reconstr.frm still holds the section of one.frm and gets a second one, so the count is checked
  // here and not the file.
  r = run_tessera(dir, {"/r", "two.par"});
  EXPECT_EQ(r.err, reconstruction_err("two.par", 1, false));
}

// An entry of a form file that the sorting run tagged with an input's name.
struct TaggedEntry {
  std::string form_file;
  // Its start_pos is an offset into form_file, good as long as that file is not rewritten. The
  // reconstruction runs below just read the form files.
  entry_record record;
};

TEST(ReconstructionE2E, CorpusRoundTrip) {
  const std::string corpus = corpus_dir();
  if (corpus.empty())
    GTEST_SKIP() << "the shared corpus (../shared/corpus beside the checkout) is absent";
  ScratchDir dir;
  const std::vector<std::string> inputs = copy_corpus(corpus, dir);
  ASSERT_FALSE(inputs.empty());
  ASSERT_EQ(run_tessera(dir, inputs).exit_code, 0);

  // The test reads the form files itself with the program's own scanner, inside the test process,
  // and so has a list of its own to hold against what the real binary reports.
  PosixPlatform platform;
  RunContext ctx(platform, {"tessera"});
  // The test process does not run in the scratch directory, so names need this prefix when opened
  // here; the names handed to the binary do not.
  const std::string root = dir.path() + "/";
  // Every entry of the form files, by the tag that the run gave it.
  std::map<std::string, std::vector<TaggedEntry>> by_tag;
  long tagged_entries = 0;
  for (const std::string& name : dir.files()) {
    if (!is_form_file(name)) continue;
    auto stream = TextStream::open(platform, root + name, OpenMode::read);
    ASSERT_TRUE(stream) << name;
    entry_record entry;
    while (find_next_entry(ctx.diag, *stream, entry, nullptr, false)) {
      // The scanner leaves the stream just behind the entry. The entry is read again from its
      // start up to this offset, which puts the stream back where the next search has to go on.
      const std::int64_t after = stream->tell();
      ASSERT_TRUE(stream->seek(entry.start_pos));
      std::string text;
      while (stream->tell() < after) text.push_back(static_cast<char>(stream->get()));
      // The run's tag line is the last line of the body.
      std::size_t brace = text.rfind('}');
      // The search runs backwards from the closing brace, so an entry that already had a tag line
      // when it was filed yields the run's tag and not the older one.
      std::size_t mark = text.rfind(kTagLineStart, brace);
      ASSERT_NE(mark, std::string::npos) << name << ": " << entry.name.view();
      std::size_t end = text.find('\n', mark);
      std::string tag = text.substr(mark + kTagLineStart.size(), end - mark - kTagLineStart.size());
      by_tag[tag].push_back({name, entry});
      ++tagged_entries;
    }
  }
  // Without a single entry the comparisons below would pass with nothing checked.
  EXPECT_GT(tagged_entries, 0);

  long checked = 0;
  for (const std::string& input : inputs) {
    // The run writes its tags in small letters, so an input copied as ABC.FRM is looked up as
    // abc.frm.
    const std::string tag = to_lower(input);
    // Reconstruction appends to this file. Left in place, it would add the entries of the former
    // inputs to the count below.
    std::filesystem::remove(root + "reconstr.frm");
    RunResult r = run_tessera(dir, {"/r", input});
    ASSERT_EQ(r.exit_code, 0) << input << "\n" << r.out << r.err;
    const long found = number_after(r.err, "DONE! ");
    ASSERT_GE(found, 0) << r.err;
    // An input that filed nothing gets an empty list here, and the loop over expected does nothing
    // for it.
    const auto& expected = by_tag[tag];
    // Entries that already carried a tag line naming this file count too.
    EXPECT_GE(found, static_cast<long>(expected.size())) << input;
    auto rebuilt = TextStream::open(platform, root + "reconstr.frm", OpenMode::read);
    ASSERT_TRUE(rebuilt) << input;
    // The entries are counted in the file itself, so the number in the message is checked against
    // what was really written.
    long in_rebuilt = 0;
    entry_record entry;
    while (find_next_entry(ctx.diag, *rebuilt, entry, nullptr, false)) ++in_rebuilt;
    EXPECT_EQ(in_rebuilt, found) << input;
    for (const TaggedEntry& t : expected) {
      auto form = TextStream::open(platform, root + t.form_file, OpenMode::read);
      ASSERT_TRUE(form);
      // The name alone would not do: found_same requires that the entry in reconstr.frm matches
      // the one at start_pos in the form file, so a damaged copy fails too.
      EXPECT_EQ(lookup_entry(ctx.diag, *rebuilt, *form, t.record.name, t.record.paren_text,
                             t.record.start_pos),
                found_same)
          << input << ": " << t.record.name.view() << " from " << t.form_file;
      ++checked;
    }
  }
  // Every entry that the run added came from one of the inputs.
  EXPECT_EQ(checked, tagged_entries);
  ctx.console.flush_all();
}

}  // namespace
}  // namespace tessera::testing
