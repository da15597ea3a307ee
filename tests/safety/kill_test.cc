// Kills at any instant: the real program, run over a generated collection,
// is killed with SIGKILL at points spread over its whole run (before and
// after its first write, in the middle of filing, inside the alphabetiser's
// rename-and-rewrite of each form file), then run again with the same
// arguments to its end. The collection it leaves, every entry of every form
// file by name, paren text and formula text, must equal the one that an
// uninterrupted run leaves.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "safety/collection.h"
#include "support/e2e_harness.h"

namespace tessera::safety {
namespace {

using tessera::testing::RunOptions;
using tessera::testing::ScratchDir;
using tessera::testing::run_tessera;
using tessera::testing::streams_to_dev_null;

using Files = std::map<std::string, std::string>;

// A seeded generator of formula files: names over the whole routing table
// (letters, vask families, digits, other characters), paren texts, comments,
// and bodies that repeat earlier formulas laid out anew, so that a run skips
// entries, adds entries and files twins.
class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  std::string name() {
    static const char* const starts[] = {"a", "b", "c", "m", "s", "z", "vask", "vask3",
                                         "vask7", "9", "$", "j", "p", "n", "t", "x"};
    static const char* const parts[] = {"ju", "li", "man", "del", "bro", "ot", "sin",
                                        "phi", "ra", "ex", "qu", "or"};
    std::string n = starts[pick(16)];
    int k = 1 + pick(3);
    for (int i = 0; i < k; ++i) n += parts[pick(12)];
    if (pick(4) == 0) n += std::to_string(pick(100));
    if (pick(3) == 0) n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
    return n;
  }

  std::string body() {
    static const char* const ops[] = {"z*z", "sqr(z)", "sin(z)", "z^p1", "fn1(z)", "cosh(z)",
                                      "z*z*z", "exp(z)"};
    std::string b = "  z = pixel, c = p1:\n  z = " + std::string(ops[pick(8)]) + " + c";
    if (pick(2)) b += " * " + std::to_string(pick(9) + 1);
    b += "\n  |z| <= " + std::to_string(4 + pick(4)) + "\n";
    return b;
  }

  std::string entry(const std::string& name, const std::string& body) {
    static const char* const parens[] = {"", " (xaxis)", " (ORIGIN)", "(yaxis)"};
    std::string e = name + parens[pick(4)] + " {";
    if (pick(3) == 0) e += " ; from the list";
    return e + "\n" + body + "}\n\n";
  }

