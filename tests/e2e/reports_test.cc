// tessera.log and tessera.sum as the real program writes them, with the
// clock frozen.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/expected_output.h"

namespace tessera::testing {
namespace {

// Lets a test give each run its own clock, which the tests with two runs in one directory need to
// tell the sections apart.
RunOptions at(const std::string& frozen_time) {
  RunOptions o;
  o.frozen_time = frozen_time;
  return o;
}

// Shown in a heading as "03/07/1997 at 10:15am", the default of `when` in both builders below, so
// the two must change together.
const RunOptions kMarch7 = at("1997-03-07 10:15:00");

// `mode_line` is either empty or a whole line with its own line end, because the column titles
// follow it directly. Line ends are LF here; the tests pass the result through crlf() before
// comparing.
std::string log_heading(std::string_view mode_line,
                        std::string_view when = "03/07/1997 at 10:15am") {
  return "\n\n        RESULTS OF TESSERA.EXE RUN " + std::string(when) +
         ".\n"
         "        =================================================\n\n" +
         std::string(mode_line) + "FILE              FORMULA         DISPOSITION\n";
}

// One summary section: the nine numbers of each row that is not all zeros
// given by its label, the TOTAL row, and the run counters.
struct SummaryCounts {
  // Keys are the labels without their leading blanks: "m" for a letter, but "vk " with its
  // trailing blank. A key that matches no label is silently ignored and its row is expected as
  // zeros. The nine numbers are BEG, ADD and TOT for the main file, its _dup twin and both
  // together.
  std::map<std::string, std::vector<int>> rows;
  // Not derived from `rows`: a test states the sums itself, so that a wrong sum in the program is
  // not copied into the expectation.
  std::vector<int> total = std::vector<int>(9, 0);
  // Also stated by hand; in these tests looked_at equals added + dups + skipped.
  int files = 0, added = 0, dups = 0, skipped = 0, looked_at = 0;
};

// `n` must hold at least nine numbers, as the indexes are not checked. Small numbers give 9 * 5
// digits and blanks plus 12 separating blanks, 57 characters; even nine 11-character ints need
// 111, which fits the buffer.
std::string nine(const std::vector<int>& n) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%5d %5d %5d   %5d %5d %5d   %5d %5d %5d", n[0], n[1], n[2], n[3],
                n[4], n[5], n[6], n[7], n[8]);
  return buf;
}

// Builds the complete table, zero rows included, so a test names just the rows it expects to
// differ from zero.
std::string summary_section(const SummaryCounts& c,
                            std::string_view when = "03/07/1997 at 10:15am") {
  std::string s = "\n\n        SUMMARY OF TESSERA FILES -  " + std::string(when) +
                  ".\n"
                  "        ==================================================\n\n"
                  "                           NUMBER OF ENTRIES\n"
                  "        -------------------------------------------------------\n"
                  "         _?.FRM FILES        _DUP.FRM FILES           TOTAL\n"
                  "        ---------------     ---------------     ---------------\n"
                  " LTR    BEG   ADD   TOT     BEG   ADD   TOT     BEG   ADD   TOT\n"
                  " ---    ---   ---   ---     ---   ---   ---     ---   ---   ---\n\n";
  std::vector<std::string> labels;
  // The order of the labels is the order of the rows in the file. Letters, "vk ", vk0 to vk9, num
  // and chr make 26 + 1 + 10 + 2 = 39 rows, each for a main file and its twin, hence 78 form
  // files. Each label is three characters wide to keep the columns in line.
  for (char l = 'a'; l <= 'z'; ++l) labels.push_back(std::string("  ") + l);
  labels.push_back("vk ");
  for (char d = '0'; d <= '9'; ++d) labels.push_back(std::string("vk") + d);
  labels.push_back("num");
  labels.push_back("chr");
  for (const std::string& label : labels) {
    // "  m" is looked up as "m", while "vk " does not begin with a blank and keeps its padding.
    std::string key = label[0] == ' ' ? label.substr(2) : label;
    auto it = c.rows.find(key);
    // One blank, three of label and two blanks take six characters, as "TOTAL " does, so the sums
    // stand under their columns.
    s += " " + label + "  " + nine(it == c.rows.end() ? std::vector<int>(9, 0) : it->second) + "\n";
  }
  s += "       ----  ----  ----    ----  ----  ----    ----  ----  ----\n\n";
  s += "TOTAL " + nine(c.total) + "\n";
  s += "       ====  ====  ====    ====  ====  ====    ====  ====  ====\n\n";
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "Summary of this run: (.frm files analyzed = %d)\n\n"
                "        Original entries added    %5d\n"
                "        Duplicate entries added   %5d  (same name, different formula)\n"
                "        Entries skipped           %5d  (same name and formula)\n\n"
                "        Total entries looked at   %5d\n\n",
                c.files, c.added, c.dups, c.skipped, c.looked_at);
  return s + buf;
}

