// What a run does with what a killed or failed run left: the orderfrm.tmp of
// an interrupted sort goes back under the name its journal gives (or, with
// no journal, where its entries leave no doubt) before anything else reads
// the collection; otherwise the run refuses and says what to do. Files
// that a run appended to and could not sort are sorted by the next one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/virtual_platform.h"
#include "run/tessera_main.h"
#include "safety/collection.h"
#include "support/expected_output.h"
#include "support/test_support.h"

namespace tessera::safety {
namespace {

using tessera::testing::crlf;

const std::string kA1 = "\nalpha {\n  z = 1: z = z*z, 1\n  ;SOURCE: x.frm\n}\n\n";
const std::string kA2 = "\napple {\n  z = 2: z = z*z, 1\n}\n\n";
const std::string kA3 = "\nacorn {\n  z = 3: z = z, 1\n}\n\n";
const std::string kSaved = kA2 + kA1 + kA3;  // an unsorted _a.frm
const std::string kNote =
    "\norderfrm.tmp held the formulas of _a.frm from an interrupted sort; restoring _a.frm.\n";
const std::string kRefusal =
    "\norderfrm.tmp holds the formulas of a form file whose sort was interrupted.\n"
    "Rename orderfrm.tmp to that form file's name (if that file holds anything,\n"
    "give orderfrm.tmp a name ending in .frm instead and run TESSERA on it), then\n"
    "run TESSERA again.\n";

int run(VirtualPlatform& vp, std::vector<std::string> args) {
  args.insert(args.begin(), "tessera");
  return tessera_main(vp, args);
}

const std::string kSorted = "\n" + kA3 + kA1 + kA2;     // _a.frm as the alphabetiser writes it
const std::string kInput = "banana { b = 1: b, 1 }\n";  // filed into _b.frm

using Files = std::map<std::string, std::string>;

Files contents(const VirtualPlatform& vp) {
  Files f;
  for (const auto& n : vp.file_names()) f[n] = vp.file(n);
  return f;
}

TEST(InterruptedSort, TheJournalNamesTheFileThatGetsItsFormulasBack) {
  struct Case {
    const char* what;
    std::string journal;
    Files files;           // besides orderfrm.tmp (kSaved) and in.frm
    std::string restored;  // the file restored, "" when orderfrm.tmp was only a copy
  } cases[] = {
      {"killed after the rename: _a.frm missing", "_a.frm\r\n", {}, "_a.frm"},
      {"killed in the rewrite: _a.frm holds some of it",
       "_a.frm\r\n",
       {{"_a.frm", crlf("\n" + kA2 + kA1.substr(0, 20))}},
       "_a.frm"},
      {"killed after the rewrite: orderfrm.tmp is a copy",
       "_a.frm\r\n",
       {{"_a.frm", crlf(kSorted)}},
       ""},
      // The saved entries are all a-names, but it was _extra.frm's sort: no
      // guess from the entries can know that.
      {"_extra.frm's sort",
       "_extra.frm\r\n",
       {{"_a.frm", "\nant {\n  z = 9: z, 1\n}\n\n"}},
       "_extra.frm"},
      {"a twin's sort, its file half written",
       "_a_dup.frm\r\n",
       {{"_a_dup.frm", "\n" + kA3}, {"_a.frm", "\nant {\n  z = 9: z, 1\n}\n\n"}},
       "_a_dup.frm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualPlatform vp;
    vp.set_file("orderfrm.tmp", kSaved);
    vp.set_file("orderfrm.jnl", c.journal);
    for (const auto& [name, bytes] : c.files) vp.set_file(name, bytes);
    vp.set_file("in.frm", kInput);
    EXPECT_EQ(run(vp, {"in.frm"}), 0) << vp.err;
    const std::string target = c.restored.empty() ? "_a.frm" : c.restored;
    const std::string note = "\norderfrm.tmp held the formulas of " + target +
                             " from an interrupted sort; restoring " + target + ".\n";
    EXPECT_EQ(vp.err.find(note) != std::string::npos, !c.restored.empty()) << vp.err;
    // Put back, then sorted again in the same run (it was on no list of
    // this run's own), and nothing of the sort's bookkeeping is left.
    EXPECT_EQ(vp.file(target), crlf(kSorted));
    for (const char* gone : {"orderfrm.tmp", "orderfrm.jnl", "tessera.pnd"})
      EXPECT_FALSE(vp.exists(gone)) << gone;
    for (const auto& [name, bytes] : c.files) {
      if (name != target) {
        EXPECT_EQ(vp.file(name), bytes) << name;
      }
    }
  }
}

TEST(InterruptedSort, AFileThatGainedFormulasOfItsOwnIsNotReplaced) {
  VirtualPlatform vp;
  vp.set_file("orderfrm.tmp", kSaved);
  vp.set_file("orderfrm.jnl", "_a.frm\r\n");
  vp.set_file("_a.frm", "\n" + kA2 + "\nazure {\n  z = 9: z, 1\n}\n\n");
  vp.set_file("in.frm", kInput);
  const Files before = contents(vp);
  EXPECT_EQ(run(vp, {"in.frm"}), 1);
  EXPECT_TRUE(vp.err.ends_with(
      "\norderfrm.tmp holds the formulas of _a.frm from an interrupted sort, and _a.frm\n"
      "now holds formulas that orderfrm.tmp does not. Give orderfrm.tmp a name\n"
      "ending in .frm, run TESSERA on it, then run TESSERA again.\n"))
      << vp.err;
  EXPECT_EQ(contents(vp), before);
}

TEST(InterruptedSort, AJournalWithoutTheTempIsAllThatGoes) {
  // Killed after orderfrm.tmp was deleted and before its journal was, or
  // after the journal was written and before the rename.
  VirtualPlatform vp;
  vp.set_file("orderfrm.jnl", "_a.frm\r\n");
  vp.set_file("_a.frm", kSaved);
  EXPECT_EQ(run(vp, {"/x"}), 0);
  EXPECT_FALSE(vp.exists("orderfrm.jnl"));
  EXPECT_EQ(vp.file("_a.frm"), kSaved);
  EXPECT_EQ(vp.err.find("interrupted"), std::string::npos) << vp.err;
}

// An orderfrm.tmp with no journal beside it, as an older version leaves it:
// put back only where its entries leave no doubt.
TEST(InterruptedSort, WithoutAJournalOnlyAnOwnerBeyondDoubtGetsItBack) {
  const std::string own_a = "\nant {\n  z = 9: z, 1\n}\n\n";
  const std::string own_twin = "\napple {\n  z = 8: z, 1\n}\n\n";
  const std::string own_extra = "\nzoo {\n  z = 7: z, 1\n}\n\n";
  struct Case {
    const char* what;
    Files files;           // besides orderfrm.tmp and in.frm
    std::string restored;  // "" when the run refuses
  } cases[] = {
      {"_a.frm missing, the others hold their own",
       {{"_a_dup.frm", own_twin}, {"_extra.frm", own_extra}},
       "_a.frm"},
      {"_a.frm holds some of it", {{"_a.frm", "\n" + kA2 + kA1.substr(0, 20)}}, "_a.frm"},
      {"_a.frm complete", {{"_a.frm", "\n" + kA3 + kA1 + kA2}}, "_a.frm"},
      {"_a.frm only a line end, the others hold their own",
       {{"_a.frm", "\n"}, {"_a_dup.frm", own_twin}, {"_extra.frm", own_extra}},
       "_a.frm"},
      {"the twin's, with _a.frm and _extra.frm holding their own",
       {{"_a.frm", own_a}, {"_extra.frm", own_extra}},
       "_a_dup.frm"},
      {"the twin's or _extra.frm's: both missing", {{"_a.frm", own_a}}, ""},
      {"_a.frm, the twin's or _extra.frm's: all missing", {}, ""},
      {"every candidate holds its own",
       {{"_a.frm", own_a}, {"_a_dup.frm", own_twin}, {"_extra.frm", own_extra}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VirtualPlatform vp;
    vp.set_file("orderfrm.tmp", kSaved);
    for (const auto& [name, bytes] : c.files) vp.set_file(name, bytes);
    vp.set_file("in.frm", kInput);
    const Files before = contents(vp);
    if (c.restored.empty()) {
      EXPECT_EQ(run(vp, {"in.frm"}), 1);
      EXPECT_TRUE(vp.err.ends_with(kRefusal)) << vp.err;
      EXPECT_EQ(contents(vp), before);
      continue;
    }
    EXPECT_EQ(run(vp, {"in.frm"}), 0) << vp.err;
    EXPECT_NE(vp.err.find("\norderfrm.tmp held the formulas of " + c.restored +
                          " from an interrupted sort; restoring " + c.restored + ".\n"),
              std::string::npos)
        << vp.err;
    EXPECT_FALSE(vp.exists("orderfrm.tmp"));
    EXPECT_EQ(vp.file(c.restored), crlf(kSorted));
  }
}

TEST(InterruptedSort, EmptyOrEntrylessTempIsLeftToTheAlphabetiser) {
  for (const std::string& temp : {std::string(), std::string("\n"), std::string("; a remark\n")}) {
    VirtualPlatform vp;
    vp.set_file("orderfrm.tmp", temp);
    vp.set_file("in.frm", kInput);
    EXPECT_EQ(run(vp, {"in.frm"}), 0) << vp.err;
    EXPECT_EQ(vp.err.find("interrupted"), std::string::npos) << vp.err;
    EXPECT_FALSE(vp.exists("orderfrm.tmp"));
  }
}

// Putting the file back is not a change of the collection: every run with
// arguments does it first, so that a summary counts the file and a
// reconstruction reads it, even when the command line is then rejected.
TEST(InterruptedSort, EveryRunWithArgumentsPutsTheFileBackFirst) {
  struct Case {
    std::vector<std::string> args;
    int code;
  } cases[] = {{{"/r", "x.frm"}, 0}, {{"/s", "/a"}, 0}, {{"/x"}, 0}, {{"/r", "/s", "x.frm"}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    VirtualPlatform vp;
    vp.set_file("orderfrm.tmp", kSaved);
    vp.set_file("orderfrm.jnl", "_a.frm\r\n");
    EXPECT_EQ(run(vp, c.args), c.code) << vp.err;
    EXPECT_NE(vp.err.find(kNote), std::string::npos) << vp.err;
    EXPECT_TRUE(vp.exists("_a.frm"));
    EXPECT_FALSE(vp.exists("orderfrm.jnl"));
    if (c.args[0] == "/r" && c.args.size() == 2) {
      EXPECT_NE(vp.err.find("DONE! 1 entries found."), std::string::npos) << vp.err;
    }
    if (c.args[0] == "/s") {
      const std::string sum = vp.file("tessera.sum");
      EXPECT_NE(sum.find("\n   a      3     0     3"), std::string::npos) << sum;
    }
  }
}

// A link named orderfrm.tmp is nobody's interrupted sort: nothing reads,
// writes or renames through it, with a journal or without, whatever the
// command line asks; once it is gone the next run goes on as usual.
TEST(InterruptedSort, ALinkNamedOrderfrmTmpEndsEveryRunBeforeAnythingIsChanged) {
  const std::vector<std::vector<std::string>> command_lines = {
      {"in.frm"}, {"/a"}, {"/s"}, {"/r", "x.frm"}, {"in.frm", "/x"}};
  for (const bool journal : {false, true}) {
    for (const auto& args : command_lines) {
      SCOPED_TRACE(args[0] + (journal ? " with a journal" : ""));
      VirtualPlatform vp;
      vp.set_file("orderfrm.tmp", kSaved);  // what the link reaches
      vp.links.insert("orderfrm.tmp");
      if (journal) vp.set_file("orderfrm.jnl", "_a.frm\r\n");
      vp.set_file("_b.frm", "b2 { 1 }\nb1 { 2 }\n");
      vp.set_file("in.frm", kInput);
      const Files before = contents(vp);
      vp.tracing = true;
      EXPECT_EQ(run(vp, args), 1);
      EXPECT_EQ(vp.err, testing::kBanner + testing::kSortTempLink);
      EXPECT_EQ(contents(vp), before);
      EXPECT_TRUE(vp.trace.empty()) << vp.trace.front();

      vp.remove("orderfrm.tmp");
      vp.err.clear();
      EXPECT_EQ(run(vp, args), 0) << vp.err;
      EXPECT_FALSE(vp.exists("orderfrm.jnl"));
    }
  }
}

// The sort's listing fails after the filing: the files filed into, and
// those an earlier run left, wait on the list for the next sorting run.
TEST(PendingSorts, AListingThatFailsKeepsTheListForTheNextRun) {
  VirtualPlatform vp;
  vp.set_file("_c.frm", "c2 { 1 }\nc1 { 2 }\n");
  vp.set_file("_e.frm", "e2 { 1 }\ne1 { 2 }\n");
  vp.set_file("tessera.pnd", "_c.frm\r\n");
  vp.set_file("in.frm", kInput);
  vp.fail_only = Call::list;
  vp.fail_at = 1;
  EXPECT_EQ(run(vp, {"in.frm"}), 1);
  EXPECT_TRUE(
      vp.err.ends_with(testing::kAlphabetizeHeading + testing::listing_error("Input/output error")))
      << vp.err;
  EXPECT_EQ(vp.file("tessera.pnd"), "_c.frm\r\n_b.frm\r\n");
  EXPECT_EQ(vp.file("_c.frm"), "c2 { 1 }\nc1 { 2 }\n");
  EXPECT_FALSE(vp.exists("orderfrm.tmp"));

  vp.fail_at = 0;
  vp.set_file("in2.frm", "zz { z = 1: z, 1 }\n");
  EXPECT_EQ(run(vp, {"in2.frm"}), 0) << vp.err;
  EXPECT_EQ(vp.file("_c.frm"), crlf("\n\nc1 { 2 }\n\n\nc2 { 1 }\n\n"));
  EXPECT_EQ(vp.file("_b.frm"), crlf("\n\nbanana { b = 1: b, 1 \n  ;SOURCE: in.frm\n}\n\n"));
  EXPECT_EQ(vp.file("_e.frm"), "e2 { 1 }\ne1 { 2 }\n");  // not a name on the list
  EXPECT_FALSE(vp.exists("tessera.pnd"));
}

TEST(PendingSorts, FilesListedByAFailedRunAreSortedByTheNextSortingRun) {
  const std::string unsorted_c = "c2 { 1 }\nc1 { 2 }\n";
  const std::string unsorted_d = "d2 { 1 }\nd1 { 2 }\n";
  // The last line was being written when the run was killed.
  const std::string list = "_c.frm\r\n_d.frm\r\n_e.f";
  auto prepare = [&](VirtualPlatform& vp) {
    vp.set_file("_c.frm", unsorted_c);
    vp.set_file("_d.frm", unsorted_d);
    vp.set_file("_e.frm", "e2 { 1 }\ne1 { 2 }\n");
    vp.set_file("tessera.pnd", list);
    vp.set_file("in.frm", kInput);
  };
  // A reconstruction and a rejected command line leave the list alone.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"/r", "x.frm"}, std::vector<std::string>{"in.frm", "/x"}}) {
    VirtualPlatform vp;
    prepare(vp);
    EXPECT_EQ(run(vp, args), 0) << vp.err;
    EXPECT_EQ(vp.file("tessera.pnd"), list);
    EXPECT_EQ(vp.file("_c.frm"), unsorted_c);
  }
  VirtualPlatform vp;
  prepare(vp);
  EXPECT_EQ(run(vp, {"in.frm"}), 0) << vp.err;
  EXPECT_EQ(vp.file("_c.frm"), crlf("\n\nc1 { 2 }\n\n\nc2 { 1 }\n\n"));
  EXPECT_EQ(vp.file("_d.frm"), crlf("\n\nd1 { 2 }\n\n\nd2 { 1 }\n\n"));
  EXPECT_EQ(vp.file("_e.frm"), "e2 { 1 }\ne1 { 2 }\n");  // not a name on the list
  EXPECT_FALSE(vp.exists("tessera.pnd"));
}

TEST(PendingSorts, TheListNamesEachFileOnceBeforeItsFirstEntryIsWritten) {
  VirtualPlatform vp;
  vp.set_file("in1.frm", "bb { 1 }\nab { 2 }\n");
  vp.set_file("in2.frm", "ba { 3 }\nbb { 4 }\n");
  vp.set_file("tessera.pnd", "_z.frm\r\n_a.fr");
  vp.tracing = vp.tracing_writes = true;
  // Stopped at the sort, as by a kill: the first rename fails.
  vp.fail_only = Call::rename;
  vp.fail_at = 1;
  EXPECT_EQ(run(vp, {"in1.frm", "in2.frm"}), 1);
  EXPECT_EQ(vp.file("tessera.pnd"), "_z.frm\r\n_a.fr\r\n_b.frm\r\n_a.frm\r\n_b_dup.frm\r\n");
  // What is filed from one input file is handed on at its end: the names
  // that the file adds to the list are on storage before its first write to
  // those files, and every file written is on storage before the sort.
  std::vector<std::string> events;
  for (const std::string& event : vp.trace)
    if (event.starts_with("sync ") || event.starts_with("write ")) events.push_back(event);
  const std::vector<std::string> expected = {
      "write tessera.pnd",  "sync tessera.pnd",  "write _b.frm",    "write _a.frm",
      "write tessera.pnd",  "sync tessera.pnd",  "write _b.frm",    "write _b_dup.frm",
      "sync _b.frm",        "sync _a.frm",       "sync _b_dup.frm", "sync .",
      "write orderfrm.jnl", "sync orderfrm.jnl", "sync ."};
  EXPECT_EQ(events, expected);
}

TEST(PendingSorts, ANormalRunLeavesNeitherListNorJournal) {
  VirtualPlatform vp;
  vp.set_file("in.frm", "bb { 1 }\nab { 2 }\n");
  EXPECT_EQ(run(vp, {"in.frm"}), 0);
  EXPECT_EQ(vp.file_names(), (std::vector<std::string>{"_a.frm", "_b.frm", "in.frm"}));
}

}  // namespace
}  // namespace tessera::safety
