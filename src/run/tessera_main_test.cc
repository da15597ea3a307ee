// The whole program in process, on the virtual platform: the debug-mode
// termination notes, screen clearing and failures of the console and of
// reading, which the real binary cannot be made to show on demand.
#include "run/tessera_main.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/virtual_platform.h"
#include "support/expected_output.h"
#include "support/test_support.h"

namespace tessera {
namespace {

using testing::kBadNote;
using testing::kBanner;
using testing::kClearScreen;
using testing::kMainNote;
using testing::kPrintError;
using testing::kReadWriteError;
using testing::kReconstructionNote;
using testing::kUsage;
using testing::kVersion;

using testing::invalid_switch;

using testing::is_reference_line;

int run(VirtualPlatform& vp, std::vector<std::string> args) {
  args.insert(args.begin(), "tessera");
  return tessera_main(vp, std::move(args));
}

std::string describe(const std::vector<std::string>& args) {
  std::string s = "tessera";
  for (const auto& a : args) s += " " + a;
  return s;
}

TEST(TesseraMain, DebugModeTerminationNotes) {
  struct Case {
    std::vector<std::string> args;
    std::string note;  // the note that ends standard error, "" for none
  } cases[] = {
      {{"/x", "/dquip"}, kBadNote},
      {{"/x"}, ""},
      {{"/dquip", "/dfoo"}, ""},  // debug mode ended off
      {{"/dquip"}, kMainNote},
      {{"/a"}, ""},
      {{"a.frm", "/DQUIP"}, kMainNote},
      {{"a.frm"}, ""},
      {{"a.frm", "/r", "/dquip"}, kReconstructionNote},
      {{"a.frm", "/r"}, ""},
  };
  for (const Case& c : cases) {
    VirtualPlatform vp;
    vp.set_file("a.frm", "Mand { z=0: z=z*z+pixel, |z|<4 }\n");
    EXPECT_EQ(run(vp, c.args), 0) << describe(c.args) << "\n" << vp.err;
    for (const std::string& note : {kBadNote, kMainNote, kReconstructionNote}) {
      if (note == c.note)
        EXPECT_TRUE(vp.err.ends_with(note)) << describe(c.args) << "\n" << vp.err;
      else
        EXPECT_EQ(vp.err.find(note), std::string::npos) << describe(c.args) << "\n" << vp.err;
    }
  }
}

TEST(TesseraMain, FailureReportsEndWithoutANote) {
  VirtualPlatform vp;
  EXPECT_EQ(run(vp, {"nothere.frm", "/dquip"}), 1);
  std::string start = kBanner + "\nCould not open nothere.frm: No such file or directory\n";
  ASSERT_TRUE(vp.err.starts_with(start)) << vp.err;
  EXPECT_TRUE(is_reference_line(vp.err.substr(start.size()))) << vp.err;
}

TEST(TesseraMain, ClearsTheScreenOnlyOnATerminal) {
  for (bool terminal : {false, true}) {
    VirtualPlatform vp;
    vp.terminal = terminal;
    EXPECT_EQ(run(vp, {"/x"}), 0);
    EXPECT_EQ(vp.err, (terminal ? kClearScreen : "") + kBanner + invalid_switch("/x"));
  }
}

TEST(TesseraMain, HelpAndVersionRequestsAskNothingOfTheSystemButTheConsole) {
  for (const char* arg : {"--help", "-h", "-?", "--version"}) {
    VirtualPlatform vp;
    vp.terminal = true;  // a terminal, and still the screen is not cleared
    vp.set_file("_a.frm", "b { 2 }\na { 1 }\n");
    vp.set_file("orderfrm.tmp", "z { 1 }\n");
    EXPECT_EQ(run(vp, {arg}), 0) << arg;
    if (std::string_view(arg) == "--version") {
      EXPECT_EQ(vp.out, kVersion);
      EXPECT_EQ(vp.err, "");
    } else {
      EXPECT_EQ(vp.out, kBanner + kUsage) << arg;
      EXPECT_EQ(vp.err, "") << arg;
    }
    for (std::size_t kind = 0; kind < kCallKinds; ++kind) {
      if (kind != static_cast<std::size_t>(Call::console)) {
        EXPECT_EQ(vp.calls_by_kind[kind], 0) << arg << ": " << call_name(static_cast<Call>(kind));
      }
    }
    EXPECT_EQ(vp.file("_a.frm"), "b { 2 }\na { 1 }\n") << arg;
    EXPECT_EQ(vp.file("orderfrm.tmp"), "z { 1 }\n") << arg;
  }
}

TEST(TesseraMain, ArgumentsAreTakenAsGiven) {
  // No wildcard expansion of our own: a pattern reaches the run as typed.
  VirtualPlatform vp;
  vp.set_file("a.frm", "A { }\n");
  EXPECT_EQ(run(vp, {"*.frm"}), 1);
  EXPECT_EQ(vp.err, kBanner + "\nCould not open *.frm: No such file or directory\n");
}

TEST(TesseraMain, ConsoleFailures) {
  // Every console write of a short run, failed in turn: each ends the
  // program with exit code 1, never with a crash or a hang.
  VirtualPlatform probe;
  probe.set_file("a.frm", "Mand { z=0: z=z*z+pixel, |z|<4 }\n");
  ASSERT_EQ(run(probe, {"a.frm", "/dquip"}), 0);
  std::int64_t writes = probe.calls_by_kind[static_cast<std::size_t>(Call::console)];
  ASSERT_GT(writes, 0);
  for (std::int64_t nth = 1; nth <= writes; ++nth) {
    VirtualPlatform vp;
    vp.set_file("a.frm", "Mand { z=0: z=z*z+pixel, |z|<4 }\n");
    vp.fail_only = Call::console;
    vp.fail_at = nth;
    EXPECT_EQ(run(vp, {"a.frm", "/dquip"}), 1) << "console write " << nth;
  }
}

TEST(TesseraMain, FailedStandardOutputIsThePrintFailure) {
  VirtualPlatform vp;
  vp.fail_only = Call::console;
  vp.fail_at = 2;  // standard error first, then the summary on standard output
  EXPECT_EQ(run(vp, {"/a"}), 1);
  EXPECT_EQ(vp.failed_call, "console stdout");
  EXPECT_EQ(vp.out, "");
  EXPECT_EQ(vp.err, kBanner + kPrintError);
}

TEST(TesseraMain, ReadFailureOfAnInputIsTheReadWriteFailure) {
  VirtualPlatform vp;
  vp.set_file("a.frm", "Mand { z=0: z=z*z+pixel, |z|<4 }\n");
  vp.fail_only = Call::read;
  vp.fail_at = 1;
  EXPECT_EQ(run(vp, {"a.frm"}), 1);
  EXPECT_EQ(vp.failed_call, "read a.frm");
  EXPECT_EQ(vp.err, kBanner + kReadWriteError);
  EXPECT_EQ(vp.out, "");
  EXPECT_EQ(vp.open_files, 0);
}

TEST(TesseraMain, ReadFailureInDebugModeNamesALine) {
  VirtualPlatform vp;
  vp.set_file("a.frm", "Mand { z=0: z=z*z+pixel, |z|<4 }\n");
  vp.fail_only = Call::read;
  vp.fail_at = 1;
  EXPECT_EQ(run(vp, {"a.frm", "/dquip"}), 1);
  std::string start = kBanner + kReadWriteError;
  ASSERT_TRUE(vp.err.starts_with(start)) << vp.err;
  EXPECT_TRUE(is_reference_line(vp.err.substr(start.size()))) << vp.err;
}

TEST(TesseraMain, EveryFileIsClosedAfterAnyFailure) {
  // Fail each fallible call of a small sorting run in turn.
  auto setup = [](VirtualPlatform& vp) {
    vp.set_file("a.frm", "Mand { z=0: z=z*z+pixel, |z|<4 }\nJul { z=pixel: z=z*z+p1 }\n");
    vp.set_file("_m.frm", "\r\nMand { z=1 }\r\n");
  };
  VirtualPlatform probe;
  setup(probe);
  ASSERT_EQ(run(probe, {"a.frm", "/h", "/s"}), 0) << probe.err;
  for (std::int64_t nth = 1; nth <= probe.calls; ++nth) {
    VirtualPlatform vp;
    setup(vp);
    vp.fail_at = nth;
    int code = run(vp, {"a.frm", "/h", "/s"});
    EXPECT_TRUE(code == 0 || code == 1) << "call " << nth;
    EXPECT_EQ(vp.open_files, 0) << "call " << nth << ": " << vp.failed_call;
  }
}

}  // namespace
}  // namespace tessera

