// The real tessera-gallery beside real processes: links planted where the
// site and render write, builds killed at many points and built again, two
// builds of one site, the lock that keeps tessera out while a collection is
// read (and the gallery waiting for tessera), and builds and checks run
// while tessera sorts the collection again and again.
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>

#include "programs.h"

namespace tessera::site_testing {
namespace {

const std::string kGallery = TESSERA_GALLERY_BINARY;
const std::string kTessera = TESSERA_BINARY;

const std::string kTesseraRefusal =
    "\nAnother TESSERA run is using this directory. Try again when it has ended.\n";

// `count` formula entries that each draw a picture of their own (Julia sets
// and Mandelbrot variants with seeded constants), as one input file; their
// names begin with one of `letters`, and each has `padding` bytes of
// comment.
std::string formulas(int count, unsigned seed, const std::string& letters = "abcjmpstz",
                     std::size_t padding = 0) {
  std::mt19937 rng(seed);
  auto number = [&](int low, int high) {
    return std::to_string(std::uniform_int_distribution<int>(low, high)(rng) / 100.0);
  };
  std::string s;
  for (int i = 0; i < count; ++i) {
    const std::string name = std::string(1, letters[rng() % letters.size()]) + std::to_string(i);
    std::string body;
    switch (i % 3) {
      case 0:
        body = "z = pixel: z = z*z + (" + number(-80, 40) + ", " + number(-80, 80) + ")";
        break;
      case 1:
        body = "z = 0: z = z*z*z + pixel * (" + number(20, 140) + ", " + number(-80, 80) + ")";
        break;
      default:
        body = "z = pixel: z = sqr(z) + pixel * (" + number(60, 120) + ", " + number(-40, 40) + ")";
    }
    s += name + " {\n  " + body + "\n  |z| < 4\n";
    if (padding > 0) s += "  ; " + std::string(padding, '-') + "\n";
    s += "}\n";
  }
  return s;
}

// A collection filed by tessera from generated formulas.
void make_collection(const fs::path& dir, int count, unsigned seed,
                     const std::string& letters = "abcjmpstz", std::size_t padding = 0) {
  fs::create_directories(dir);
  write_file(dir / "in.frm", formulas(count, seed, letters, padding));
  Result filed = run(dir, {kTessera, "in.frm"});
  ASSERT_EQ(filed.code, 0) << filed.err;
  fs::remove(dir / "in.frm");
}

// Every name below a directory: a regular file with its bytes, anything
// else as what it is.
using Tree = std::map<std::string, std::string>;
Tree tree(const fs::path& dir) {
  Tree t;
  if (!fs::exists(dir)) return t;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    const fs::file_status st = fs::symlink_status(e.path());
    if (fs::is_symlink(st))
      t[name] = "<link>";
    else if (fs::is_directory(st))
      t[name] = "<directory>";
    else if (fs::is_regular_file(st))
      t[name] = read_file(e.path());
    else
      t[name] = "<other>";
  }
  return t;
}

std::vector<std::string> site_args(const std::string& out, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {kGallery,  "site",  "coll",   "--out", out,
                                   "--thumb", "24x18", "--jobs", "2"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

long cards_in(const std::string& index) {
  long cards = 0;
  for (std::size_t at = index.find("<a class=\"card"); at != std::string::npos;
       at = index.find("<a class=\"card", at + 1))
    ++cards;
  return cards;
}

// An flock held by the test itself, in the mode a reader or tessera takes.
class HeldLock {
 public:
  HeldLock(const fs::path& dir, int mode)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, mode | LOCK_NB), 0);
  }
  ~HeldLock() { release(); }
  void release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// Waits until the file holds `text` (or the process ends): true when seen.
bool wait_for_text(const fs::path& file, const std::string& text, pid_t pid, int& code) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit) {
    if (read_file(file).find(text) != std::string::npos) return true;
    if (testing::has_ended(pid, code)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

pid_t start(const fs::path& dir, const std::vector<std::string>& argv, const fs::path& out,
            const fs::path& err) {
  testing::SpawnOptions options;
  options.directory = dir.string();
  options.out = testing::StreamTarget::file(out.string());
  options.err = testing::StreamTarget::file(err.string());
  return testing::spawn(argv, options);
}

// A small collection in dir/coll built into dir/site: what the site holds.
Tree built_site(const Scratch& dir, unsigned seed) {
  make_collection(dir / "coll", 12, seed);
  EXPECT_EQ(run(dir.path(), site_args("site")).code, 0);
  return tree(dir / "site");
}

TEST(GallerySafety, APlantedFolderLinkIsRefusedAndWhatItNamesIsLeftAlone) {
  Scratch dir;
  const Tree built = built_site(dir, 1);
  write_file(dir / "elsewhere/precious.png", "mine");
  for (const char* sub : {"thumbs", "large", "entries", "groups"}) {
    const fs::path folder = dir / "site" / sub;
    fs::rename(folder, dir / "moved");
    fs::create_directory_symlink(dir / "elsewhere", folder);
    Result r = run(dir.path(), site_args("site"));
    EXPECT_EQ(r.code, 1) << sub;
    EXPECT_EQ(r.err, "tessera-gallery: site/" + std::string(sub) +
                         " is a link, not a folder of the site; nothing was changed: remove the "
                         "link and build again\n");
    EXPECT_EQ(tree(dir / "elsewhere"), (Tree{{"precious.png", "mine"}})) << sub;
    fs::remove(folder);
    fs::rename(dir / "moved", folder);
    EXPECT_EQ(tree(dir / "site"), built) << sub;
  }
}

TEST(GallerySafety, PlantedFileLinksAreReplacedOrRemovedNeverWrittenThrough) {
  Scratch dir;
  const Tree built = built_site(dir, 2);
  write_file(dir / "victim.txt", "not the site's");
  std::string a_picture;
  for (const auto& [name, bytes] : built)
    if (name.starts_with("thumbs/")) a_picture = name;
  // Under the temporary names a build writes, under the names of its own
  // files, and as a stale picture that the build removes.
  for (const std::string& name : {std::string("index.html.tmp"), std::string("site.css"),
                                  std::string("tessera-site.cache.tmp"), a_picture + ".tmp",
                                  std::string("thumbs/stale.png"), std::string("index.html")}) {
    fs::remove(dir / "site" / name);
    fs::create_symlink(dir / "victim.txt", dir / "site" / name);
    Result r = run(dir.path(), site_args("site"));
    EXPECT_EQ(r.code, 0) << name << ": " << r.err;
    EXPECT_EQ(read_file(dir / "victim.txt"), "not the site's") << name;
    EXPECT_EQ(tree(dir / "site"), built) << name;
  }
}

TEST(GallerySafety, RenderWritesOnlyARegularFileAndNeverThroughALink) {
  Scratch dir;
  write_file(dir / "m.frm", "Mandel { z = 0: z = z*z + pixel, |z| < 4 }\n");
  write_file(dir / "victim.txt", "not a picture");
  fs::create_symlink(dir / "victim.txt", dir / "link.png");
  fs::create_directory(dir / "folder.png");
  ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
  for (const std::string& out : {std::string("link.png"), std::string("folder.png"),
                                 std::string("fifo.png"), std::string("/dev/full")}) {
    Result r =
        run(dir.path(), {kGallery, "render", "m.frm", "Mandel", "--size", "16x12", "--out", out});
    EXPECT_EQ(r.code, 1) << out;
    EXPECT_EQ(r.err, "tessera-gallery render: cannot write " + out +
                         ": it exists and is not a regular file\n");
  }
  struct stat st;
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_TRUE(fs::is_symlink(dir / "link.png"));
  EXPECT_EQ(read_file(dir / "victim.txt"), "not a picture");
  // A link planted under the temporary name is taken away, not followed.
  fs::create_symlink(dir / "victim.txt", dir / ".m.png.part");
  Result r =
      run(dir.path(), {kGallery, "render", "m.frm", "Mandel", "--size", "16x12", "--out", "m.png"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "victim.txt"), "not a picture");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ".m.png.part")));
  EXPECT_EQ(read_file(dir / "m.png").substr(1, 3), "PNG");
}

