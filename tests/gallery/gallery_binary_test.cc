// The real tessera-gallery binary, run in a scratch directory: exit codes,
// standard output and standard error byte for byte, and no file written.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/spawn.h"
#include "support/temp_dir.h"
#include "support/terminal.h"

namespace {

namespace fs = std::filesystem;
using tessera::testing::read_file;

using Scratch = tessera::testing::TempDir;

// What one run of the program left behind. The code stays -1 until wait_for has delivered the real
// one.
struct Result {
  int code = -1;
  std::string out, err;
};

// Runs the program in dir; standard output goes to stdout_path when given.
Result run(const Scratch& dir, std::vector<std::string> args, const std::string& stdout_path = "") {
  // The capture files lie beside the scratch directory, named after it, and not inside it. Tests
  // compare dir.snapshot() to show that the program wrote nothing, and captures inside would show
  // up there.
  fs::path out = dir.path().parent_path() / (dir.path().filename().string() + ".out");
  fs::path err = dir.path().parent_path() / (dir.path().filename().string() + ".err");
  args.insert(args.begin(), TESSERA_GALLERY_BINARY);
  tessera::testing::SpawnOptions options;
  options.directory = dir.path().string();
  // With a stdout_path the program's output goes there and `out` receives none of it, so r.out
  // says nothing about such a run.
  options.out =
      tessera::testing::StreamTarget::file(stdout_path.empty() ? out.string() : stdout_path);
  options.err = tessera::testing::StreamTarget::file(err.string());
  Result r;
  // The files are read only after the program has ended, when its output is complete.
  r.code = tessera::testing::wait_for(tessera::testing::spawn(std::move(args), options));
  r.out = read_file(out);
  r.err = read_file(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Compared byte for byte, on standard output for --help and on standard error after a mistake, so
// a change of wording in the program has to be made here too. Neighbouring literals join, so "per
// " and "entry" form one printed line.
const char kUsage[] =
    "usage: tessera-gallery COMMAND [ARGUMENTS]\n"
    "\n"
    "commands:\n"
    "  tessera-gallery check [--format text|json] FILE|DIRECTORY...\n"
    "      report which formulas of .frm and .par files parse, and what is wrong with the rest\n"
    "  tessera-gallery render FILE NAME [--out F.png] [options]\n"
    "      draw one formula, or one parameter set of type=formula, as an indexed PNG\n"
    "  tessera-gallery site --out SITE [options] FILE|DIRECTORY...\n"
    "      build a static site of the formulas: a searchable page of thumbnails and a page per "
    "entry\n"
    "  tessera-gallery same [--thumb WxH] [--jobs N] [--pars DIR] FILE|DIRECTORY...\n"
    "      list the groups of entries that draw the same picture although their texts differ\n"
    "  tessera-gallery COMMAND --help\n"
    "      list the options of a command\n"
    "  tessera-gallery --version\n"
    "      print the version\n";

// The usage line and the description under it repeat this command's entry in kUsage, as they do in
// the three help texts below; a changed synopsis has to be changed in both places.
const char kCheckHelp[] =
    "usage: tessera-gallery check [--format text|json] FILE|DIRECTORY...\n"
    "      report which formulas of .frm and .par files parse, and what is wrong with the rest\n"
    "\n"
    "options:\n"
    "  --format text|json  the report: text lines (the default) or one JSON array\n"
    "  --help              print this help and exit (also -h)\n";

// Expected after `render --help` and also behind the error line of a mistaken render command, so
// both ways must print the same text.
const char kRenderHelp[] =
    "usage: tessera-gallery render FILE NAME [--out F.png] [options]\n"
    "      draw one formula, or one parameter set of type=formula, as an indexed PNG\n"
    "\n"
    "options:\n"
    "  --out F.png            the picture's file (default NAME.png)\n"
    "  --size WxH             the picture's size in pixels (default 800x600)\n"
    "  --corners x0/x1/y0/y1[/x3/y3]\n"
    "                         the region by its corners\n"
    "  --center-mag Xc/Yc/Mag[/XMag/Rot/Skew]\n"
    "                         the region by its centre and magnification\n"
    "  --maxiter N            the iteration limit (2 or more)\n"
    "  --params a/b/...       up to 10 parameter values (p1 to p5)\n"
    "  --functions f1/f2/...  the choices of fn1 to fn4\n"
    "  --inside I             a colour number, or maxiter, zmag, bof60, bof61, epsiloncross,\n"
    "                         startrail, period, atan, fmod\n"
    "  --outside O            a colour number (-8 to 255), or iter, real, imag, mult, summ, atan,\n"
    "                         fmod, tdis\n"
    "  --passes 1|2|3|g|t|b|d|p|o|s\n"
    "                         the order of computation: 1 every pixel, g solid guessing (p too),\n"
    "                         t tesseral, b boundary tracing; 2, 3 and d as 1; o and s drawn as 1\n"
    "                         and listed as not drawn\n"
    "  --periodicity N        periodicity checking (0 off, negative shows caught cycles)\n"
    "  --logmap yes|old|N     logarithmic colours\n"
    "  --symmetry NAME        force none, xaxis, yaxis, xyaxis, origin or pi\n"
    "  --map FILE.map         the palette from a map file\n"
    "  --formulas DIR         a folder to look for formulas in (may be given again)\n"
    "  --maps DIR             a folder to look for map files in (may be given again)\n"
    "  --threads N            threads to draw on (default: every core)\n"
    "  --help                 print this help and exit (also -h)\n";

// The option --clean belongs to this command and is missing from kSameHelp;
// AMistakeShowsTheCommandsHelp relies on that difference.
const char kSiteHelp[] =
    "usage: tessera-gallery site --out SITE [options] FILE|DIRECTORY...\n"
    "      build a static site of the formulas: a searchable page of thumbnails and a page per "
    "entry\n"
    "\n"
    "options:\n"
    "  --out SITE       the site's directory (needed): new, empty, or a site built before\n"
    "  --thumb WxH      the thumbnails' size (default 200x150; 8 to 4000 each)\n"
    "  --clean          forget the cache and draw every formula again\n"
    "  --jobs N         threads to draw on (default: every core)\n"
    "  --no-wait        when another build holds the site directory, stop at once (exit code 1)\n"
    "  --pars DIR       parameter files for views, in DIR and below (may be given again)\n"
    "  --view-budget S  seconds of one core a view's thumbnail may take (default 2; 0.001 to "
    "3600)\n"
    "  --large          also draw every view at 800x600, linked from the entry page\n"
    "  --help           print this help and exit (also -h)\n";

const char kSameHelp[] =
    "usage: tessera-gallery same [--thumb WxH] [--jobs N] [--pars DIR] FILE|DIRECTORY...\n"
    "      list the groups of entries that draw the same picture although their texts differ\n"
    "\n"
    "options:\n"
    "  --thumb WxH  the size of the pictures compared first (default 200x150)\n"
    "  --jobs N     threads to draw on (default: every core)\n"
    "  --pars DIR   parameter files for views, in DIR and below (may be given again)\n"
    "  --help       print this help and exit (also -h)\n";

// The same usage text goes to two streams: a missing or unknown command is a mistake, with exit
// code 2 and the text on standard error, while --help was asked for, with exit code 0 and the text
// on standard output.
TEST(GalleryBinaryTest, UsageAndHelp) {
  Scratch dir;
  Result none = run(dir, {});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, kUsage);
  Result help = run(dir, {"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out, kUsage);
  EXPECT_EQ(help.err, "");
  Result unknown = run(dir, {"draw"});
  EXPECT_EQ(unknown.code, 2);
  // The line naming the mistake comes first and the usage follows it directly, with no blank line
  // between.
  EXPECT_EQ(unknown.err, std::string("tessera-gallery: unknown command 'draw'\n") + kUsage);
  Result version = run(dir, {"--version"});
  EXPECT_EQ(version.code, 0);
  // The version is spelled out here, so raising the program's version means changing this line as
  // well.
  EXPECT_EQ(version.out, "tessera-gallery 3.2\n");
  EXPECT_EQ(version.err, "");
  // Checked once at the end, this covers all four runs above, since they share the directory.
  EXPECT_TRUE(dir.snapshot().empty());
}

// Every command's help lists all its options on standard output, exit code
// 0, also when --help comes among other words, and through "help COMMAND".
TEST(GalleryBinaryTest, EachCommandsHelpListsItsOptions) {
  Scratch dir;
  // The scratch directory is empty, so m.frm and coll do not exist. Exit code 0 and an empty
  // standard error show that a help option wins over the other words before the paths matter.
  struct Case {
    std::vector<std::string> args;
    const char* help;
  } cases[] = {
      {{"check", "--help"}, kCheckHelp},
      {{"check", "-h"}, kCheckHelp},
      {{"render", "--help"}, kRenderHelp},
      {{"render", "m.frm", "mandel", "--size", "8x8", "--help"}, kRenderHelp},
      {{"site", "--help"}, kSiteHelp},
      {{"site", "coll", "--out", "s", "-h"}, kSiteHelp},
      {{"same", "--help"}, kSameHelp},
      {{"help", "same"}, kSameHelp},
  };
  for (const Case& c : cases) {
    Result r = run(dir, c.args);
    EXPECT_EQ(r.code, 0) << c.args[0];
    EXPECT_EQ(r.out, c.help) << c.args[0];
    EXPECT_EQ(r.err, "") << c.args[0];
  }
  EXPECT_TRUE(dir.snapshot().empty());
}

// A mistake on a command line is followed by the same help, on standard
// error, exit code 2.
TEST(GalleryBinaryTest, AMistakeShowsTheCommandsHelp) {
  Scratch dir;
  // Four kinds of mistake: a missing operand, an unknown option, an option without its value, and
  // an option that only another command has. The files named do not exist either, yet the expected
  // text speaks of the command line alone, so the arguments must be judged before any path is
  // read.
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"render", "m.frm"},
       "tessera-gallery: render: needs a file and an entry name\n" + std::string(kRenderHelp)},
      {{"render", "m.frm", "x", "--colour", "2"},
       "tessera-gallery: render: unknown option '--colour'\n" + std::string(kRenderHelp)},
      {{"site", "coll", "--out"},
       "tessera-gallery: site: --out needs a value (SITE)\n" + std::string(kSiteHelp)},
      {{"same", "--clean", "coll"},
       "tessera-gallery: same: unknown option '--clean'\n" + std::string(kSameHelp)},
  };
  for (const Case& c : cases) {
    Result r = run(dir, c.args);
    EXPECT_EQ(r.code, 2) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
  EXPECT_TRUE(dir.snapshot().empty());
}

TEST(GalleryBinaryTest, BadCheckArguments) {
  Scratch dir;
  // Each expected text below is one error line followed by the whole help of `check`.
  const std::string usage = kCheckHelp;
  Result none = run(dir, {"check"});
  EXPECT_EQ(none.code, 2);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "tessera-gallery: check: no file or directory given\n" + usage);
  // a.frm is not there, but the bad value is what gets reported, and the exit code is 2 for a
  // wrong command line, not the 1 that an unreadable file gives.
  Result format = run(dir, {"check", "--format", "xml", "a.frm"});
  EXPECT_EQ(format.code, 2);
  EXPECT_EQ(format.err, "tessera-gallery: check: --format is text or json, not 'xml'\n" + usage);
  Result option = run(dir, {"check", "-v", "a.frm"});
  EXPECT_EQ(option.code, 2);
  EXPECT_EQ(option.err, "tessera-gallery: check: unknown option '-v'\n" + usage);
}

// One formula that parses, one with text in front of a jump instruction, and one whose name of 21
// characters is over the limit. The lines end in CR LF, so the line numbers expected below also
// show that such an ending counts as one line.
const char kFormulas[] =
    "Mandel (XAXIS) { z = 0: z = z*z + pixel, |z| < 4 }\r\n"
    "Broken { z = if (1) }\r\n"
    "NameThatIsMuchTooLong { z }\r\n";

TEST(GalleryBinaryTest, ChecksFilesAndWritesNothing) {
  Scratch dir;
  dir.write("mine.frm", kFormulas);
  dir.write("coll/lake.par", "Lake { formulaname=L }\nfrm:L { z = sqr(z) + p1, |z| < 4 }\n");
  // Taken after the test's own writes, so the comparison at the end shows that neither run added,
  // changed or removed anything.
  auto before = dir.snapshot();
  Result text = run(dir, {"check", "mine.frm", "coll", "gone.frm"});
  EXPECT_EQ(text.code, 1);
  // Results follow the order of the command line. An error's position is line and column counted
  // from 1: in "Broken { z = if (1) }" the word `if` starts at column 14, hence 2:14, while the
  // long name is reported where it starts, at 3:1. The missing file does not stop the others from
  // being checked and appears only in the last line.
  EXPECT_EQ(text.out,
            "mine.frm:1: Mandel: OK\n"
            "mine.frm:2:14: Broken: No characters may precede jump instruction\n"
            "mine.frm:3:1: NameThatIsMuchTooLong: Formula name has too many characters\n"
            "coll/lake.par:2: L: OK\n"
            "4 formulas in 2 files: 2 OK, 2 with errors; 1 file could not be read\n");
  EXPECT_EQ(text.err, "tessera-gallery: gone.frm: No such file or directory\n");
  // The slash at the end of coll/ must not be doubled in the reported path. Only the valid formula
  // is read here, so the exit code is 0, and the JSON form has no summary line.
  Result json = run(dir, {"check", "--format", "json", "coll/"});
  EXPECT_EQ(json.code, 0);
  EXPECT_EQ(
      json.out,
      "[\n{\"file\": \"coll/lake.par\", \"entry\": \"L\", \"ok\": true, \"errors\": []}\n]\n");
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(dir.snapshot(), before);
}

// A directory is read at every depth; a path that is not there, or a
// directory without a formula or parameter file anywhere below it, is named
// on standard error and the exit code is 1.
TEST(GalleryBinaryTest, PathsAreReadAtEveryDepthAndAPathWithNothingToReadFails) {
  Scratch dir;
  // Three directories below the argument, so a scan of only the top level would miss it. It is
  // also the one formula behind the singular wording "1 formula in 1 file".
  dir.write("deep/a/b/c.frm", "C { z = pixel: z = z*z + pixel, |z| < 4 }\n");
  // This directory exists and holds a file, but none with a suffix the program reads, which has to
  // give another message than a path that is not there.
  dir.write("empty/sub/notes.txt", "not a formula file\n");
  Result deep = run(dir, {"check", "deep"});
  EXPECT_EQ(deep.code, 0);
  EXPECT_EQ(deep.out, "deep/a/b/c.frm:1: C: OK\n1 formula in 1 file: 1 OK, 0 with errors\n");
  EXPECT_EQ(deep.err, "");
  // For `check` the summary on standard output mentions the trouble; for `same` only standard
  // error and the exit code do. The third case adds `deep`, whose single entry is still counted,
  // so one bad path does not end the run. That case also reads "1 formula entry" where the last
  // one has "0 formula entries".
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{"check", "nosuchdir"},
       "0 formulas in 0 files: 0 OK, 0 with errors; 1 file could not be read\n",
       "tessera-gallery: nosuchdir: No such file or directory\n"},
      {{"check", "empty"},
       "0 formulas in 0 files: 0 OK, 0 with errors; 1 directory holds no .frm or .par file\n",
       "tessera-gallery: empty: no .frm or .par file in it or below it\n"},
      {{"same", "nosuchdir", "deep", "--thumb", "8x8"},
       "0 groups of the same picture with other text: 0 of 1 formula entry\n",
       "tessera-gallery: nosuchdir: No such file or directory\n"},
      {{"same", "empty", "--thumb", "8x8"},
       "0 groups of the same picture with other text: 0 of 0 formula entries\n",
       "tessera-gallery: empty: no .frm or .par file in it or below it\n"},
  };
  for (const Case& c : cases) {
    Result r = run(dir, c.args);
    EXPECT_EQ(r.code, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[1];
  }
}

