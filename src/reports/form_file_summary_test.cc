/*
 * Checks the counting of form file entries and the writing of tessera.sum against an in-memory
 * platform that holds the files, sets the clock and makes chosen calls fail. The tests on
 * SummaryFixture call the two steps separately on one run context: counting fills the form file
 * records, and summarizing turns those records and the run totals into text. Tests may therefore
 * write records by hand and skip the counting. SummaryRun goes through tessera_main instead, where
 * the switch scan counts first and the filing then raises the totals. Expected text is compared
 * byte for byte, spaces and line ends included.
 */
#include "reports/form_file_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_platform.h"
#include "run/run_context.h"
#include "run/tessera_main.h"
#include "support/expected_output.h"
#include "support/test_support.h"

namespace tessera {
namespace {

using tessera::testing::exit_code_of;

// The name must be one that the table holds, because the result of find is used as an index
// without a check.
const form_file& record(const RunContext& ctx, std::string_view name) {
  return ctx.form_files[static_cast<std::size_t>(ctx.form_files.find(name))];
}

// The summary's lines, with the file's CR LF line ends taken off.
std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find("\r\n", at);
    // A last line without CR LF runs to the end of the file, and the step of two then ends the
    // loop. A file that does end in CR LF gives no extra empty line: "a\r\n\r\nb" gives "a", ""
    // and "b", while "a\r\n" gives just "a".
    if (end == std::string::npos) end = file.size();
    lines.push_back(file.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The line that begins with the given text, or "" when there is none.
std::string line_starting(const std::string& file, std::string_view start) {
  // The first match wins, so the start text needs enough of the label to be unique: "   a " with
  // its blanks finds a row, where a bare "a" would not.
  for (const std::string& line : lines_of(file))
    if (line.starts_with(start)) return line;
  return "";
}

// The summary's two steps on the parts of a run context they take.
void count_entries(RunContext& run) {
  count_form_file_entries(run.platform, run.diag, run.form_files);
}
void summarize(RunContext& run) {
  write_summary(run.platform, run.diag, run.form_files, run.totals);
}

struct SummaryFixture : ::testing::Test {
  VirtualPlatform vp;
  RunContext ctx{vp, {"tessera"}};
  void SetUp() override { vp.time = CalendarTime{1997, 3, 7, 0, 5, 0}; }
  void fail_next(Call call, int error = EIO) {
    vp.fail_only = call;
    // Counting starts again here, so calls made earlier in the test do not use up the failure; the
    // next call of the chosen kind is the one that fails.
    vp.calls = 0;
    vp.fail_at = 1;
    vp.failure_errno = error;
  }
};

// Three entries count: a, b and c. The comment block is passed over, LF and CR LF line ends are
// mixed, and the \x1a byte ends the text before d. The literal must stay split after \x1a: joined
// up, the d would be read as a further hex digit of the escape.
constexpr const char* kThreeEntries =
    "a { z=1 }\n"
    "comment { not counted }\n"
    "b(xaxis) { z=2 }\r\n"
    "c { z=3 }\x1a"
    "d { after the end of the file }\n";

TEST_F(SummaryFixture, CountsTheEntriesOfEveryFormFileThatExists) {
  vp.set_file("_m.frm", kThreeEntries);
  vp.set_file("_m_dup.frm", "m { z=9 }\n");
  vp.set_file("_vk3.frm", "vask3 { }\nvask3b { }\n");
  vp.set_file("_extra.frm", "x { }\ny { }\n");
  vp.set_file("_c.frm", "comment { only a comment block }\n");
  vp.set_file("_num.frm", "");
  count_entries(ctx);
  struct Case {
    std::string_view name;
    std::int32_t count;
  };
  // The zeros come about in three ways: a file with nothing but a comment block, an empty file,
  // and _a.frm, which does not exist.
  const Case cases[] = {{"_m.frm", 3}, {"_m_dup.frm", 1}, {"_vk3.frm", 2}, {"_extra.frm", 2},
                        {"_c.frm", 0}, {"_num.frm", 0},   {"_a.frm", 0}};
  for (const Case& c : cases) {
    // Both counts start out equal because the summary shows the difference between them as the
    // additions; unequal counts would report additions before anything was filed.
    EXPECT_EQ(record(ctx, c.name).begin_count, c.count) << c.name;
    EXPECT_EQ(record(ctx, c.name).total_count, c.count) << c.name;
  }
  EXPECT_EQ(vp.open_files, 0);
}

TEST_F(SummaryFixture, ForeignFilesAreNeverOpened) {
  // Any of these, if opened, would end the program with the open report.
  for (const char* name : {"_old.frm", "_A.frm", "_A.FRM", "_m.FRM", "_M_DUP.frm", "_.frm"}) {
    vp.set_file(name, "q { }\n");
    vp.open_errors[name] = EACCES;
  }
  vp.set_file("_q.frm", "q { }\n");
  // The result -1 means that the step returned normally instead of ending the program, so no
  // foreign file's open error was met.
  EXPECT_EQ(exit_code_of(ctx, [&] { count_entries(ctx); }), -1) << vp.err;
  EXPECT_EQ(record(ctx, "_q.frm").begin_count, 1);
  // Case matters on this platform, so the entry in _A.frm must not be credited to _a.frm, nor that
  // in _m.FRM to _m.frm.
  EXPECT_EQ(record(ctx, "_a.frm").begin_count, 0);
  EXPECT_EQ(record(ctx, "_m.frm").begin_count, 0);
}

TEST(SummaryCaseBlind, ListedNamesAreFoldedWhereCaseIsIgnored) {
  VirtualPlatform vp;
  vp.ignore_case = true;  // as on Windows
  RunContext ctx(vp, {"tessera"});
  vp.set_file("_M.frm", "m { }\nmoo { }\n");
  vp.set_file("_old.frm", "o { }\n");
  vp.open_errors["_old.frm"] = EACCES;
  count_entries(ctx);
  // Both entries of _M.frm land in the record named _m.frm. _old.frm matches no record even when
  // folded, so its open error must not come up.
  EXPECT_EQ(record(ctx, "_m.frm").begin_count, 2);
}

// Counts of nothing would be a table of zeros for a full collection.
TEST_F(SummaryFixture, ADirectoryThatCannotBeListedEndsTheRunWithTheReason) {
  vp.set_file("_m.frm", "m { }\n");
  fail_next(Call::list, EACCES);
  EXPECT_EQ(exit_code_of(ctx, [&] { count_entries(ctx); }), 1);
  EXPECT_EQ(vp.err, testing::listing_error("Permission denied"));
}

// Counting has to set the records, not add to them: the switch scan counts at each /s, so a
// command line with two of them would otherwise show 6 entries here for 3.
TEST_F(SummaryFixture, CountingAgainGivesTheSameCounts) {
  vp.set_file("_m.frm", kThreeEntries);
  count_entries(ctx);
  count_entries(ctx);
  EXPECT_EQ(record(ctx, "_m.frm").begin_count, 3);
  EXPECT_EQ(record(ctx, "_m.frm").total_count, 3);
}

TEST_F(SummaryFixture, OpenFailureNamesTheFormFile) {
  vp.set_file("_m.frm", "m { }\n");
  vp.open_errors["_m.frm"] = EACCES;
  EXPECT_EQ(exit_code_of(ctx, [&] { count_entries(ctx); }), 1);
  EXPECT_EQ(vp.err, "\nCould not open _m.frm: Permission denied\n");
}

TEST_F(SummaryFixture, CloseFailureNamesTheFormFile) {
  vp.set_file("_b.frm", "b { }\n");
  vp.set_file("_m.frm", "m { }\n");
  // With two form files present, the message must name the one whose close failed, _b.frm, and the
  // run must end there before _m.frm.
  fail_next(Call::close);
  EXPECT_EQ(exit_code_of(ctx, [&] { count_entries(ctx); }), 1);
  EXPECT_EQ(vp.err, "\nCould not close _b.frm: Input/output error\n");
}

TEST_F(SummaryFixture, RowsAndTotalFollowTheCounts) {
  // Writes the counts straight into the record, so the table can be checked without any form
  // files.
  auto set = [&](std::string_view name, std::int32_t begin, std::int32_t total) {
    form_file& f = ctx.form_files[static_cast<std::size_t>(ctx.form_files.find(name))];
    f.begin_count = begin;
    f.total_count = total;
  };
  set("_a.frm", 10, 12);
  set("_a_dup.frm", 1, 4);
  set("_vk.frm", 0, 7);
  set("_vk3.frm", 2, 2);
  set("_vk3_dup.frm", 0, 1);
  set("_num.frm", 5, 5);
  set("_chr_dup.frm", 3, 6);
  set("_extra.frm", 7777, 7777);
  summarize(ctx);
  std::string sum = vp.file("tessera.sum");
  struct Case {
    std::string_view start;
    std::string_view line;
  };
  // ADD is the total less the begin count, and the right-hand group sums the main file and its
  // _dup twin. For a, 12 - 10 = 2 and 4 - 1 = 3, which gives 11, 5 and 16. TOTAL adds up the
  // columns: the main files begin with 10 + 0 + 2 + 5 = 17. The start " vk  " needs its second
  // blank to differ from " vk3".
  const Case cases[] = {
      {"   a ", "   a     10     2    12       1     3     4      11     5    16"},
      {"   b ", "   b      0     0     0       0     0     0       0     0     0"},
      {" vk  ", " vk       0     7     7       0     0     0       0     7     7"},
      {" vk3", " vk3      2     0     2       0     1     1       2     1     3"},
      {" vk9", " vk9      0     0     0       0     0     0       0     0     0"},
      {" num", " num      5     0     5       0     0     0       5     0     5"},
      {" chr", " chr      0     0     0       3     3     6       3     3     6"},
      {"TOTAL", "TOTAL    17     9    26       4     7    11      21    16    37"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_starting(sum, c.start), c.line) << c.start;
  // The TOTAL row above also proves that these entries are left out of the sums.
  EXPECT_EQ(sum.find("7777"), std::string::npos) << "_extra.frm has no row";
}

TEST_F(SummaryFixture, CountsBeyondSixteenBitsWidenTheColumns) {
  // Index 25 is _z.frm, and its twin lies kMainFormFiles further on, as the twins follow the main
  // files in the same order. The widths are minimums: 140000 - 40000 = 100000 takes six digits and
  // pushes the rest of the row right, with a blank still between the numbers.
  form_file& z = ctx.form_files[25];
  z.begin_count = 40000;
  z.total_count = 140000;
  ctx.form_files[25 + kMainFormFiles].total_count = 30000;
  summarize(ctx);
  std::string sum = vp.file("tessera.sum");
  EXPECT_EQ(line_starting(sum, "   z "),
            "   z  40000 100000 140000       0 30000 30000   40000 130000 170000");
  EXPECT_EQ(line_starting(sum, "TOTAL"),
            "TOTAL 40000 100000 140000       0 30000 30000   40000 130000 170000");
}

TEST_F(SummaryFixture, RunBlockComesFromTheRunCounters) {
  // Three files, 20 entries looked at, 8 added, 2 of them duplicates. That leaves 8 - 2 = 6
  // originals and 20 - 8 = 12 skipped, and 6 + 2 + 12 gives back the 20.
  ctx.totals = RunTotals{3, 20, 8, 2};
  summarize(ctx);
  std::string sum = vp.file("tessera.sum");
  const std::string block =
      "       ====  ====  ====    ====  ====  ====    ====  ====  ====\r\n\r\n"
      "Summary of this run: (.frm files analyzed = 3)\r\n\r\n"
      "        Original entries added        6\r\n"
      "        Duplicate entries added       2  (same name, different formula)\r\n"
      "        Entries skipped              12  (same name and formula)\r\n\r\n"
      "        Total entries looked at      20\r\n\r\n";
  // Must stop the test when the text is too short, since the unsigned subtraction below would wrap
  // and substr would throw.
  ASSERT_GE(sum.size(), block.size());
  EXPECT_EQ(sum.substr(sum.size() - block.size()), block);
}

TEST_F(SummaryFixture, TitleAndColumnHeadings) {
  // Hour 13 shows as 1 with "pm", padded to two columns, while the minute 7 gets a leading zero.
  vp.time = CalendarTime{2026, 12, 31, 13, 7, 0};
  summarize(ctx);
  const std::string head =
      "\r\n\r\n        SUMMARY OF TESSERA FILES -  12/31/2026 at  1:07pm.\r\n"
      "        ==================================================\r\n\r\n"
      "                           NUMBER OF ENTRIES\r\n"
      "        -------------------------------------------------------\r\n"
      "         _?.FRM FILES        _DUP.FRM FILES           TOTAL\r\n"
      "        ---------------     ---------------     ---------------\r\n"
      " LTR    BEG   ADD   TOT     BEG   ADD   TOT     BEG   ADD   TOT\r\n"
      " ---    ---   ---   ---     ---   ---   ---     ---   ---   ---\r\n\r\n"
      "   a      0     0     0       0     0     0       0     0     0\r\n";
  EXPECT_EQ(vp.file("tessera.sum").substr(0, head.size()), head);
  // Title block 5, headings 7, rows 39, rule 2, TOTAL 1, rule 2, run block 8.
  EXPECT_EQ(lines_of(vp.file("tessera.sum")).size(), 5u + 7 + 39 + 2 + 1 + 2 + 8);
}

TEST_F(SummaryFixture, EachSummaryIsAppended) {
  vp.set_file("tessera.sum", "earlier\r\n");
  summarize(ctx);
  std::string first = vp.file("tessera.sum");
  summarize(ctx);
  std::string both = vp.file("tessera.sum");
  EXPECT_TRUE(first.starts_with("earlier\r\n\r\n\r\n        SUMMARY"));
  // The 9 is the length of "earlier\r\n". Clock and counts have not changed, so the second summary
  // repeats the first exactly.
  EXPECT_EQ(both, first + first.substr(9));
}

TEST_F(SummaryFixture, OpenFailureOfTheSummary) {
  vp.directories.insert("tessera.sum");
  EXPECT_EQ(exit_code_of(ctx, [&] { summarize(ctx); }), 1);
  EXPECT_EQ(vp.err, "\nCould not open tessera.sum: Is a directory\n");
}

TEST_F(SummaryFixture, CloseFailureOfTheSummaryEndsItsMessageWithALineBreak) {
  struct Case {
    Call call;
    const char* what;
  };
  // The table fits the stream's buffer, so a refused write shows when the
  // buffer is handed over at the close.
  for (Case c : {Case{Call::close, "close"}, Case{Call::write, "write"}}) {
    // A fresh platform for each case, so that messages, open files and the failed call of the
    // first do not carry over.
    VirtualPlatform p;
    RunContext run(p, {"tessera"});
    p.fail_only = c.call;
    p.fail_at = 1;
    p.failure_errno = ENOSPC;
    EXPECT_EQ(exit_code_of(run, [&] { summarize(run); }), 1) << c.what;
    EXPECT_EQ(p.err, "\nCould not close tessera.sum\n: No space left on device\n") << c.what;
    // The message speaks of closing in both cases; this tells which call was really refused.
    EXPECT_EQ(p.failed_call, std::string(c.what) + " tessera.sum");
    EXPECT_EQ(p.open_files, 0);
  }
}

// The whole program: counts at /s, additions during the run.
struct SummaryRun : ::testing::Test {
  VirtualPlatform vp;
  void SetUp() override { vp.time = CalendarTime{1997, 3, 7, 10, 15, 0}; }
  int run(std::vector<std::string> args) {
    // The program name goes first, because the command line is read from index 1.
    args.insert(args.begin(), "tessera");
    return tessera_main(vp, args);
  }
};

TEST_F(SummaryRun, MainFileAndTwinAdditions) {
  vp.set_file("in.frm",
              "Mandel { z=0: z=z*z+pixel, |z|<4 }\n"
              "Moo { z=1 }\n"
              "Mu { z=2 }\n"
              "Mandel { z=1: z=z*z*z+pixel, |z|<4 }\n");
  vp.set_file("_m.frm", "Mist { z=5 }\n");
  // The count at /s precedes the filing, so BEG holds just Mist. Mandel, Moo and Mu make ADD 3;
  // the second Mandel has another formula under a name already filed, so it goes to the twin.
  ASSERT_EQ(run({"/s", "in.frm"}), 0) << vp.err;
  std::string sum = vp.file("tessera.sum");
  EXPECT_EQ(line_starting(sum, "   m "),
            "   m      1     3     4       0     1     1       1     4     5");
  EXPECT_EQ(line_starting(sum, "TOTAL"),
            "TOTAL     1     3     4       0     1     1       1     4     5");
  EXPECT_NE(sum.find("        Duplicate entries added       1  (same"), std::string::npos);
}

TEST_F(SummaryRun, NoTableIsWrittenForADirectoryThatCannotBeListed) {
  vp.set_file("_m.frm", "m { }\n");
  vp.set_file("in.frm", "moo { z=1 }\n");
  vp.fail_only = Call::list;
  vp.fail_at = 1;
  // The switch scan runs before any filing, wherever /s stands, so in.frm is not sorted although
  // it comes first.
  EXPECT_EQ(run({"in.frm", "/s"}), 1);
  EXPECT_EQ(vp.err, testing::kBanner + testing::listing_error("Input/output error"));
  EXPECT_EQ(vp.out, "");
  // No summary, log or new form file may appear, and _m.frm must keep its text.
  EXPECT_EQ(vp.file_names(), (std::vector<std::string>{"_m.frm", "in.frm"}));
  EXPECT_EQ(vp.file("_m.frm"), "m { }\n");
}

TEST_F(SummaryRun, ReadFailureWhileCountingIsTheReadOrWriteFailure) {
  vp.set_file("_m.frm", "Mist { z=5 }\n");
  vp.fail_only = Call::read;
  vp.fail_at = 1;
  EXPECT_EQ(run({"/s"}), 1);
  // Just the end is compared, as the banner has already gone to standard error.
  EXPECT_TRUE(vp.err.ends_with(testing::kReadWriteError)) << vp.err;
  EXPECT_FALSE(vp.exists("tessera.sum"));
}

}  // namespace
}  // namespace tessera
