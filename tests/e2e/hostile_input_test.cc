// Hostile and odd input for the real program: directories and FIFOs named
// like formula files, unreadable files, NUL bytes, files without line ends,
// a gigantic single line, a form file that is a symbolic link (filed into,
// never replaced by the sort), one input
// under two paths, an input that is another name for a form file, a form
// file given under another path, names with blanks
// and bytes above 0x7F, very long paths. Each gets a clear message or is
// handled as any other file; none hangs, crashes or loses an entry.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/spawn.h"

namespace tessera::testing {
namespace {

namespace fs = std::filesystem;

const std::string kEntry = "Mandel { z = 0: z = z*z + pixel, |z| < 4 }\n";

struct Bounded {
  int exit_code = -1;  // -1: killed at the time limit, or ended by a signal
  std::string out, err;
  long max_rss_kb = 0;
};

std::string slurp(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

// Runs tessera in dir, killed after `seconds` if it has not ended by then,
// so a hang fails the test instead of stopping the suite.
Bounded run_bounded(const std::string& dir, const std::vector<std::string>& args,
                    int seconds = 60) {
  ScratchDir capture;
  const std::string out = capture.path() + "/out", err = capture.path() + "/err";
  std::vector<std::string> argv{TESSERA_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  SpawnOptions options;
  options.directory = dir;
  options.out = StreamTarget::file(out);
  options.err = StreamTarget::file(err);
  const pid_t pid = spawn(std::move(argv), options);
  Bounded r;
  int status = 0;
  struct rusage usage {};
  for (int waited = 0;; waited += 10) {
    pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (waited >= seconds * 1000) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      ADD_FAILURE() << "tessera did not end within " << seconds << " s";
      break;
    }
    ::usleep(10000);
  }
  r.exit_code = exit_code_from(status);
  r.max_rss_kb = usage.ru_maxrss;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

const std::string kSummaryAdded1 = "\t Original entries added        1\n";

TEST(HostileInput, DirectoriesAndFifosNamedLikeInputs) {
  struct Case {
    const char* name;
    bool fifo;
    const char* text;
  } cases[] = {
      {"dir.frm", false, "Is a directory"},
      {"pipe.frm", true, "Illegal seek"},
      {"pipe.par", true, "Illegal seek"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string path = dir.path() + "/" + c.name;
    if (c.fifo)
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    else
      fs::create_directory(path);
    dir.write("a.frm", kEntry);
    auto r = run_bounded(dir.path(), {"a.frm", c.name}, 20);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.ends_with("\nCould not open " + std::string(c.name) + ": " + c.text + "\n"))
        << r.err;
    // What came before the failure stays filed.
    EXPECT_NE(dir.read("_m.frm").find("Mandel"), std::string::npos);
  }
}

TEST(HostileInput, DirectoryAndFifoNamedLikeFormFiles) {
  // The directory searches take ordinary files only; a target that is no
  // ordinary file is refused at its open.
  ScratchDir dir;
  fs::create_directory(dir.path() + "/_a.frm");
  ASSERT_EQ(::mkfifo((dir.path() + "/_b.frm").c_str(), 0600), 0);
  dir.write("in.frm", kEntry + "Alpha { a = 1: a, 1 }\n");
  auto r = run_bounded(dir.path(), {"/a", "/s", "in.frm"}, 20);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.ends_with("\nCould not open _a.frm: Is a directory\n")) << r.err;
  EXPECT_NE(dir.read("_m.frm").find("Mandel"), std::string::npos);
}

TEST(HostileInput, UnreadableFile) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "running as root, which reads a file without read permission all the same";
  ScratchDir dir;
  dir.write("locked.frm", kEntry);
  ::chmod((dir.path() + "/locked.frm").c_str(), 0);
  auto r = run_bounded(dir.path(), {"locked.frm"}, 20);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(r.err.ends_with("\nCould not open locked.frm: Permission denied\n")) << r.err;
}

TEST(HostileInput, NulBytesAndMissingLineEnds) {
  struct Case {
    const char* what;
    std::string input;
    int added;
  } cases[] = {
      {"NULs in a body and a remark", std::string("; a \0 remark\nnul { z = \0: z, 1 }\n", 32), 1},
      {"NULs in a name", std::string("n\0l { z = 1: z, 1 }\n", 20), 1},
      {"only NULs", std::string(5000, '\0'), 0},
      {"no line end at all", "one { z = 1: z, 1 } two { z = 2: z, 1 }", 2},
      {"no line end, entry cut", "one { z = 1: z, 1", 0},
      {"CR only", "one {\rz = 1:\r z, 1\r}\r", 1},
      {"a lone brace", "}", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.write("odd.frm", c.input);
    auto r = run_bounded(dir.path(), {"odd.frm"}, 20);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("\t Original entries added        " + std::to_string(c.added) + "\n"),
              std::string::npos)
        << r.out;
    // A second run finds every entry of the first in the collection.
    auto again = run_bounded(dir.path(), {"odd.frm"}, 20);
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_NE(again.out.find("\t Original entries added        0\n"), std::string::npos)
        << again.out;
  }
}

TEST(HostileInput, GiganticSingleLine) {
  // 1 GB of one line (a sparse file: NULs, which are ordinary characters),
  // then an entry. Under CI the file is 100 MB to keep the suite short.
  const bool ci = std::getenv("CI") != nullptr;
  const off_t size = ci ? (100LL << 20) : (1LL << 30);
  ScratchDir dir;
  const std::string path = dir.path() + "/huge.frm";
  {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    const std::string tail = "\nbig { z = pixel: z = z*z + c, |z| < 4 }\n";
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size), static_cast<ssize_t>(tail.size()));
    ::close(fd);
  }
  auto r = run_bounded(dir.path(), {"huge.frm"}, 240);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find(kSummaryAdded1), std::string::npos) << r.out;
  EXPECT_NE(dir.read("_b.frm").find("big {"), std::string::npos);
  // The line is never held in memory.
  EXPECT_LT(r.max_rss_kb, 64 * 1024) << "kB";
}