// Runs the program in dir with standard error on a pseudo-terminal.
Result run_on_terminal(const Scratch& dir, std::vector<std::string> args) {
  fs::path out = dir.path().parent_path() / (dir.path().filename().string() + ".out");
  tessera::testing::Terminal terminal = tessera::testing::open_terminal();
  args.insert(args.begin(), TESSERA_GALLERY_BINARY);
  tessera::testing::SpawnOptions options;
  options.directory = dir.path().string();
  // Only standard error goes to the terminal. Standard output is kept in a file beside the
  // directory, as in run, so the two streams can be checked apart.
  options.out = tessera::testing::StreamTarget::file(out.string());
  options.err = tessera::testing::StreamTarget::descriptor(terminal.slave);
  // The child has its own copy of the slave end, so this process closes its copy right after the
  // spawn. As long as it stayed open here, the master would not report that the last writer had
  // gone.
  const pid_t pid = tessera::testing::spawn(std::move(args), options);
  ::close(terminal.slave);
  Result r;
  // The terminal is drained before the wait. Its buffer is limited, so a child that filled it
  // would block in its write and never exit if nobody were reading.
  r.err = tessera::testing::drain_terminal(terminal.master);
  ::close(terminal.master);
  r.code = tessera::testing::wait_for(pid);
  r.out = read_file(out);
  fs::remove(out);
  return r;
}