TEST(RunLog, ModesWithNothingListed) {
  struct Case {
    const char* the_switch;
    const char* mode_line;
    const char* word;
  };
  // No input file is given, yet a heading and a closing sentence are still expected; the mode
  // changes both the line above the column titles and the verb.
  const Case cases[] = {{"/h", "", "processed"},
                        {"/h+", "   (Additions only)\n", "added"},
                        {"/h-", "   (Skipped entries only)\n", "skipped"}};
  for (const Case& c : cases) {
    // A fresh directory for each case, since a log left by the case before would be appended to.
    ScratchDir dir;
    RunResult r = run_tessera(dir, {c.the_switch}, kMarch7);
    EXPECT_EQ(r.exit_code, 0) << c.the_switch;
    EXPECT_EQ(dir.read("tessera.log"),
              crlf(log_heading(c.mode_line) + "\nNo formula entries were " + c.word + "\n\n"))
        << c.the_switch;
    EXPECT_TRUE(r.err.ends_with(" (See tessera.log for processing details)\n")) << r.err;
  }
}

TEST(RunLog, AllModeWithInputsThatHoldNoEntries) {
  ScratchDir dir;
  // A block named "comment" is no entry, so the file gets no heading line of its own in the log.
  dir.write("empty.frm", "; nothing but a comment line\ncomment { and a block }\n");
  RunResult r = run_tessera(dir, {"/h", "empty.frm"}, kMarch7);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.read("tessera.log"),
            crlf(log_heading("") + "\nNo formula entries were processed\n\n"));
}

TEST(RunLog, HeadingLineForEachRunOfOneInputFile) {
  ScratchDir dir;
  dir.write("a.frm", "Mandel { z=0: z=z*z+pixel, |z|<4 }\nAlpha { z=1 }\n");
  dir.write("B.frm", "Beta { z=2 }\nMandel { z=pixel: z=z*z*z+c }\n");
  // a.frm comes back after B.frm and so gets a second heading. Mandel in B.frm has another formula
  // and goes to the twin; on the second pass over a.frm both entries are already filed and are
  // skipped.
  RunResult r = run_tessera(dir, {"/h", "a.frm", "B.frm", "a.frm"}, kMarch7);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(dir.read("tessera.log"),
            crlf(log_heading("") + "\nA.FRM\n"
                                   "                    mandel       Written to: _m.frm\n"
                                   "                     alpha       Written to: _a.frm\n"
                                   "\nB.FRM\n"
                                   "                      beta       Written to: _b.frm\n"
                                   "                    mandel       Written to: _m_dup.frm\n"
                                   "\nA.FRM\n"
                                   "                    mandel      SKIPPED See: _m.frm\n"
                                   "                     alpha      SKIPPED See: _a.frm\n"
                                   "\n"));
}

TEST(RunLog, TwelveHourClockInTheTitle) {
  struct Case {
    const char* frozen;
    const char* shown;
  };
  // The edges of the 12-hour clock: hour 0 is 12am, hour 12 is 12pm, and 13 becomes " 1", padded
  // with a blank and not a zero. Seconds are dropped, so 23:59:59 stays 11:59pm.
  const Case cases[] = {{"2026-03-07 00:05:00", "03/07/2026 at 12:05am"},
                        {"2026-03-07 11:59:00", "03/07/2026 at 11:59am"},
                        {"2026-03-07 12:30:00", "03/07/2026 at 12:30pm"},
                        {"2026-03-07 13:07:00", "03/07/2026 at  1:07pm"},
                        {"1997-03-07 23:59:59", "03/07/1997 at 11:59pm"},
                        {"2026-12-22 10:00:00", "12/22/2026 at 10:00am"}};
  for (const Case& c : cases) {
    ScratchDir dir;
    RunResult r = run_tessera(dir, {"/h+"}, at(c.frozen));
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(dir.read("tessera.log"), crlf(log_heading("   (Additions only)\n", c.shown) +
                                            "\nNo formula entries were added\n\n"))
        << c.frozen;
  }
}

