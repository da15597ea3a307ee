// The Windows build's tessera-gallery.exe under wine, against the Linux
// build's tessera-gallery run on the same files: check's reports, render's
// pictures of the shared golds' cases, the site of the bundled samples,
// same, the failures, and the locks a collection and a site are held by.
// Built and run by .ci/extra/windows.sh (CMake's TESSERA_WINDOWS_BUILD names
// the Windows build's folder).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gallery/build_comparison.h"
#include "gallery/gold_manifest.h"
#include "site/programs.h"
#include "support/files.h"
#include "support/spawn.h"
#include "support/temp_dir.h"
#include "support/wine.h"

namespace tessera::golds {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The adjacent literals join while compiling, so TESSERA_WINDOWS_BUILD must be defined as a quoted
// string, without a slash at its end.
const std::string kWindowsGallery = TESSERA_WINDOWS_BUILD "/tessera-gallery.exe";
const std::string kWindowsTessera = TESSERA_WINDOWS_BUILD "/tessera.exe";
const std::string kHoldLock = TESSERA_WINDOWS_BUILD "/hold_lock.exe";

using site_testing::Result;

// `linux` is a predefined macro in GCC's and Clang's gnu++ modes on Linux, so this enumerator
// compiles only under a strict -std=c++ mode.
enum class Build { linux, windows };

// The program (a Windows one under wine) in `dir`, with no standard input;
// standard output into `stdout_path` when one is given. A start that wine
// itself refused is made again.
Result run(const fs::path& dir, Build build, std::vector<std::string> argv,
           const std::string& stdout_path = "") {
  if (build == Build::linux) return site_testing::run(dir, argv, {}, stdout_path);
  const testing::WineSetup& wine = testing::wine_setup_of_suite();
  testing::prepare_wine(wine);
  // The program's own path moves to second place: wine, tessera-gallery.exe, check, coll/. `argv`
  // is a copy, so the caller's list stays as it was.
  argv.insert(argv.begin(), wine.wine);
  for (int attempt = 1;; ++attempt) {
    Result r = site_testing::run(
        dir, argv, [&wine] { enter_wine_environment(wine); }, stdout_path);
    // Three starts at most. The third result is returned whatever it is, so a wine that keeps
    // refusing shows up as a mismatch in the calling test instead of an endless loop.
    if (!testing::wine_refused_to_start(r.out, r.err) || attempt == 3) return r;
  }
}

Result gallery(const fs::path& dir, Build build, std::vector<std::string> args,
               const std::string& stdout_path = "") {
  // `args` is taken by value because the tests hand one list to both builds; inserting the program
  // here must not reach the second call.
  args.insert(args.begin(), build == Build::linux ? TESSERA_GALLERY_BINARY : kWindowsGallery);
  return run(dir, build, std::move(args), stdout_path);
}

// Joins the arguments for failure messages: {"check", "coll/"} gives "check coll/". Nothing is
// quoted, so the result is for reading and not for running.
std::string words(const std::vector<std::string>& args) {
  std::string s;
  for (const std::string& a : args) s += (s.empty() ? "" : " ") + a;
  return s;
}

// The texts are compared exactly, with no mending of separators or line ends, so callers must give
// paths that both builds echo alike ("coll/" and not "coll"). EXPECT is used so that one call
// reports a wrong code, output and error text together.
void expect_same(const Result& linux, const Result& windows, const std::string& what) {
  EXPECT_EQ(windows.code, linux.code) << what;
  EXPECT_EQ(windows.out, linux.out) << what;
  EXPECT_EQ(windows.err, linux.err) << what;
}

// The text with the Windows build's separators as the Linux build writes
// them; in JSON a backslash is written twice.
std::string with_slashes(std::string text) {
  // Doubled backslashes go first: coll\\a.frm becomes coll/a.frm, where replacing single ones
  // first would give coll//a.frm. Every backslash is taken for a separator, so the text must hold
  // no other JSON escapes, such as \".
  for (std::size_t at = 0; (at = text.find("\\\\", at)) != std::string::npos;)
    text.replace(at, 2, "/");
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

const fs::path kSamples = fs::path(TESSERA_SOURCE_DIR) / "samples";

// The bundled samples filed into `coll` by the Linux tessera.
void file_samples(const fs::path& dir) {
  fs::create_directories(dir / "coll");
  std::vector<std::string> argv = {TESSERA_BINARY};
  for (const auto& e : fs::directory_iterator(kSamples)) argv.push_back(e.path().string());
  // A directory is listed in no fixed order. Sorting gives every call the same command line, which
  // the site test needs as it compares two collections filed separately. The sort starts after the
  // program's name, which must stay first.
  std::sort(argv.begin() + 1, argv.end());
  // ASSERT leaves only this helper: the calling test goes on with the failure recorded.
  ASSERT_EQ(run(dir / "coll", Build::linux, argv).code, 0);
}

// Every .frm and .par file of the corpus, copied flat into `into` (names
// that occur twice get their folder's name in front).
bool copy_corpus(const fs::path& into) {
  const fs::path corpus = fs::path(TESSERA_SOURCE_DIR) / ".." / "shared" / "corpus";
  // False tells the caller to skip; nothing has been written by then.
  if (!fs::is_directory(corpus)) return false;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(corpus)) {
    const std::string ext = e.path().extension().string();
    // Extensions in all lower or all upper case are taken; a mixed one such as .Frm is left out.
    if (e.is_regular_file() && (ext == ".frm" || ext == ".par" || ext == ".FRM" || ext == ".PAR"))
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  std::map<std::string, int> uses;
  // The names are counted before anything is written, so that each file of a shared name gets the
  // prefix, the first one too: a/x.frm and b/x.frm become a-x.frm and b-x.frm. The prefix is the
  // nearest folder's name alone.
  for (const fs::path& p : files) ++uses[p.filename().string()];
  for (const fs::path& p : files) {
    std::string name = p.filename().string();
    if (uses[name] > 1) name = p.parent_path().filename().string() + "-" + name;
    write_file(into / name, read_file(p));
  }
  return true;
}

TEST(WindowsBuild, ChecksAsTheLinuxBuildDoes) {
  TempDir dir;
  for (const auto& e : fs::directory_iterator(kSamples))
    write_file(dir / "coll" / e.path().filename().string(), read_file(e.path()));
  // The é stands in UTF-8 both in the file's name and in the entry's, so the command line, the
  // file lookup and the printed report all have to carry it through wine. The line ends in CR LF,
  // while bad.frm has bare LF.
  dir.write("caf\xC3\xA9.frm", "Caf\xC3\xA9 { z = pixel: z = z*z + c, |z| < 4 }\r\n");
  dir.write("bad.frm", "Broken { z = if (1) }\nNameThatIsMuchTooLong { z }\n");
  // gone.frm is never written, so the first command mixes a folder, a good file, a faulty one and
  // a missing one in a single report.
  const std::vector<std::vector<std::string>> commands = {
      {"check", "coll/", "caf\xC3\xA9.frm", "bad.frm", "gone.frm"},
      {"check", "--format", "json", "coll/", "bad.frm"},
      {"check", "caf\xC3\xA9.frm"},
  };
  for (const auto& args : commands)
    expect_same(gallery(dir.path(), Build::linux, args), gallery(dir.path(), Build::windows, args),
                words(args));

  // Paths as the user gives them on Windows: the reports differ only in the
  // separators they join names with.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "coll"},
        std::vector<std::string>{"check", "--format", "json", "coll"}}) {
    const Result linux = gallery(dir.path(), Build::linux, args);
    const Result windows = gallery(dir.path(), Build::windows, args);
    // The raw outputs must differ, or the comparison after with_slashes would no longer prove
    // anything about separators.
    EXPECT_NE(windows.out, linux.out);
    EXPECT_EQ(with_slashes(windows.out), linux.out);
    EXPECT_EQ(windows.code, linux.code);
  }

