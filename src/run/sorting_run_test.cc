#include "run/sorting_run.h"
#include "formfiles/form_file_routing.h"

#include <gtest/gtest.h>

#include <set>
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
using testing::kElapsedZero;
using testing::kMainNote;
using testing::progress;
using testing::run_summary;

// A virtual platform whose clock gives the listed readings one after the
// other (the last one from then on).
struct ClockPlatform : VirtualPlatform {
  std::vector<std::int64_t> readings;
  std::size_t next = 0;
  std::int64_t now_seconds() override {
    if (readings.empty()) return seconds;
    std::int64_t r = readings[std::min(next, readings.size() - 1)];
    ++next;
    return r;
  }
};

TEST(FormFileForEntry, Routing) {
  struct Case {
    std::string_view name, target;
  };
  const Case cases[] = {
      {"vask", "_vk.frm"},   {"vaskx", "_vk.frm"},      {"vask12", "_vk1.frm"},
      {"vask0", "_vk0.frm"}, {"vask9z", "_vk9.frm"},    {"vas", "_v.frm"},
      {"vasq", "_v.frm"},    {"v", "_v.frm"},           {"9lives", "_num.frm"},
      {"0", "_num.frm"},     {"$home", "_chr.frm"},     {"_under", "_chr.frm"},
      {"a", "_a.frm"},       {"mandel", "_m.frm"},      {"zz", "_z.frm"},
      {"{x", "_chr.frm"},    {"\xe9t\xe9", "_chr.frm"}, {"frm:spiral", "_f.frm"},
      {"vask_1", "_vk.frm"}, {"xvask1", "_x.frm"},
  };
  for (const Case& c : cases) {
    std::string target = form_file_for_entry(c.name);
    EXPECT_EQ(target, c.target) << c.name;
    std::string twin = twin_name(target);
    EXPECT_TRUE(is_form_file(target)) << target;
    EXPECT_TRUE(is_form_file(twin)) << twin;
    // Targets are the first 39 records, twins the next 39.
    FormFileTable table;
    int i = table.find(target);
    EXPECT_GE(i, 0);
    EXPECT_LT(i, 39);
    EXPECT_EQ(table.find(twin), i + 39);
  }
  EXPECT_EQ(twin_name("_vk0.frm"), "_vk0_dup.frm");
  EXPECT_EQ(twin_name("_q.frm"), "_q_dup.frm");
}

// Runs the whole program in process.
struct RunFixture : ::testing::Test {
  ClockPlatform platform;
  int run(std::vector<std::string> args) {
    args.insert(args.begin(), "tessera");
    return tessera_main(platform, args);
  }
};

TEST_F(RunFixture, ElapsedTimeForms) {
  struct Case {
    std::int64_t elapsed;
    std::string text;
  };
  const Case cases[] = {
      {0, "0 seconds KAZOOOOOM!!\n"},
      {1, "1 second \n"},
      {2, "2 seconds \n"},
      {59, "59 seconds \n"},
      {60, "1 minute 0 seconds \n"},
      {61, "1 minute 1 second \n"},
      {120, "2 minutes 0 seconds \n"},
      {3599, "59 minutes 59 seconds \n"},
      {3600, "1 Hour 0 minutes 0 seconds \n"},
      {3661, "1 Hour 1 minute 1 second \n"},
      {3725, "1 Hour 2 minutes 5 seconds \n"},
      {7200, "2 Hours 0 minutes 0 seconds \n"},
      {90061, "25 Hours 1 minute 1 second \n"},
  };
  for (const Case& c : cases) {
    platform.err.clear();
    platform.out.clear();
    platform.next = 0;
    const std::int64_t start = 1'800'000'000;
    platform.readings = {start, start + c.elapsed};
    EXPECT_EQ(run({"notes.txt"}), 0);
    EXPECT_EQ(platform.out, run_summary(0, 0, 0, 0, 0));
    const std::string expected = "\nDONE!  This run of Tessera took " + c.text;
    EXPECT_TRUE(platform.err.ends_with(expected))
        << c.elapsed << ": "
        << platform.err.substr(platform.err.size() > 80 ? platform.err.size() - 80 : 0);
  }
}