// True when text, after `prefix`, is a whole number and then `suffix`.
bool number_between(std::string_view text, std::string_view prefix, std::string_view suffix) {
  if (!text.starts_with(prefix) || !text.ends_with(suffix)) return false;
  // The prefix and the suffix could overlap: "." starts and ends with "." but holds no number
  // between. This test refuses such a text and an empty number, and it keeps the length computed
  // below from wrapping round.
  if (text.size() <= prefix.size() + suffix.size()) return false;
  const std::string_view number =
      text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
  // Digits only, so a sign, a blank or a point inside makes it false.
  return number.find_first_not_of("0123456789") == std::string_view::npos;
}

// "mandel.png: 160x120 pixels, N bytes in S.SS s" for the file's size N.
bool is_written_line(const std::string& out, std::size_t bytes) {
  // The size of the picture is fixed here and must agree with the --size given in the progress
  // test.
  const std::string head = "mandel.png: 160x120 pixels, " + std::to_string(bytes) + " bytes in ";
  if (!out.starts_with(head) || !out.ends_with(" s\n")) return false;
  // The 3 characters taken off the end are " s\n". For a line ending in "bytes in 0.84 s" the rest
  // is "0.84".
  const std::string_view time =
      std::string_view(out).substr(head.size(), out.size() - head.size() - 3);
  const std::size_t point = time.find('.');
  // Exactly two digits must follow the point. In "0.84" the point is at 1 and 1 + 3 is the length
  // 4; then "0." and ".84" are each checked for digits. "0.8" and "0.845" both fail.
  return point != std::string_view::npos && point + 3 == time.size() &&
         number_between(time.substr(0, point + 1), "", ".") &&
         number_between(time.substr(point), ".", "");
}

