/*
 * Tests the run log at two levels. LogFixture calls RunLog directly, with entry() for each line
 * and closing() to end the section, and then compares tessera.log on a virtual platform with text
 * built from the shared title and column constants. LogRun starts the whole program to check which
 * entries each form of the /h switch lets through. Expected text is written with plain line feeds
 * and passed through crlf() where whole sections are compared, since the file holds CR LF.
 */
#include "reports/run_log.h"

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

using testing::crlf;

using tessera::testing::exit_code_of;

using testing::kLogSkipped;
using testing::kLogWritten;

// Every line end as the log file holds it.
struct LogFixture : ::testing::Test {
  // Declared before ctx, which is constructed from it.
  VirtualPlatform vp;
  RunContext ctx{vp, {"tessera"}};

  void SetUp() override {
    vp.time = CalendarTime{1997, 3, 7, 10, 15, 0};
    // A new context logs nothing until a mode is set; this gives the tests the mode that adds no
    // extra line to the heading block.
    ctx.settings.log_mode = LogMode::all;
  }
  void entry(std::string_view file, std::string_view name, std::string_view disposition,
             std::string_view form_file) {
    ctx.log.write(ctx.settings.log_mode, file, name, disposition, form_file);
  }
  // An empty file name is what marks the closing call; the other arguments are not used then.
  void closing() { ctx.log.write(ctx.settings.log_mode, "", "", "", ""); }
  // Makes the first call of this kind from now on fail.
  void fail_next(Call call, int error = ENOSPC) {
    vp.fail_only = call;
    // Starting the count again makes earlier calls of the same kind irrelevant, so a test can
    // write entries first and break a later step.
    vp.calls = 0;
    vp.fail_at = 1;
    vp.failure_errno = error;
  }
};

// Matches the clock set in SetUp. A test that changes the time or the mode builds its own title or
// puts the mode line between this and kColumns.
constexpr std::string_view kTitle =
    "\n\n        RESULTS OF TESSERA.EXE RUN 03/07/1997 at 10:15am.\n"
    "        =================================================\n\n";
constexpr std::string_view kColumns = "FILE              FORMULA         DISPOSITION\n";

TEST(TwelveHourClock, HoursMapAsTheTitleShowsThem) {
  struct Case {
    int hour;
    int shown;
    std::string_view suffix;
  };
  // The cases sit on the edges: midnight shows as 12 am, noon stays 12 and turns to pm, and 13 is
  // the first hour that is reduced.
  const Case cases[] = {{0, 12, "am"}, {1, 1, "am"},  {11, 11, "am"}, {12, 12, "pm"},
                        {13, 1, "pm"}, {18, 6, "pm"}, {23, 11, "pm"}};
  for (const Case& c : cases) {
    TwelveHourTime t = twelve_hour_clock(c.hour);
    EXPECT_EQ(t.hour, c.shown) << c.hour;
    // One side is a string_view, so the texts are compared and not the pointers.
    EXPECT_EQ(t.suffix, c.suffix) << c.hour;
  }
}

// A closing call is enough here, because whichever call comes first writes the title. The hour is
// padded with a blank to two places and the minute with a zero, as in " 9:09am".
TEST_F(LogFixture, TitleShowsTimeOfTheFirstCallOnTheTwelveHourClock) {
  struct Case {
    int hour, minute;
    std::string_view shown;
  };
  const Case cases[] = {{0, 5, "12:05am"},  {11, 59, "11:59am"}, {12, 30, "12:30pm"},
                        {13, 7, " 1:07pm"}, {23, 0, "11:00pm"},  {9, 9, " 9:09am"}};
  for (const Case& c : cases) {
    // A new platform for each case keeps the sections apart; on a shared one they would be
    // appended to the same log.
    VirtualPlatform p;
    p.time = CalendarTime{2026, 11, 2, c.hour, c.minute, 0};
    RunContext run(p, {"tessera"});
    run.settings.log_mode = LogMode::all;
    run.log.write(run.settings.log_mode, "", "", "", "");
    std::string title =
        "RESULTS OF TESSERA.EXE RUN 11/02/2026 at " + std::string(c.shown) + ".\r\n";
    EXPECT_NE(p.file("tessera.log").find(title), std::string::npos)
        << c.hour << ":" << c.minute << "\n"
        << p.file("tessera.log");
  }
}