  // The skip stands here and not at the top, so that the checks on the samples run even without
  // the corpus.
  if (!copy_corpus(dir / "corpus")) GTEST_SKIP() << "no shared corpus beside the checkout";
  for (const std::string format : {"text", "json"}) {
    const std::vector<std::string> args = {"check", "--format", format, "corpus/"};
    const Result linux = gallery(dir.path(), Build::linux, args);
    expect_same(linux, gallery(dir.path(), Build::windows, args), "the corpus as " + format);
    // Two empty or cut-off reports would also agree; the floor of 10000 bytes shows that the
    // corpus was really read.
    EXPECT_GT(linux.out.size(), 10000u);
  }
}

// The cases the successor drew quickly (by its own time): the others are
// compared by `tessera-golds --windows` (README, *Windows*).
constexpr double kQuickCaseSeconds = 2.0;

TEST(WindowsBuild, DrawsTheGoldCasesAsTheLinuxBuildDoes) {
  const fs::path golds = fs::path(TESSERA_REFERENCE_DIR) / "golds";
  const fs::path corpus = fs::path(TESSERA_SOURCE_DIR) / ".." / "shared" / "corpus";
  if (!fs::exists(golds / "manifest.jsonl") || !fs::is_directory(corpus))
    GTEST_SKIP() << "the gold pictures or the shared corpus are absent";
  std::vector<GoldCase> cases;
  for (const GoldCase& c : read_manifest(read_file(golds / "manifest.jsonl")))
    if (c.id_seconds <= kQuickCaseSeconds) cases.push_back(c);
  ASSERT_FALSE(cases.empty());

  TempDir scratch;
  GoldPaths paths;
  paths.golds = golds.string();
  paths.corpus = corpus.string();
  paths.scratch = scratch.path().string();
  const testing::WineSetup& wine = testing::wine_setup_of_suite();
  testing::prepare_wine(wine);
  // The words put before each case's own arguments, and the hook that sets up wine's environment.
  // The hook holds `wine` by reference, so the setup must outlive compare_builds.
  const OtherBuild windows{{wine.wine, kWindowsGallery, "render"},
                           [&wine] { testing::enter_wine_environment(wine); }};
  // Jobs 0 and threads 1, the values tessera-golds also uses by default for more than one case.
  // outcomes[k] belongs to cases[k].
  const std::vector<BuildsOutcome> outcomes = compare_builds(cases, paths, windows, 0, 1);
  std::string table = builds_header();
  for (std::size_t k = 0; k < cases.size(); ++k) table += builds_line(cases[k], outcomes[k]);
  std::cout << table << builds_summary(outcomes);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const BuildsOutcome& o = outcomes[k];
    // The exit codes are compared before the skip below, so a case that left no pictures to
    // compare must still end alike in both builds.
    EXPECT_EQ(o.other_exit_code, o.here.exit_code) << cases[k].id << ": " << o.other_messages;
    if (!o.compared) continue;
    EXPECT_TRUE(o.same_size) << cases[k].id;
    EXPECT_TRUE(o.palette_equal) << cases[k].id;
    // Size and palette must match exactly, but pixels need only reach kBarPercent.
    EXPECT_GE(o.percent_equal(), kBarPercent) << builds_line(cases[k], o);
  }
}

