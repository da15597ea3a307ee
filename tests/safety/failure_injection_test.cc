// Failure injection at every fallible call, as SQLite tests its I/O: each
// scenario runs once to count the platform calls it makes, then once per call
// N with call N failing (and once more per write with every write from the
// N-th on failing, as on a full disk). Every failed run must end with exit
// code 1 and the message of its family, and must keep the collection: every
// entry that was in the form files is still on disk, complete, in a form
// file or in orderfrm.tmp; every entry added before the failure is complete,
// and nothing on disk is an entry that an uninterrupted run would not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/virtual_platform.h"
#include "run/tessera_main.h"
#include "safety/collection.h"
#include "support/expected_output.h"
#include "support/test_support.h"

namespace tessera::safety {
namespace {

using testing::is_reference_line;
using testing::number_after;

const std::string kSystemText = ": Input/output error\n";  // EIO, the injected error

struct Scenario {
  const char* name;
  std::vector<std::string> args;  // without the program name
  void (*prepare)(VirtualPlatform&);
  bool changes_form_files;  // false: every form file must stay byte for byte
};

void prepare_sorting(VirtualPlatform& vp) {
  vp.set_file("_a.frm",
              "\nalpha (xaxis) {\n  z = pixel:\n  z = z*z + pixel\n  |z| < 4\n"
              "  ;SOURCE: old.frm\n}\n\n"
              "\napple {\n  z = 0, c = pixel:\n  z = sqr(z) + c\n  |z| <= 4\n}\n\n");
  vp.set_file("_m.frm", "\nmandel {\n  z = pixel: z = z*z + pixel, |z| < 4\n}\n\n");
  vp.set_file("_m_dup.frm", "\nmandel {\n  z = pixel: z = z*z*z + pixel, |z| < 4\n}\n\n");
  vp.set_file("_mine.frm", "\nzeta { z = 1: z = z, 1 }\n");
  vp.set_file("tessera.log", "an older run's log\n");
  vp.set_file("in1.frm",
              "; gathered formulas\n"
              "Alpha (XAXIS) { ; the same as the collection's\n"
              "  z=pixel: z=z*z+pixel\n  |z|<4 }\n"
              "apple { z = pixel: z = z^3 + p1, |z| <= 4 }\n"       // a twin for _a
              "mandel { z = pixel: z = z^4 + pixel, |z| < 4 }\n"    // a third mandel
              "MANDEL { z = pixel: z = z*z*z + pixel, |z| < 4 }\n"  // the twin's: skipped
              "newone { ; a comment } in it\n  x = 1:\n  x = x + 1\n  x < 9\n}\n"
              "vask3twist { z = pixel: z = fn1(z), |z| < 8 }\n"
              "9lives (origin) { z = 9: z = z - 1, z > 0 }\n"
              "newone { x = 1: x = x + 1, x < 9 }\n");  // equal: skipped
  vp.set_file("in2.par",
              "beta_par {\n  reset=2004 type=formula formulafile=in2.par\n}\n"
              "frm:beta { z = pixel: z = z*z + p1, |z| < 4 }\n"
              "frm:$fold { z = abs(z): z = sqr(z) + p1, |z| <= 4 }\n");
}

void prepare_alphabetise_all(VirtualPlatform& vp) {
  vp.set_file("_c.frm",
              "\ncubic { z = 0: z = z*z*z + pixel, |z| < 4 }\n"
              "\ncarpet { z = pixel: z = fn1(z), 1 }\n"
              "comment { not an entry }\n"
              "\nCactus (xaxis) { z = pixel: z = z + 1, 1 }\n");
  vp.set_file("_s.frm",
              "\nspiral { z = 1: z = z*p1, 1 }\n"
              "\nSpiral { z = 2: z = z*p2, 1\n  ;SOURCE: s.frm\n}\n"
              "\nsine { z = pixel: z = sin(z), |z| < 50 }\n");
  vp.set_file("_s_dup.frm", "\nspiral { z = 3: z = z*p3, 1 }\n\nsaddle { z = 0: z = z, 1 }\n");
  vp.set_file("_extra.frm", "\nzoo { z = 1: z, 1 }\n\nant { a = 1: a, 1 }\n");
  vp.set_file("_mine.frm", "\nb { b = 1: b, 1 }\n\na { a = 1: a, 1 }\n");
  vp.set_file("_num.frm", "");
}

void prepare_reconstruction(VirtualPlatform& vp) {
  vp.set_file("_a.frm",
              "\nalpha {\n  z = pixel: z = z*z\n  ;SOURCE: c:\\frm\\in1.frm\n}\n\n"
              "\nanother {\n  z = 1: z = z\n  ;SOURCE: other.frm\n}\n\n"
              "\nantler {\n  z = 2: z = z*z\n  ;SOURCE: in1.frm\n}\n\n");
  vp.set_file("_b_dup.frm", "\nbeta {\n  z = 3: z = z\n  ;SOURCE: in1.frm\n}\n\n");
  vp.set_file("_mine.frm", "\nmine {\n  z = 3: z = z\n  ;SOURCE: in1.frm\n}\n\n");
  vp.set_file("reconstr.frm", "an earlier section\n");
}

// What a killed run leaves: _m.frm's sort stopped half way (its journal,
// its old contents in orderfrm.tmp, the part of its rewrite that was done)
// and a pending list naming a file it filed into and could not sort.
void prepare_leftovers(VirtualPlatform& vp) {
  vp.set_file("orderfrm.tmp",
              "\nmoon {\n  z = 1: z = z*z, 1\n  ;SOURCE: old.frm\n}\n\n"
              "\nmandel {\n  z = pixel: z = z*z + pixel, |z| < 4\n}\n\n");
  vp.set_file("orderfrm.jnl", "_m.frm\r\n");
  vp.set_file("_m.frm", "\r\n\r\nmandel {\r\n  z = pixel: z = z*z + pixel, |z| < 4\r\n}\r\n");
  vp.set_file("tessera.pnd", "_c.frm\r\n");
  vp.set_file("_c.frm",
              "\ncubic { z = 0: z = z*z*z + pixel, |z| < 4 }\n"
              "\ncarpet { z = pixel: z = fn1(z), 1 }\n");
  vp.set_file("in.frm",
              "mars { z = 2: z = z + 1, 1 }\nMoon { z=1: z=z*z, 1 }\n"
              "bee { b = 1: b, 1 }\n");
}

const Scenario kScenarios[] = {
    {"sorting /h /s", {"/h", "in1.frm", "/s", "in2.par"}, prepare_sorting, true},
    {"alphabetise all", {"/a"}, prepare_alphabetise_all, true},
    {"reconstruction", {"/r", "IN1.FRM"}, prepare_reconstruction, false},
    {"leftovers of a killed run", {"in.frm"}, prepare_leftovers, true},
};

struct Collection {
  EntryBag form;  // over all form files
  EntryBag temp;  // orderfrm.tmp
  std::map<std::string, EntryBag> by_file;
  std::map<std::string, std::string> bytes;  // form files' bytes
  bool clean = true;
};

Collection collect(const VirtualPlatform& vp) {
  Collection c;
  for (const std::string& name : vp.file_names()) {
    const bool form = is_form_file_name(name);
    if (!form && name != "orderfrm.tmp") continue;
    Scan s = scan_bytes(vp.file(name));
    c.clean = c.clean && s.clean;
    if (form) {
      add(c.form, s.entries);
      c.by_file[name] = s.entries;
      c.bytes[name] = vp.file(name);
    } else {
      c.temp = s.entries;
    }
  }
  return c;
}

int run(VirtualPlatform& vp, const Scenario& s, bool use_index, int workers) {
  std::vector<std::string> args{"tessera"};
  args.insert(args.end(), s.args.begin(), s.args.end());
  return tessera_main(vp, args, use_index, workers);
}

// Calls that worker threads make: they only read (input files, and form
// files to index or sort ahead).
bool worker_kind(const std::string& k) {
  return k == "open" || k == "read" || k == "size" || k == "seek" || k == "close" || k == "status";
}

// The file a failed call was made on ("write _a.frm" -> "_a.frm").
std::string subject(const std::string& failed_call) {
  auto blank = failed_call.find(' ');
  return blank == std::string::npos ? "" : failed_call.substr(blank + 1);
}

std::string kind(const std::string& failed_call) {
  return failed_call.substr(0, failed_call.find(' '));
}

bool ends_with(const std::string& s, const std::string& tail) { return s.ends_with(tail); }

// Whether standard error ends with a report of the family that the failed
// call belongs to. A write is buffered, so it shows at a character write
// (read or write family), at a formatted print into the file (print family)
// or at the close that drains the buffer (close family); an open that reads,
// measures, cuts or positions the file shows a failed read, size, truncate
// or seek as the open report.
bool message_fits(const std::string& failed_call, const std::string& err) {
  const std::string k = kind(failed_call), file = subject(failed_call);
  const std::string open = "\nCould not open " + file + kSystemText;
  const std::string close = "\nCould not close " + file + kSystemText;
  const std::string close_nl = "\nCould not close " + file + "\n" + kSystemText;
  const std::string rw = testing::kReadWriteError;
  const std::string print = testing::kPrintError;
  const std::string saved = "The formulas in " + file +
                            " have been saved in orderfrm.tmp.\n"
                            "The file " +
                            file +
                            " is incomplete; delete it, and rename\n"
                            "orderfrm.tmp to " +
                            file + "\n";
  const std::string rw_saved = rw + kSystemText + saved;
  if (k == "open" || k == "status") return ends_with(err, open);
  if (k == "close")
    return ends_with(err, close) || ends_with(err, close_nl) || ends_with(err, close_nl + saved);
  if (k == "write")
    return ends_with(err, rw) || ends_with(err, print) || ends_with(err, close) ||
           ends_with(err, close_nl) || ends_with(err, close_nl + saved) || ends_with(err, rw_saved);
  if (k == "read" || k == "seek" || k == "size" || k == "truncate")
    return ends_with(err, rw) || ends_with(err, open);
  if (k == "rename")
    return file.ends_with(" orderfrm.tmp")
               ? ends_with(err, "\nCould not create orderfrm.tmp\n" + kSystemText)
               : err.find("\nError renaming file \"orderfrm.tmp\" to ") != std::string::npos;
  if (k == "remove") {
    if (ends_with(err, "\nCould not delete " + file + kSystemText)) return true;
    const std::string undefined = testing::kUndefinedError;
    std::size_t at = err.rfind(undefined);
    return at != std::string::npos &&
           is_reference_line(std::string_view(err).substr(at + undefined.size()));
  }
  if (k == "sync") {
    // A file's data or the directory's entries refused by the storage: the
    // close report, with where the formulas are when it is a sort's file.
    if (file != ".") return ends_with(err, close) || ends_with(err, close_nl + saved);
    if (ends_with(err, "\nCould not save the directory's entries to disk" + kSystemText))
      return true;
    const std::string opening = "\nCould not close ";
    std::size_t at = err.rfind(opening);
    if (at == std::string::npos) return false;
    const std::size_t from = at + opening.size();
    const std::string sorted = err.substr(from, err.find('\n', from) - from);
    return is_form_file_name(sorted) &&
           err.substr(at) == opening + sorted + "\n" + kSystemText + "The formulas in " + sorted +
                                 " have been saved in orderfrm.tmp.\n"
                                 "The file " +
                                 sorted +
                                 " is incomplete; delete it, and rename\n"
                                 "orderfrm.tmp to " +
                                 sorted + "\n";
  }
  if (k == "lock") return ends_with(err, "\nCould not lock the current directory" + kSystemText);
  if (k == "list") return ends_with(err, testing::listing_error("Input/output error"));
  if (k == "console") return ends_with(err, print);
  return false;
}

// The entries-added count of the last progress line printed, or -1.
long last_added_count(const std::string& err) {
  return number_after(err, "entries added = ", true);
}

// The entries-added count of the last progress line of the input files
// before the one that the last progress line names (0 when there is none).
long added_before_last_input(const std::string& err) {
  // Progress lines read "Analyzing <name>. Total entries = N; entries added = M".
  static const std::string kHead = "Analyzing ",
                           kTotal = ". Total entries = ", kAdded = "; entries added = ";
  auto digits_at = [&](std::size_t at) {
    std::size_t end = at;
    while (end < err.size() && err[end] >= '0' && err[end] <= '9') ++end;
    return end;
  };
  std::vector<std::pair<std::string, long>> lines;
  for (std::size_t at = err.find(kHead); at != std::string::npos; at = err.find(kHead, at + 1)) {
    std::size_t name = at + kHead.size();
    while (name < err.size() && err[name] == ' ') ++name;
    const std::size_t total = err.find(kTotal, name);
    if (total == std::string::npos || total == name || err.find_first_of("\r\n", name) < total)
      continue;
    const std::size_t count = digits_at(total + kTotal.size());
    if (count == total + kTotal.size() || err.compare(count, kAdded.size(), kAdded) != 0) continue;
    const std::size_t added = count + kAdded.size(), added_end = digits_at(added);
    if (added_end == added) continue;
    lines.emplace_back(err.substr(name, total - name),
                       std::stol(err.substr(added, added_end - added)));
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->first != lines.back().first) return it->second;
  return 0;
}

// Standard output of the uninterrupted run of the scenario being injected.
std::string done_out;
// The scenario's summary, reconstruction and pending list before any run.
std::string before_sum, before_reconstruction, before_pending;

// The names of a pending list, one a line.
std::set<std::string> listed_names(const std::string& list) {
  std::set<std::string> names;
  std::size_t from = 0;
  for (std::size_t end; (end = list.find("\r\n", from)) != std::string::npos; from = end + 2)
    names.insert(list.substr(from, end - from));
  return names;
}

struct Tally {
  int runs = 0;
  int unobserved = 0;  // failures that the program rightly does not see
  std::map<std::string, int> by_kind;
};

// One failed run against the scenario's untouched and completed collections.
void check_failed_run(const Scenario& s, const Collection& before, const Collection& done,
                      VirtualPlatform& vp, int code, const std::string& label, Tally& tally,
                      int workers) {
  ++tally.runs;
  const std::string k = kind(vp.failed_call);
  ++tally.by_kind[k];
  SCOPED_TRACE(std::string(s.name) + ", " + label + " (" + vp.failed_call + ")\n" + vp.err);
  if (workers > 0 && vp.failed_call.empty()) {
    // With workers a run makes more or fewer calls from time to time (a
    // file read in its turn instead of ahead), so this one may have ended
    // before its n-th call: it is an uninterrupted run.
    ++tally.unobserved;
    EXPECT_EQ(code, 0);
    EXPECT_EQ(collect(vp).bytes, done.bytes);
    return;
  }
  ASSERT_FALSE(vp.failed_call.empty());
  if (k == "size" && code == 0) {
    // The index asks a form file it keeps open for its size to learn whether
    // someone else changed it; a refused answer counts as a change, and the
    // file is read afresh, as a new open would. The run must then end as an
    // uninterrupted one.
    ++tally.unobserved;
    EXPECT_EQ(collect(vp).by_file, done.by_file);
  } else if (workers > 0 && code == 0 && worker_kind(k)) {
    // A failure that a worker thread met leaves that work to the main
    // thread, which does it in its turn: the run ends as an uninterrupted
    // one, every byte the same.
    ++tally.unobserved;
    EXPECT_EQ(collect(vp).bytes, done.bytes);
    EXPECT_EQ(vp.out, done_out);
  } else {
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(message_fits(vp.failed_call, vp.err)) << "unexpected message";
  }
  EXPECT_EQ(vp.open_files, 0) << "a file was left open";

  const Collection after = collect(vp);
  EXPECT_TRUE(after.clean);
  if (k == "list") {
    // Nothing is done on a listing that failed: no summary of the counts it
    // was to give (one of a sort's failed listing was written before it) or
    // reconstruction is written, and every form file filed into or left
    // unsorted stays on the pending list for the next run to sort.
    if (vp.err.find("Putting _*.frm files") == std::string::npos) {
      EXPECT_EQ(vp.file("tessera.sum"), before_sum);
    }
    EXPECT_EQ(vp.file("reconstr.frm"), before_reconstruction);
    EXPECT_FALSE(vp.exists("orderfrm.tmp"));
    const std::set<std::string> pending = listed_names(vp.file("tessera.pnd"));
    for (const std::string& name : listed_names(before_pending))
      EXPECT_TRUE(pending.count(name)) << name << " left the pending list";
    for (const auto& [name, bytes] : after.bytes) {
      auto it = before.bytes.find(name);
      if (it == before.bytes.end() || it->second != bytes) {
        EXPECT_TRUE(pending.count(name)) << name << " was changed and is not on the pending list";
      }
    }
  }
  if (!s.changes_form_files) {
    EXPECT_EQ(after.bytes, before.bytes) << "a form file changed";
    return;
  }
  // Nothing lost: every earlier entry is on disk in a form file or in the
  // alphabetiser's temporary file.
  EntryBag kept = after.form;
  add(kept, after.temp);
  // (A form file half rewritten by a killed sort holds copies of entries of
  // orderfrm.tmp: an entry counts once where it stands in both.)
  EntryBag was = before.form;
  for (const auto& [key, n] : before.temp) was[key] = std::max(was[key], n);
  EXPECT_TRUE(contains(kept, was)) << "lost:\n" << describe(minus(was, kept));
  // Nothing foreign: every entry of every form file (and of orderfrm.tmp) is
  // one that the uninterrupted run has in that same file.
  for (const auto& [name, bag] : after.by_file) {
    auto it = done.by_file.find(name);
    EXPECT_TRUE(it != done.by_file.end() && contains(it->second, bag))
        << name << " holds what it should not:\n"
        << describe(it == done.by_file.end() ? bag : minus(bag, it->second));
  }
  EXPECT_TRUE(contains(done.form, after.temp));

  const bool sorting = vp.err.find("Putting _*.frm files") == std::string::npos;
  if (sorting) {
    // Still filing: orderfrm.tmp has not been made, and the earlier entries
    // stand as they were. What is filed from an input file is handed to the
    // system at the end of that file, and before any failure is reported:
    // every entry added before the failure is complete (the last progress
    // line counts the one being written, which may be absent). When a
    // write fails, those of the input file being filed may be absent (the
    // progress line counts them), never those of the files before it.
    if (before.temp.empty()) {
      EXPECT_TRUE(after.temp.empty());
      EXPECT_TRUE(contains(after.form, before.form));
    }
    const int added = total(minus(after.form, was));
    const long shown = last_added_count(vp.err);
    if (shown >= 0 && k == "write") {
      const long earlier = added_before_last_input(vp.err);
      EXPECT_TRUE(added >= earlier && added <= shown)
          << added << " entries on disk, progress showed " << shown << " and " << earlier
          << " before the last input file";
    } else if (shown >= 0 && k != "console") {
      EXPECT_TRUE(added == shown || added == shown - 1)
          << added << " entries on disk, progress showed " << shown;
    }
  } else {
    // In the alphabetiser every entry of the run is filed: each one is on
    // disk, in its form file or in orderfrm.tmp.
    EXPECT_TRUE(contains(kept, done.form)) << "lost:\n" << describe(minus(done.form, kept));
  }
}

void run_scenario(const Scenario& s, bool use_index, int workers = 0) {
  VirtualPlatform clean;
  s.prepare(clean);
  const Collection before = collect(clean);
  before_sum = clean.file("tessera.sum");
  before_reconstruction = clean.file("reconstr.frm");
  before_pending = clean.file("tessera.pnd");
  ASSERT_EQ(run(clean, s, use_index, workers), 0) << clean.err;
  done_out = clean.out;
  const Collection done = collect(clean);
  const std::int64_t calls = clean.calls;
  const std::int64_t writes = clean.calls_by_kind[static_cast<std::size_t>(Call::write)];
  ASSERT_GT(calls, 0);

  Tally tally;
  for (std::int64_t n = 1; n <= calls; ++n) {
    VirtualPlatform vp;
    s.prepare(vp);
    vp.fail_at = n;
    const int code = run(vp, s, use_index, workers);
    check_failed_run(s, before, done, vp, code, "call " + std::to_string(n), tally, workers);
  }
  // A full disk: every write from the n-th on fails.
  for (std::int64_t n = 1; n <= writes; ++n) {
    VirtualPlatform vp;
    s.prepare(vp);
    vp.fail_only = Call::write;
    vp.fail_after = true;
    vp.fail_at = n;
    vp.failure_errno = ENOSPC;
    const int code = run(vp, s, use_index, workers);
    // Same checks; the system text is the full disk's.
    std::string err = vp.err;
    const std::string full = ": " + vp.error_text(ENOSPC) + "\n";
    for (auto at = err.find(full); at != std::string::npos; at = err.find(full))
      err.replace(at, full.size(), kSystemText);
    vp.err = err;
    check_failed_run(s, before, done, vp, code, "full disk from write " + std::to_string(n), tally,
                     workers);
  }
  std::string kinds;
  for (const auto& [k, n] : tally.by_kind) kinds += " " + k + "=" + std::to_string(n);
  std::printf("[ safety ] %s%s%s: %lld calls (%lld writes), %d failed runs, %d unobserved;%s\n",
              s.name, use_index ? "" : " (no index)",
              workers > 0 ? (" (" + std::to_string(workers) + " workers)").c_str() : "",
              static_cast<long long>(calls), static_cast<long long>(writes), tally.runs,
              tally.unobserved, kinds.c_str());
  EXPECT_EQ(tally.runs, calls + writes);
}

// Each scenario with the sorting run's index of open form files and with
// the straightforward lookups that open and close a form file per entry.
TEST(FailureInjection, SortingRunWithLogAndSummary) {
  run_scenario(kScenarios[0], true);
  run_scenario(kScenarios[0], false);
}
TEST(FailureInjection, AlphabetisingAllFormFiles) {
  run_scenario(kScenarios[1], true);
  run_scenario(kScenarios[1], false);
}
TEST(FailureInjection, Reconstruction) {
  run_scenario(kScenarios[2], true);
  run_scenario(kScenarios[2], false);
}
TEST(FailureInjection, RunAfterAKilledOne) {
  run_scenario(kScenarios[3], true);
  run_scenario(kScenarios[3], false);
}

// With worker threads that read input files and form files ahead: the calls
// come in another order from run to run, so the call that fails differs
// too; every run is held to the same rules, and a failure a worker meets
// must leave no trace.
TEST(FailureInjection, WithWorkerThreads) {
  for (const Scenario& s : kScenarios) run_scenario(s, true, 2);
}

}  // namespace
}  // namespace tessera::safety