// The mode shows in two places, the line under the title and the last word of the closing
// sentence. Mode all has no line of its own and uses "processed".
TEST_F(LogFixture, ClosingCallAloneNamesTheMode) {
  struct Case {
    LogMode mode;
    std::string_view mode_line;
    std::string_view word;
  };
  const Case cases[] = {{LogMode::all, "", "processed"},
                        {LogMode::added, "   (Additions only)\n", "added"},
                        {LogMode::skipped, "   (Skipped entries only)\n", "skipped"}};
  for (const Case& c : cases) {
    VirtualPlatform p;
    p.time = vp.time;
    RunContext run(p, {"tessera"});
    run.settings.log_mode = c.mode;
    run.log.write(run.settings.log_mode, "", "", "", "");
    std::string expected = std::string(kTitle) + std::string(c.mode_line) + std::string(kColumns) +
                           "\nNo formula entries were " + std::string(c.word) + "\n\n";
    EXPECT_EQ(p.file("tessera.log"), crlf(expected)) << c.word;
    EXPECT_FALSE(run.log.stream) << "the closing call closes the log";
    EXPECT_EQ(p.open_files, 0);
  }
}

// The second visit to a.frm gets its heading again, because a heading marks a change from the line
// before and not a first appearance. Formula names are set to the right in 18 places: mandel has
// 12 blanks of padding after the indent of 8, and the last name fills the column exactly.
TEST_F(LogFixture, HeadingLineForEachChangeOfInputFile) {
  entry("a.frm", "mandel", kLogWritten, "_m.frm");
  entry("a.frm", "julia", kLogSkipped, "_j_dup.frm");
  entry("b.frm", "zeta", kLogWritten, "_z.frm");
  entry("a.frm", "averyveryverylongn", kLogWritten, "_a.frm");
  closing();
  std::string expected = std::string(kTitle) + std::string(kColumns) +
                         "\nA.FRM\n"
                         "                    mandel       Written to: _m.frm\n"
                         "                     julia      SKIPPED See: _j_dup.frm\n"
                         "\nB.FRM\n"
                         "                      zeta       Written to: _z.frm\n"
                         "\nA.FRM\n"
                         "        averyveryverylongn       Written to: _a.frm\n"
                         "\n";
  EXPECT_EQ(vp.file("tessera.log"), crlf(expected));
}

// The path is not reduced to a file name, and both kinds of separator are kept as given.
TEST_F(LogFixture, HeadingShowsTheWholePathInUpperCase) {
  entry("c:\\temp\\abc.frm", "x9", kLogWritten, "_x.frm");
  entry("/home/me/frm/q.par", "y", kLogWritten, "_y.frm");
  closing();
  std::string log = vp.file("tessera.log");
  EXPECT_NE(log.find("\r\n\r\nC:\\TEMP\\ABC.FRM\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\n\r\n/HOME/ME/FRM/Q.PAR\r\n"), std::string::npos) << log;
}

TEST_F(LogFixture, OnlyAToZAreFoldedInTheHeading) {
  // Bytes above 127 and control characters have to pass through unchanged. The literal is split
  // after \x01 because the b that follows is a hex digit and would be read as part of the escape.
  entry(
      "\xe4\xf6-\x01"
      "b.frm",
      "x", kLogWritten, "_x.frm");
  closing();
  EXPECT_NE(vp.file("tessera.log")
                .find("\r\n\xe4\xf6-\x01"
                      "B.FRM\r\n"),
            std::string::npos);
}

