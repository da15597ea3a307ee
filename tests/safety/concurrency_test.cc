// Runs in one collection at once, as real processes: two filing runs and
// two /a runs started together at staggered moments, and an outside program
// that appends to a form file while it is being sorted. Exactly one run
// works each time and the other is refused without changing anything; the
// collection is the one a single run leaves; nothing the outside program
// wrote is lost.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "safety/collection.h"
#include "safety/generator.h"
#include "support/e2e_harness.h"
#include "support/expected_output.h"

namespace tessera::safety {
namespace {

using tessera::testing::has_ended;
using tessera::testing::kBanner;
using tessera::testing::real_clock;
using tessera::testing::run_tessera;
using tessera::testing::ScratchDir;
using tessera::testing::sleep_micros;
using tessera::testing::start_tessera;
using tessera::testing::wait_for;

using Files = std::map<std::string, std::string>;

const std::string kRefused =
    kBanner + "\nAnother TESSERA run is using this directory. Try again when it has ended.\n";

// An existing collection and two new files for it.
Files collection_and_inputs() {
  Generator gen(4242);
  ScratchDir base;
  base.write("old1.frm", gen.file(1500));
  base.write("old2.frm", gen.file(1500));
  EXPECT_EQ(run_tessera(base, {"old1.frm", "old2.frm"}, real_clock()).exit_code, 0);
  Files files;
  for (const auto& [name, bytes] : base.snapshot())
    if (is_form_file_name(name)) files[name] = bytes;
  files["new1.frm"] = gen.file(1500);
  files["new2.frm"] = gen.file(1500);
  return files;
}

struct Tally {
  int overlapped = 0;  // one run refused while the other worked
  int apart = 0;       // the second started after the first had ended
};

// Starts two runs of args, the second `delay` microseconds after the first,
// and checks what they did against a single run's directory.
void two_at_once(const Files& files, const std::vector<std::string>& args, double delay,
                 const Files& single, Tally& tally) {
  ScratchDir dir, logs;
  dir.write_all(files);
  const std::string err_a = logs.path() + "/a", err_b = logs.path() + "/b";
  pid_t a = start_tessera(dir, args, "", err_a);
  sleep_micros(delay);
  pid_t b = start_tessera(dir, args, "", err_b);
  const int code_a = wait_for(a), code_b = wait_for(b);
  const std::string said_a = logs.read("a"), said_b = logs.read("b");
  SCOPED_TRACE("second run started after " + std::to_string(static_cast<long>(delay)) +
               " us; first said:\n" + said_a + "\nsecond said:\n" + said_b);
  if (code_a == 0 && code_b == 0) {
    ++tally.apart;
  } else {
    ++tally.overlapped;
    // Exactly one worked; the other said why it did nothing.
    EXPECT_EQ(std::min(code_a, code_b), 0);
    EXPECT_EQ(std::max(code_a, code_b), 1);
    EXPECT_EQ(code_a == 1 ? said_a : said_b, kRefused);
  }
  EXPECT_EQ(dir.snapshot(), single);
}

void staggered(const Files& files, const std::vector<std::string>& args, int rounds) {
  Files single;
  double micros = 0;
  // The quickest of three single runs: a first run slowed by cold caches
  // would spread the second starts past the end of the first.
  for (int run = 0; run < 3; ++run) {
    ScratchDir dir;
    dir.write_all(files);
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(wait_for(start_tessera(dir, args)), 0);
    const double took =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    micros = run == 0 ? took : std::min(micros, took);
    if (run == 0)
      single = dir.snapshot();
    else
      EXPECT_EQ(dir.snapshot(), single);
  }
  Tally tally;
  for (int i = 0; i < rounds; ++i) {
    two_at_once(files, args, micros * 0.7 * i / rounds, single, tally);
    if (::testing::Test::HasFailure()) return;
  }
  std::printf("[ safety ] %s: %d of %d rounds overlapped (a single run takes %.0f ms)\n",
              args[0].c_str(), tally.overlapped, rounds, micros / 1000);
  EXPECT_GE(tally.overlapped, rounds / 2);
}

TEST(OneWriter, TwoFilingRunsAtOnce) {
  const Files files = collection_and_inputs();
  staggered(files, {"new1.frm", "new2.frm"}, 16);
}

TEST(OneWriter, TwoAlphabetisingRunsAtOnce) {
  const Files files = collection_and_inputs();
  staggered(files, {"/a", "new1.frm"}, 16);
}

// Another program has _b.frm open for appending when the sort renames it
// to orderfrm.tmp; it writes one more entry while that file is sorted.
TEST(OneWriter, AnAppenderDuringTheSortLosesNothing) {
  Generator gen(77);
  std::string big;
  const std::string padding = "  ; " + std::string(1500, '-') + "\n";
  for (int i = 0; i < 1800; ++i)
    big += "b" + std::to_string(1799 - i) + "x { ; entry " + std::to_string(i) + "\n" + padding +
           gen.body() + "}\n";
  const std::string appended = "\nbappended { z = 1: z = z*z + pixel, |z| < 4 }\n";
  int kept_runs = 0;
  // The window between the rename and the end of the sort is short; a
  // round whose run was never caught in it is tried again.
  int observed = 0;
  for (int round = 0; observed < 4 && round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ScratchDir dir, logs;
    dir.write("_a.frm", "a2 { 1 }\na1 { 2 }\n");
    dir.write("_b.frm", big);
    dir.write("_c.frm", "c2 { 1 }\nc1 { 2 }\n");
    const int fd = ::open((dir.path() + "/_b.frm").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    pid_t pid = start_tessera(dir, {"/a"}, "", logs.path() + "/err");
    // Stops the run while it sorts _b.frm (from the moment its journal is
    // written until orderfrm.tmp, which then holds the old contents, is
    // deleted), appends through a descriptor that still reaches those old
    // contents, and lets it go on. (The sort reads the file before the
    // journal is written and writes it anew at once after the rename, so the
    // append may fall before or after the rename.)
    bool wrote = false, ended = false;
    int code = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!wrote && std::chrono::steady_clock::now() < limit && !(ended = has_ended(pid, code))) {
      auto sorting = [&] {
        return dir.read("orderfrm.jnl") == "_b.frm\r\n" && dir.exists("orderfrm.tmp");
      };
      if (!sorting()) continue;
      ::kill(pid, SIGSTOP);
      if (sorting()) {
        ASSERT_EQ(::write(fd, appended.data(), appended.size()),
                  static_cast<ssize_t>(appended.size()));
        wrote = true;
      }
      ::kill(pid, SIGCONT);
    }
    ::close(fd);
    if (!ended) code = wait_for(pid);
    const std::string err = logs.read("err");
    if (!wrote) {
      // Nothing was appended: an ordinary sort.
      EXPECT_EQ(code, 0) << err;
      EXPECT_EQ(total(scan_bytes(dir.read("_b.frm")).entries), 1800);
      continue;
    }
    ++observed;
    if (code == 1) {
      // It saw orderfrm.tmp grow: kept, and put back by the next run.
      ++kept_runs;
      EXPECT_TRUE(err.ends_with(
          "\norderfrm.tmp grew while _b.frm was put in order: another program wrote to it.\n"
          "orderfrm.tmp is kept; run TESSERA again to put what it holds back in place.\n"))
          << err;
      EXPECT_TRUE(dir.exists("orderfrm.tmp"));
      EXPECT_EQ(run_tessera(dir, {"/a"}, real_clock()).exit_code, 0);
    } else {
      // The entry came in before the sort read the file.
      EXPECT_EQ(code, 0) << err;
    }
    const Scan b = scan_bytes(dir.read("_b.frm"));
    EXPECT_EQ(total(b.entries), 1801);
    EXPECT_TRUE(b.order.front().starts_with("b0x\x01")) << b.order.front().substr(0, 20);
    bool found = false;
    for (const std::string& key : b.order) found = found || key.starts_with("bappended\x01");
    EXPECT_TRUE(found);
    for (const char* gone : {"orderfrm.tmp", "orderfrm.jnl", "tessera.pnd"})
      EXPECT_FALSE(dir.exists(gone)) << gone;
  }
  EXPECT_GE(observed, 2) << "the run was seldom seen sorting _b.frm";
  std::printf(
      "[ safety ] appender: %d of %d runs caught in the sort kept orderfrm.tmp for the next run\n",
      kept_runs, observed);
}

}  // namespace
}  // namespace tessera::safety