// A reader holds the collection shared: tessera is refused as by another
// tessera run. tessera at work holds it alone: the gallery waits, says so
// once, and reads the collection when it has ended.
TEST(GallerySafety, ReadersAndTesseraKeepEachOtherOut) {
  Scratch dir;
  make_collection(dir / "coll", 9, 3);
  write_file(dir / "coll/more.frm", "zmore { z = pixel: z = z*z + (0.1, 0.2), |z| < 4 }\n");
  const Tree collection = tree(dir / "coll");
  {
    HeldLock reader(dir / "coll", LOCK_SH);
    Result refused = run(dir / "coll", {kTessera, "more.frm"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.ends_with(kTesseraRefusal)) << refused.err;
    EXPECT_EQ(tree(dir / "coll"), collection);
    // Readers share it.
    Result checked = run(dir.path(), {kGallery, "check", "coll"});
    EXPECT_EQ(checked.code, 0) << checked.err;
  }
  const std::string expected_check = run(dir.path(), {kGallery, "check", "coll"}).out;
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{kGallery, "check", "coll"}, site_args("site"),
        std::vector<std::string>{kGallery, "same", "coll", "--thumb", "24x18"}}) {
    HeldLock tessera(dir / "coll", LOCK_EX);
    const pid_t pid = start(dir.path(), argv, dir / "out.txt", dir / "err.txt");
    int code = -1;
    const std::string waiting =
        "tessera-gallery: tessera is at work in coll; waiting until it has ended\n";
    ASSERT_TRUE(wait_for_text(dir / "err.txt", waiting, pid, code)) << argv[1];
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(testing::has_ended(pid, code)) << argv[1] << " did not wait";
    tessera.release();
    code = testing::wait_for(pid);
    EXPECT_EQ(code, 0) << argv[1];
    EXPECT_EQ(read_file(dir / "err.txt"), waiting) << argv[1];
    if (argv[1] == "check") {
      EXPECT_EQ(read_file(dir / "out.txt"), expected_check);
    }
  }
}