TEST(RunLog, SecondRunAppendsASection) {
  ScratchDir dir;
  dir.write("a.frm", "Mandel { z=0: z=z*z+pixel, |z|<4 }\n");
  ASSERT_EQ(run_tessera(dir, {"a.frm", "/h+"}, kMarch7).exit_code, 0);
  // Kept before the second run, so that the last check also proves the first section's bytes were
  // left untouched.
  std::string first = dir.read("tessera.log");
  EXPECT_EQ(first, crlf(log_heading("   (Additions only)\n") +
                        "\nA.FRM\n"
                        "                    mandel       Written to: _m.frm\n\n"));
  // The first run filed Mandel in _m.frm of this same directory, which is why it is now skipped.
  ASSERT_EQ(run_tessera(dir, {"a.frm", "/h"}, at("1997-03-08 13:07:00")).exit_code, 0);
  EXPECT_EQ(dir.read("tessera.log"),
            first + crlf(log_heading("", "03/08/1997 at  1:07pm") +
                         "\nA.FRM\n"
                         "                    mandel      SKIPPED See: _m.frm\n\n"));
}

TEST(RunLog, DirectoryInTheWayOfTheLog) {
  ScratchDir dir;
  // A file below that name makes tessera.log a directory, which cannot be opened as a log.
  dir.write("tessera.log/keep", "");
  RunResult r = run_tessera(dir, {"/h"}, kMarch7);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kBanner + "\nCould not open tessera.log: " + directory_open_error() + "\n");
}

TEST(Summary, MainFileAndTwinRow) {
  ScratchDir dir;
  dir.write("in.frm",
            "Mandel { z=0: z=z*z+pixel, |z|<4 }\n"
            "Moo { z=1 }\n"
            "Mu { z=2 }\n"
            "Mandel { z=1: z=z*z*z+pixel, |z|<4 }\n");
  RunResult r = run_tessera(dir, {"/s", "in.frm"}, kMarch7);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  SummaryCounts c;
  // Mandel, Moo and Mu are added to the main file (0, 3, 3), the second Mandel to the twin (0, 1,
  // 1); together 0, 4, 4.
  c.rows["m"] = {0, 3, 3, 0, 1, 1, 0, 4, 4};
  c.total = {0, 3, 3, 0, 1, 1, 0, 4, 4};
  c.files = 1;
  c.added = 3;
  c.dups = 1;
  c.looked_at = 4;
  EXPECT_EQ(dir.read("tessera.sum"), crlf(summary_section(c)));
  EXPECT_TRUE(r.err.ends_with(" (See tessera.sum for summary of tessera files)\n")) << r.err;
}

TEST(Summary, BeginCountsAndARunThatAddsNothing) {
  ScratchDir dir;
  dir.write("_vk.frm", "vask { z=1 }\nvaskx { z=2 }\n");
  dir.write("_vk3.frm", "vask3 { z=3 }\n");
  dir.write("_vk3_dup.frm", "vask3 { z=4 }\n");
  dir.write("_num.frm", "9lives { z=5 }\n");
  dir.write("_chr_dup.frm", "$home { z=6 }\n");
  // Both entries match the name and formula of ones already filed, so they count as skipped and
  // each ADD column stays zero.
  dir.write("in.frm", "vask3 { z=3 }\n9lives { z=5 }\n");
  RunResult r = run_tessera(dir, {"in.frm", "/s"}, kMarch7);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  SummaryCounts c;
  c.rows["vk "] = {2, 0, 2, 0, 0, 0, 2, 0, 2};
  c.rows["vk3"] = {1, 0, 1, 1, 0, 1, 2, 0, 2};
  c.rows["num"] = {1, 0, 1, 0, 0, 0, 1, 0, 1};
  // A twin without its main file still fills a row: 0 in the main columns, 1 in the twin's and 1
  // in the total.
  c.rows["chr"] = {0, 0, 0, 1, 0, 1, 1, 0, 1};
  // Main files begin with 2 + 1 + 1 + 0 = 4 entries, twins with 0 + 1 + 0 + 1 = 2, together 6.
  c.total = {4, 0, 4, 2, 0, 2, 6, 0, 6};
  c.files = 1;
  c.skipped = 2;
  c.looked_at = 2;
  EXPECT_EQ(dir.read("tessera.sum"), crlf(summary_section(c)));
}