  // A file of n entries; some repeat entries of earlier files (same or new
  // formula), so every outcome of the sorting run occurs.
  std::string file(int n) {
    std::string f = "; generated formulas\n\n";
    for (int i = 0; i < n; ++i) {
      std::string nm, bd;
      if (!made_.empty() && pick(4) == 0) {
        const auto& [old_name, old_body] = made_[pick(static_cast<int>(made_.size()))];
        nm = old_name;
        bd = pick(2) ? old_body : body();
      } else {
        nm = name();
        bd = body();
      }
      made_.emplace_back(nm, bd);
      f += entry(nm, bd);
      if (pick(10) == 0) f += "comment { a remark about { braces } }\n";
    }
    return f;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::mt19937 rng_;
  std::vector<std::pair<std::string, std::string>> made_;
};

// The clock plays no part in the collection; faketime would only slow the runs.
RunOptions real_clock() {
  RunOptions o;
  o.frozen_time = "";
  return o;
}

void lay_out(const ScratchDir& dir, const Files& files) {
  for (const auto& [name, bytes] : files) dir.write(name, bytes);
}

// Every form file's entries.
std::map<std::string, EntryBag> collection(const ScratchDir& dir) {
  std::map<std::string, EntryBag> c;
  for (const auto& [name, bytes] : dir.snapshot())
    if (is_form_file_name(name)) c[name] = scan_bytes(bytes).entries;
  return c;
}

EntryBag pooled(const std::map<std::string, EntryBag>& c) {
  EntryBag all;
  for (const auto& [name, bag] : c) add(all, bag);
  return all;
}

pid_t start(const ScratchDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv_s{TESSERA_BINARY};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(126);
    streams_to_dev_null();
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

double run_micros(const ScratchDir& dir, const std::vector<std::string>& args) {
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = start(dir, args);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
      .count();
}

struct KillTally {
  int kills = 0;      // runs that the signal really ended
  int finished = 0;   // runs that were done before the signal came
  int restored = 0;   // reruns that put a saved form file back first
  std::map<std::string, int> by_phase;
};

// Kills the run of args over the files at many points, reruns each to its
// end and compares the collection with an uninterrupted run's.
void kill_everywhere(const Files& files, const std::vector<std::string>& args, int points,
                     KillTally& tally) {
  std::map<std::string, EntryBag> expected, untouched;
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    ScratchDir dir;
    lay_out(dir, files);
    if (i == 0) untouched = collection(dir);
    times.push_back(run_micros(dir, args));
    if (i == 0) expected = collection(dir);
  }
  std::sort(times.begin(), times.end());
  const double whole = times[2];  // the median run, from fork to exit
  const EntryBag expected_all = pooled(expected);

  for (int k = 0; k < points; ++k) {
    std::optional<ScratchDir> scratch;
    // Points over the whole run, a little past its usual end. A loaded
    // machine makes single runs faster or slower than the median: a run that
    // ends before its signal is tried again at an earlier point.
    double at = whole * (0.02 + 1.03 * k / points);
    bool killed = false;
    for (int attempt = 0; attempt < 6 && !killed; ++attempt, at *= 0.8) {
      scratch.emplace();
      lay_out(*scratch, files);
      pid_t pid = start(*scratch, args);
      struct timespec wait {
        static_cast<time_t>(at / 1e6),
            static_cast<long>(static_cast<long long>(at * 1000) % 1000000000LL)
      };
      ::nanosleep(&wait, nullptr);
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
      killed = WIFSIGNALED(status);
      if (!killed) ++tally.finished;
    }
    if (!killed) continue;
    ++tally.kills;
    const ScratchDir& dir = *scratch;
    const auto left = collection(dir);
    std::string phase;
    if (dir.exists("orderfrm.tmp") || pooled(left) == expected_all)
      phase = "alphabetiser";
    else if (left == untouched)
      phase = "before the first write";
    else
      phase = "filing";
    ++tally.by_phase[phase];

    const auto rerun = run_tessera(dir, args, real_clock());
    SCOPED_TRACE("killed after " + std::to_string(static_cast<long>(at)) + " us (" + phase +
                 "), rerun:\n" + rerun.err);
    ASSERT_EQ(rerun.exit_code, 0);
    if (rerun.err.find("from an interrupted sort") != std::string::npos) ++tally.restored;
    EXPECT_FALSE(dir.exists("orderfrm.tmp"));
    const auto got = collection(dir);
    for (const auto& [name, bag] : expected) {
      auto it = got.find(name);
      const EntryBag& have = it == got.end() ? EntryBag{} : it->second;
      ASSERT_EQ(have, bag) << name << " differs; missing:\n"
                           << describe(minus(bag, have)) << "extra:\n"
                           << describe(minus(have, bag));
    }
    ASSERT_EQ(got.size(), expected.size());
  }
}

TEST(Kill, EveryRerunRestoresTheCollection) {
  Generator gen(20261222);
  // An existing collection, built by a run of its own.
  ScratchDir base;
  base.write("old1.frm", gen.file(700));
  base.write("old2.par", "frm:" + gen.file(1).substr(22) + "\n");
  base.write("old3.frm", gen.file(700));
  ASSERT_EQ(run_tessera(base, {"old1.frm", "old2.par", "old3.frm"}, real_clock()).exit_code, 0);
  Files files;
  for (const auto& [name, bytes] : base.snapshot())
    if (is_form_file_name(name)) files[name] = bytes;
  files["new1.frm"] = gen.file(300);
  files["new2.frm"] = gen.file(300);

  KillTally tally;
  // Filing new entries, then sorting the form files that received some.
  kill_everywhere(files, {"new1.frm", "new2.frm"}, 130, tally);
  // Filing, then sorting every form file.
  kill_everywhere(files, {"/a", "new2.frm", "new1.frm"}, 130, tally);

  std::string phases;
  for (const auto& [phase, n] : tally.by_phase) phases += ", " + phase + " " + std::to_string(n);
  std::printf("[ safety ] %d kills (%d runs ended first), %d reruns restored a saved form file%s\n",
              tally.kills, tally.finished, tally.restored, phases.c_str());
  EXPECT_GE(tally.kills, 200);
  EXPECT_GE(tally.by_phase["filing"], 1);
  EXPECT_GE(tally.by_phase["alphabetiser"], 1);
}

}  // namespace
}  // namespace tessera::safety