// One build at a time in a site: a second waits for the first (saying so)
// or, with --no-wait, stops at once; builds started together leave the
// site a single build leaves.
TEST(GallerySafety, OneBuildAtATimePerSite) {
  Scratch dir;
  make_collection(dir / "coll", 300, 4);
  ASSERT_EQ(run(dir.path(), site_args("single")).code, 0);
  const Tree single = tree(dir / "single");
  fs::create_directory(dir / "site");
  {
    HeldLock other_build(dir / "site", LOCK_EX);
    Result r = run(dir.path(), site_args("site", {"--no-wait"}));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "\nAnother tessera-gallery build is using site. Try again when it has ended.\n");
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(tree(dir / "site").empty());
    const pid_t pid = start(dir.path(), site_args("site"), dir / "out.txt", dir / "err.txt");
    int code = -1;
    const std::string waiting =
        "tessera-gallery: another build is using site; waiting until it has ended\n";
    ASSERT_TRUE(wait_for_text(dir / "err.txt", waiting, pid, code));
    EXPECT_TRUE(tree(dir / "site").empty());
    other_build.release();
    EXPECT_EQ(testing::wait_for(pid), 0);
    EXPECT_EQ(read_file(dir / "err.txt"), waiting);
  }
  EXPECT_EQ(tree(dir / "site"), single);

  // Two real builds at once, the second started a little later each time.
  int overlapped = 0;
  for (int round = 0; round < 8; ++round) {
    const std::string out = "twice" + std::to_string(round);
    const bool no_wait = round % 2 == 1;
    std::vector<std::string> extra;
    if (no_wait) extra.push_back("--no-wait");
    const pid_t a = start(dir.path(), site_args(out, extra), dir / "a.out", dir / "a.err");
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * round));
    const pid_t b = start(dir.path(), site_args(out, extra), dir / "b.out", dir / "b.err");
    const int code_a = testing::wait_for(a), code_b = testing::wait_for(b);
    const std::string err_a = read_file(dir / "a.err"), err_b = read_file(dir / "b.err");
    SCOPED_TRACE("round " + std::to_string(round) + ":\n" + err_a + "\n" + err_b);
    if (no_wait && (code_a == 1 || code_b == 1)) {
      ++overlapped;
      EXPECT_EQ(code_a + code_b, 1);
      EXPECT_EQ(code_a == 1 ? err_a : err_b, "\nAnother tessera-gallery build is using " + out +
                                                 ". Try again when it has ended.\n");
    } else {
      EXPECT_EQ(code_a, 0);
      EXPECT_EQ(code_b, 0);
      if (!err_a.empty() || !err_b.empty()) ++overlapped;
    }
    EXPECT_EQ(tree(dir / out), single);
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("[ safety ] two builds of one site: %d of 8 rounds overlapped\n", overlapped);
}