TEST_F(RunFixture, ElapsedTimeDirectly) {
  RunContext ctx(platform, {"tessera"});
  report_elapsed_time(ctx, 3725);
  report_elapsed_time(ctx, 0);
  ctx.console.flush_all();
  EXPECT_EQ(platform.err,
            "\nDONE!  This run of Tessera took 1 Hour 2 minutes 5 seconds \n" + kElapsedZero);
}

TEST_F(RunFixture, CountersAndProgressLines) {
  platform.set_file("one.frm",
                    "Alpha { z=1 }\n"
                    "alpha { z = 1 }\n"  // the same again: skipped
                    "alpha { z=2 }\n"    // different: to the twin
                    "Beta (xaxis) {\n}\n");
  platform.set_file("empty.frm", "; nothing but a remark\n");
  platform.set_file("two.par", "Set1 {\n reset=1 type=formula\n}\nfrm:Alpha { z=2 }\n");
  EXPECT_EQ(run({"one.frm", "empty.frm", "two.par", "skip.txt", "_x.par"}), 0);
  EXPECT_EQ(platform.out, run_summary(3, 2, 1, 2, 5));
  const std::string lines = progress("one.frm", 1, 0) + progress("one.frm", 1, 1) +
                            progress("one.frm", 2, 1) + progress("one.frm", 3, 1) +
                            progress("one.frm", 3, 2) + progress("one.frm", 4, 2) +
                            progress("one.frm", 4, 3) + progress("two.par", 5, 3);
  EXPECT_NE(platform.err.find(lines), std::string::npos) << platform.err;
  EXPECT_EQ(platform.err.find("empty.frm"), std::string::npos);
  // Every entry written carries its tag; the par entry lost its prefix.
  EXPECT_NE(platform.file("_a.frm").find("Alpha { z=1 \r\n  ;SOURCE: one.frm\r\n}\r\n"),
            std::string::npos);
  EXPECT_NE(platform.file("_a_dup.frm").find("alpha { z=2 \r\n  ;SOURCE: one.frm\r\n}\r\n"),
            std::string::npos);
  EXPECT_EQ(platform.file("_a_dup.frm").find("frm:"), std::string::npos);
  EXPECT_NE(platform.file("_b.frm").find("Beta (xaxis) {\r\n  ;SOURCE: one.frm\r\n}\r\n"),
            std::string::npos);
}

// The counts pass 9, 99 and 999 within one input file and go on in the
// next, whose name is longer than the column: every progress line as the
// format gives it, in order.
TEST_F(RunFixture, ProgressLinesAsTheCountsGrow) {
  std::string a, b;
  for (int i = 0; i < 1005; ++i)
    a += "e" + std::to_string(i % 700) + " { z=" + std::to_string(i % 3) + " }\n";
  for (int i = 0; i < 12; ++i) b += "f" + std::to_string(i) + " { z=1 }\n";
  platform.set_file("a.frm", a);
  platform.set_file("a_rather_long_name.frm", b);
  EXPECT_EQ(run({"a.frm", "a_rather_long_name.frm"}), 0);
  // What the run did, entry by entry, in the order of the files.
  std::string expected;
  std::set<std::string> seen;
  long looked = 0, added = 0;
  auto file = [&](const std::string& name, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      ++looked;
      expected += progress(name, looked, added);
      // A name seen with another formula goes to the twin, and again
      // with a third one; the same formula again is skipped.
      if (seen.insert(line).second) {
        ++added;
        expected += progress(name, looked, added);
      }
    }
  };
  file("a.frm", a);
  file("a_rather_long_name.frm", b);
  const std::size_t from = platform.err.find("\rAnalyzing");
  const std::size_t to = platform.err.find("\n\nPutting");
  ASSERT_NE(from, std::string::npos);
  EXPECT_TRUE(platform.err.substr(from, to - from) == expected);
}

