#include "maintenance/alphabetizer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/virtual_platform.h"
#include "run/run_context.h"
#include "run/tessera_main.h"
#include "support/expected_output.h"
#include "support/test_support.h"

namespace tessera {
namespace {

using testing::crlf;
using testing::kAlphabetizeHeading;
using testing::kReadWriteError;
using testing::kUndefinedError;

using tessera::testing::numbered_entries;
using tessera::testing::numbered_sorted;

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One progress mark, for one form file looked at.
const std::string kMark = testing::marks(1);

// A form file holding remarks, a comment block, a tagged entry and two more,
// out of order; and the same file as the alphabetiser writes it.
constexpr std::string_view kUnsorted =
    "; a remark\n"
    "zeta { z=1\n"
    "  ;SOURCE: a.frm\n"
    "}\n"
    "\n"
    "Alpha(1) { z=2 }\n"
    "comment { not an entry }\n"
    "mid { z=3 } ; after the brace\n";
constexpr std::string_view kSorted =
    "\n"
    "\nAlpha(1) { z=2 }\n\n"
    "\nmid { z=3 }\n\n"
    "\nzeta { z=1\n  ;SOURCE: a.frm\n}\n\n";

sort_record record(std::string_view name, std::int64_t pos) {
  sort_record r;
  r.name.assign(name);
  r.start_pos = pos;
  return r;
}

// Runs the alphabetiser alone on the virtual platform; returns the exit code
// it ends the program with, or -1 when it returns.
int run(VirtualPlatform& vp, bool all = true, bool debug = false) {
  RunContext ctx(vp, {"tessera"});
  ctx.settings.alphabetize_all = all;
  ctx.diag.debug_mode = debug;
  int code = -1;
  try {
    alphabetize_form_files(sort_request(ctx));
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  ctx.console.flush_all();
  return code;
}

// What was written to standard error after the heading.
std::string after_heading(const VirtualPlatform& vp) {
  EXPECT_THAT(vp.err, StartsWith(kAlphabetizeHeading));
  return vp.err.substr(std::min(vp.err.size(), kAlphabetizeHeading.size()));
}

TEST(CompareSortRecords, OrdersByUnsignedNameThenPosition) {
  struct Case {
    std::string_view a;
    std::int64_t a_pos;
    std::string_view b;
    std::int64_t b_pos;
    int sign;  // the sign of the result
  };
  const Case cases[] = {
      {"alpha", 9, "beta", 1, -1},
      {"beta", 1, "alpha", 9, +1},
      {"spiral", 10, "spiral", 20, -1},  // equal names: file order
      {"spiral", 20, "spiral", 10, +1},
      {"spiral", 5, "spiral", 5, -1},  // never equal
      {"ab", 50, "abc", 1, -1},        // a prefix goes first
      {"abc", 1, "ab", 50, +1},
      {"9lives", 0, "_x", 0, -1},    // digits before the underscore
      {"_x", 0, "a", 0, -1},         // the underscore before letters
      {"z", 0, "\xe9t\xe9", 0, -1},  // codes above 127 after all others
      {"\xff", 0, "a", 0, +1},
      {"", 3, "a", 1, -1},
  };
  for (const Case& c : cases) {
    int r = compare_sort_records(record(c.a, c.a_pos), record(c.b, c.b_pos));
    EXPECT_EQ(r < 0 ? -1 : (r > 0 ? 1 : 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(CompareSortRecords, ResultIsTheDifferenceOfTheFirstDifferingCodes) {
  EXPECT_EQ(compare_sort_records(record("abd", 0), record("abf", 0)), 'd' - 'f');
  EXPECT_EQ(compare_sort_records(record("b", 0), record("a", 0)), 1);
  EXPECT_EQ(compare_sort_records(record("a", 0), record("ab", 0)), -'b');
  EXPECT_EQ(compare_sort_records(record("\xfe", 0), record("a", 0)), 254 - 'a');
}

TEST(Alphabetizer, NoFormFilesWritesTheHeadingOnly) {
  VirtualPlatform vp;
  vp.set_file("notes.txt", "x");
  EXPECT_EQ(run(vp), -1);
  EXPECT_EQ(vp.err, kAlphabetizeHeading);
  EXPECT_FALSE(vp.exists("orderfrm.tmp"));
  EXPECT_EQ(vp.file_names(), std::vector<std::string>{"notes.txt"});
}

TEST(Alphabetizer, StaleTemporaryFileIsEmptiedAndDeleted) {
  VirtualPlatform vp;
  vp.set_file("orderfrm.tmp", "old saved contents\n");
  EXPECT_EQ(run(vp), -1);
  EXPECT_FALSE(vp.exists("orderfrm.tmp"));
  EXPECT_EQ(vp.calls_by_kind[static_cast<std::size_t>(Call::remove)], 1);
}

TEST(Alphabetizer, ALinkNamedOrderfrmTmpIsRefusedBeforeAnythingIsWrittenThroughIt) {
  VirtualPlatform vp;
  vp.set_file("_m.frm", std::string(kUnsorted));
  vp.set_file("orderfrm.tmp", "what the link reaches\n");
  vp.links.insert("orderfrm.tmp");
  vp.tracing = true;
  EXPECT_EQ(run(vp), 1);
  EXPECT_EQ(after_heading(vp), testing::kSortTempLink);
  EXPECT_EQ(vp.file("orderfrm.tmp"), "what the link reaches\n");
  EXPECT_EQ(vp.file("_m.frm"), kUnsorted);
  EXPECT_TRUE(vp.trace.empty()) << vp.trace.front();
}

// A link put in orderfrm.tmp's place while a form file is sorted: the check
// before orderfrm.tmp is deleted takes it for what it is, and it stays.
TEST(Alphabetizer, ALinkPutInOrderfrmTmpsPlaceDuringTheSortIsRefused) {
  struct Planting : VirtualPlatform {
    bool file_status(const std::string& name, FileStatus& status) override {
      if (name == "orderfrm.tmp" && exists("orderfrm.jnl")) links.insert(name);
      return VirtualPlatform::file_status(name, status);
    }
  } vp;
  vp.set_file("_m.frm", std::string(kUnsorted));
  EXPECT_EQ(run(vp), 1);
  EXPECT_EQ(after_heading(vp), kMark + testing::kSortTempLink);
  EXPECT_EQ(vp.file("_m.frm"), crlf(kSorted));
  EXPECT_TRUE(vp.exists("orderfrm.tmp"));
  EXPECT_EQ(vp.file("orderfrm.jnl"), "_m.frm\r\n");
}

TEST(Alphabetizer, SortsAFormFile) {
  VirtualPlatform vp;
  vp.set_file("_m.frm", std::string(kUnsorted));
  EXPECT_EQ(run(vp), -1);
  EXPECT_EQ(vp.file("_m.frm"), crlf(kSorted));
  EXPECT_EQ(after_heading(vp), kMark);
  EXPECT_FALSE(vp.exists("orderfrm.tmp"));
  EXPECT_EQ(vp.open_files, 0);
}

TEST(Alphabetizer, SortingASortedFileGivesTheSameBytes) {
  VirtualPlatform vp;
  vp.set_file("_m.frm", std::string(kUnsorted));
  run(vp);
  const std::string once = vp.file("_m.frm");
  run(vp);
  EXPECT_EQ(vp.file("_m.frm"), once);
}

TEST(Alphabetizer, FileWithoutEntriesBecomesOneLineEnd) {
  VirtualPlatform vp;
  const char* contents[] = {"", "; only remarks\n\n; more\n", "comment { a }\nComment{\nb\n}\n",
                            "stray text without braces\n"};
  for (const char* c : contents) {
    vp.set_file("_q.frm", c);
    run(vp);
    EXPECT_EQ(vp.file("_q.frm"), "\r\n") << c;
  }
}

TEST(Alphabetizer, EqualNamesKeepTheirFileOrder) {
  VirtualPlatform vp;
  vp.set_file("_s.frm",
              "spiral { 1 }\n"
              "abcdefghijklmnopqrX { 2 }\n"
              "Spiral { 3 }\n"
              "abcdefghijklmnopqrA { 4 }\n"
              "SPIRAL { 5 }\n"
              "aaa { 6 }\n");
  run(vp);
  EXPECT_EQ(vp.file("_s.frm"), crlf("\n"
                                    "\naaa { 6 }\n\n"
                                    "\nabcdefghijklmnopqrX { 2 }\n\n"
                                    "\nabcdefghijklmnopqrA { 4 }\n\n"
                                    "\nspiral { 1 }\n\n"
                                    "\nSpiral { 3 }\n\n"
                                    "\nSPIRAL { 5 }\n\n"));
}

TEST(Alphabetizer, OnlyChangedFilesWithoutTheAllSwitch) {
  VirtualPlatform vp;
  // Without /a a run that wrote nothing sorts _extra.frm alone.
  vp.set_file("_b.frm", "b2 { 1 }\nb1 { 2 }\n");
  vp.set_file("_extra.frm", "x2 { 1 }\nx1 { 2 }\n");
  vp.set_file("_mine.frm", "m2 { 1 }\nm1 { 2 }\n");
  vp.set_file("_A.frm", "a2 { 1 }\na1 { 2 }\n");
  EXPECT_EQ(run(vp, false), -1);
  EXPECT_EQ(vp.file("_b.frm"), "b2 { 1 }\nb1 { 2 }\n");
  EXPECT_EQ(vp.file("_extra.frm"), crlf("\n\nx1 { 2 }\n\n\nx2 { 1 }\n\n"));
  EXPECT_EQ(vp.file("_mine.frm"), "m2 { 1 }\nm1 { 2 }\n");
  EXPECT_EQ(vp.file("_A.frm"), "a2 { 1 }\na1 { 2 }\n");
  // Every listed name gets its mark, sorted or not.
  EXPECT_EQ(after_heading(vp), kMark + kMark + kMark + kMark);
}

TEST(Alphabetizer, ForeignNamesAreNeverTouchedEvenWithTheAllSwitch) {
  VirtualPlatform vp;
  // Listed but foreign: _mine.frm and names in another letter case. Not
  // even listed: names whose extension is not ".frm" in lower case.
  const std::vector<std::string> listed = {"_A.frm", "_Z_dup.frm", "_mine.frm"};
  const std::vector<std::string> unlisted = {"_A.FRM", "_a.FRM", "_b.Frm"};
  for (const auto& n : listed) vp.set_file(n, "m2 { 1 }\nm1 { 2 }\n");
  for (const auto& n : unlisted) vp.set_file(n, "m2 { 1 }\nm1 { 2 }\n");
  EXPECT_EQ(run(vp, true), -1);
  for (const auto& n : listed) EXPECT_EQ(vp.file(n), "m2 { 1 }\nm1 { 2 }\n") << n;
  for (const auto& n : unlisted) EXPECT_EQ(vp.file(n), "m2 { 1 }\nm1 { 2 }\n") << n;
  EXPECT_FALSE(vp.exists("_a.frm"));
  EXPECT_EQ(vp.calls_by_kind[static_cast<std::size_t>(Call::rename)], 0);
  EXPECT_EQ(after_heading(vp), kMark + kMark + kMark);
}

TEST(Alphabetizer, WhereCaseIsIgnoredAnUpperCaseNameIsItsFormFile) {
  VirtualPlatform vp;
  vp.ignore_case = true;  // as on Windows
  vp.set_file("_B.frm", "b2 { 1 }\nb1 { 2 }\n");
  vp.set_file("_mine.frm", "m2 { 1 }\nm1 { 2 }\n");
  EXPECT_EQ(run(vp, true), -1);
  // Written anew under its table name.
  EXPECT_FALSE(vp.exists("_B.frm"));
  EXPECT_EQ(vp.file("_b.frm"), crlf("\n\nb1 { 2 }\n\n\nb2 { 1 }\n\n"));
  EXPECT_EQ(vp.file("_mine.frm"), "m2 { 1 }\nm1 { 2 }\n");
}

TEST(Alphabetizer, SortsChangedFilesAfterASortingRun) {
  VirtualPlatform vp;
  vp.set_file("in.frm", "mb { 1 }\nma { 2 }\n");
  vp.set_file("_b.frm", "b2 { 1 }\nb1 { 2 }\n");
  EXPECT_EQ(tessera_main(vp, {"tessera", "in.frm"}), 0);
  EXPECT_EQ(vp.file("_m.frm"), crlf("\n"
                                    "\nma { 2 \n  ;SOURCE: in.frm\n}\n\n"
                                    "\nmb { 1 \n  ;SOURCE: in.frm\n}\n\n"));
  EXPECT_EQ(vp.file("_b.frm"), "b2 { 1 }\nb1 { 2 }\n");
  EXPECT_FALSE(vp.exists("orderfrm.tmp"));
  EXPECT_THAT(vp.err, HasSubstr(kAlphabetizeHeading + kMark + kMark + "\nDONE!"));
}

TEST(Alphabetizer, LimitOf1900Entries) {
  VirtualPlatform vp;
  const std::string big = numbered_entries(1900);
  vp.set_file("_a.frm", big);
  vp.set_file("_b.frm", numbered_entries(1899));
  vp.set_file("_c.frm", "c2 { 1 }\nc1 { 2 }\n");
  EXPECT_EQ(run(vp), -1);
  EXPECT_EQ(vp.file("_a.frm"), big);
  EXPECT_EQ(vp.file("_b.frm"), crlf(numbered_sorted(1899)));
  EXPECT_EQ(vp.file("_c.frm"), crlf("\n\nc1 { 2 }\n\n\nc2 { 1 }\n\n"));
  EXPECT_EQ(after_heading(vp),
            kMark + "\n_a.frm has too many entries to sort. Sort of that file not done.\n" + kMark +
                kMark);
  EXPECT_FALSE(vp.exists("orderfrm.tmp"));
  EXPECT_EQ(vp.open_files, 0);
}

TEST(Alphabetizer, RefusedFileIsNotCountedByItsComments) {
  VirtualPlatform vp;
  // Comment blocks are not entries, so they do not count towards the limit.
  std::string text = numbered_entries(1899);
  for (int i = 0; i < 10; ++i) text += "comment { c }\n";
  vp.set_file("_a.frm", text);
  run(vp);
  EXPECT_EQ(vp.file("_a.frm"), crlf(numbered_sorted(1899)));
}

struct MarkCase {
  CalendarTime date;
  std::string marks;  // for 30 listed names
};

TEST(Alphabetizer, ProgressMarksFollowTheDate) {
  const std::string text = "Go Dorizuzo. Beat Ohio State";
  ASSERT_EQ(text.size(), 28u);
  std::string ordinary;
  for (int i = 0; i < 30; ++i) ordinary += kMark;
  const MarkCase cases[] = {
      {{2026, 11, 1, 10, 0, 0}, text + "!!"},    {{2026, 11, 5, 10, 0, 0}, text + "!!"},
      {{2026, 11, 22, 23, 59, 59}, text + "!!"}, {{2026, 11, 23, 0, 0, 0}, ordinary},
      {{2026, 11, 30, 0, 0, 0}, ordinary},       {{2026, 10, 5, 0, 0, 0}, ordinary},
      {{2026, 12, 5, 0, 0, 0}, ordinary},
  };
  for (const MarkCase& c : cases) {
    VirtualPlatform vp;
    for (int i = 0; i < 30; ++i) vp.set_file("_mine" + std::to_string(100 + i) + ".frm", "x");
    vp.time = c.date;
    EXPECT_EQ(run(vp), -1);
    EXPECT_EQ(after_heading(vp), c.marks) << c.date.month << "/" << c.date.day;
  }
}

TEST(Alphabetizer, NovemberMarksStopAtTheLastName) {
  VirtualPlatform vp;
  vp.time = {2026, 11, 5, 10, 0, 0};
  vp.set_file("_a.frm", "b { 1 }\na { 2 }\n");
  vp.set_file("_b.frm", "x { 1 }\n");
  vp.set_file("_mine.frm", "x");
  run(vp, false);
  EXPECT_EQ(after_heading(vp), "Go ");
}

// One failure of the rename dance around a sorted form file.
struct DanceFailure {
  const char* what;
  Call call;
  int nth;  // counted among the calls of that kind
  std::string message;
  // What holds the file's entries afterwards: the original bytes, the
  // sorted bytes, or nothing (absent); the same for orderfrm.tmp ("" is an
  // empty file).
  enum State { absent, empty, original, sorted } form, temp;
  bool journal;  // orderfrm.jnl names the form file
};

std::string expected(DanceFailure::State s) {
  switch (s) {
    case DanceFailure::empty: return "";
    case DanceFailure::original: return std::string(kUnsorted);
    case DanceFailure::sorted: return crlf(kSorted);
    default: return "";
  }
}

void check_state(const VirtualPlatform& vp, const std::string& name, DanceFailure::State s,
                 const char* what) {
  if (s == DanceFailure::absent) {
    EXPECT_FALSE(vp.exists(name)) << what << ": " << name;
  } else {
    EXPECT_TRUE(vp.exists(name)) << what << ": " << name;
    EXPECT_EQ(vp.file(name), expected(s)) << what << ": " << name;
  }
}

TEST(Alphabetizer, EveryFailureOfTheRenameDanceKeepsTheEntriesOnDiskAndTheNextRunMendsIt) {
  using D = DanceFailure;
  const std::string io = ": Input/output error\n";
  const std::string saved = "\nCould not close _m.frm\n" + io +
                            "The formulas in _m.frm have been saved in orderfrm.tmp.\n"
                            "The file _m.frm is incomplete; delete it, and rename\n"
                            "orderfrm.tmp to _m.frm\n";
  const std::string undefined = kUndefinedError;
  // In call order: the form files listed; orderfrm.tmp looked at (a link
  // would be refused) and made empty at the start; _m.frm looked at and
  // read before anything is renamed; orderfrm.tmp deleted; the journal
  // written and handed to storage with the directory; the rename; the
  // rewrite, handed to storage with the directory; orderfrm.tmp and the
  // journal deleted at the end.
  const D cases[] = {
      {"list the form files", Call::list, 1,
       "\nCould not list the files of the current directory" + io, D::original, D::absent, false},
      {"look at the temp at the start", Call::status, 1, "\nCould not open orderfrm.tmp" + io,
       D::original, D::absent, false},
      {"create temp", Call::open, 1, "\nCould not open orderfrm.tmp" + io, D::original, D::absent,
       false},
      {"close new temp", Call::close, 1, "\nCould not close orderfrm.tmp" + io, D::original,
       D::empty, false},
      {"look at the form file", Call::status, 2, "\nCould not open _m.frm" + io, D::original,
       D::empty, false},
      {"read the form file", Call::open, 2, "\nCould not open _m.frm" + io, D::original, D::empty,
       false},
      {"close the form file after reading", Call::close, 2, "\nCould not close _m.frm" + io,
       D::original, D::empty, false},
      {"look at the empty temp", Call::status, 3, "\nCould not open orderfrm.tmp" + io, D::original,
       D::empty, false},
      {"delete the empty temp", Call::remove, 1, undefined, D::original, D::empty, false},
      {"create the journal", Call::open, 3, "\nCould not open orderfrm.jnl" + io, D::original,
       D::absent, false},
      {"journal to storage", Call::sync, 1, "\nCould not close orderfrm.jnl" + io, D::original,
       D::absent, true},
      {"close the journal", Call::close, 3, "\nCould not close orderfrm.jnl" + io, D::original,
       D::absent, true},
      {"directory after the journal", Call::sync, 2,
       "\nCould not save the directory's entries to disk" + io, D::original, D::absent, true},
      {"rename to temp", Call::rename, 1, "\nCould not create orderfrm.tmp\n" + io, D::original,
       D::absent, true},
      {"open temp for reading", Call::open, 4, "\nCould not open orderfrm.tmp" + io, D::absent,
       D::original, true},
      {"create form file", Call::open, 5, "\nCould not open _m.frm" + io, D::absent, D::original,
       true},
      {"close temp after the rewrite", Call::close, 4, "\nCould not close orderfrm.tmp" + io,
       D::sorted, D::original, true},
      {"form file to storage", Call::sync, 3, saved, D::sorted, D::original, true},
      {"close form file", Call::close, 5, saved, D::sorted, D::original, true},
      {"directory after the rewrite", Call::sync, 4, saved, D::sorted, D::original, true},
      {"look at the temp at the end", Call::status, 4, "\nCould not open orderfrm.tmp" + io,
       D::sorted, D::original, true},
      {"delete temp at the end", Call::remove, 2, undefined, D::sorted, D::original, true},
      {"delete the journal", Call::remove, 3, "\nCould not delete orderfrm.jnl" + io, D::sorted,
       D::absent, true},
  };
  for (const D& c : cases) {
    VirtualPlatform vp;
    vp.set_file("_m.frm", std::string(kUnsorted));
    vp.fail_only = c.call;
    vp.fail_at = c.nth;
    EXPECT_EQ(run(vp), 1) << c.what;
    std::string tail = after_heading(vp);
    // The listing and the empty orderfrm.tmp come before the first mark.
    const bool first_of_the_start = c.call == Call::list || c.call == Call::status ||
                                    c.call == Call::open || c.call == Call::close;
    if (first_of_the_start && c.nth == 1) {
      EXPECT_EQ(tail, c.message) << c.what;
    } else if (c.call == Call::remove && c.nth < 3) {
      EXPECT_THAT(tail, StartsWith(kMark + c.message)) << c.what;
      EXPECT_THAT(tail, HasSubstr("\nProgrammer reference: See line ")) << c.what;
    } else {
      EXPECT_EQ(tail, kMark + c.message) << c.what;
    }
    check_state(vp, "_m.frm", c.form, c.what);
    check_state(vp, "orderfrm.tmp", c.temp, c.what);
    EXPECT_EQ(vp.exists("orderfrm.jnl"), c.journal) << c.what;
    if (c.journal) {
      EXPECT_EQ(vp.file("orderfrm.jnl"), "_m.frm\r\n") << c.what;
    }

    // The next run puts the file back and sorts it.
    vp.fail_at = 0;
    vp.err.clear();
    EXPECT_EQ(tessera_main(vp, {"tessera", "/a"}), 0) << c.what << vp.err;
    check_state(vp, "_m.frm", D::sorted, c.what);
    EXPECT_FALSE(vp.exists("orderfrm.tmp")) << c.what;
    EXPECT_FALSE(vp.exists("orderfrm.jnl")) << c.what;
  }
}

TEST(Alphabetizer, EveryFailureOfARefusalKeepsTheEntriesOnDisk) {
  const std::string big = numbered_entries(1900);
  const std::string refused =
      "\n_a.frm has too many entries to sort. Sort of that file not done.\n";
  const std::string io = ": Input/output error\n";
  struct Case {
    const char* what;
    Call call;
    int nth;
    std::string message;
    bool form_has_it;  // else orderfrm.tmp holds the contents
    bool temp_exists;
  };
  // Closes: the empty temp, the read of _a.frm, the journal, then the ones
  // of the refusal; opens: the empty temp, the read, the journal, the
  // temp's read, then the temp made anew.
  const Case cases[] = {
      {"close temp", Call::close, 4, "\nCould not close orderfrm.tmp" + io, false, true},
      {"rename back", Call::rename, 2,
       "\nError renaming file \"orderfrm.tmp\" to _a.frm\n"
       "Program exited - rename the file using DOS rename command.\n",
       false, true},
      {"directory after the rename back", Call::sync, 3,
       "\nCould not save the directory's entries to disk" + io, true, false},
      {"delete the journal", Call::remove, 2, "\nCould not delete orderfrm.jnl" + io, true, false},
      {"create temp anew", Call::open, 5, "\nCould not open orderfrm.tmp" + io, true, false},
      {"close temp anew", Call::close, 5, "\nCould not close orderfrm.tmp" + io, true, true},
  };
  for (const Case& c : cases) {
    VirtualPlatform vp;
    vp.set_file("_a.frm", big);
    vp.fail_only = c.call;
    vp.fail_at = c.nth;
    EXPECT_EQ(run(vp), 1) << c.what;
    EXPECT_EQ(after_heading(vp), kMark + refused + c.message) << c.what;
    if (c.form_has_it) {
      EXPECT_EQ(vp.file("_a.frm"), big) << c.what;
      if (c.temp_exists) {
        EXPECT_EQ(vp.file("orderfrm.tmp"), "") << c.what;
      }
    } else {
      EXPECT_FALSE(vp.exists("_a.frm")) << c.what;
      EXPECT_EQ(vp.file("orderfrm.tmp"), big) << c.what;
    }
    EXPECT_EQ(vp.exists("orderfrm.tmp"), c.temp_exists) << c.what;
  }
}

TEST(Alphabetizer, SecondFileFailureLeavesTheFirstSortedAndTheSecondSaved) {
  VirtualPlatform vp;
  vp.set_file("_a.frm", "a2 { 1 }\na1 { 2 }\n");
  vp.set_file("_b.frm", "b2 { 1 }\nb1 { 2 }\n");
  vp.fail_only = Call::open;
  // The empty temp; for _a.frm its read, the journal, the temp's read and
  // the new file; for _b.frm its read, the journal, then the temp's read.
  vp.fail_at = 8;
  EXPECT_EQ(run(vp), 1);
  EXPECT_EQ(vp.file("_a.frm"), crlf("\n\na1 { 2 }\n\n\na2 { 1 }\n\n"));
  EXPECT_FALSE(vp.exists("_b.frm"));
  EXPECT_EQ(vp.file("orderfrm.tmp"), "b2 { 1 }\nb1 { 2 }\n");
  EXPECT_EQ(vp.file("orderfrm.jnl"), "_b.frm\r\n");
  EXPECT_EQ(after_heading(vp),
            kMark + kMark + "\nCould not open orderfrm.tmp: Input/output error\n");
}

TEST(Alphabetizer, AnUnreadableFormFileStaysWhereItIs) {
  VirtualPlatform vp;
  vp.set_file("_a.frm", "a2 { 1 }\na1 { 2 }\n");
  vp.set_file("_m.frm", std::string(kUnsorted));
  vp.open_errors["_m.frm"] = EACCES;  // as mode 000 for a user who is not root
  EXPECT_EQ(run(vp), 1);
  EXPECT_EQ(after_heading(vp), kMark + kMark + "\nCould not open _m.frm: Permission denied\n");
  EXPECT_EQ(vp.file("_m.frm"), kUnsorted);
  EXPECT_EQ(vp.file("_a.frm"), crlf("\n\na1 { 2 }\n\n\na2 { 1 }\n\n"));
  // orderfrm.tmp still holds _a.frm's old contents, as its journal says.
  EXPECT_EQ(vp.file("orderfrm.jnl"), "_a.frm\r\n");
}

TEST(Alphabetizer, AFullDiskDuringTheRewriteSaysWhereTheFormulasAre) {
  VirtualPlatform vp;
  // Larger than the stream's buffer, so that the disk fills inside the copy.
  const std::string big = numbered_entries(1) + "huge {\n" + std::string(100000, 'z') + "\n}\n";
  vp.set_file("_h.frm", big);
  vp.fail_only = Call::write;
  vp.fail_at = 2;  // the journal's line is written, the new file's first buffer is not
  vp.fail_after = true;
  vp.failure_errno = ENOSPC;
  EXPECT_EQ(run(vp), 1);
  EXPECT_EQ(after_heading(vp), kMark + kReadWriteError +
                                   ": No space left on device\n"
                                   "The formulas in _h.frm have been saved in orderfrm.tmp.\n"
                                   "The file _h.frm is incomplete; delete it, and rename\n"
                                   "orderfrm.tmp to _h.frm\n");
  EXPECT_EQ(vp.file("orderfrm.tmp"), big);
  // Room again: the next run puts the file back and sorts it.
  vp.fail_at = 0;
  EXPECT_EQ(tessera_main(vp, {"tessera", "/a"}), 0) << vp.err;
  EXPECT_FALSE(vp.exists("orderfrm.tmp"));
  EXPECT_TRUE(vp.file("_h.frm").starts_with(crlf("\n\ne0000 { z=0 }\n\n\nhuge {\n")));
}

TEST(Alphabetizer, DebugModeAddsTheReference) {
  VirtualPlatform vp;
  vp.set_file("_m.frm", std::string(kUnsorted));
  vp.fail_only = Call::rename;
  vp.fail_at = 1;
  EXPECT_EQ(run(vp, true, true), 1);
  EXPECT_THAT(after_heading(vp),
              StartsWith(kMark + "\nCould not create orderfrm.tmp\n: Input/output error\n"
                                 "\nProgrammer reference: See line "));
}

TEST(Alphabetizer, PrintFailureOfTheHeading) {
  VirtualPlatform vp;
  vp.terminal = true;  // standard error is written through at once
  vp.set_file("_m.frm", std::string(kUnsorted));
  vp.fail_only = Call::console;
  vp.fail_at = 1;
  RunContext ctx(vp, {"tessera"});
  int code = -1;
  try {
    alphabetize_form_files(sort_request(ctx));
  } catch (const ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 1);
  EXPECT_EQ(vp.file("_m.frm"), kUnsorted);
  EXPECT_FALSE(vp.exists("orderfrm.tmp"));
}

}  // namespace
}  // namespace tessera