TEST(WindowsBuild, BuildsTheSamplesSiteAsTheLinuxBuildDoes) {
  TempDir linux_dir, windows_dir;
  // Each build gets a collection of its own, since `site` writes beside it and the second round
  // must find the cache of the same build.
  file_samples(linux_dir.path());
  file_samples(windows_dir.path());
  for (int build = 0; build < 2; ++build) {  // a first build, then one from the cache
    const std::vector<std::string> args = {"site", "coll/", "--out", "site"};
    const Result linux = gallery(linux_dir.path(), Build::linux, args);
    const Result windows = gallery(windows_dir.path(), Build::windows, args);
    expect_same(linux, windows, build == 0 ? "first build" : "rebuild");
    // Looking at the Linux output is enough, as expect_same has just held the Windows output equal
    // to it. Round 0 must take nothing from the cache, round 1 must draw nothing.
    EXPECT_NE(linux.out.find(build == 0 ? "0 from the cache" : "0 formulas drawn"),
              std::string::npos)
        << linux.out;
    EXPECT_EQ(windows_dir.snapshot(), linux_dir.snapshot());
  }
  // Given as a Windows user types it: the entries are those of the same
  // files, under names that differ only in their separators.
  const std::vector<std::string> args = {"site", "coll", "--out", "site2"};
  const Result linux = gallery(linux_dir.path(), Build::linux, args);
  const Result windows = gallery(windows_dir.path(), Build::windows, args);
  EXPECT_EQ(windows.code, 0) << windows.err;
  EXPECT_EQ(windows.out, linux.out);
  EXPECT_EQ(read_file(windows_dir / "site2" / "site.css"),
            read_file(linux_dir / "site2" / "site.css"));
}