TEST_F(RunFixture, InputOpenedAsTypedAndTaggedLowerCased) {
  platform.set_file("Dir/A.FRM", "Zeta { z=1 }\n");
  EXPECT_EQ(run({"Dir/A.FRM"}), 0);
  EXPECT_EQ(platform.out, run_summary(1, 1, 0, 0, 1));
  EXPECT_NE(platform.file("_z.frm").find("  ;SOURCE: dir/a.frm\r\n"), std::string::npos);
  EXPECT_NE(platform.err.find(progress("a.frm", 1, 0)), std::string::npos);
}

TEST_F(RunFixture, PassedOverArgumentsAreNotOpened) {
  for (std::string name : {"notes.txt", "a.fr", "a.frmx", "_x.par", "sub/_a.frm",
                           "c:\\temp\\_b.frm", "c:_c.frm", "_extra.frm"})
    platform.set_file(name, "Alpha { z=1 }\n");
  EXPECT_EQ(run({"notes.txt", "a.fr", "a.frmx", "_x.par", "sub/_a.frm", "c:\\temp\\_b.frm",
                 "c:_c.frm", "_extra.frm"}),
            0);
  EXPECT_EQ(platform.out, run_summary(0, 0, 0, 0, 0));
  EXPECT_FALSE(platform.exists("_a.frm"));
}

TEST_F(RunFixture, MissingInputShowsTheNameAsTyped) {
  platform.set_file("a.frm", "Alpha { z=1 }\n");
  EXPECT_EQ(run({"a.frm", "Missing.FRM", "a.frm"}), 1);
  EXPECT_TRUE(platform.err.ends_with("\nCould not open Missing.FRM: No such file or directory\n"))
      << platform.err;
  EXPECT_EQ(platform.out, "");
  // What the first input filed stays.
  EXPECT_EQ(platform.file("_a.frm"), crlf("\nAlpha { z=1 \n  ;SOURCE: a.frm\n}\n"));
}

TEST_F(RunFixture, TargetOrTwinThatCannotBeOpened) {
  platform.set_file("a.frm", "Alpha { z=1 }\nalpha { z=2 }\n");
  platform.open_errors["_a_dup.frm"] = EACCES;
  EXPECT_EQ(run({"a.frm"}), 1);
  EXPECT_TRUE(platform.err.ends_with(progress("a.frm", 2, 1) +
                                     "\nCould not open _a_dup.frm: Permission denied\n"))
      << platform.err;
  EXPECT_EQ(platform.out, "");
  EXPECT_EQ(platform.file("_a.frm"), crlf("\nAlpha { z=1 \n  ;SOURCE: a.frm\n}\n"));

  platform.err.clear();
  platform.open_errors = {{"_a.frm", EACCES}};
  platform.set_file("_a.frm", "");
  EXPECT_EQ(run({"a.frm", "/dquip"}), 1);
  const std::string tail =
      "\nCould not open _a.frm: Permission denied\n\nProgrammer reference: See line ";
  EXPECT_NE(platform.err.find(tail), std::string::npos) << platform.err;
  EXPECT_EQ(platform.err.find("Normal termination"), std::string::npos);
}