// A picture that takes most of a second: on a terminal the pass and the
// rows on standard error, rewritten in place and wiped at the end;
// redirected, nothing there. Either way one line on standard output names
// the file, its size in pixels and bytes, and the time taken.
TEST(GalleryBinaryTest, RenderShowsItsProgressOnATerminal) {
  Scratch dir;
  dir.write("m.frm", "Mandel { z = 0: z = z*z + pixel, |z| < 4 }\n");
  // These arguments keep the drawing slow enough to report progress: pixels whose orbit stays
  // bounded run through all 100000 iterations, as cycle checking is off, every pixel is computed
  // in a single pass, and one thread does the work. The entry is asked for as "mandel" though the
  // file has "Mandel", and the picture takes its name from the word typed.
  const std::vector<std::string> args = {
      "render",        "m.frm", "mandel",   "--size", "160x120",   "--maxiter", "100000",
      "--periodicity", "0",     "--passes", "1",      "--threads", "1"};
  Result shown = run_on_terminal(dir, args);
  ASSERT_EQ(shown.code, 0) << shown.err;
  // The size of the file as written, against which the number in the printed line is held.
  const std::size_t bytes = dir.snapshot().at("mandel.png").size();
  EXPECT_TRUE(is_written_line(shown.out, bytes)) << shown.out;
  // Lines that each begin with a CR, the last one blanks to wipe the line.
  ASSERT_TRUE(shown.err.starts_with("\rtessera-gallery render: ")) << shown.err;
  // The loop below depends on this closing CR: with it, each search finds one, so `e` is never
  // npos.
  ASSERT_TRUE(shown.err.ends_with("\r")) << shown.err;
  std::vector<std::string_view> lines;
  // Starts at 1 to pass over the opening CR, then cuts at each CR. "\rAB\r  \r" gives "AB" from 1
  // to 3 and two blanks from 4 to 6, which are trimmed to an empty line; the next start, 7, is the
  // length and ends the loop.
  for (std::size_t b = 1, e; b < shown.err.size(); b = e + 1) {
    e = shown.err.find('\r', b);
    const std::string_view line = std::string_view(shown.err).substr(b, e - b);
    const std::size_t end = line.find_last_not_of(' ');  // a shorter line blanks the longer
    lines.push_back(end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1));
  }
  // At least one progress line and the wiping line.
  ASSERT_GE(lines.size(), 2u) << shown.err;
  EXPECT_EQ(lines.back(), "");
  // The wiping line has been checked and would not match the pattern that the remaining lines must
  // have.
  lines.pop_back();
  for (std::string_view line : lines)
    EXPECT_TRUE(number_between(line, "tessera-gallery render: pass 1 of 1, ", " of 120 rows"))
        << line;
  // The same drawing again, with standard error in a file. `bytes` still comes from the first run,
  // so the second picture must have the same size.
  Result redirected = run(dir, args);
  ASSERT_EQ(redirected.code, 0) << redirected.err;
  EXPECT_TRUE(is_written_line(redirected.out, bytes)) << redirected.out;
  EXPECT_EQ(redirected.err, "");
}