TEST(HostileInput, FormFileThatIsASymbolicLink) {
  ScratchDir dir;
  dir.write("store/real_m.frm", "\nmandel {\n  z = 1: z, 1\n}\n\n");
  fs::create_directory_symlink(dir.path() + "/store", dir.path() + "/work");
  ScratchDir work;
  fs::create_symlink(dir.path() + "/store/real_m.frm", work.path() + "/_m.frm");
  work.write("in.frm", "Moon { z = 0: z = z*z + pixel, |z| < 4 }\n");
  auto r = run_bounded(work.path(), {"in.frm"}, 20);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The new entry went through the link into the file it names; the
  // alphabetiser leaves the link alone rather than put a copy in its place.
  EXPECT_NE(r.err.find("\n_m.frm is a link; sort of that file not done.\n"), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::is_symlink(work.path() + "/_m.frm"));
  const std::string linked = dir.read("store/real_m.frm");
  EXPECT_NE(linked.find("mandel {"), std::string::npos);
  EXPECT_NE(linked.find("Moon {"), std::string::npos);
}

TEST(HostileInput, OneInputUnderTwoPaths) {
  ScratchDir dir;
  dir.write("sub/in.frm", kEntry + "Julia { z = pixel: z = z*z + p1, |z| < 4 }\n");
  auto r = run_bounded(dir.path(),
                       {"sub/in.frm", "./sub/../sub/in.frm", dir.path() + "/sub/in.frm"}, 20);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("analyzed = 3)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t Original entries added        2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t Entries skipped               4"), std::string::npos) << r.out;
}

// An input that is another name for a form file is read in its turn as it is
// then, with what the run filed into that form file before: input files
// read ahead are read again when they have changed since.
TEST(HostileInput, InputThatIsAnotherNameForAFormFile) {
  ScratchDir dir;
  dir.write("_m.frm", "\nmandel {\n  z = 1: z, 1\n}\n\n");
  std::string many;
  for (int i = 0; i < 300; ++i)
    many += "m" + std::to_string(i) + " { z = pixel: z = z*z + " + std::to_string(i) + " }\n";
  dir.write("new.frm", many);
  fs::create_symlink(dir.path() + "/_m.frm", dir.path() + "/link.frm");
  auto r = run_bounded(dir.path(), {"new.frm", "link.frm"}, 20);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // link.frm holds mandel and the 300 entries new.frm filed: all skipped.
  EXPECT_NE(r.out.find("analyzed = 2)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t Original entries added      300\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t Entries skipped             301"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\t Total entries looked at     601"), std::string::npos) << r.out;
}

TEST(HostileInput, FormFileUnderAnotherPathIsPassedOver) {
  ScratchDir dir;
  dir.write("work/_m.frm", "\nmandel {\n  z = 1: z, 1\n}\n\n");
  const std::string before = dir.read("work/_m.frm");
  const std::string work = dir.path() + "/work";
  for (const std::string& arg : {std::string("../work/_m.frm"), std::string("./_m.frm"),
                                 work + "/_m.frm", std::string("../work/_M.FRM")}) {
    SCOPED_TRACE(arg);
    auto r = run_bounded(work, {arg}, 20);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("analyzed = 0)"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("work/_m.frm"), before);
  }
}

TEST(HostileInput, NamesWithBlanksAndHighBytes) {
  for (const std::string& name : {std::string("my formulas.frm"), std::string("f\xe9\xff.frm"),
                                  std::string("\xc3\xa9t\xc3\xa9 2.par")}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    const bool par = name.ends_with(".par");
    dir.write(name, (par ? "frm:" : "") + kEntry);
    auto r = run_bounded(dir.path(), {name}, 20);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(kSummaryAdded1), std::string::npos) << r.out;
    EXPECT_NE(dir.read("_m.frm").find(";SOURCE: " + name + "\r\n"), std::string::npos)
        << dir.read("_m.frm");
    auto back = run_bounded(dir.path(), {"/r", name}, 20);
    EXPECT_EQ(back.exit_code, 0) << back.err;
    EXPECT_NE(back.err.find("\nDONE! 1 entries found.\n"), std::string::npos) << back.err;
  }
}

TEST(HostileInput, VeryLongPaths) {
  ScratchDir dir;
  // Deep, but within what the system opens: read and tagged whole.
  std::string rel;
  for (int i = 0; i < 30; ++i) rel += std::string(60, static_cast<char>('a' + i % 26)) + "/";
  rel += "deep.frm";
  dir.write(rel, kEntry);
  auto r = run_bounded(dir.path(), {rel}, 20);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(dir.read("_m.frm").find(";SOURCE: " + rel + "\r\n"), std::string::npos);
  // Longer than the system takes: the open report, with the system's text.
  std::string too_long;
  for (int i = 0; i < 80; ++i) too_long += std::string(60, 'q') + "/";
  too_long += "x.frm";
  auto f = run_bounded(dir.path(), {too_long}, 20);
  EXPECT_EQ(f.exit_code, 1);
  EXPECT_TRUE(f.err.ends_with("\nCould not open " + too_long + ": File name too long\n"))
      << f.err.substr(f.err.size() > 200 ? f.err.size() - 200 : 0);
}

}  // namespace
}  // namespace tessera::testing