// tessera sorts the collection again and again while sites are built and
// checked from it: every build and every check sees every entry, and every
// tessera run either sorts or is refused as by another run.
TEST(GallerySafety, BuildsAndChecksBesideASortingTesseraSeeEveryEntry) {
  Scratch dir;
  // Two large form files, whose sorts take a while.
  const int entries = 2000;
  make_collection(dir / "coll", entries, 5, "ab", 1500);
  std::atomic<bool> stop{false};
  std::atomic<int> sorted{0}, refused{0}, wrong{0};
  std::thread sorter([&] {
    while (!stop) {
      const fs::path err = dir / "sort.err";
      const pid_t pid = start(dir / "coll", {kTessera, "/a"}, "", err);
      const int code = testing::wait_for(pid);
      const std::string said = read_file(err);
      if (code == 0)
        ++sorted;
      else if (code == 1 && said.ends_with(kTesseraRefusal))
        ++refused;
      else
        ++wrong;
    }
  });
  const std::string all = std::to_string(entries) + " entries (";
  int builds = 0;
  const std::string total = std::to_string(entries) +
                            " formulas in 2 files: " + std::to_string(entries) +
                            " OK, 0 with errors\n";
  int checks = 0;
  for (int round = 0; round < 25; ++round) {
    Result built = run(dir.path(), site_args("site"));
    EXPECT_EQ(built.code, 0) << built.err;
    EXPECT_NE(built.out.find(all), std::string::npos) << built.out;
    EXPECT_EQ(cards_in(read_file(dir / "site/index.html")), entries);
    ++builds;
    for (int again = 0; again < 3; ++again, ++checks) {
      Result checked = run(dir.path(), {kGallery, "check", "coll"});
      EXPECT_EQ(checked.code, 0) << checked.err;
      EXPECT_TRUE(checked.out.ends_with(total))
          << checked.out.substr(checked.out.size() > 200 ? checked.out.size() - 200 : 0);
    }
    if (::testing::Test::HasFailure()) break;
  }
  stop = true;
  sorter.join();
  for (const auto& [name, bytes] : tree(dir / "site"))
    if (name.starts_with("entries/")) {
      ASSERT_EQ(bytes.find("class=\"gone\""), std::string::npos) << name;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(sorted, 0);
  std::printf(
      "[ safety ] %d builds and %d checks beside %d sorting runs (%d refused while the "
      "collection was read)\n",
      builds, checks, sorted.load() + refused.load(), refused.load());
}

struct KillTally {
  int kills = 0, finished = 0;
  std::map<std::string, int> by_step;
};

// What a killed first build left, from the names in its site directory.
std::string step_of(const Tree& left) {
  if (left.empty()) return "before the mark";
  if (!left.count("tessera-site.cache")) return "writing the mark";
  if (!left.count("index.html")) return "after the mark";
  return "with its index written";
}

// Kills a build at points spread over its run, then builds again to the
// end: the site is byte for byte the one a build into a new directory
// leaves. `before` lays out each site directory first (for a rebuild).
void kill_everywhere(const fs::path& dir, const std::string& name,
                     const std::function<void(const fs::path&)>& before, int points,
                     KillTally& tally) {
  ASSERT_EQ(run(dir, site_args(name + "-new")).code, 0);
  const Tree clean = tree(dir / (name + "-new"));
  fs::create_directories(dir / (name + "-whole"));
  before(dir / (name + "-whole"));
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(run(dir, site_args(name + "-whole/site")).code, 0);
  const double micros =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_EQ(tree(dir / (name + "-whole/site")), clean);
  for (int k = 0; k < points; ++k) {
    double at = micros * (0.01 + 1.0 * k / points);
    bool killed = false;
    fs::path out;
    for (int attempt = 0; attempt < 6 && !killed; ++attempt, at *= 0.7) {
      out = dir / (name + std::to_string(k) + "-" + std::to_string(attempt));
      fs::create_directories(out);
      before(out);
      const pid_t pid = start(dir, site_args(fs::relative(out / "site", dir).string()),
                              out / "out.txt", out / "err.txt");
      std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(at)));
      ::kill(pid, SIGKILL);
      killed = testing::wait_for(pid) == -1;
      if (!killed) ++tally.finished;
    }
    if (!killed) continue;
    ++tally.kills;
    const std::string step = step_of(tree(out / "site"));
    ++tally.by_step[step];
    Result again = run(dir, site_args(fs::relative(out / "site", dir).string()));
    SCOPED_TRACE("killed " + step + " after " + std::to_string(long(at)) + " us");
    ASSERT_EQ(again.code, 0) << again.err;
    ASSERT_EQ(tree(out / "site"), clean);
  }
}