TEST_F(RunFixture, CloseFailures) {
  struct Case {
    const char* what;
    int failing_close;
    std::string message;
  };
  // Closes in order, with the straightforward lookups that open and close a
  // form file for every entry: the pending list naming _a.frm, _a.frm after
  // entry 1 is written, _a.frm after the lookup of entry 2 found it
  // different, the pending list naming the twin, the twin after entry 2 is
  // written, then the input (as typed A.FRM, shown lower-cased).
  const Case cases[] = {
      {"target after writing", 2, "\nCould not close _a.frm: Input/output error\n"},
      {"target after a different one was found", 3,
       "\nCould not close _a.frm: Input/output error\n"},
      {"twin after writing", 5, "\nCould not close _a_dup.frm: Input/output error\n"},
      {"input", 6, "\nCould not close a.frm: Input/output error\n"},
  };
  for (const Case& c : cases) {
    VirtualPlatform p;
    p.set_file("A.FRM", "Alpha { z=1 }\nalpha { z=2 }\n");
    p.fail_only = Call::close;
    p.fail_at = c.failing_close;
    EXPECT_EQ(tessera_main(p, {"tessera", "A.FRM"}, /*use_index=*/false), 1) << c.what;
    EXPECT_TRUE(p.err.ends_with(c.message)) << c.what << ": " << p.err;
    EXPECT_EQ(p.out, "") << c.what;
    // Written data reached the file before its close was refused.
    EXPECT_EQ(p.file("_a.frm"), crlf("\nAlpha { z=1 \n  ;SOURCE: a.frm\n}\n")) << c.what;
  }
}

TEST_F(RunFixture, WriteFailureLeavesEarlierEntriesComplete) {
  // What is filed from one input file reaches the form file in one write at
  // that file's end: a full disk at the second input file's write leaves
  // the first file's entries complete.
  platform.set_file("a.frm", "a1 { z=1 }\na2 { z=2 }\n");
  platform.set_file("b.frm", "a3 { z=3 }\n");
  platform.fail_only = Call::write;
  platform.fail_at = 3;  // after the pending list's line and a.frm's entries
  platform.fail_after = true;
  platform.failure_errno = ENOSPC;
  EXPECT_EQ(run({"a.frm", "b.frm"}), 1);
  EXPECT_TRUE(platform.err.ends_with("\nCould not close _a.frm: No space left on device\n"))
      << platform.err;
  EXPECT_EQ(platform.file("_a.frm"), crlf("\na1 { z=1 \n  ;SOURCE: a.frm\n}\n"
                                          "\na2 { z=2 \n  ;SOURCE: a.frm\n}\n"));
  EXPECT_EQ(platform.out, "");

  // What an input file files into one form file goes out in one write,
  // however large, once the pending list names the file: a refused write
  // ends the run with the close report and leaves the form file as it was.
  VirtualPlatform big;
  big.set_file("b.frm", "b1 { z=1 }\nb2 {\n" + std::string(300000, 'z') + "\n}\n");
  big.fail_only = Call::write;
  big.fail_at = 2;  // after the pending list's line
  EXPECT_EQ(tessera_main(big, {"tessera", "b.frm"}), 1);
  EXPECT_TRUE(big.err.ends_with("\nCould not close _b.frm: Input/output error\n")) << big.err;
  EXPECT_EQ(big.file("_b.frm"), "");
  EXPECT_EQ(big.file("tessera.pnd"), "_b.frm\r\n");
  EXPECT_EQ(big.calls_by_kind[static_cast<std::size_t>(Call::write)], 2);
}

TEST_F(RunFixture, LaterLookupsSeeEarlierEntriesOfTheSameFile) {
  platform.set_file("a.frm", "Same { z=1 }\nsame(){z=1}\nSAME { z = 1 ; again\n}\n");
  EXPECT_EQ(run({"a.frm", "a.frm"}), 0);
  EXPECT_EQ(platform.out, run_summary(2, 1, 0, 5, 6));
  // As the closing alphabetising rewrites it.
  EXPECT_EQ(platform.file("_s.frm"), crlf("\n\nSame { z=1 \n  ;SOURCE: a.frm\n}\n\n"));
  EXPECT_FALSE(platform.exists("_s_dup.frm"));
}

TEST_F(RunFixture, ClosingPointersAndDebugNote) {
  platform.set_file("a.frm", "Alpha { z=1 }\n");
  EXPECT_EQ(run({"a.frm", "/h", "/s", "/dquip"}), 0);
  EXPECT_TRUE(platform.err.ends_with(kElapsedZero +
                                     " (See tessera.log for processing details)\n"
                                     " (See tessera.sum for summary of tessera files)\n" +
                                     kMainNote))
      << platform.err;
}

}  // namespace
}  // namespace tessera