// Nothing is cut to fit. The formula name has 21 letters, three more than its column, and simply
// moves the disposition to the right.
TEST_F(LogFixture, LongNamesWidenTheirColumns) {
  std::string name(300, 'p');
  entry(name + ".frm", "abcdefghijklmnopqrstu", kLogWritten, "_a.frm");
  closing();
  std::string log = vp.file("tessera.log");
  EXPECT_NE(log.find("\r\n" + std::string(300, 'P') + ".FRM\r\n"), std::string::npos);
  EXPECT_NE(log.find("\r\n        abcdefghijklmnopqrstu       Written to: _a.frm\r\n"),
            std::string::npos);
}

// The clock moves on by more than a year between the entry and the closing call. Finding the old
// title at position 0 and no 1998 shows that the time is read once, when the section is opened.
TEST_F(LogFixture, TitleTimeIsTakenAtTheFirstEntryLine) {
  vp.time = CalendarTime{1997, 3, 7, 10, 15, 0};
  entry("a.frm", "m", kLogWritten, "_m.frm");
  vp.time = CalendarTime{1998, 4, 8, 22, 45, 0};
  closing();
  EXPECT_EQ(vp.file("tessera.log").find(crlf(kTitle)), 0u);
  EXPECT_EQ(vp.file("tessera.log").find("1998"), std::string::npos);
}

TEST_F(LogFixture, SectionIsAppendedAfterWhatTheFileHolds) {
  const std::string earlier = "an earlier run's section\r\n";
  vp.set_file("tessera.log", earlier);
  closing();
  std::string log = vp.file("tessera.log");
  // Has to hold before the next line, which takes the rest from this offset; substr throws when
  // the offset lies past the end.
  ASSERT_EQ(log.substr(0, earlier.size()), earlier);
  EXPECT_EQ(log.substr(earlier.size()), crlf(std::string(kTitle) + std::string(kColumns) +
                                             "\nNo formula entries were processed\n\n"));
}

// The 0x1a byte ends a text file for programs that honour it, so a section written behind it would
// not be seen. The new section therefore takes the place of the mark and of everything after it.
TEST_F(LogFixture, SectionFollowsAnEndOfFileMarkLeftByAnotherProgram) {
  vp.set_file("tessera.log",
              "old section\r\n\x1a"
              "unreadable");
  closing();
  EXPECT_EQ(vp.file("tessera.log"),
            "old section\r\n" + crlf(std::string(kTitle) + std::string(kColumns) +
                                     "\nNo formula entries were processed\n\n"));
}

// The log is opened at the first entry and not when the context is built, so the failure comes out
// of entry() and ends the program with code 1.
TEST_F(LogFixture, DirectoryInTheWayIsTheOpenFailure) {
  vp.directories.insert("tessera.log");
  EXPECT_EQ(exit_code_of(ctx, [&] { entry("a.frm", "m", kLogWritten, "_m.frm"); }), 1);
  EXPECT_EQ(vp.err, "\nCould not open tessera.log: Is a directory\n");
}

TEST_F(LogFixture, OpenFailureInDebugModeAddsTheReference) {
  ctx.diag.debug_mode = true;
  vp.open_errors["tessera.log"] = EACCES;
  EXPECT_EQ(exit_code_of(ctx, [&] { closing(); }), 1);
  // Only the start is compared, because a line number follows that changes whenever the source
  // does.
  EXPECT_TRUE(
      vp.err.starts_with("\nCould not open tessera.log: Permission denied\n"
                         "\nProgrammer reference: See line "))
      << vp.err;
}

TEST_F(LogFixture, FailedCloseReportsTheLogByName) {
  entry("a.frm", "m", kLogWritten, "_m.frm");
  // Set after the entry, when the log is already open and its lines are written, so that only the
  // final close is hit.
  fail_next(Call::close);
  EXPECT_EQ(exit_code_of(ctx, [&] { closing(); }), 1);
  EXPECT_EQ(vp.err, "\nCould not close tessera.log: No space left on device\n");
  EXPECT_EQ(vp.failed_call, "close tessera.log");
}