TEST(WindowsBuild, FindsTheSameGroupsAsTheLinuxBuild) {
  TempDir dir;
  file_samples(dir.path());
  const std::vector<std::string> args = {"same", "coll/"};
  const Result linux = gallery(dir.path(), Build::linux, args);
  // Makes sure there is a group to find, so that two empty answers cannot pass. The count depends
  // on the bundled samples: a new sample that adds a group breaks this line.
  EXPECT_NE(linux.out.find("1 group of the same picture"), std::string::npos) << linux.out;
  expect_same(linux, gallery(dir.path(), Build::windows, args), "same");
}

TEST(WindowsBuild, FailuresAreReportedAsOnLinux) {
  TempDir dir;
  dir.write("classic.frm", read_file(kSamples / "classic.frm"));
  // `afile` stands where `site` wants a folder, and `adir` where `render` wants a file.
  dir.write("afile", "not a directory");
  fs::create_directories(dir / "adir");
  // `nowhere` and gone.frm are never created. The width 4294967298 is 2^32 + 2: cut to 32 bits it
  // would be 2, and the size would pass as a harmless 2x4.
  const std::vector<std::vector<std::string>> commands = {
      {"render", "classic.frm", "NoSuchFormula", "--out", "x.png"},
      {"render", "gone.frm", "Mandel3", "--out", "x.png"},
      {"render", "classic.frm", "Mandel3", "--out", "nowhere/x.png"},
      {"render", "classic.frm", "Mandel3", "--out", "adir"},
      {"render", "classic.frm", "Mandel3", "--size", "4294967298x4"},
      {"site", "classic.frm", "--out", "afile"},
      {"site", "classic.frm", "--out", "adir/site", "--thumb", "3x3"},
      {"same", "gone.frm"},
      {"check", "gone.frm"},
      {"check"},
      {"draw"},
  };
  for (const auto& args : commands) {
    // Taken anew for each command and compared after both builds have run, so a failure that
    // leaves a file behind is pinned to its command.
    const auto before = dir.snapshot();
    const Result linux = gallery(dir.path(), Build::linux, args);
    EXPECT_NE(linux.code, 0) << words(args);
    expect_same(linux, gallery(dir.path(), Build::windows, args), words(args));
    EXPECT_EQ(dir.snapshot(), before) << words(args);
  }
  // Writes to /dev/full fail as on a full disk. Both builds can be given it, since wine runs on
  // the Linux host.
  const std::vector<std::string> args = {"check", "classic.frm"};
  expect_same(gallery(dir.path(), Build::linux, args, "/dev/full"),
              gallery(dir.path(), Build::windows, args, "/dev/full"), "standard output full");
}

