// The command line end to end: the real binary in a scratch directory with a
// frozen clock; standard output, standard error and the exit code compared
// byte for byte.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/expected_output.h"
#include "support/test_support.h"

namespace tessera::testing {
namespace {

const std::string kCannotR = "Cannot use /r with any other switch\n";
const std::string kMoreThanOneH = "Invalid command line: more than 1 use of /h switch\n";

std::string describe(const std::vector<std::string>& args) {
  std::string s = "tessera";
  for (const auto& a : args) s += " " + a;
  return s;
}

TEST(CommandLine, NoArgumentsPrintsBannerAndUsage) {
  ScratchDir dir;
  RunResult r = run_tessera(dir, {});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, kBanner + kUsage);
  EXPECT_TRUE(dir.files().empty());
}

// The modification time of a file, to the nanosecond.
struct timespec modified(const ScratchDir& dir, const std::string& name) {
  struct stat st {};
  if (::stat((dir.path() + "/" + name).c_str(), &st) != 0) return {};
  return st.st_mtim;
}

// --help, -h, -? and --version alone answer and touch nothing: a collection
// with a leftover orderfrm.tmp and files a sorting run would rewrite keeps
// every byte and every modification time, and gains no file.
TEST(CommandLine, HelpAndVersionRequestsTouchNothing) {
  struct Case {
    std::string arg;
    std::string out, err;
  } cases[] = {
      {"--help", kBanner + kUsage, ""},
      {"-h", kBanner + kUsage, ""},
      {"-?", kBanner + kUsage, ""},
      {"--version", kVersion, ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.write("a.frm", "Mand { z=z*z+pixel }\n");
    dir.write("_b.frm", "b2 { 2 }\nb1 { 1 }\n");
    dir.write("_extra.frm", "x2 { 2 }\nx1 { 1 }\n");
    dir.write("orderfrm.tmp", "\r\nz1 { 1\r\n  ;SOURCE: a.frm\r\n}\r\n");
    dir.write("tessera.log", "old log\r\n");
    const struct timespec old_time[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
    for (const std::string& name : dir.files())
      ASSERT_EQ(::utimensat(AT_FDCWD, (dir.path() + "/" + name).c_str(), old_time, 0), 0);
    const auto before = dir.snapshot();
    RunResult r = run_tessera(dir, {c.arg});
    EXPECT_EQ(r.exit_code, 0) << c.arg;
    EXPECT_EQ(r.out, c.out) << c.arg;
    EXPECT_EQ(r.err, c.err) << c.arg;
    EXPECT_EQ(dir.snapshot(), before) << c.arg;
    for (const std::string& name : dir.files()) {
      EXPECT_EQ(modified(dir, name).tv_sec, old_time[1].tv_sec) << c.arg << " " << name;
      EXPECT_EQ(modified(dir, name).tv_nsec, 0) << c.arg << " " << name;
    }
  }
}

// On a terminal the run without arguments clears the screen first; a help
// request leaves the screen as it is.
TEST(CommandLine, HelpRequestsClearNoScreen) {
  if (testing_windows_binary()) GTEST_SKIP() << "pseudo-terminals are the Linux build's";
  RunOptions on_terminal;
  on_terminal.stderr_terminal = true;
  ScratchDir dir;
  RunResult plain = run_tessera(dir, {}, on_terminal);
  EXPECT_EQ(plain.err, kClearScreen + kBanner + kUsage);
  for (const char* arg : {"--help", "-h", "-?"}) {
    RunResult r = run_tessera(dir, {arg}, on_terminal);
    EXPECT_EQ(r.exit_code, 0) << arg;
    EXPECT_EQ(r.out, kBanner + kUsage) << arg;
    EXPECT_EQ(r.err, "") << arg;
  }
  RunResult r = run_tessera(dir, {"--version"}, on_terminal);
  EXPECT_EQ(r.out, kVersion);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(dir.files().empty());
}

// Only the exact words, alone, are requests. Anything else keeps the rules
// of the command line: "/?" is an invalid switch, and the other words are
// file names that a sorting run passes over (not .frm or .par).
TEST(CommandLine, HelpWordsOtherwiseKeepTheirUsualMeaning) {
  {
    ScratchDir dir;
    RunResult r = run_tessera(dir, {"/?"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kBanner + invalid_switch("/?"));
    EXPECT_TRUE(dir.files().empty());
  }
  const std::vector<std::string> not_requests[] = {
      {"-H"}, {"--HELP"},           {"-help"},           {"--Version"},
      {"-v"}, {"--help", "--help"}, {"--version", "-h"}, {"-h", "/a"},
  };
  for (const auto& args : not_requests) {
    ScratchDir dir;
    RunResult r = run_tessera(dir, args);
    EXPECT_EQ(r.exit_code, 0) << describe(args);
    EXPECT_EQ(r.out, run_summary(0, 0, 0, 0, 0)) << describe(args);
    EXPECT_EQ(r.err, kBanner + kAlphabetizeHeading + kElapsedZero) << describe(args);
  }
}

// Command lines that are rejected: the banner, the messages, exit code 0,
// nothing on standard output and no file written.
TEST(CommandLine, RejectedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    std::string messages;
  } cases[] = {
      // Invalid switches, each printed as typed.
      {{"/h+x"}, invalid_switch("/h+x")},
      {{"/hh"}, invalid_switch("/hh")},
      {{"/ax"}, invalid_switch("/ax")},
      {{"/S1"}, invalid_switch("/S1")},
      {{"/"}, invalid_switch("/")},
      {{"/x"}, invalid_switch("/x")},
      {{"/H+X"}, invalid_switch("/H+X")},
      {{"/rr"}, invalid_switch("/rr")},
      {{"/a.frm"}, invalid_switch("/a.frm")},
      {{"/-"}, invalid_switch("/-")},
      // The scan never stops early; repeats of /a are no fault.
      {{"/x", "a.frm", "/y"}, invalid_switch("/x") + invalid_switch("/y")},
      {{"/a", "/x", "/a", "/A"}, invalid_switch("/x")},
      // The /h rules.
      {{"/h", "/h-"}, kMoreThanOneH},
      {{"/h+", "/H"}, kMoreThanOneH},
      {{"/h", "/hx"}, kMoreThanOneH},
      {{"/h", "/h", "/h"}, kMoreThanOneH + kMoreThanOneH},
      {{"/hx", "/h"}, invalid_switch("/hx")},
      {{"/hx", "/h", "/h-"}, invalid_switch("/hx") + kMoreThanOneH},
      // The /d rules: lower-cased after the "/", compared as a whole.
      {{"/Dfoo"}, invalid_switch("/dfoo")},
      {{"/d"}, invalid_switch("/d")},
      {{"/D"}, invalid_switch("/d")},
      {{"/dqui"}, invalid_switch("/dqui")},
      {{"/dquipx"}, invalid_switch("/dquipx")},
      {{"/DQUIP2"}, invalid_switch("/dquip2")},
      {{"/dquip", "/dfoo", "/x"}, invalid_switch("/dfoo") + invalid_switch("/x")},
      {{"/dquip", "/dfoo"}, invalid_switch("/dfoo")},
      {{"/x", "/dquip"}, invalid_switch("/x") + kBadNote},
      {{"/DQUIP", "/x"}, invalid_switch("/x") + kBadNote},
      {{"/dQuIp", "/hh"}, invalid_switch("/hh") + kBadNote},
      {{"/dfoo", "/dquip"}, invalid_switch("/dfoo") + kBadNote},
      {{"/h", "/dquip", "/h"}, kMoreThanOneH + kBadNote},
      // The /r rules.
      {{"a.frm", "/r", "/s"}, kCannotR + kInvalidR},
      {{"a.frm", "/r", "/h"}, kCannotR + kInvalidR},
      {{"/a", "/r", "a.frm"}, kCannotR + kInvalidR},
      {{"a.frm", "/r", "/dquip", "/a"}, kCannotR + kInvalidR + kBadNote},
      {{"a.frm", "b.frm", "/r"}, kInvalidR},
      {{"/r", "/r"}, kInvalidR},
      {{"a.frm", "/r", "/r"}, kInvalidR},
      {{"/r"}, kInvalidR},
      {{"/r", "/dquip"}, kInvalidR + kBadNote},
      {{"/r", "/r", "/dquip"}, kInvalidR + kBadNote},
      {{"a.frm", "/r", "/dquip", "/dquip"}, kInvalidR + kBadNote},
      {{"a.frm", "/r", "/x"}, invalid_switch("/x") + kInvalidR},
      // A debug switch that ends up off does not count as the debug switch.
      {{"a.frm", "/r", "/dfoo"}, invalid_switch("/dfoo") + kInvalidR},
      {{"a.frm", "/r", "/dquip", "/dfoo"}, invalid_switch("/dfoo") + kInvalidR},
      // Both /r rules and a bad switch together.
      {{"/x", "a.frm", "/r", "/s", "/dquip"},
       invalid_switch("/x") + kCannotR + kInvalidR + kBadNote},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    RunResult r = run_tessera(dir, c.args);
    EXPECT_EQ(r.exit_code, 0) << describe(c.args);
    EXPECT_EQ(r.out, "") << describe(c.args);
    EXPECT_EQ(r.err, kBanner + c.messages) << describe(c.args);
    EXPECT_TRUE(dir.files().empty()) << describe(c.args);
  }
}

// Accepted /r command lines hand the one file name, lower-cased, to the
// reconstruction. With no form files in the directory nothing is found.
TEST(CommandLine, AcceptedReconstructions) {
  struct Case {
    std::vector<std::string> args;
    std::string name;
    bool debug;
  } cases[] = {
      {{"a.frm", "/r"}, "a.frm", false},
      {{"/r", "a.frm"}, "a.frm", false},
      {{"/R", "A.FRM"}, "a.frm", false},
      {{"a.frm", "/r", "/dquip"}, "a.frm", true},
      {{"a.frm", "/dquip", "/r"}, "a.frm", true},
      {{"/dquip", "/r", "a.frm"}, "a.frm", true},
      {{"/r", "/DQUIP", "Mixed.Par"}, "mixed.par", true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    RunResult r = run_tessera(dir, c.args);
    EXPECT_EQ(r.exit_code, 0) << describe(c.args);
    EXPECT_EQ(r.out, "") << describe(c.args);
    EXPECT_EQ(r.err, kBanner + reconstruction_messages(c.name, 0, false) +
                         (c.debug ? kReconstructionNote : ""))
        << describe(c.args);
  }
}

// Switches alone make a sorting run that reads no input: the zero summary,
// the elapsed time, exit code 0.
TEST(CommandLine, SwitchesOnly) {
  struct Case {
    std::vector<std::string> args;
    std::string tail;  // how standard error ends
  } cases[] = {
      {{"/a"}, kElapsedZero},
      {{"/A", "/a"}, kElapsedZero},
      {{"/a", "/dquip"}, kElapsedZero + kMainNote},
      {{"/h+"}, kElapsedZero + " (See tessera.log for processing details)\n"},
      {{"/H+"}, kElapsedZero + " (See tessera.log for processing details)\n"},
      {{"/h-"}, kElapsedZero + " (See tessera.log for processing details)\n"},
      {{"/dquip", "/H"}, kElapsedZero + " (See tessera.log for processing details)\n" + kMainNote},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    RunResult r = run_tessera(dir, c.args);
    EXPECT_EQ(r.exit_code, 0) << describe(c.args);
    EXPECT_EQ(r.out, run_summary(0, 0, 0, 0, 0)) << describe(c.args);
    EXPECT_TRUE(r.err.starts_with(kBanner)) << describe(c.args) << "\n" << r.err;
    EXPECT_TRUE(r.err.ends_with(c.tail)) << describe(c.args) << "\n" << r.err;
    EXPECT_EQ(r.err.find("Invalid"), std::string::npos) << describe(c.args);
  }
}

// Arguments that are not .frm or .par files, or whose base name begins with
// "_", are passed over without a message.
TEST(CommandLine, PassedOverArguments) {
  // None of them exists: an attempt to open one would fail the run.
  ScratchDir dir;
  dir.write("notes.txt", "Mand { z }\n");
  RunResult r = run_tessera(
      dir, {"notes.txt", "a.fr", "a.frmx", "_x.frm", "sub/_y.par", "c:\\temp\\_a.frm", "d:_b.par"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, run_summary(0, 0, 0, 0, 0));
  EXPECT_TRUE(r.err.starts_with(kBanner)) << r.err;
  EXPECT_TRUE(r.err.ends_with(kElapsedZero)) << r.err;
  EXPECT_EQ(r.err.find("Analyzing"), std::string::npos) << r.err;
}

TEST(CommandLine, MissingInputFile) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"nothere.frm"}, "nothere.frm"},
      // Opened, and named, as typed.
      {{"NotHere.FRM"}, "NotHere.FRM"},
      // A wildcard that matched nothing reaches the run as typed.
      {{"*.frm"}, "*.frm"},
      // Switches after the name act on the whole run, but the open comes first.
      {{"nothere.par", "/a", "/h"}, "nothere.par"},
      // An absolute path with a further "/" is a file name, not a switch.
      {{"/nonexistent/dir/x.frm"}, "/nonexistent/dir/x.frm"},
      {{"/nonexistent/X.FRM", "/a"}, "/nonexistent/X.FRM"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    RunResult r = run_tessera(dir, c.args);
    EXPECT_EQ(r.exit_code, 1) << describe(c.args);
    EXPECT_EQ(r.out, "") << describe(c.args);
    EXPECT_EQ(r.err, kBanner + "\nCould not open " + c.shown + ": No such file or directory\n")
        << describe(c.args);
  }
}

TEST(CommandLine, MissingInputFileInDebugModeNamesTheReportingLine) {
  ScratchDir dir;
  RunResult r = run_tessera(dir, {"nothere.frm", "/dquip"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "");
  std::string expected_start =
      kBanner + "\nCould not open nothere.frm: No such file or directory\n";
  ASSERT_TRUE(r.err.starts_with(expected_start)) << r.err;
  std::string rest = r.err.substr(expected_start.size());
  EXPECT_TRUE(is_reference_line(rest)) << rest;
}

TEST(CommandLine, AbsolutePathsAreFileNames) {
  ScratchDir dir;
  dir.write("sub/a.frm", "Mand { z=0: z=z*z+pixel, |z|<4 }\n");
  std::string path = dir.path() + "/sub/a.frm";
  {
    RunResult r = run_tessera(dir, {path});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, run_summary(1, 1, 0, 0, 1));
    EXPECT_EQ(r.err.find("Invalid"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\rAnalyzing        a.frm. Total entries = 1; entries added = 1"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(dir.exists("_m.frm"));
  }
  {
    // One file name and /r: accepted, the path counts as the file name.
    RunResult r = run_tessera(dir, {path, "/r"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err.find("Invalid"), std::string::npos) << r.err;
    std::string lower;
    for (char c : path) lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    EXPECT_TRUE(r.err.starts_with(kBanner + "Reconstructing " + lower + ".\n")) << r.err;
  }
  {
    // Two absolute paths with /r are two file names.
    RunResult r = run_tessera(dir, {path, "/r", path});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, kBanner + kInvalidR);
  }
}

TEST(CommandLine, FailedPrints) {
  ScratchDir dir;
  RunOptions full_err, full_out;
  full_err.stderr_path = "/dev/full";
  full_out.stdout_path = "/dev/full";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"/x"}, {"/a"}, {"nothere.frm"}}) {
    RunResult r = run_tessera(dir, args, full_err);
    EXPECT_EQ(r.exit_code, 1) << describe(args);
    EXPECT_EQ(r.out, "") << describe(args);
  }
  {
    // An unusable standard error ends the run before any file is touched.
    ScratchDir input;
    input.write("a.frm", "Mand { z=0: z=z*z+pixel, |z|<4 }\n");
    RunResult r = run_tessera(input, {"a.frm", "/h"}, full_err);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(input.files(), std::vector<std::string>{"a.frm"});
  }
  {
    RunResult r = run_tessera(dir, {"/a"}, full_out);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, kBanner + kPrintError);
  }
  {
    RunResult r = run_tessera(dir, {"/a", "/dquip"}, full_out);
    EXPECT_EQ(r.exit_code, 1);
    std::string start = kBanner + kPrintError;
    ASSERT_TRUE(r.err.starts_with(start)) << r.err;
    EXPECT_TRUE(is_reference_line(r.err.substr(start.size()))) << r.err;
  }
  {
    // Nothing goes to standard output before the summary: a rejected
    // command line does not notice a full standard output.
    RunResult r = run_tessera(dir, {"/x"}, full_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, kBanner + invalid_switch("/x"));
  }
}

}  // namespace
}  // namespace tessera::testing