// Kills first builds in their first steps: as soon as the site directory
// exists, and up to `spread` microseconds later, so that kills fall before
// the mark, while it is written and while the folders are made. How long
// those steps take depends on the machine and its load: the spread narrows
// after a kill that came too late and widens after one that came early, and
// more builds are killed (up to four times `points`) until `early` of them
// fell before or during the mark.
void kill_at_the_start(const fs::path& dir, int points, double spread, int early,
                       KillTally& tally) {
  const Tree clean = tree(dir / "first-new");
  std::mt19937 rng(2026);
  int landed_early = 0;
  for (int k = 0; k < points || (landed_early < early && k < 4 * points); ++k) {
    const fs::path out = dir / ("start" + std::to_string(k));
    fs::create_directories(out);
    const pid_t pid = start(dir, site_args(fs::relative(out / "site", dir).string()),
                            out / "out.txt", out / "err.txt");
    int code = 0;
    bool ended = false;
    while (!fs::exists(out / "site") && !(ended = testing::has_ended(pid, code))) {
    }
    if (!ended) {
      // Waited for by the clock, not slept: a sleep lasts some tens of
      // microseconds at the least, and the steps up to the mark may take
      // fewer (the collection is read before the site directory is made).
      const auto until = std::chrono::steady_clock::now() +
                         std::chrono::duration<double, std::micro>(
                             std::uniform_real_distribution<double>(0, spread)(rng));
      while (std::chrono::steady_clock::now() < until) {
      }
      ::kill(pid, SIGKILL);
      code = testing::wait_for(pid);
    }
    if (code != -1) {
      ++tally.finished;
      continue;
    }
    ++tally.kills;
    const std::string step = step_of(tree(out / "site"));
    ++tally.by_step[step];
    if (step == "before the mark" || step == "writing the mark") {
      ++landed_early;
      spread *= 1.3;
    } else {
      spread *= 0.7;
    }
    Result again = run(dir, site_args(fs::relative(out / "site", dir).string()));
    SCOPED_TRACE("killed " + step);
    ASSERT_EQ(again.code, 0) << again.err;
    ASSERT_EQ(tree(out / "site"), clean);
  }
}

TEST(GallerySafety, AKilledBuildThenARebuildEqualsACleanBuild) {
  Scratch dir;
  make_collection(dir / "coll", 300, 6);
  // Views too, each far inside its budget so that every build draws them
  // alike: their pictures and cache lines are written among the others.
  write_file(dir / "coll/in.frm", "Viewed { z = 0: z = z*z + pixel, |z| < 4 }\n");
  ASSERT_EQ(run(dir / "coll", {kTessera, "in.frm"}).code, 0);
  fs::remove(dir / "coll/in.frm");
  std::string sets;
  for (int k = 1; k <= 12; ++k)
    sets += "View" + std::to_string(k) +
            " { type=formula formulaname=Viewed maxiter=" + std::to_string(40 * k) +
            " center-mag=-0.5/0/" + std::to_string(k) + " }\n";
  write_file(dir / "coll/views.par", sets);
  KillTally tally;
  // The first build of a site, into a directory that does not exist yet.
  kill_everywhere(
      dir.path(), "first", [](const fs::path&) {}, 40, tally);
  kill_at_the_start(dir.path(), 30, 400, 3, tally);
  // A rebuild after more entries were filed and one form file went: it
  // draws, removes and rewrites.
  fs::create_directories(dir / "old");
  fs::copy(dir / "coll", dir / "old/coll");
  ASSERT_EQ(run(dir / "old", site_args("site")).code, 0);
  write_file(dir / "coll/in.frm", formulas(60, 7));
  ASSERT_EQ(run(dir / "coll", {kTessera, "in.frm"}).code, 0);
  fs::remove(dir / "coll/in.frm");
  fs::remove(dir / "coll/_p.frm");
  kill_everywhere(
      dir.path(), "rebuild",
      [&](const fs::path& out) {
        fs::copy(dir / "old/site", out / "site", fs::copy_options::recursive);
      },
      30, tally);
  std::string steps;
  for (const auto& [step, n] : tally.by_step) steps += ", " + step + " " + std::to_string(n);
  std::printf("[ safety ] site: %d builds killed (%d ended first)%s\n", tally.kills, tally.finished,
              steps.c_str());
  EXPECT_GE(tally.kills, 50);
  EXPECT_GE(tally.by_step["after the mark"], 5);
  EXPECT_GE(tally.by_step["before the mark"] + tally.by_step["writing the mark"], 3);
}

}  // namespace
}  // namespace tessera::site_testing
