// Kills at any instant: the real program, run over a generated collection,
// is killed with SIGKILL at points spread over its whole run (before and
// after its first write, in the middle of filing, between filing and the
// sort, inside the alphabetiser's rename-and-rewrite of each form file) and
// at chosen moments of the sort of _extra.frm and of a twin, then run again
// with the same arguments to its end. The collection it leaves, every entry
// of every form file by name, paren text and formula text and in the order
// of the file, must equal the one that an uninterrupted run leaves. (The
// collections live in memory where they can: a killed process leaves what
// it wrote in the system's hands, so flushing it to a disk proves nothing
// here and would only slow the hundreds of runs.)
#include <signal.h>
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
#include "safety/generator.h"
#include "support/e2e_harness.h"

namespace tessera::safety {
namespace {

using tessera::testing::has_ended;
using tessera::testing::memory_scratch_base;
using tessera::testing::real_clock;
using tessera::testing::run_tessera;
using tessera::testing::ScratchDir;
using tessera::testing::sleep_micros;
using tessera::testing::start_tessera;
using tessera::testing::wait_for;

using Files = std::map<std::string, std::string>;
// Every form file's entries in the order of the file.
using Collection = std::map<std::string, std::vector<std::string>>;

Collection collection(const ScratchDir& dir) {
  Collection c;
  for (const auto& [name, bytes] : dir.snapshot())
    if (is_form_file_name(name)) c[name] = scan_bytes(bytes).order;
  return c;
}

EntryBag pooled(const Collection& c) {
  EntryBag all;
  for (const auto& [name, order] : c)
    for (const std::string& key : order) ++all[key];
  return all;
}

EntryBag bag(const std::vector<std::string>& order) {
  EntryBag b;
  for (const std::string& key : order) ++b[key];
  return b;
}

double run_micros(const ScratchDir& dir, const std::vector<std::string>& args) {
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(wait_for(start_tessera(dir, args)), 0);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

struct KillTally {
  int kills = 0;     // runs that the signal really ended
  int finished = 0;  // runs that were done before the signal came
  int restored = 0;  // reruns that put a saved form file back first
  std::map<std::string, int> by_phase;
};

// What an uninterrupted run of the arguments over the files leaves.
struct Reference {
  Collection untouched, expected;
  double micros = 0;  // the median run, from fork to exit
};

Reference reference(const Files& files, const std::vector<std::string>& args) {
  Reference ref;
  std::vector<double> times;
  for (int i = 0; i < 5; ++i) {
    ScratchDir dir(memory_scratch_base());
    dir.write_all(files);
    if (i == 0) ref.untouched = collection(dir);
    times.push_back(run_micros(dir, args));
    if (i == 0) ref.expected = collection(dir);
  }
  std::sort(times.begin(), times.end());
  ref.micros = times[2];
  return ref;
}

// The step a killed run was in, from what it left.
std::string phase_of(const ScratchDir& dir, const Reference& ref) {
  if (dir.exists("orderfrm.jnl")) {
    std::string sorted = dir.read("orderfrm.jnl");
    sorted = sorted.substr(0, sorted.find('\r'));
    return sorted == "_extra.frm"                     ? "sorting _extra.frm"
           : sorted.find("_dup") != std::string::npos ? "sorting a twin"
                                                      : "sorting a form file";
  }
  if (dir.exists("orderfrm.tmp")) return "alphabetiser, between files";
  const Collection left = collection(dir);
  if (left == ref.untouched) return "before the first write";
  if (pooled(left) == pooled(ref.expected)) return "between filing and the sort";
  return "filing";
}

// Names the phase a killed run was in, reruns it and compares.
void rerun_and_compare(const ScratchDir& dir, const std::vector<std::string>& args,
                       const Reference& ref, const std::string& when, KillTally& tally) {
  ++tally.kills;
  const std::string phase = phase_of(dir, ref);
  ++tally.by_phase[phase];

  const auto rerun = run_tessera(dir, args, real_clock());
  SCOPED_TRACE("killed " + when + " (" + phase + "), rerun:\n" + rerun.err);
  ASSERT_EQ(rerun.exit_code, 0);
  if (rerun.err.find("from an interrupted sort") != std::string::npos) ++tally.restored;
  for (const char* gone : {"orderfrm.tmp", "orderfrm.jnl", "tessera.pnd"})
    EXPECT_FALSE(dir.exists(gone)) << gone;
  const Collection got = collection(dir);
  for (const auto& [name, order] : ref.expected) {
    auto it = got.find(name);
    const std::vector<std::string> have = it == got.end() ? std::vector<std::string>{} : it->second;
    ASSERT_EQ(bag(have), bag(order)) << name << " differs; missing:\n"
                                     << describe(minus(bag(order), bag(have))) << "extra:\n"
                                     << describe(minus(bag(have), bag(order)));
    ASSERT_EQ(have, order) << name << " holds its entries in another order";
  }
  ASSERT_EQ(got.size(), ref.expected.size());
}

// Kills the run of args over the files at many points, reruns each to its
// end and compares the collection with an uninterrupted run's.
void kill_everywhere(const Files& files, const std::vector<std::string>& args, int points,
                     KillTally& tally) {
  const Reference ref = reference(files, args);
  for (int k = 0; k < points; ++k) {
    std::optional<ScratchDir> scratch;
    // Points over the whole run, a little past its usual end. A loaded
    // machine makes single runs faster or slower than the median: a run that
    // ends before its signal is tried again at an earlier point.
    double at = ref.micros * (0.02 + 1.03 * k / points);
    bool killed = false;
    for (int attempt = 0; attempt < 6 && !killed; ++attempt, at *= 0.8) {
      scratch.emplace(memory_scratch_base());
      scratch->write_all(files);
      pid_t pid = start_tessera(*scratch, args);
      sleep_micros(at);
      ::kill(pid, SIGKILL);
      killed = wait_for(pid) == -1;
      if (!killed) ++tally.finished;
    }
    if (!killed) continue;
    rerun_and_compare(*scratch, args, ref, "after " + std::to_string(static_cast<long>(at)) + " us",
                      tally);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Kills runs in one phase: as soon as `begun` sees the run in it, and then
// up to `spread` microseconds later, so that the kill falls on every step
// of it. Tries until `points` kills have landed in `phase` (a loaded machine
// lets some runs get past it first), at most three times as often.
template <typename Begun>
void kill_in_phase(const Files& files, const std::vector<std::string>& args, Begun begun,
                   const std::string& phase, int points, double spread, KillTally& tally) {
  const Reference ref = reference(files, args);
  std::mt19937 rng(static_cast<unsigned>(points * 7919 + phase.size()));
  int landed = 0;
  for (int attempt = 0; attempt < 3 * points && landed < points; ++attempt) {
    ScratchDir dir(memory_scratch_base());
    dir.write_all(files);
    pid_t pid = start_tessera(dir, args);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool seen = false, ended = false;
    int code = 0;
    while (!seen && !ended && std::chrono::steady_clock::now() < limit) {
      seen = begun(dir);
      ended = !seen && has_ended(pid, code);
    }
    if (seen) sleep_micros(std::uniform_real_distribution<double>(0, spread)(rng));
    if (!ended) {
      ::kill(pid, SIGKILL);
      code = wait_for(pid);
    }
    if (code != -1) {
      ++tally.finished;
      continue;
    }
    const int in_phase = tally.by_phase[phase];
    rerun_and_compare(dir, args, ref, "while " + phase, tally);
    if (tally.by_phase[phase] > in_phase) ++landed;
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Kills the run while the alphabetiser has the form file `sorted` in hand,
// from the moment the journal names it.
void kill_while_sorting(const Files& files, const std::vector<std::string>& args,
                        const std::string& sorted, int points, double spread, KillTally& tally) {
  const std::string wanted = sorted + "\r\n";
  kill_in_phase(
      files, args, [&](const ScratchDir& dir) { return dir.read("orderfrm.jnl") == wanted; },
      sorted == "_extra.frm" ? "sorting _extra.frm" : "sorting a twin", points, spread, tally);
}

// Kills the run between its first write to a form file and its last: from
// the moment the pending list exists (it is written just before the first).
void kill_while_filing(const Files& files, const std::vector<std::string>& args, int points,
                       double spread, KillTally& tally) {
  kill_in_phase(
      files, args, [](const ScratchDir& dir) { return dir.exists("tessera.pnd"); }, "filing",
      points, spread, tally);
}

TEST(Kill, EveryRerunRestoresTheCollection) {
  Generator gen(20261222);
  // An existing collection, built by a run of its own, and _extra.frm, the
  // user's own file of m-names, which every run sorts.
  ScratchDir base;
  base.write("old1.frm", gen.file(700));
  base.write("old2.par", "frm:" + gen.file(1).substr(22) + "\n");
  base.write("old3.frm", gen.file(700));
  ASSERT_EQ(run_tessera(base, {"old1.frm", "old2.par", "old3.frm"}, real_clock()).exit_code, 0);
  Files files;
  for (const auto& [name, bytes] : base.snapshot())
    if (is_form_file_name(name)) files[name] = bytes;
  std::string extra;
  for (int i = 0; i < 300; ++i)
    extra += gen.entry("m" + std::to_string(997 * i % 1000) + "mine", gen.body());
  files["_extra.frm"] = extra;
  files["new1.frm"] = gen.file(300);
  files["new2.frm"] = gen.file(300);
  // A twin that this run adds to, so that its sort is certain.
  std::string twin;
  for (const auto& [name, bytes] : files)
    if (name.ends_with("_dup.frm") && twin.empty()) twin = name;
  ASSERT_FALSE(twin.empty());

  KillTally tally;
  // Filing new entries, then sorting the form files that received some.
  kill_everywhere(files, {"new1.frm", "new2.frm"}, 130, tally);
  // Filing, then sorting every form file.
  kill_everywhere(files, {"/a", "new2.frm", "new1.frm"}, 130, tally);
  // In the sort of _extra.frm and of a twin. (The sort of _extra.frm, read
  // and sorted ahead by a worker, takes the main thread little time once its
  // journal is written.)
  kill_while_sorting(files, {"/a", "new1.frm"}, "_extra.frm", 30, 60, tally);
  kill_while_sorting(files, {"/a", "new1.frm"}, twin, 30, 300, tally);
  // Between the first write of the filing and its last (a short step: what
  // an input file files goes out at once).
  kill_while_filing(files, {"new1.frm", "new2.frm"}, 10, 3000, tally);

  std::string phases;
  for (const auto& [phase, n] : tally.by_phase) phases += ", " + phase + " " + std::to_string(n);
  std::printf("[ safety ] %d kills (%d runs ended first), %d reruns restored a saved form file%s\n",
              tally.kills, tally.finished, tally.restored, phases.c_str());
  EXPECT_GE(tally.kills, 250);
  EXPECT_GE(tally.by_phase["filing"], 1);
  EXPECT_GE(tally.by_phase["sorting _extra.frm"], 10);
  EXPECT_GE(tally.by_phase["sorting a twin"], 10);
  EXPECT_GE(tally.restored, 1);
}

}  // namespace
}  // namespace tessera::safety