// hold_lock.exe holds a directory (given by its path) until the test lets
// it go; its signal files are in a folder of its own.
class Hold {
 public:
  // `mode` is "shared" or "exclusive". The child works in `signals_`, where it finds "release" by
  // its bare name, so `directory` has to be an absolute path.
  Hold(const std::string& mode, const fs::path& directory) {
    const testing::WineSetup& wine = testing::wine_setup_of_suite();
    testing::prepare_wine(wine);
    testing::SpawnOptions options;
    options.directory = signals_.path().string();
    options.search_path = true;
    options.in_child = [&wine] { enter_wine_environment(wine); };
    pid_ = testing::spawn({wine.wine, kHoldLock, mode, directory.string(), "release"}, options);
    // Polls for at most 3000 × 10 ms, about 30 seconds, plus the time of the checks. Running out
    // of time throws nothing: tests must assert held() before they rely on the lock.
    for (int i = 0; i < 3000 && !fs::exists(signals_ / "release.held"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    held_ = fs::exists(signals_ / "release.held");
  }
  // Ends the holder even when an ASSERT leaves the test early. The members go after this body, so
  // the signal folder is still there for release() to write to.
  ~Hold() { release(); }
  bool held() const { return held_; }
  int release() {
    // `pid_` is 0 once the child has been waited for, so the destructor's call after an explicit
    // release() does nothing more than return the saved code.
    if (pid_ == 0) return code_;
    write_file(signals_ / "release", "");
    code_ = testing::wait_for(pid_);
    pid_ = 0;
    return code_;
  }

 private:
  TempDir signals_;
  pid_t pid_ = 0;
  bool held_ = false;
  int code_ = -1;
};

TEST(WindowsBuild, ReadersShareACollectionAndKeepTesseraOut) {
  TempDir dir;
  file_samples(dir.path());
  dir.write("more.frm", "Another { z = pixel: z = z*z*z + c, |z| < 4 }\r\n");
  // Compared again while the reader holds the lock, so neither the checks nor the refused tessera
  // may leave a trace in the folder.
  const auto collection = dir.snapshot();
  const Result alone = gallery(dir.path(), Build::windows, {"check", "coll/"});
  {
    Hold reader("shared", dir / "coll");
    ASSERT_TRUE(reader.held());
    // Another reader shares it...
    const Result beside = gallery(dir.path(), Build::windows, {"check", "coll/"});
    EXPECT_EQ(beside.code, alone.code);
    EXPECT_EQ(beside.out, alone.out);
    EXPECT_EQ(beside.err, "");
    // ...and tessera is refused, as when another tessera runs there.
    const Result tessera = run(dir / "coll", Build::windows, {kWindowsTessera, "../more.frm"});
    EXPECT_EQ(tessera.code, 1);
    EXPECT_NE(tessera.err.find("Another TESSERA run is using this directory. Try again when it "
                               "has ended."),
              std::string::npos)
        << tessera.err;
    EXPECT_EQ(dir.snapshot(), collection);
    EXPECT_EQ(reader.release(), 0);
  }
  // Without readers tessera files as always.
  EXPECT_EQ(run(dir / "coll", Build::windows, {kWindowsTessera, "../more.frm"}).code, 0);
}

TEST(WindowsBuild, AReaderWaitsForTesseraAtWork) {
  TempDir dir;
  file_samples(dir.path());
  // Must run before the lock is taken, or this check would itself wait for the holder.
  const Result alone = gallery(dir.path(), Build::windows, {"check", "coll/"});
  Hold tessera("exclusive", dir / "coll");
  ASSERT_TRUE(tessera.held());
  const testing::WineSetup& wine = testing::wine_setup_of_suite();
  testing::SpawnOptions options;
  options.directory = dir.path().string();
  options.search_path = true;
  options.in_child = [&wine] { enter_wine_environment(wine); };
  // The streams go to files because the test reads them while the check is still running;
  // gallery() returns only after the program has ended.
  options.out = testing::StreamTarget::file((dir / "check.out").string());
  options.err = testing::StreamTarget::file((dir / "check.err").string());
  const pid_t check = testing::spawn({wine.wine, kWindowsGallery, "check", "coll/"}, options);
  const std::string waiting =
      "tessera-gallery: tessera is at work in coll/; waiting until it has "
      "ended\n";
  // Compares the whole message, so a half-written line just means another round.
  for (int i = 0; i < 3000 && read_file(dir / "check.err") != waiting; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(dir / "check.err"), waiting);
  int code = 0;
  // The order matters: still running and silent while the lock is held, then released, then the
  // same code and output as the check that ran alone.
  EXPECT_FALSE(testing::has_ended(check, code));
  EXPECT_EQ(read_file(dir / "check.out"), "");
  EXPECT_EQ(tessera.release(), 0);
  EXPECT_EQ(testing::wait_for(check), alone.code);
  EXPECT_EQ(read_file(dir / "check.out"), alone.out);
}

TEST(WindowsBuild, ASecondBuildOfASiteWaitsOrStops) {
  TempDir dir;
  file_samples(dir.path());
  // A first build makes the `site` folder that the holder locks, and gives the snapshot that the
  // refused build must leave unchanged.
  ASSERT_EQ(gallery(dir.path(), Build::windows, {"site", "coll/", "--out", "site"}).code, 0);
  const auto built = dir.snapshot();
  Hold build("exclusive", dir / "site");
  ASSERT_TRUE(build.held());
  const Result second =
      gallery(dir.path(), Build::windows, {"site", "coll/", "--out", "site", "--no-wait"});
  EXPECT_EQ(second.code, 1);
  EXPECT_EQ(second.err,
            "\nAnother tessera-gallery build is using site. Try again when it has "
            "ended.\n");
  EXPECT_EQ(dir.snapshot(), built);
  EXPECT_EQ(build.release(), 0);
}

}  // namespace
}  // namespace tessera::golds