TEST(GalleryBinaryTest, OutputThatCannotBeWritten) {
  Scratch dir;
  dir.write("mine.frm", kFormulas);
  // On Linux /dev/full can be opened, but each write to it fails with "no space left on device".
  // The program therefore has to notice a failed write, not a failed open, and report it with exit
  // code 1.
  Result r = run(dir, {"check", "mine.frm"}, "/dev/full");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "tessera-gallery: cannot write to standard output: No space left on device\n");
}

}  // namespace

namespace {

// A parameter set of the shared corpus drawn through its formulafile=,
// which names a formula file beside it: found, compiled, drawn, the same on
// one thread as on all.
TEST(GalleryBinaryTest, RendersACorpusParameterSetThroughItsFormulaFile) {
  const fs::path par = fs::path(TESSERA_SOURCE_DIR) / ".." / "shared" / "corpus" / "fotd" /
                       "grouped" / "fotd_v4.par";
  // Without the corpus the test is skipped and does not fail, so a plain checkout can still pass.
  if (!fs::exists(par))
    GTEST_SKIP() << "the shared corpus's fotd/grouped/fotd_v4.par (../shared/corpus beside the "
                    "checkout) is absent";
  Scratch dir;
  const std::vector<std::string> common = {"render", par.string(), "Silver_Pilgramage", "--size",
                                           "96x72"};
  // The two command lines differ only in the output name and in --threads 1; without that option
  // the program draws on every core.
  std::vector<std::string> all = common, one = common;
  all.insert(all.end(), {"--out", "all.png"});
  one.insert(one.end(), {"--out", "one.png", "--threads", "1"});
  Result r = run(dir, all);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(run(dir, one).code, 0);
  const auto files = dir.snapshot();
  // Exactly the two pictures: no other file may be left in the working directory.
  ASSERT_EQ(files.size(), 2u);
  const std::string& png = files.at("all.png");
  // The eight bytes that begin every PNG file.
  EXPECT_TRUE(png.starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_GT(png.size(), 1000u);  // a picture, not one colour
  // Whole files are compared and not just pixels, so neither the number of threads nor the moment
  // of the run may leave a trace in the picture or its encoding.
  EXPECT_EQ(png, files.at("one.png"));
}

}  // namespace