TEST(Summary, OnlyTheSeventyEightListedFormFilesMakeRows) {
  if (testing_windows_binary())
    GTEST_SKIP() << "Linux build only: on Windows _A.FRM is _a.frm (windows_test.cc)";
  ScratchDir dir;
  dir.write("_old.frm", "Old { z=1 }\n");
  dir.write("_A.FRM", "Apple { z=1 }\n");
  dir.write("_A.frm", "Apple { z=1 }\n");
  dir.write("_extra.frm", "Extra { z=1 }\nMore { z=2 }\n");
  // This name is on the list, but a comment block is not counted, so row c stays zero as well.
  dir.write("_c.frm", "comment { only a comment block }\n");
  RunResult r = run_tessera(dir, {"/s"}, kMarch7);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(dir.read("tessera.sum"), crlf(summary_section(SummaryCounts{})));
}

TEST(Summary, TwiceOnTheCommandLineGivesTheSameTable) {
  // Two directories, because a second run in the same one would find Mu already filed and append
  // to the summary.
  ScratchDir once, twice;
  for (const ScratchDir* d : {&once, &twice}) {
    d->write("_m.frm", "Mandel { z=0 }\nMoo { z=1 }\n");
    d->write("in.frm", "Mu { z=2 }\n");
  }
  ASSERT_EQ(run_tessera(once, {"/s", "in.frm"}, kMarch7).exit_code, 0);
  ASSERT_EQ(run_tessera(twice, {"/s", "in.frm", "/s"}, kMarch7).exit_code, 0);
  SummaryCounts c;
  // Two entries at the start and Mu added give 2 + 1 = 3.
  c.rows["m"] = {2, 1, 3, 0, 0, 0, 2, 1, 3};
  c.total = {2, 1, 3, 0, 0, 0, 2, 1, 3};
  c.files = 1;
  c.added = 1;
  c.looked_at = 1;
  EXPECT_EQ(once.read("tessera.sum"), crlf(summary_section(c)));
  EXPECT_EQ(twice.read("tessera.sum"), once.read("tessera.sum"));
}

TEST(Summary, EachRunAppendsASection) {
  ScratchDir dir;
  ASSERT_EQ(run_tessera(dir, {"/s"}, kMarch7).exit_code, 0);
  ASSERT_EQ(run_tessera(dir, {"/s"}, at("1997-03-07 12:30:00")).exit_code, 0);
  // Without inputs or form files both tables are all zeros, and the sections differ in their time
  // alone.
  EXPECT_EQ(dir.read("tessera.sum"),
            crlf(summary_section({}) + summary_section({}, "03/07/1997 at 12:30pm")));
}

TEST(Summary, LogAndSummaryTogether) {
  ScratchDir dir;
  dir.write("in.frm", "Mandel { z=0 }\n");
  RunResult r = run_tessera(dir, {"/h-", "/s", "in.frm"}, kMarch7);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // Mandel is added, not skipped, so this mode lists nothing although an entry was processed.
  EXPECT_EQ(dir.read("tessera.log"), crlf(log_heading("   (Skipped entries only)\n") +
                                          "\nNo formula entries were skipped\n\n"));
  // The order is fixed too: the log's line comes before the summary's.
  EXPECT_TRUE(
      r.err.ends_with(" (See tessera.log for processing details)\n"
                      " (See tessera.sum for summary of tessera files)\n"))
      << r.err;
}

TEST(Summary, DirectoryInTheWayOfTheSummary) {
  ScratchDir dir;
  dir.write("tessera.sum/keep", "");
  RunResult r = run_tessera(dir, {"/s"}, kMarch7);
  EXPECT_EQ(r.exit_code, 1);
  // The run fails without printing its usual counts on standard output.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kBanner + "\nCould not open tessera.sum: " + directory_open_error() + "\n");
}

}  // namespace
}  // namespace tessera::testing