namespace tessera {
namespace {

TEST(TesseraMain, ARunThatFindsTheDirectoryTakenChangesNothing) {
  const std::string refused =
      "\nAnother TESSERA run is using this directory. Try again when it has ended.\n";
  // Sorting, /a, a reconstruction, and command lines that would have been
  // rejected: each is refused, before its switches are even looked at.
  const std::vector<std::vector<std::string>> command_lines = {
      {"in.frm"}, {"/a", "/s"}, {"/r", "in.frm"}, {"in.frm", "/x"}, {"/h", "/h", "/dquip"}};
  for (const auto& args : command_lines) {
    VirtualPlatform vp;
    vp.set_file("in.frm", "alpha { z = 1: z, 1 }\n");
    vp.set_file("orderfrm.tmp", "\nant { a = 1: a, 1 }\n");  // even this stays
    vp.set_file("orderfrm.jnl", "_a.frm\r\n");
    vp.directory_busy = true;
    const auto before = vp.file_names();
    EXPECT_EQ(run(vp, args), 1) << describe(args);
    EXPECT_EQ(vp.err, testing::kBanner + refused) << describe(args);
    EXPECT_EQ(vp.out, "");
    EXPECT_EQ(vp.file_names(), before);
    EXPECT_EQ(vp.file("orderfrm.tmp"), "\nant { a = 1: a, 1 }\n");
  }
  // The usage text asks for no lock.
  VirtualPlatform vp;
  vp.directory_busy = true;
  EXPECT_EQ(run(vp, {}), 0);
  EXPECT_EQ(vp.calls_by_kind[static_cast<std::size_t>(Call::lock)], 0);
}

TEST(TesseraMain, TheLockIsHeldForTheWholeRunAndReleasedAtItsEnd) {
  VirtualPlatform vp;
  vp.set_file("in.frm", "alpha { z = 1: z, 1 }\n");
  EXPECT_EQ(run(vp, {"in.frm"}), 0);
  EXPECT_EQ(vp.calls_by_kind[static_cast<std::size_t>(Call::lock)], 1);
  EXPECT_EQ(vp.locks_held, 0);
  EXPECT_EQ(run(vp, {"gone.frm"}), 1);  // a failed run lets go too
  EXPECT_EQ(vp.locks_held, 0);
}

}  // namespace
}  // namespace tessera