TEST_F(LogFixture, WriteRefusedAtTheEndIsTheCloseFailure) {
  // The lines wait in the stream's buffer; the refusal shows when the log is
  // closed and its buffer handed to the system.
  entry("a.frm", "m", kLogWritten, "_m.frm");
  fail_next(Call::write);
  EXPECT_EQ(exit_code_of(ctx, [&] { closing(); }), 1);
  EXPECT_EQ(vp.err, "\nCould not close tessera.log: No space left on device\n");
}

TEST_F(LogFixture, WriteRefusedWhileListingIsThePrintFailure) {
  fail_next(Call::write);
  vp.fail_after = true;
  int code = exit_code_of(ctx, [&] {
    // Each line takes 53 bytes, about 5.3 million in all, so the buffer has to be handed over
    // while entries are still being listed. The refusal is then reported as a print failure and
    // not as a failed close.
    for (int i = 0; i < 100000; ++i) entry("a.frm", "mandelbrot", kLogWritten, "_m.frm");
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(vp.err, testing::kPrintError);
  EXPECT_EQ(vp.failed_call, "write tessera.log");
}

// The whole program: the log's section as the sorting run writes it.
struct LogRun : ::testing::Test {
  VirtualPlatform vp;
  void SetUp() override { vp.time = CalendarTime{1997, 3, 7, 10, 15, 0}; }
  int run(std::vector<std::string> args) {
    // Stands for the program name, which the command line scan skips. The files stay on vp between
    // calls, so a second run sees what the first one filed.
    args.insert(args.begin(), "tessera");
    return tessera_main(vp, args);
  }
};

// The first run files Mandel without a log. The second finds the same name and formula, skips the
// entry and so has no addition to list, but the section is still written and says so.
TEST_F(LogRun, AdditionsOnlyWhenEverythingIsSkipped) {
  vp.set_file("a.frm", "Mandel { z=0: z=z*z+pixel, |z|<4 }\n");
  ASSERT_EQ(run({"a.frm"}), 0);
  ASSERT_FALSE(vp.exists("tessera.log"));
  ASSERT_EQ(run({"a.frm", "/h+"}), 0);
  EXPECT_EQ(vp.file("tessera.log"),
            crlf(std::string(kTitle) + "   (Additions only)\n" + std::string(kColumns) +
                 "\nNo formula entries were added\n\n"));
}

// The first Mandel goes to _m.frm and the second, with another formula, to _m_dup.frm. The third
// equals the first apart from its blanks and the fourth equals the second, so these two are
// skipped, each naming the file that holds its match. The two added entries must not appear. The
// capital H also shows that the switch letter is folded.
TEST_F(LogRun, SkippedOnlyListsTheSkippedEntriesWithTheFileHoldingThem) {
  vp.set_file("A.FRM",
              "Mandel { z=0: z=z*z+pixel, |z|<4 }\n"
              "Mandel { z=1: z=z*z*z+pixel, |z|<4 }\n"
              "Mandel { z=0: z = z*z + pixel, |z| < 4 }\n"
              "Mandel { z=1: z=z*z*z+pixel, |z|<4 }\n");
  ASSERT_EQ(run({"/H-", "A.FRM"}), 0);
  EXPECT_EQ(vp.file("tessera.log"),
            crlf(std::string(kTitle) + "   (Skipped entries only)\n" + std::string(kColumns) +
                 "\nA.FRM\n"
                 "                    mandel      SKIPPED See: _m.frm\n"
                 "                    mandel      SKIPPED See: _m_dup.frm\n"
                 "\n"));
}

// Without /h the mode stays none, and the run must not even create the file.
TEST_F(LogRun, NoLogWithoutTheSwitch) {
  vp.set_file("a.frm", "Mandel { z=0: z=z*z+pixel, |z|<4 }\n");
  ASSERT_EQ(run({"a.frm"}), 0);
  EXPECT_FALSE(vp.exists("tessera.log"));
}

}  // namespace
}  // namespace tessera
